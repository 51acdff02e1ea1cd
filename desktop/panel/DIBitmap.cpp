// The logo's bitmap.
#include "DIBitmap.h"

#include <cstring>
#include <vector>

// Holds one bitmap together with what drawing it needs: its BITMAP description, a palette and a
// DrawDib handle. Both loaders end in Attach, which replaces the former picture and builds the
// palette; Draw then selects a palette and hands over to DrawDib or to a GDI copy. Draw needs an
// attached bitmap, and Destroy brings the object back to the empty state from which Attach can
// start again.
IMPLEMENT_DYNAMIC(CDIBitmap, CGdiObject)

namespace {

constexpr UINT kMaxColours = 256;

// A rectangle's extent: right minus left, or the picture's own where right is -1.
int Extent(LONG low, LONG high, LONG own) {
    // The low edge plays no part when high is -1: 10 to 110 gives 100, while 10 to -1 in a picture
    // 64 wide gives 64.
    return high == -1 ? own : high - low;
}

}  // namespace

CDIBitmap::CDIBitmap() {
    std::memset(&m_bitmap, 0, sizeof m_bitmap);
}

CDIBitmap::~CDIBitmap() {
    Destroy();
}

void CDIBitmap::Serialize(CArchive&) {}

BOOL CDIBitmap::LoadFromFile(LPCSTR path) {
    if (path == nullptr) return FALSE;
    HANDLE image = LoadImageA(0, path, IMAGE_BITMAP, 0, 0,
                              LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE);
    return Attach(static_cast<HBITMAP>(image));
}

BOOL CDIBitmap::LoadFromResource(UINT id, HINSTANCE module) {
    HANDLE image = LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                              LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    return Attach(static_cast<HBITMAP>(image));
}

BOOL CDIBitmap::Attach(HBITMAP bitmap) {
    if (bitmap == 0) return FALSE;
    BITMAP description;
    // The description is read before Destroy, so a handle GDI does not know leaves the present
    // picture, palette and m_bitmap as they were.
    if (::GetObjectA(bitmap, sizeof description, &description) == 0) return FALSE;
    Destroy();
    CGdiObject::Attach(bitmap);
    m_bitmap = description;
    // The bitmap is already attached here, so a 0 from MakePalette means a missing palette while
    // the object still owns the picture.
    return MakePalette();
}

BOOL CDIBitmap::MakePalette() {
    m_palette.DeleteObject();
    RGBQUAD colours[kMaxColours];
    UINT count = 0;
    {
        CDC screen;
        screen.CreateCompatibleDC(nullptr);
        // The colour table can be read only through a device context that has the DIB section
        // selected. The old object goes back before the context ends, since a bitmap cannot be
        // selected into two contexts at once.
        HGDIOBJ previous = screen.SelectObject(m_hObject);
        count = GetDIBColorTable(screen, 0, kMaxColours, colours);
        screen.SelectObject(previous);
    }
    // GetDIBColorTable gives 0 entries above 8 bits per pixel and also when it fails; both cases
    // take the halftone palette.
    if (count == 0) {
        HDC screen = GetDC(0);
        BOOL made = m_palette.CreateHalftonePalette(CDC::FromHandle(screen));
        ReleaseDC(0, screen);
        return made;
    }
    // LOGPALETTE already contains one PALETTEENTRY, so there is room for one entry more than
    // needed. CreatePalette copies the entries, so the buffer may go when the method returns.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    for (UINT i = 0; i < count; ++i) {
        logical->palPalEntry[i].peRed = colours[i].rgbRed;
        logical->palPalEntry[i].peGreen = colours[i].rgbGreen;
        logical->palPalEntry[i].peBlue = colours[i].rgbBlue;
        // Asks for a system palette slot of its own for the colour instead of a match with one
        // already there.
        logical->palPalEntry[i].peFlags = PC_NOCOLLAPSE;
    }
    return m_palette.CreatePalette(logical);
}

BOOL CDIBitmap::Draw(CDC* dc, const RECT* destination, const RECT* source, BOOL useDrawDib,
                     CPalette* palette, BOOL forceBackground) {
    if (m_hObject == 0 || dc == nullptr) return FALSE;
    const RECT whole{0, 0, -1, -1};
    const RECT& to = destination != nullptr ? *destination : whole;
    const RECT& from = source != nullptr ? *source : whole;
    CPalette* chosen = palette != nullptr ? palette : &m_palette;
    CPalette* previous = nullptr;
    if (chosen->m_hObject != 0) {
        previous = dc->SelectPalette(chosen, forceBackground);
        dc->RealizePalette();
    }
    BOOL drawn =
        useDrawDib ? DrawWithDrawDib(dc, to, from, forceBackground) : DrawByCopy(dc, to, from);
    // Puts the caller's palette back, so the context does not go on holding m_palette, which
    // Destroy deletes.
    if (previous != nullptr) dc->SelectPalette(previous, FALSE);
    return drawn;
}

BOOL CDIBitmap::DrawWithDrawDib(CDC* dc, const RECT& destination, const RECT& source,
                                BOOL forceBackground) {
    if (m_hDrawDib == 0) m_hDrawDib = DrawDibOpen();
    if (m_hDrawDib == 0) return FALSE;
    DIBSECTION section;
    // GetObject fills a whole DIBSECTION only for a DIB section; for a plain device bitmap it
    // returns the smaller BITMAP size. Attach takes such a bitmap too, but only DrawByCopy can
    // draw it.
    if (::GetObjectA(m_hObject, sizeof section, &section) != sizeof section) return FALSE;
    // The header, the masks of a bit-field picture, then the colour table, as BITMAPINFO.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD) +
                           kMaxColours * sizeof(RGBQUAD));
    std::memcpy(info.data(), &section.dsBmih, sizeof(BITMAPINFOHEADER));
    size_t at = sizeof(BITMAPINFOHEADER);
    if (section.dsBmih.biCompression == BI_BITFIELDS) {
        std::memcpy(info.data() + at, section.dsBitfields, 3 * sizeof(DWORD));
        // Without masks the colour table follows the 40-byte header directly; with them it starts
        // 12 bytes later, at 52.
        at += 3 * sizeof(DWORD);
    }
    {
        CDC memory;
        memory.CreateCompatibleDC(dc);
        HGDIOBJ previous = memory.SelectObject(m_hObject);
        GetDIBColorTable(memory, 0, kMaxColours, reinterpret_cast<RGBQUAD*>(info.data() + at));
        memory.SelectObject(previous);
    }
    return DrawDibDraw(m_hDrawDib, *dc, destination.left, destination.top,
                       Extent(destination.left, destination.right, m_bitmap.bmWidth),
                       Extent(destination.top, destination.bottom, m_bitmap.bmHeight),
                       reinterpret_cast<LPBITMAPINFOHEADER>(info.data()), section.dsBm.bmBits,
                       source.left, source.top, Extent(source.left, source.right, m_bitmap.bmWidth),
                       Extent(source.top, source.bottom, m_bitmap.bmHeight),
                       forceBackground ? DDF_BACKGROUNDPAL : 0);
}

BOOL CDIBitmap::DrawByCopy(CDC* dc, const RECT& destination, const RECT& source) {
    const int w = Extent(destination.left, destination.right, m_bitmap.bmWidth);
    const int h = Extent(destination.top, destination.bottom, m_bitmap.bmHeight);
    const int sw = Extent(source.left, source.right, m_bitmap.bmWidth);
    const int sh = Extent(source.top, source.bottom, m_bitmap.bmHeight);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    HGDIOBJ previous = memory.SelectObject(m_hObject);
    BOOL drawn;
    // Equal extents need no scaling, so BitBlt copies the pixels as they are. Otherwise
    // COLORONCOLOR drops surplus rows and columns instead of combining their colours, and the
    // context's former mode is put back afterwards.
    if (w == sw && h == sh) {
        drawn = dc->BitBlt(destination.left, destination.top, w, h, &memory, source.left,
                           source.top, SRCCOPY);
    } else {
        const int mode = dc->SetStretchBltMode(COLORONCOLOR);
        drawn = dc->StretchBlt(destination.left, destination.top, w, h, &memory, source.left,
                               source.top, sw, sh, SRCCOPY);
        dc->SetStretchBltMode(mode);
    }
    memory.SelectObject(previous);
    return drawn;
}

void CDIBitmap::Destroy() {
    DeleteObject();
    m_palette.DeleteObject();
    if (m_hDrawDib != 0) DrawDibClose(m_hDrawDib);
    // Zeroed so that a second Destroy does not close the handle again and the next DrawDib drawing
    // opens a new one.
    m_hDrawDib = 0;
    std::memset(&m_bitmap, 0, sizeof m_bitmap);
}
