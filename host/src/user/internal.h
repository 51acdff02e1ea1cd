// What the window, message, message-box and drawing sources share inside the host.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/sync.h"
#include "host/window.h"
#include "kernel/object.h"
#include "user/uilog.h"

namespace host::win {

// ---- The display (win_x11.cpp) ----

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

// ---- Failures asked for by tests (failures.cpp) ----

// Whether the device's registry asks that call fail for item (a timer id, a message name).
bool FailureAsked(const char16_t* call, std::u16string_view item);

// ---- Classes and windows (win_window.cpp) ----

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
    int ncPressed = 0;  // the caption button held down (HTCLOSE or kHitOkButton)
    // The frame's picture, guarded by pictureLock.
    std::vector<uint32_t> framePixels;
    int fw = 0, fh = 0;
};

std::shared_ptr<Window> LocalWindow(HWND hwnd);
std::vector<std::shared_ptr<Window>> LocalWindowsOfThread(DWORD tid);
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

// ---- The frame (frame.cpp)

// The hit-test code of the Windows CE caption OK button; the host's own, never seen outside.
constexpr int kHitOkButton = 0x4F4B;

struct FrameState {
    std::u16string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    int w = 0, h = 0;  // the client area
    RECT nc{};
    bool active = false;
    int pressed = 0;
    bool closeWorks = true;
};
// Parts in frame coordinates; an absent button is an empty rectangle.
struct FrameParts {
    RECT caption{};
    RECT close{};
    RECT ok{};
};
bool HasFrame(DWORD style);
RECT FrameInsets(DWORD style, DWORD exStyle);
FrameParts LayoutFrame(const FrameState& s);
// HTCLIENT, HTCAPTION, HTCLOSE, kHitOkButton, HTBORDER or HTNOWHERE for a point of the frame.
int HitFrame(const FrameState& s, POINT p);
std::vector<uint32_t> DrawFrame(const FrameState& s, int& width, int& height);

// ---- Queues and messages (win_message.cpp) ----

struct SentMessage : WaitPoint {
    enum class Kind { Message, Destroy };
    Kind kind = Kind::Message;
    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    bool textIsWide = true;

    static std::shared_ptr<SentMessage> Of(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                                           bool textIsWide = true) {
        auto sent = std::make_shared<SentMessage>();
        sent->hwnd = hwnd;
        sent->msg = msg;
        sent->wp = wp;
        sent->lp = lp;
        sent->textIsWide = textIsWide;
        return sent;
    }

    // Data copied in from another process: WM_COPYDATA's record and bytes, WM_SETTEXT's text.
    std::vector<uint8_t> bytes;
    COPYDATASTRUCT copy{};
    std::u16string text;
    // Guarded by the dispatcher lock.
    bool done = false;
    bool ok = false;
    LRESULT result = 0;
    // Runs on the serving thread once the result is known (cross-process replies).
    std::function<void(const SentMessage&)> onDone;
};

// Queues a sent message for the window's thread; false when it has no live queue.
bool QueueSent(DWORD tid, std::shared_ptr<SentMessage> sent);
// Queues a posted message; false when the thread has no live queue.
bool QueuePosted(DWORD tid, const MSG& msg);
// Marks part of a window for repainting (rect null: all of it), or all of it as painted.
void Invalidate(const std::shared_ptr<Window>& w, const RECT* rect, bool erase);
void Validate(const std::shared_ptr<Window>& w);
// Destroys a window of the calling thread.
void DestroyLocal(const std::shared_ptr<Window>& w);
// Waits until a sent message is done, serving the caller's own sent messages meanwhile.
// remotePid: the process that serves it (0 for this one), watched for its end.
// False on time-out or when the receiver went away.
bool WaitSent(const std::shared_ptr<SentMessage>& sent, DWORD timeoutMs, int remotePid);
// Makes sure the calling thread has a queue (windows it creates post to it).
void EnsureQueue();
// The calling thread's next message (of hwnd, 0 for any window, between min and max, both 0 for
// any message), serving sent messages meanwhile; false when timeoutMs passed first.
bool NextMessage(MSG* msg, DWORD timeoutMs, HWND hwnd = 0, UINT min = 0, UINT max = 0);
// Removes the timers of a window.
void DropTimers(HWND hwnd);
// Sends within the process or across; textIsWide as for CallProc.
bool SendAny(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool textIsWide, DWORD timeoutMs,
             LRESULT* result);

// ---- Other processes (win_remote.cpp) ----

enum class RemoteKind : uint32_t {
    Send = 1,
    Post = 2,
    Notify = 3,
    Reply = 4,
    Destroy = 5,
    Pixel = 6
};
void StartListener();
// Posts or notifies a window of another process; false when it cannot be reached.
bool RemotePost(DWORD pid, RemoteKind kind, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                bool textIsWide);
// Sends to a window of another process and waits for its answer.
bool RemoteSend(DWORD pid, RemoteKind kind, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                bool textIsWide, DWORD timeoutMs, LRESULT* result);

// Reads a pixel of another process's window picture (CLR_INVALID when it cannot).
DWORD RemotePixel(DWORD pid, HWND hwnd, int x, int y);

// ---- Menus (menu.cpp)

// False when the window's system menu greys Close: the display's close request is dropped.
bool CloseBoxWorks(HWND hwnd);
// A window that ends takes its menu bar's menu and its system menu with it.
void DropMenusOf(HWND hwnd);

// A class or window name given as text or as an atom (MAKEINTATOM).
inline bool IsAtomName(const void* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

}  // namespace host::win
