// Drawing objects and device contexts of the framework: CGdiObject owns one host drawing
// object (deleted with it), CPalette and CFont are its palette and font kinds, and CDC wraps a
// device context.
//
// FromHandle gives the object that stands for a handle the caller does not own: a temporary of
// the calling thread that never deletes the handle. Temporaries live while the message being
// handled does; a thread keeps the latest few dozen of each kind.
#pragma once

#include "afx/afxobj.h"

AFX_BEGIN_NAMESPACE

#ifdef UNICODE
typedef LOGFONTW AFX_LOGFONT;
#else
typedef LOGFONTA AFX_LOGFONT;
#endif

class CDC;

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)

public:
    CGdiObject();
    // Deletes the object it holds.
    ~CGdiObject() override;

    HGDIOBJ m_hObject = 0;

    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    static CGdiObject* FromHandle(HGDIOBJ h);
    // FALSE when it already holds one or h is 0.
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // GetObject of the build's text width (a font's LOGFONT is of that width).
    int GetObject(int count, LPVOID buffer) const;
};

class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)

public:
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    static CPalette* FromHandle(HPALETTE h);
    BOOL CreatePalette(const LOGPALETTE* logical);
    BOOL CreateHalftonePalette(CDC* dc);
    int GetEntryCount() const;
    UINT GetPaletteEntries(UINT start, UINT count, LPPALETTEENTRY entries) const;
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)

public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT h);
    BOOL CreateFontIndirect(const AFX_LOGFONT* logical);
    int GetLogFont(AFX_LOGFONT* logical) const;
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)

public:
    CDC();
    // Deletes a DC it made (CreateCompatibleDC) or was given by Attach.
    ~CDC() override;

    HDC m_hDC = 0;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC h);
    BOOL Attach(HDC h);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* other);
    BOOL DeleteDC();

    // The previous object, as a temporary (null when the selection failed).
    CFont* SelectObject(CFont* font);
    CGdiObject* SelectObject(CGdiObject* object);
    HGDIOBJ SelectObject(HGDIOBJ object);
    CGdiObject* SelectStockObject(int index);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();

    COLORREF SetTextColor(COLORREF colour);
    COLORREF SetBkColor(COLORREF colour);
    int SetBkMode(int mode);
    int SetStretchBltMode(int mode);
    BOOL BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh,
                    DWORD rop);
    void FillRect(LPCRECT rect, HBRUSH brush);
    COLORREF GetPixel(int x, int y) const;
};

AFX_END_NAMESPACE
