// Drawing on windows: device contexts, brushes, pens, text and pixels, over cairo and pango.
//
// Every window keeps its picture in a buffer of its own; drawing goes there and is copied to the
// X window when the device context is released or painting ends. GetPixel reads that buffer,
// for a window of another process too (asked of the owning process), so the answer does not
// depend on what covers the window on the display. Text is DejaVu Sans.
#pragma once

#include "window.h"
#include "wintypes.h"

typedef uint32_t HDC;
typedef uint32_t HGDIOBJ;
typedef uint32_t HPEN;
typedef uint32_t HFONT;
typedef uint32_t HBITMAP;
typedef uint32_t HPALETTE;
typedef DWORD COLORREF;
typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFFu

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
#define DEFAULT_PALETTE 15

// Fonts. Every face is drawn with DejaVu Sans (faces naming "Courier" or "Mono" with DejaVu Sans
// Mono); a negative height is the character height in pixels, a positive one the cell height,
// 0 the dialog font's (11 pixels, "MS Sans Serif" 8 point at 96 dots per inch).
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *LPLOGFONTW;

typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
} LOGFONTA, *LPLOGFONTA;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW;

// Bitmaps. bmBits is a pointer, so the record grows on a 64-bit build; nothing reads it as raw
// bytes. Bitmaps from resources keep their bit depth in bmBitsPixel; their pixels are held as
// 24-bit colour.
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *LPBITMAP;

#define SRCCOPY 0x00CC0020u

// Device-independent bitmaps: a header (BITMAPINFOHEADER, or the old BITMAPCOREHEADER), a colour
// table of RGBQUAD (RGBTRIPLE after a core header) and rows of pixels padded to 4 bytes, the
// bottom row first unless the height is negative. The records have no pointers: the sizes are
// those of the files and resources that hold them.
#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

// The 14 bytes in front of a bitmap in a file ("BM", the file size, the offset of the rows).
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

// A bitmap made from a device-independent one keeps it (a DIB section): GetObject with room for
// a DIBSECTION describes it, bmBits pointing at its rows as they were read (the bottom row first
// unless biHeight is negative), and GetDIBColorTable reads its colour table through a memory DC
// it is selected into. Drawing into the bitmap changes what is copied from it, not those rows.
// dshSection and dsOffset are 0: no section object lies behind it. dsBm.bmBits makes the
// record grow on a 64-bit build.
typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION;

// LoadImage: bitmaps from a module's resources or (LR_LOADFROMFILE) from a BMP file of the
// device, at their own size only (cx and cy 0, or the bitmap's own). A bitmap must be BI_RGB of
// 1, 4, 8, 16, 24 or 32 bits or BI_BITFIELDS of 16 or 32, in either row order, with no more
// colour-table entries than its pixels can name, its rows all there; anything else gives NULL
// (ERROR_INVALID_DATA; ERROR_FILE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when it is not
// there). LR_CREATEDIBSECTION keeps it as a DIB section. Icons and cursors come from resources
// only, as LoadIcon and LoadCursor give them.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
HOSTAPI HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
HOSTAPI HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
// Entries of the colour table of the DIB section selected into a memory DC, from iStart; the
// number copied, 0 for a bitmap of more than 8 bits or one that is no DIB section.
HOSTAPI UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq);

// Stretch modes. Every mode draws the nearest source pixel; COLORONCOLOR is what they all
// look like here.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_DELETESCANS COLORONCOLOR

#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5

#define TRANSPARENT 1
#define OPAQUE 2

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_STATIC 25

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

HOSTAPI HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
HOSTAPI BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HOSTAPI HDC GetDC(HWND hWnd);
HOSTAPI int ReleaseDC(HWND hWnd, HDC hDC);
HOSTAPI BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
HOSTAPI BOOL ValidateRect(HWND hWnd, const RECT* lpRect);

HOSTAPI HGDIOBJ GetStockObject(int i);
HOSTAPI HBRUSH CreateSolidBrush(COLORREF color);
HOSTAPI HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HOSTAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
HOSTAPI BOOL DeleteObject(HGDIOBJ ho);
HOSTAPI DWORD GetSysColor(int nIndex);
HOSTAPI HBRUSH GetSysColorBrush(int nIndex);

HOSTAPI COLORREF SetTextColor(HDC hdc, COLORREF color);
HOSTAPI COLORREF SetBkColor(HDC hdc, COLORREF color);
// The DC's background colour (white for a new DC); CLR_INVALID for an unknown DC.
HOSTAPI COLORREF GetBkColor(HDC hdc);
HOSTAPI int SetBkMode(HDC hdc, int mode);
// The brush origin is kept; the host's brushes are solid, so it changes nothing drawn.
HOSTAPI BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
HOSTAPI BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
HOSTAPI BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
HOSTAPI int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
HOSTAPI int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
HOSTAPI BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
HOSTAPI BOOL LineTo(HDC hdc, int x, int y);
HOSTAPI BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
HOSTAPI int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
HOSTAPI COLORREF GetPixel(HDC hdc, int x, int y);

// Fonts and text measures.
HOSTAPI HFONT CreateFontIndirectW(const LOGFONTW* lplf);
HOSTAPI HFONT CreateFontIndirectA(const LOGFONTA* lplf);
HOSTAPI BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
HOSTAPI BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);

// Memory device contexts, bitmaps and icons. A memory DC draws into the bitmap selected into
// it; GetDC(NULL) is a DC for measuring that draws nowhere.
HOSTAPI HDC CreateCompatibleDC(HDC hdc);
HOSTAPI BOOL DeleteDC(HDC hdc);
HOSTAPI HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
HOSTAPI HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
// The icon of the group whose image is 32 x 32, else the largest smaller one, else the first.
HOSTAPI HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HOSTAPI HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HOSTAPI BOOL DestroyIcon(HICON hIcon);
HOSTAPI BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
// A bitmap gives a BITMAP (a DIBSECTION when c has room for one and it is a DIB section), a font
// its LOGFONT, a palette its number of entries (a WORD); 0 for anything else or too little room.
// With pv null, the size it would write.
HOSTAPI int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
HOSTAPI int GetObjectA(HGDIOBJ h, int c, LPVOID pv);
// Raster operation SRCCOPY only; stretching takes the nearest source pixel.
HOSTAPI BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
HOSTAPI BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                        int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
// Copies, stretching as StretchBlt, every source pixel except those of the colour crTransparent.
HOSTAPI BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                            int xSrc, int ySrc, int wSrc, int hSrc, UINT crTransparent);
// The handheld's TransparentBlt, whose source is a DC or a bitmap.
HOSTAPI BOOL TransparentImage(HDC hdcDest, int xDest, int yDest, int cxDest, int cyDest,
                              HANDLE hSrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                              COLORREF crTransparent);

// Device-independent bitmaps from the caller's memory (DIB_RGB_COLORS, BI_RGB of 1, 4, 8, 16,
// 24 or 32 bits). The source y is counted from the bitmap's first row in memory: from the
// bottom of a bottom-up bitmap, from the top of a top-down one. SetDIBitsToDevice copies w x h
// pixels; lpvBits holds cLines rows, the first being row uStartScan, and pixels whose row lies
// outside them, or outside the bitmap, are left as they were. It returns cLines. StretchDIBits
// copies the source rectangle onto the destination rectangle (SRCCOPY only, the nearest pixel;
// sizes must be positive, mirrored copies are not drawn) and returns the source height.
// Both give 0 on failure.
HOSTAPI int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                              UINT StartScan, UINT cLines, const void* lpvBits,
                              const BITMAPINFO* lpbmi, UINT ColorUse);
HOSTAPI int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                          int ySrc, int SrcWidth, int SrcHeight, const void* lpBits,
                          const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
// The previous mode (BLACKONWHITE for a new DC); 0 for an unknown mode or DC.
HOSTAPI int SetStretchBltMode(HDC hdc, int mode);

// Logical palettes. Every surface is true colour: a palette can be made, selected into a DC
// (which starts with the stock DEFAULT_PALETTE; SelectPalette gives the previous one) and
// realised (0 entries mapped; GDI_ERROR for an unknown DC), but no drawing looks at it.
// CreatePalette needs version 0x300 and at least one entry; DeleteObject frees it.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define GDI_ERROR 0xFFFFFFFFu

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

HOSTAPI HPALETTE CreatePalette(const LOGPALETTE* plpal);
// 256 entries: the 6 x 6 x 6 colour cube, then a ramp of 40 greys.
HOSTAPI HPALETTE CreateHalftonePalette(HDC hdc);
// Copies entries from iStart; the number copied (with pe null, the palette's size); 0 for an
// unknown palette.
HOSTAPI UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pe);
HOSTAPI HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
HOSTAPI UINT RealizePalette(HDC hdc);

namespace host {
// Writes a PNG of a window as the display shows it, children included; false when the window
// is not on the display or the file cannot be written. Tells the picture's size and how many
// distinct colours it holds (1 for a blank window) when asked.
HOSTCPP bool SaveWindowPng(HWND hwnd, const char* path, int* width = nullptr, int* height = nullptr,
                           int* colours = nullptr);
// What the display shows of a window's rectangle (its frame included, children over it), as a
// person sees it: its size, and as many of its colours as fit in `pixels` (max of them), row by
// row. False when the window is not on the display.
HOSTCPP bool WindowPixelsOnDisplay(HWND hwnd, COLORREF* pixels, int max, int* width, int* height);
}  // namespace host
HOSTAPI COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
