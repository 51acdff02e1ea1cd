// The process's window classes and windows: what a window is to the host, the table that holds
// them (window.cpp, window_class.cpp, window_pos.cpp and frame.cpp keep it), and the frame
// around a captioned top-level window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/window.h"

namespace host::win {

struct WindowClass {
    std::u16string name;
    HINSTANCE module = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HBRUSH background = 0;
    HCURSOR cursor = 0;
    bool unicode = true;
    ATOM atom = 0;
    int windows = 0;  // guarded by the window table's lock
};

struct Window {
    HWND hwnd = 0;
    HWND parent = 0;
    HWND owner = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    bool unicode = true;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string title;
    DWORD tid = 0;
    int x = 0, y = 0, w = 0, h = 0;  // relative to the parent's client area
    HMENU id = 0;
    HINSTANCE instance = 0;
    LONG_PTR userData = 0;
    // The icons WM_SETICON gave the window (ICON_SMALL, ICON_BIG), read by WM_GETICON.
    std::atomic<HICON> icons[2] = {0, 0};
    std::vector<uint8_t> extra;  // cbWndExtra bytes
    // Set under the window table's lock, read under the dispatcher's too (painting).
    std::atomic<bool> destroyed{false};
    // Paint state, guarded by the dispatcher lock.
    bool invalid = false;
    bool erase = false;
    RECT update{};
    // The window's picture, 0x00RRGGBB per pixel, row by row.
    std::mutex pictureLock;
    std::vector<uint32_t> pixels;
    int pw = 0, ph = 0;
    // A captioned top-level window sits in a frame (frame.cpp): its X window (0: none) and how
    // far it reaches past the client area on each side. Then x, y are the frame's place and
    // w, h the client area's size. The state below is guarded by the window table's lock.
    uint32_t frame = 0;
    RECT nc{};
    bool active = false;
    // When the window last became the foreground, in the process's count of activations (0:
    // never); GetLastActivePopup picks the latest of a window's owned pop-ups by it.
    uint64_t activation = 0;
    int ncPressed = 0;   // the caption button held down (HTCLOSE, HTMINBUTTON or kHitOkButton)
    int menuHeight = 0;  // the menu bar's, the lowest rows of nc.top
    RECT normal{};       // where a maximized window goes back to (its window rectangle)
    // The frame's picture, guarded by pictureLock.
    std::vector<uint32_t> framePixels;
    int fw = 0, fh = 0;
};

std::shared_ptr<Window> LocalWindow(HWND hwnd);
std::vector<std::shared_ptr<Window>> LocalWindowsOfThread(DWORD tid);
// The keyboard focus of a thread of this process, as GetFocus answers that thread (focus.cpp).
HWND FocusOfThread(DWORD tid);
// Calls the window's procedure. textIsWide tells how WM_SETTEXT/WM_GETTEXT text in lParam is
// encoded by the caller; it is converted when the procedure expects the other form.
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp,
                 bool textIsWide = true);
// Removes the windows of a thread that ended, without calling their procedures.
void DropThreadWindows(DWORD tid);
// Called by the event reader, for windows and frames of ours.
void OnXGeometry(HWND hwnd, int x, int y, int w, int h);
void OnXExpose(HWND hwnd);
// The window a frame of ours holds (0: not a frame of ours), and the part of it at a point of
// the screen.
HWND ClientOfFrame(uint32_t frame);
int FrameHitAt(HWND hwnd, int screenX, int screenY);
// Draws a window's frame afresh (its close box's state changed); nothing for one without.
void RedrawFrame(HWND hwnd);

// Destroys a window of the calling thread.
void DestroyLocal(const std::shared_ptr<Window>& w);

// ---- The table (window.cpp)

// The classes, the windows and the frames of this process; every field of a WindowClass or a
// Window that the comments above say is the table's is read and written under `lock`.
struct WindowTable {
    std::mutex lock;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::unordered_map<uint32_t, HWND> frames;  // frame X window -> the window it holds
    ATOM nextAtom = 0xC000;
};
WindowTable& Table();

// What the window manager's sources share.
// The class of that name, of the module or else of any module of the process (window_class.cpp).
std::shared_ptr<WindowClass> FindClass(const std::u16string& name, HINSTANCE module);
// Whether the window belongs to the calling thread.
bool Mine(const std::shared_ptr<Window>& w);
// Copies text into a caller's buffer of max characters, cut to fit and terminated; the count
// copied.
int CopyOut(const std::u16string& text, LPWSTR buffer, int max);
// The text an A form gives: what its W twin gives, in code page 1252 (one byte a character).
int NarrowedOutput(int (*wide)(HWND, LPWSTR, int), HWND hwnd, LPSTR buffer, int max);
// The device's screen (window_pos.cpp).
void ScreenSize(int& w, int& h);
// Draws the frame afresh and shows it (frame.cpp).
void RepaintFrame(const std::shared_ptr<Window>& w);
// A caption button was pressed (down) or let go (up) over the part `hit`: a button acts when
// it is let go over the part it was pressed on (frame.cpp).
void CaptionButton(const std::shared_ptr<Window>& w, bool down, int hit);

// ---- The frame (frame.cpp)

// The hit-test code of the Windows CE caption OK button; the host's own, never seen outside.
constexpr int kHitOkButton = 0x4F4B;

struct FrameState {
    std::u16string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    int w = 0, h = 0;  // the client area
    RECT nc{};
    int menuHeight = 0;
    bool active = false;
    int pressed = 0;
    bool closeWorks = true;
};
// Parts in frame coordinates; an absent button is an empty rectangle.
struct FrameParts {
    RECT caption{};
    RECT close{};
    RECT minimize{};  // with WS_MINIMIZEBOX and WS_SYSMENU, not on a tool window
    RECT ok{};
    RECT menu{};  // the menu bar, between the caption and the client area
};
bool HasFrame(DWORD style);
RECT FrameInsets(DWORD style, DWORD exStyle);
FrameParts LayoutFrame(const FrameState& s);
// HTCLIENT, HTCAPTION, HTCLOSE, HTMINBUTTON, kHitOkButton, HTMENU, HTBORDER or HTNOWHERE for a
// point of the frame.
int HitFrame(const FrameState& s, POINT p);
std::vector<uint32_t> DrawFrame(const FrameState& s, int& width, int& height);
// Gives the frame a menu bar of that height (0: none) between its caption and the client area:
// the frame grows or shrinks by the change and the client area keeps its size. False when the
// window has no frame.
bool SetFrameMenuHeight(HWND hwnd, int height);

// ---- A window's menus (menu_objects.cpp, menu_bar.cpp)

// False when the window's system menu greys Close: the display's close request is dropped.
bool CloseBoxWorks(HWND hwnd);
// A window that ends takes its menu bar's menu and its system menu with it.
void DropMenusOf(HWND hwnd);
// A command bar's menu: the titles of `menu` as a band inside `host`, at x, `height` high,
// drawn and tracked as a window's menu bar is; picks go to `host` as WM_COMMAND and
// WM_INITMENUPOPUP, and the menu ends with `host`. The band's window, 0 on failure; `width`
// is how wide it is.
HWND AttachMenuBand(HWND host, HMENU menu, int x, int height, int& width);
// Draws the window's menu bar into its frame's picture (stride pixels a row), over `part`.
void DrawMenuBarPixels(HWND window, std::vector<uint32_t>& pixels, int stride, RECT part);
// A press on the window's menu bar at a point of the screen drops the title's pop-up there.
void TrackBarAt(HWND window, POINT screen);
// Alt and a letter: drops the pop-up of the bar's title that the letter underlines, its first
// item selected; nothing when no title has it.
void OpenBarByKey(HWND window, char16_t key);
// The window's menu bar as hostctl ctl describes it (host/window.h, OBJID_MENU); false when
// the window shows none.
bool DescribeMenuBar(HWND window, std::u16string& out);

// A class or window name given as text or as an atom (MAKEINTATOM).
inline bool IsAtomName(const void* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

}  // namespace host::win
