// The display as the window manager's sources see it (x11.cpp): the X connection, X windows
// and their properties, what the display shows, the tray and the device's foreground window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window.h"

namespace host::win {

// Connects on first use and starts the event reader and the message listener. False when there
// is no display (no DISPLAY, or it cannot be opened).
bool DisplayUp();
uint32_t RootWindow();
uint32_t Atom(const char* name);
void Flush();
// A hash of the canonical device root: the windows of one device carry it.
uint64_t CurrentDeviceId();

struct XWindowInfo {
    bool exists = false;
    uint64_t device = 0;
    DWORD pid = 0;
    DWORD tid = 0;
    HWND client = 0;  // for a frame: the window it holds
    std::u16string className;
    std::u16string title;
};
// Reads the properties of several windows in one round of requests.
std::vector<XWindowInfo> ReadWindowInfos(const std::vector<HWND>& windows, bool names);
XWindowInfo ReadWindowInfo(HWND hwnd, bool names);
// Whether hwnd is a window of this device with an owner, of this process or another; when it is,
// *info (if given) gets its properties, which name the owner.
bool ForeignWindowExists(HWND hwnd, XWindowInfo* info = nullptr);
// The children of a window in X stacking order, bottom first.
std::vector<HWND> QueryChildren(HWND parent);
// The X parent of a window (the root for a top-level window), 0 when it does not exist.
HWND XParentOf(HWND hwnd);
// Top-level windows of the caller's device, topmost first.
std::vector<HWND> DeviceTopLevels();

// X requests for a window of ours.
uint32_t CreateXWindow(HWND parent, int x, int y, int w, int h, bool child);
// A top-level frame; the client window is then made inside it.
uint32_t CreateXFrame(int x, int y, int w, int h);
// Marks the frame and the window it holds as each other's, for every process of the device.
void SetXFrameIdentity(uint32_t frame, HWND client);
// The frame holding a window (of any process), 0 when it has none.
uint32_t XFrameOf(HWND hwnd);
void DestroyXWindow(HWND hwnd);
void SetXTitle(HWND hwnd, const std::u16string& title);
void SetXIdentity(HWND hwnd, const std::u16string& className, DWORD tid);
void MapXWindow(HWND hwnd, bool show);
void ConfigureXWindow(HWND hwnd, const int* xywh, HWND sibling, int stackMode);
// Gives a window the shape of the parts (client coordinates): it shows, and takes the display's
// clicks, only there, and what lies below it shows elsewhere. Null parts: the whole window again.
// False when the display has no SHAPE extension (the window stays a rectangle).
bool ShapeXWindow(HWND hwnd, const std::vector<RECT>* parts);
bool XWindowViewable(HWND hwnd);
bool XWindowScreenOrigin(HWND hwnd, POINT& origin);
bool XWindowGeometry(HWND hwnd, RECT& rect);
void FocusXWindow(HWND hwnd);
// Copies a window's picture to the display.
void BlitToX(HWND hwnd, const uint32_t* pixels, int w, int h);
// Reads what the display shows of a window, children included (0x00RRGGBB pixels).
bool CaptureXWindow(HWND hwnd, std::vector<uint32_t>& pixels, int& w, int& h);
// The states of Shift and Ctrl at a key, which the display's keys carry in bits of their
// lParam that the platform leaves reserved.
constexpr LPARAM kKeyShift = 1L << 25, kKeyControl = 1L << 26;
// The platform's message that a translated F1 key becomes, which DefWindowProc turns into
// WM_HELP (window procedures pass it on to that default as they do any other message).
constexpr UINT kKeyF1Message = 0x004D;
// The display's mouse on a window, as the event reader posts it to the window's thread, which
// finds the window that takes it (the hit test) when it takes it from its queue: wParam holds the
// message (LOWORD: WM_LBUTTONDOWN, WM_MOUSEWHEEL...) and the wheel's delta (HIWORD), lParam the
// point in the window's client area, pt the point on the screen.
constexpr UINT kMouseInput = 0x0049;
// Cursors on the display (0 without one): a glyph of the core cursor font, or a picture of
// 0xAARRGGBB pixels (at most 256 x 256, not premultiplied) with its hot spot. Each carries the
// name given (XFIXES), by which the display tells which cursor it shows.
uint32_t XGlyphCursor(uint16_t glyph, const char* name);
uint32_t XImageCursor(const uint32_t* argb, int w, int h, POINT hotSpot, const char* name);
void FreeXCursor(uint32_t cursor);
// The cursor the display shows while the pointer is over the window (and over those of its
// children that have none of their own); 0: the parent's.
void SetXWindowCursor(HWND hwnd, uint32_t cursor);
// The name of the cursor the display shows now; empty when it has none or cannot tell.
std::string ShownCursorName();
// The pointer's place on the screen; false without a display.
bool PointerPosition(POINT& point);
// The character a key gives (0: none), for TranslateMessage.
char16_t CharOfKey(uint8_t keycode, bool shift);
// The X system tray: the window that owns the selection _NET_SYSTEM_TRAY_S<screen>, or 0 when
// no tray runs.
uint32_t SystemTrayManager();
// Asks the tray to take one of our windows in (XEmbed, mapped by the tray once docked), at
// least width x height pixels large.
void RequestTrayDock(uint32_t manager, HWND icon, int width, int height);
// The device's foreground window, kept as a property of the root window per device.
HWND ReadForeground();
void WriteForeground(HWND hwnd);

}  // namespace host::win
