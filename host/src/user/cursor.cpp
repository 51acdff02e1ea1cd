// The cursor: the system cursors by number, cursors of modules' resources (drawing objects,
// like icons), the process's current choice, and where the display's pointer is.
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "gdi/internal.h"
#include "host/base.h"
#include "host/window.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace {

constexpr WORD kArrow = 32512;
constexpr WORD kFirstCursor = 32512;
constexpr WORD kLastCursor = 32651;

std::atomic<HCURSOR> g_current{kArrow};

bool IsSystemCursor(ULONG_PTR id) {
    return id >= kFirstCursor && id <= kLastCursor;
}

// The glyph of the display's cursor font that shows a system cursor, and its name there.
struct Glyph {
    WORD id;
    uint16_t glyph;
    const char* name;
};
constexpr Glyph kGlyphs[] = {
    {32512, 68, "left_ptr"},
    {32513, 152, "xterm"},
    {32514, 150, "watch"},
    {32515, 34, "crosshair"},
    {32516, 22, "center_ptr"},
    {32642, 14, "bottom_right_corner"},
    {32643, 12, "bottom_left_corner"},
    {32644, 108, "sb_h_double_arrow"},
    {32645, 116, "sb_v_double_arrow"},
    {32646, 52, "fleur"},
    {32648, 0, "X_cursor"},
    {32649, 60, "hand2"},
    {32650, 150, "watch"},
    {32651, 92, "question_arrow"},
};

// The display's cursors made so far: system cursors by number, pictures by their image (kept
// while the image lives; a cursor of an image since freed is made anew).
struct XCursors {
    std::mutex lock;
    std::map<WORD, uint32_t> system;
    std::map<const host::gdi::Image*, std::pair<std::weak_ptr<host::gdi::Image>, uint32_t>> images;
};

XCursors& Made() {
    static auto* made = new XCursors;
    return *made;
}

uint32_t SystemXCursor(WORD id) {
    auto& made = Made();
    std::lock_guard<std::mutex> guard(made.lock);
    auto it = made.system.find(id);
    if (it != made.system.end()) return it->second;
    Glyph shown = kGlyphs[0];
    for (const Glyph& g : kGlyphs)
        if (g.id == id) shown = g;
    return made.system[id] = host::win::XGlyphCursor(shown.glyph, shown.name);
}

// The display's cursor for a cursor handle; 0 (the parent window's) for none or an unknown one.
uint32_t XCursorOf(HCURSOR cursor) {
    if (cursor == 0) return 0;
    if (IsSystemCursor(cursor)) return SystemXCursor(static_cast<WORD>(cursor));
    auto object = host::gdi::FindObject(cursor);
    if (!object || object->kind != host::gdi::Kind::Cursor) return 0;
    if (!object->image) return SystemXCursor(object->systemCursor);
    const std::shared_ptr<host::gdi::Image>& image = object->image;
    auto& made = Made();
    std::lock_guard<std::mutex> guard(made.lock);
    auto it = made.images.find(image.get());
    if (it != made.images.end()) {
        if (it->second.first.lock() == image) return it->second.second;
        host::win::FreeXCursor(it->second.second);
        made.images.erase(it);
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    POINT hotSpot{};
    {
        std::lock_guard<std::mutex> imageGuard(image->lock);
        pixels = image->pixels;
        w = image->w;
        h = image->h;
        hotSpot = image->hotSpot;
    }
    if (pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return 0;
    // Named after the resource it came from, so that the display tells which one it shows.
    const std::string name = "host-cursor-" + host::WideToUtf8(image->resource);
    uint32_t x = host::win::XImageCursor(pixels.data(), w, h, hotSpot, name.c_str());
    if (x != 0) made.images[image.get()] = {image, x};
    return x;
}

// The window of this process the pointer was last over, whose cursor SetCursor changes.
std::atomic<HWND> g_pointerWindow{0};

}  // namespace

namespace host::win {

void ShowCursorOver(HWND hwnd) {
    g_pointerWindow = hwnd;
    if (DisplayUp()) SetXWindowCursor(hwnd, XCursorOf(g_current.load()));
}

}  // namespace host::win

HOSTAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    if (lpCursorName == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (hInstance != 0) return host::gdi::LoadCursorResource(hInstance, lpCursorName);
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(lpCursorName);
    if (!IsSystemCursor(id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return static_cast<HCURSOR>(id);
}

HOSTAPI HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    return LoadCursorW(hInstance, host::WideArg::NameOrAtom(lpCursorName));
}

HOSTAPI HCURSOR CopyCursor(HCURSOR hCursor) {
    using host::gdi::Kind;
    host::gdi::GdiObject copy;
    copy.kind = Kind::Cursor;
    if (IsSystemCursor(hCursor)) {
        copy.systemCursor = static_cast<WORD>(hCursor);
    } else {
        auto object = host::gdi::FindObject(hCursor);
        if (!object || object->kind != Kind::Cursor) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        copy = *object;
    }
    return host::gdi::AddObject(std::move(copy));
}

HOSTAPI BOOL DestroyCursor(HCURSOR hCursor) {
    if (IsSystemCursor(hCursor)) return TRUE;
    auto object = host::gdi::FindObject(hCursor);
    if (!object || object->kind != host::gdi::Kind::Cursor) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return DeleteObject(hCursor);
}

HOSTAPI HCURSOR SetCursor(HCURSOR hCursor) {
    HCURSOR previous = g_current.exchange(hCursor);
    const HWND over = g_pointerWindow.load();
    if (previous != hCursor && over != 0 && host::win::DisplayUp()) {
        auto w = host::win::LocalWindow(over);
        if (w && !w->destroyed) host::win::SetXWindowCursor(over, XCursorOf(hCursor));
    }
    return previous;
}

HOSTAPI BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!host::win::PointerPosition(*point)) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    return TRUE;
}

namespace host {

HCURSOR CurrentCursor() {
    return g_current.load();
}

}  // namespace host
