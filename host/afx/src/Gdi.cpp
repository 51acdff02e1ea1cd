// CGdiObject, CPalette, CFont and CDC over the host's drawing calls, and the temporaries that
// stand for handles their callers do not own.
#include <memory>
#include <unordered_map>

#include "afx/afxgdi.h"

// Wraps drawing handles in small objects that hold one handle each, and passes drawing requests on
// to the host with that handle. An object takes a handle through Attach, gives it up through
// Detach, and deletes the one it still holds when it is destroyed, so an attached handle is
// normally an owned one. Handles that come back from the host, such as the object a selection
// replaced, are wrapped by FromHandle in per-thread temporaries, which are detached before they
// are destroyed. Callers should use such a pointer at once and not store it.
AFX_BEGIN_NAMESPACE

namespace {

// A thread's temporaries of one kind. They are let go (detached first, so that their handles
// stay) when there are more than a few dozen, and when the thread ends: a temporary is only good
// while the message that asked for it is handled.
template <class T, class Handle>
struct Temporaries {
    std::unordered_map<Handle, std::unique_ptr<T>> map;
    void Clear() {
        // Without this, clearing the map would run the wrappers' destructors, which delete the
        // handles they hold.
        for (auto& entry : map) entry.second->Detach();
        map.clear();
    }
    ~Temporaries() { Clear(); }
};

template <class T, class Handle>
T* Temporary(Handle h) {
    // There is one map per thread and per wrapper class, so the same handle can have a CFont
    // temporary and a separate CGdiObject one.
    thread_local Temporaries<T, Handle> temporaries;
    if (h == 0) return nullptr;
    auto it = temporaries.map.find(h);
    // Asking again for a handle still in the map gives the same object.
    if (it != temporaries.map.end()) return it->second.get();
    // The 65th distinct handle empties the whole map first, so the pointers given out earlier on
    // this thread for this class end here.
    if (temporaries.map.size() >= 64) temporaries.Clear();
    auto object = std::make_unique<T>();
    object->Attach(h);
    return temporaries.map.emplace(h, std::move(object)).first->second.get();
}

HGDIOBJ HandleOf(const CGdiObject* object) {
    return object != nullptr ? object->m_hObject : 0;
}

HDC HandleOf(const CDC* dc) {
    return dc != nullptr ? dc->m_hDC : 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

CGdiObject::CGdiObject() = default;

CGdiObject::~CGdiObject() {
    DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
    return Temporary<CGdiObject>(h);
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
    // An object never swaps one handle for another: the old one has to be detached or deleted
    // first.
    if (h == 0 || m_hObject != 0) return FALSE;
    m_hObject = h;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = 0;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == 0) return FALSE;
    // Detach empties the object before the host is called, so the destructor will not delete the
    // handle a second time, whatever the host answers.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int count, LPVOID buffer) const {
#ifdef UNICODE
    return ::GetObjectW(m_hObject, count, buffer);
#else
    return ::GetObjectA(m_hObject, count, buffer);
#endif
}

CPalette* CPalette::FromHandle(HPALETTE h) {
    return Temporary<CPalette>(h);
}

BOOL CPalette::CreatePalette(const LOGPALETTE* logical) {
    // Attach refuses 0, so a failed creation comes back as FALSE.
    return Attach(::CreatePalette(logical));
}

BOOL CPalette::CreateHalftonePalette(CDC* dc) {
    return Attach(::CreateHalftonePalette(HandleOf(dc)));
}

int CPalette::GetEntryCount() const {
    WORD count = 0;
    // For a palette the host writes a WORD with the number of entries. An answer of another size,
    // as for an empty object, counts as 0 entries.
    return GetObject(sizeof count, &count) == sizeof count ? count : 0;
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, LPPALETTEENTRY entries) const {
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, entries);
}

CFont* CFont::FromHandle(HFONT h) {
    return Temporary<CFont>(h);
}

BOOL CFont::CreateFontIndirect(const AFX_LOGFONT* logical) {
#ifdef UNICODE
    return Attach(::CreateFontIndirectW(logical));
#else
    return Attach(::CreateFontIndirectA(logical));
#endif
}

int CFont::GetLogFont(AFX_LOGFONT* logical) const {
    return GetObject(sizeof *logical, logical);
}

CDC::CDC() = default;

CDC::~CDC() {
    DeleteDC();
}

CDC* CDC::FromHandle(HDC h) {
    return Temporary<CDC>(h);
}

BOOL CDC::Attach(HDC h) {
    if (h == 0 || m_hDC != 0) return FALSE;
    m_hDC = h;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = 0;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* other) {
    return Attach(::CreateCompatibleDC(HandleOf(other)));
}

BOOL CDC::DeleteDC() {
    if (m_hDC == 0) return FALSE;
    return ::DeleteDC(Detach());
}

CFont* CDC::SelectObject(CFont* font) {
    // The result stands for the font that was selected before, or is null if the host gave none.
    // Select it back before the new font is deleted.
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, HandleOf(font))));
}

CGdiObject* CDC::SelectObject(CGdiObject* object) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, HandleOf(object)));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    // The raw form makes no temporary, so its result is not bound to the life of the thread's map.
    return ::SelectObject(m_hDC, object);
}

CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, GetStockObject(index)));
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
    return CPalette::FromHandle(
        ::SelectPalette(m_hDC, static_cast<HPALETTE>(HandleOf(palette)), forceBackground));
}

UINT CDC::RealizePalette() {
    return ::RealizePalette(m_hDC);
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    return ::SetTextColor(m_hDC, colour);
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    return ::SetBkColor(m_hDC, colour);
}

int CDC::SetBkMode(int mode) {
    return ::SetBkMode(m_hDC, mode);
}

int CDC::SetStretchBltMode(int mode) {
    return ::SetStretchBltMode(m_hDC, mode);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, HandleOf(source), sx, sy, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh,
                     DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, HandleOf(source), sx, sy, sw, sh, rop);
}

void CDC::FillRect(LPCRECT rect, HBRUSH brush) {
    ::FillRect(m_hDC, rect, brush);
}

COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}

AFX_END_NAMESPACE
