// The process's X display connection, its event reader, and the window properties through
// which processes of one device see each other's windows.
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "host/device.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/window_table.h"
#include "util/hash.h"
#include "util/utf.h"

namespace host::win {
namespace {

// Holds the process's one connection to the X server and turns X events into queued window
// messages. DisplayUp opens the connection on first use; Connect fills the shared record,
// publishes it and starts a detached thread that runs ReadEvents until the connection ends. Input
// for this process's windows goes through PostInput or PostMouse to the queue of the window's
// thread. The remaining functions mostly send requests on the same connection, and properties on X
// windows (device, owner, class, frame, foreground) let processes find each other's windows.
// Without a display, the functions that need one return an empty result or do nothing.
struct Display {
    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    int screenNumber = 0;
    xcb_gcontext_t gc = 0;
    // In bytes, while the server counts in units of four; BlitToX cuts its pictures to fit it.
    uint32_t maxRequestBytes = 0;
    bool shape = false;                // the server has the SHAPE extension
    bool xfixes = false;               // ... XFIXES, by which cursors carry a name
    xcb_render_pictformat_t argb = 0;  // RENDER's 32-bit ARGB format, 0 without RENDER
    xcb_font_t cursorFont = 0;         // the core cursor font, opened on first use
    // Held while a cursor is made, so that two threads do not both open cursorFont.
    std::mutex cursorLock;
    // Keyboard map: keysyms per keycode, from the first keycode.
    uint8_t minKeycode = 0;
    int keysymsPerCode = 0;
    // One row of keysymsPerCode entries for each keycode, the unshifted keysym first and the
    // shifted one second.
    std::vector<xcb_keysym_t> keysyms;
    // Guards atoms; Atom lets go of it while it waits for the server.
    std::mutex atomLock;
    std::unordered_map<std::string, xcb_atom_t> atoms;
};

// Null until Connect has succeeded, then set for the rest of the process. Helpers in this
// namespace read it without a check, so they may run only after DisplayUp has returned true, or on
// the reader's thread.
Display* g_display = nullptr;
std::once_flag g_connectOnce;

// The last device root seen and its hash, changed together under one lock so that an id is not
// paired with another root.
struct DeviceIdCache {
    std::mutex lock;
    std::string root;
    uint64_t id = 0;
};

DeviceIdCache& IdCache() {
    // Allocated and never freed, so a detached thread may still ask for the id while static
    // objects are being destroyed at exit.
    static auto* cache = new DeviceIdCache;
    return *cache;
}

// Maps a keysym to a virtual key code, 0 for a key that has none here; ReadEvents drops those.
// Letters and digits have their upper-case ASCII code as virtual key, so 'a' (0x61) gives 0x41.
WORD VirtualKeyOf(xcb_keysym_t sym) {
    if (sym >= 'a' && sym <= 'z') return static_cast<WORD>(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9') || sym == ' ')
        return static_cast<WORD>(sym);
    switch (sym) {
        case 0xff0d:  // Return
        case 0xff8d:  // KP_Enter
            return VK_RETURN;
        case 0xff1b:
            return VK_ESCAPE;
        case 0xff09:
            return VK_TAB;
        case 0xff08:
            return VK_BACK;
        case 0xff51:
            return VK_LEFT;
        case 0xff52:
            return VK_UP;
        case 0xff53:
            return VK_RIGHT;
        case 0xff54:
            return VK_DOWN;
        case 0xff50:
            return VK_HOME;
        case 0xff55:
            return VK_PRIOR;
        case 0xff56:
            return VK_NEXT;
        case 0xff57:
            return VK_END;
        case 0xffff:
            return VK_DELETE;
        case 0xffbe:
            return VK_F1;
        case 0xffc7:
            return VK_F10;
        case 0xffe9:  // Alt_L
        case 0xffea:  // Alt_R
            return VK_MENU;
        case 0xff67:  // Menu
            return VK_APPS;
        default:
            break;
    }
    // The punctuation keys of the main block: their character comes from the keycode, as for
    // letters (CharOfKey).
    switch (sym) {
        // Both characters of a key are listed, since a keyboard map may have either of them in its
        // unshifted place.
        case ';':
        case ':':
            return VK_OEM_1;
        case '=':
        case '+':
            return VK_OEM_PLUS;
        case ',':
        case '<':
            return VK_OEM_COMMA;
        case '-':
        case '_':
            return VK_OEM_MINUS;
        case '.':
        case '>':
            return VK_OEM_PERIOD;
        case '/':
        case '?':
            return VK_OEM_2;
        case '`':
        case '~':
            return VK_OEM_3;
        case '[':
        case '{':
            return VK_OEM_4;
        case '\\':
        case '|':
            return VK_OEM_5;
        case ']':
        case '}':
            return VK_OEM_6;
        case '\'':
        case '"':
            return VK_OEM_7;
        default:
            return 0;
    }
}

// Looks a keycode up in the table Connect read: with a first keycode of 8 and 7 keysyms a row,
// keycode 38 starts at entry 30 * 7 = 210. Returns 0 for a code below the first, for one beyond
// the table, or when no map was read.
xcb_keysym_t KeysymOf(uint8_t keycode, bool shift) {
    Display* d = g_display;
    if (d->keysymsPerCode == 0 || keycode < d->minKeycode) return 0;
    size_t base = static_cast<size_t>(keycode - d->minKeycode) * d->keysymsPerCode;
    if (base >= d->keysyms.size()) return 0;
    xcb_keysym_t sym = d->keysyms[base];
    // A key without a shifted keysym keeps its unshifted one, so Shift with such a key still finds
    // it.
    if (shift && d->keysymsPerCode > 1 && d->keysyms[base + 1] != 0) sym = d->keysyms[base + 1];
    return sym;
}

// Whether the window, or a window it lies in, is disabled.
bool WithinDisabled(std::shared_ptr<Window> w) {
    while (w) {
        HWND parent;
        {
            // The block ends the lock before LocalWindow runs: a look-up that takes the same
            // std::mutex on this thread would otherwise hang.
            std::lock_guard<std::mutex> guard(Table().lock);
            if (w->style & WS_DISABLED) return true;
            parent = w->parent;
        }
        w = parent != 0 ? LocalWindow(parent) : nullptr;
    }
    return false;
}

// Queues a message for the thread that owns the window; the window's procedure is not called from
// here. A message for a window no longer in the table is dropped without notice, and WM_CLOSE is
// passed on even to a disabled window.
void PostInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto w = LocalWindow(hwnd);
    if (!w) return;
    // A disabled window, or one inside a disabled window (the owner of a modal dialog), takes
    // no mouse or keyboard input.
    if (msg != WM_CLOSE && WithinDisabled(w)) {
        // Keys are the thread's focus's, though: a modal window takes its owner's focus as it
        // opens, a moment before the display moves its keys to it, and what is typed meanwhile
        // goes to the top-level window that holds the focus (whose dialog passes it on), as long
        // as that window and the focus are enabled.
        const bool key = msg >= WM_KEYDOWN && msg <= WM_SYSKEYUP;
        // Mouse messages get no focus window and so end at the check below. A key that arrives at
        // a disabled owner while the focus is in an edit box of its dialog is queued for the
        // dialog, the box's top-level window.
        const HWND focus = key ? FocusOfThread(w->tid) : 0;
        auto holder = LocalWindow(focus);
        if (!holder || WithinDisabled(holder)) return;
        while (holder && holder->parent != 0) holder = LocalWindow(holder->parent);
        if (!holder) return;
        hwnd = holder->hwnd;
        w = holder;
    }
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    QueuePosted(w->tid, m);
}

// The mouse's press, release or wheel notch on the window the display gave it to; the window's
// thread finds the window that takes it when it takes it from its queue (TakeMouseInput).
void PostMouse(HWND hwnd, UINT msg, short wheel, POINT client, POINT screen) {
    auto w = LocalWindow(hwnd);
    if (!w) return;
    MSG m{};
    m.hwnd = hwnd;
    m.message = kMouseInput;
    // The message goes in the low word and the signed wheel step in the high word: a left press
    // (0x0201) gives 0x00000201, and a step of -120 with WM_MOUSEWHEEL (0x020A) gives 0xFF88020A.
    m.wParam = MAKEWPARAM(msg, static_cast<WORD>(wheel));
    m.lParam = MAKELPARAM(client.x, client.y);
    m.pt = screen;
    QueuePosted(w->tid, m);
}

// The last press of a button, which the next one may double. Two presses of one button on one
// window, within the double-click time of each other (by the display's clock) and within
// kDoubleClickSlop pixels either way, make a double click.
constexpr int kDoubleClickSlop = 2;
struct Press {
    HWND window = 0;
    uint8_t button = 0;
    xcb_timestamp_t time = 0;
    int x = 0, y = 0;

    // The time difference is unsigned, so it stays right when the server's 32-bit millisecond
    // clock wraps. With a limit of 500, a press at 1000 is doubled by one at 1500 but not by one
    // at 1501; a shift of 2 pixels passes and 3 fails.
    bool Doubles(const xcb_button_press_event_t& e) const {
        return window != 0 && window == e.event && button == e.detail &&
               e.time - time <= GetDoubleClickTime() &&
               std::abs(e.root_x - x) <= kDoubleClickSlop &&
               std::abs(e.root_y - y) <= kDoubleClickSlop;
    }
};

// Runs on its own thread for as long as the connection lasts, so anything that waits in here holds
// up the input of every window of the process. Its first Atom call waits in DisplayUp's call_once
// until Connect, which started the thread, has returned.
void ReadEvents() {
    Display* d = g_display;
    Press lastPress;
    const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
    for (;;) {
        xcb_generic_event_t* event = xcb_wait_for_event(d->conn);
        if (event == nullptr) return;  // the connection is gone
        // The top bit marks an event sent by a client, such as a window manager's synthetic
        // ConfigureNotify; masking it handles both kinds alike. Errors have type 0 and reach the
        // default case.
        switch (event->response_type & 0x7f) {
            case XCB_EXPOSE: {
                auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
                // count tells how many more rectangles of the same exposure follow, so the window
                // is reported once, at the last of them.
                if (e->count == 0) OnXExpose(e->window);
                break;
            }
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
                bool shift = (e->state & XCB_MOD_MASK_SHIFT) != 0;
                bool control = (e->state & XCB_MOD_MASK_CONTROL) != 0;
                // The unshifted keysym names the key, so Shift does not change the virtual key; it
                // travels in lp instead.
                WORD vk = VirtualKeyOf(KeysymOf(e->detail, false));
                if (vk == 0) break;
                // Bits 16-23 carry the keycode as the scan code; then the shift state, from
                // which TranslateMessage makes the character, and the Ctrl state.
                LPARAM lp = 1 | (static_cast<LPARAM>(e->detail) << 16) | (shift ? kKeyShift : 0) |
                            (control ? kKeyControl : 0);
                bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
                // Keys with Alt held, and Alt itself, are system keys; bit 29 says Alt is down.
                const bool alt = (e->state & XCB_MOD_MASK_1) != 0 || vk == VK_MENU;
                // The low word is a repeat count of 1: keycode 38 without modifiers gives
                // 0x00260001, and with Alt 0x20260001.
                if (alt) lp |= 1L << 29;
                // The display gives keys to the window under the pointer when it lies inside
                // the focused one; here keys go to the top-level window, whose dialog passes
                // them on to the focus.
                HWND target = e->event;
                // Each round looks the window up afresh, so the climb ends at a top-level window
                // or at the first one that is no longer in the table.
                for (auto w = LocalWindow(target); w && w->parent != 0; w = LocalWindow(target))
                    target = w->parent;
                PostInput(
                    target,
                    alt ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP),
                    vk, lp);
                break;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
                bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                // Frames are handled before the double-click record below is touched, so two quick
                // clicks on a caption stay two presses.
                if (HWND client = ClientOfFrame(e->event)) {
                    // The frame: non-client messages with the part hit and the screen point.
                    if (e->detail != 1) break;
                    PostInput(client, press ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP,
                              static_cast<WPARAM>(FrameHitAt(client, e->root_x, e->root_y)),
                              MAKELPARAM(e->root_x, e->root_y));
                    break;
                }
                UINT msg = 0;
                // X numbers the left button 1 and the right button 3. Other buttons leave msg at
                // 0, which skips both the double-click test and the button message.
                if (e->detail == 1) msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                if (e->detail == 3) msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                // A quick second press is a double click here; the thread that takes it makes
                // it a press again for a window whose class takes no double clicks.
                if (msg != 0 && press && lastPress.Doubles(*e)) {
                    msg = e->detail == 1 ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
                    lastPress = Press{};  // a third press starts again
                } else if (msg != 0 && press) {
                    // Releases leave the record alone; a press of another button or on another
                    // window replaces it.
                    lastPress = Press{e->event, e->detail, e->time, e->root_x, e->root_y};
                }
                const POINT screen{e->root_x, e->root_y};
                if (msg != 0) PostMouse(e->event, msg, 0, {e->event_x, e->event_y}, screen);
                // Buttons 4 and 5 are the wheel turned away and towards the user: one notch
                // each, to the window under the pointer, at the pointer's place on the screen.
                if (press && (e->detail == 4 || e->detail == 5))
                    PostMouse(e->event, WM_MOUSEWHEEL, e->detail == 4 ? WHEEL_DELTA : -WHEEL_DELTA,
                              screen, screen);
                break;
            }
            case XCB_MOTION_NOTIFY: {
                auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
                if (auto w = LocalWindow(e->event))
                    QueueMouseMove(w->tid, e->event, {e->event_x, e->event_y},
                                   {e->root_x, e->root_y});
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                // A window's own notice has both fields equal; one received through a selection on
                // the parent names the parent in event and is left out.
                if (e->event == e->window) OnXGeometry(e->window, e->x, e->y, e->width, e->height);
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
                // A WM_PROTOCOLS message carries the protocol in its first word; of these only the
                // close request is acted on.
                if (e->type == protocols && e->data.data32[0] == deleteWindow &&
                    CloseBoxWorks(e->window))
                    PostInput(e->window, WM_CLOSE, 0, 0);
                break;
            }
            default:
                // Errors of requests nobody checks (a window of another process that went
                // away meanwhile) and events we do not use.
                break;
        }
        // xcb hands each event over in malloc memory, so every case has to leave by break to reach
        // this line.
        free(event);
    }
}

// RENDER's picture format of 32-bit pixels with alpha in the top byte, as ARGB cursors take them;
// 0 when the server has no RENDER or no such format.
xcb_render_pictformat_t FindArgbFormat(xcb_connection_t* conn) {
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(conn, &xcb_render_id);
    if (render == nullptr || !render->present) return 0;
    // RENDER expects a client to state its version before its other requests; the reply's content
    // is not used, but it has to be collected and freed.
    free(xcb_render_query_version_reply(conn, xcb_render_query_version(conn, 0, 11), nullptr));
    auto* reply =
        xcb_render_query_pict_formats_reply(conn, xcb_render_query_pict_formats(conn), nullptr);
    if (reply == nullptr) return 0;
    xcb_render_pictformat_t found = 0;
    // The first match ends the search. Shifts of 24, 16, 8 and 0 describe a pixel 0xAARRGGBB, the
    // layout XImageCursor writes.
    for (auto it = xcb_render_query_pict_formats_formats_iterator(reply); it.rem > 0 && !found;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_directformat_t& f = it.data->direct;
        if (it.data->type == XCB_RENDER_PICT_TYPE_DIRECT && it.data->depth == 32 &&
            f.alpha_shift == 24 && f.alpha_mask == 0xff && f.red_shift == 16 &&
            f.green_shift == 8 && f.blue_shift == 0)
            found = it.data->id;
    }
    free(reply);
    return found;
}

// Gives the cursor the name that ShownCursorName reads back; without XFIXES, or with a null name,
// the cursor stays unnamed.
void NameCursor(xcb_cursor_t cursor, const char* name) {
    if (g_display->xfixes && name != nullptr)
        xcb_xfixes_set_cursor_name(g_display->conn, cursor, static_cast<uint16_t>(strlen(name)),
                                   name);
}

// Runs once, inside DisplayUp's call_once, so calling DisplayUp on this thread, or a helper that
// goes through it such as Atom, would wait for itself. A failure returns with g_display still null
// and counts as the one run: the display is not tried again in this process.
void Connect() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == 0) {
        std::fprintf(stderr,
                     "host: cannot open the display: DISPLAY is not set (start an X server, "
                     "such as Xvfb, and name it in DISPLAY)\n");
        return;
    }
    int screenNumber = 0;
    // A null name makes xcb read DISPLAY itself; screenNumber comes back as the screen named
    // there, 1 for ":0.1".
    xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
    if (int error = xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "host: cannot use the X server at %s (xcb error %d)\n", name, error);
        // xcb_connect returns an object even when it fails, and that one has to be released too.
        xcb_disconnect(conn);
        return;
    }
    auto* d = new Display;
    d->conn = conn;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    d->screen = it.data;
    d->screenNumber = screenNumber;
    d->gc = xcb_generate_id(conn);
    xcb_create_gc(conn, d->gc, d->screen->root, 0, nullptr);
    d->maxRequestBytes = xcb_get_maximum_request_length(conn) * 4;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(conn, &xcb_shape_id);
    d->shape = shape != nullptr && shape->present;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present) {
        // The extension answers only a client that said which version it speaks.
        free(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr));
        d->xfixes = true;
    }
    d->argb = FindArgbFormat(conn);

    const xcb_setup_t* setup = xcb_get_setup(conn);
    d->minKeycode = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 make 248, which fits the request's 8-bit count.
    auto cookie =
        xcb_get_keyboard_mapping(conn, setup->min_keycode,
                                 static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1));
    if (auto* reply = xcb_get_keyboard_mapping_reply(conn, cookie, nullptr)) {
        d->keysymsPerCode = reply->keysyms_per_keycode;
        xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        d->keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        free(reply);
    }
    // Set once the record is complete and before the thread starts: ReadEvents reads it first
    // thing, and KeysymOf uses the keyboard map without a lock.
    g_display = d;
    std::thread(ReadEvents).detach();
    StartListener();
}

// Replaces the property's whole value. count is in items of the given format, not in bytes: two
// 32-bit words have count 2. The request is only buffered, so a caller that needs it to reach the
// server at once flushes.
void ChangeProperty(HWND hwnd, xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count,
                    const void* data) {
    xcb_change_property(g_display->conn, XCB_PROP_MODE_REPLACE, hwnd, property, type, format, count,
                        data);
}

// An absent property has format 0 and gives an empty string, as a failed reply does. The value has
// no terminating zero, hence the explicit length.
std::string PropertyText(xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) return {};
    const char* data = static_cast<const char*>(xcb_get_property_value(reply));
    return std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply)));
}

// The length is in bytes, four to an item. The result may have any number of items, so callers
// test its size before they index it.
std::vector<uint32_t> PropertyCards(xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
}

// Sends the request without waiting; the caller collects the reply with the cookie and frees it.
// The limit counts 32-bit units, so at most 16384 bytes come back and a longer value is cut.
xcb_get_property_cookie_t AskProperty(HWND hwnd, xcb_atom_t property) {
    return xcb_get_property(g_display->conn, 0, hwnd, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

// Each device has a foreground property of its own on the shared root window. The id as 16 hex
// digits makes the name 33 characters long, within the buffer.
std::string ForegroundAtomName() {
    char name[64];
    snprintf(name, sizeof name, "_HOST_FOREGROUND_%016llx",
             static_cast<unsigned long long>(CurrentDeviceId()));
    return name;
}

}  // namespace

// Opens the display on the first call; threads that call meanwhile wait in call_once until Connect
// is done. The answer does not change afterwards, so it stays true even when the connection breaks
// later.
bool DisplayUp() {
    std::call_once(g_connectOnce, Connect);
    return g_display != nullptr;
}

uint32_t RootWindow() {
    return DisplayUp() ? g_display->screen->root : 0;
}

// Returns the server's number for a name, creating it if need be, and caches it. The lock is not
// held during the round trip, so two threads may ask for one name at the same time; the server
// gives both the same atom, and the second store changes nothing.
uint32_t Atom(const char* name) {
    if (!DisplayUp()) return 0;
    Display* d = g_display;
    {
        std::lock_guard<std::mutex> guard(d->atomLock);
        auto it = d->atoms.find(name);
        if (it != d->atoms.end()) return it->second;
    }
    auto cookie = xcb_intern_atom(d->conn, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (auto* reply = xcb_intern_atom_reply(d->conn, cookie, nullptr)) {
        atom = reply->atom;
        free(reply);
    }
    std::lock_guard<std::mutex> guard(d->atomLock);
    d->atoms[name] = atom;
    return atom;
}

void Flush() {
    if (g_display != nullptr) xcb_flush(g_display->conn);
}

// Hashes the path of the device's root, by which processes on one display tell whether they share
// a device. Links and dots are resolved first, so two spellings of one directory give the same id;
// if that fails, the path is hashed as given. The root is read on each call, and the hash is
// redone when it differs from the cached one.
uint64_t CurrentDeviceId() {
    std::error_code ec;
    std::filesystem::path root = DeviceRoot();
    std::filesystem::path canonical = std::filesystem::weakly_canonical(root, ec);
    std::string key = (ec ? root : canonical).string();
    DeviceIdCache& cache = IdCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.root != key) {
        cache.root = key;
        cache.id = Fnv1a(key);
    }
    return cache.id;
}

// Sends the requests for all the windows before it reads the first reply, so a long list does not
// wait for a round trip per property. Result i belongs to windows[i]; className and title stay
// empty unless names is set.
std::vector<XWindowInfo> ReadWindowInfos(const std::vector<HWND>& windows, bool names) {
    std::vector<XWindowInfo> infos(windows.size());
    if (!DisplayUp()) return infos;
    xcb_atom_t device = Atom("_HOST_DEVICE"), owner = Atom("_HOST_OWNER");
    xcb_atom_t cls = Atom("_HOST_CLASS"), title = Atom("_NET_WM_NAME");
    xcb_atom_t client = Atom("_HOST_CLIENT");
    struct Cookies {
        xcb_get_property_cookie_t device, owner, client, cls, title;
    };
    std::vector<Cookies> cookies;
    for (HWND h : windows) {
        Cookies c{AskProperty(h, device), AskProperty(h, owner), AskProperty(h, client), {}, {}};
        if (names) {
            c.cls = AskProperty(h, cls);
            c.title = AskProperty(h, title);
        }
        cookies.push_back(c);
    }
    xcb_connection_t* conn = g_display->conn;
    for (size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto* r = xcb_get_property_reply(conn, cookies[i].device, &error);
        // A living window without the property still gets a reply, only an empty one; no reply
        // means that the window is gone or the connection failed.
        infos[i].exists = r != nullptr;
        auto id = PropertyCards(r);
        // High word first, as SetXIdentity writes it: {1, 2} reads as 0x0000000100000002.
        if (id.size() == 2) infos[i].device = (uint64_t{id[0]} << 32) | id[1];
        free(r);
        free(error);
        r = xcb_get_property_reply(conn, cookies[i].owner, nullptr);
        auto ids = PropertyCards(r);
        if (ids.size() == 2) {
            infos[i].pid = ids[0];
            infos[i].tid = ids[1];
        }
        free(r);
        r = xcb_get_property_reply(conn, cookies[i].client, nullptr);
        auto held = PropertyCards(r);
        if (held.size() == 1) infos[i].client = held[0];
        free(r);
        if (names) {
            r = xcb_get_property_reply(conn, cookies[i].cls, nullptr);
            infos[i].className = Utf8ToWide(PropertyText(r));
            free(r);
            r = xcb_get_property_reply(conn, cookies[i].title, nullptr);
            infos[i].title = Utf8ToWide(PropertyText(r));
            free(r);
        }
    }
    return infos;
}

XWindowInfo ReadWindowInfo(HWND hwnd, bool names) {
    return ReadWindowInfos({hwnd}, names)[0];
}

// True for a window on the display that a process of this device made, this process included. A
// frame carries the device but no owner, so its pid stays 0 and it is refused. info is written
// only on success.
bool ForeignWindowExists(HWND hwnd, XWindowInfo* info) {
    if (hwnd == 0 || !DisplayUp()) return false;
    XWindowInfo read = ReadWindowInfo(hwnd, false);
    if (!read.exists || read.device != CurrentDeviceId() || read.pid == 0) return false;
    if (info != nullptr) *info = std::move(read);
    return true;
}

// In X's stacking order, bottom first; empty when the window is gone.
std::vector<HWND> QueryChildren(HWND parent) {
    std::vector<HWND> children;
    if (!DisplayUp()) return children;
    auto cookie = xcb_query_tree(g_display->conn, parent);
    if (auto* reply = xcb_query_tree_reply(g_display->conn, cookie, nullptr)) {
        xcb_window_t* list = xcb_query_tree_children(reply);
        children.assign(list, list + xcb_query_tree_children_length(reply));
        free(reply);
    }
    return children;
}

// Gives 0 when the window is gone or is the root itself. A parent other than the root costs a
// further query, to see whether it is a frame holding this window.
HWND XParentOf(HWND hwnd) {
    if (!DisplayUp()) return 0;
    auto cookie = xcb_query_tree(g_display->conn, hwnd);
    HWND parent = 0;
    if (auto* reply = xcb_query_tree_reply(g_display->conn, cookie, nullptr)) {
        parent = reply->parent;
        free(reply);
    }
    // A window in a frame is a top-level window all the same.
    if (parent != 0 && parent != g_display->screen->root &&
        ReadWindowInfo(parent, false).client == hwnd)
        return g_display->screen->root;
    return parent;
}

std::vector<HWND> DeviceTopLevels() {
    std::vector<HWND> all = QueryChildren(RootWindow());
    auto infos = ReadWindowInfos(all, false);
    uint64_t device = CurrentDeviceId();
    std::vector<HWND> mine;
    // Goes backwards through the stacking order, so the topmost window comes first. A frame is
    // replaced by the window it holds.
    for (size_t i = all.size(); i-- > 0;)
        if (infos[i].exists && infos[i].device == device)
            mine.push_back(infos[i].client != 0 ? infos[i].client : all[i]);
    return mine;
}

// Asks the display, so it serves windows of other processes too; 0 when the window has no frame or
// is gone.
uint32_t XFrameOf(HWND hwnd) {
    if (!DisplayUp()) return 0;
    auto* reply =
        xcb_get_property_reply(g_display->conn, AskProperty(hwnd, Atom("_HOST_FRAME")), nullptr);
    auto ids = PropertyCards(reply);
    free(reply);
    return ids.size() == 1 ? ids[0] : 0;
}

// The tray of screen n owns the selection _NET_SYSTEM_TRAY_Sn, so that owner is the window to send
// requests to; 0 when no tray is running.
uint32_t SystemTrayManager() {
    if (!DisplayUp()) return 0;
    char name[40];
    snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", g_display->screenNumber);
    xcb_atom_t selection = Atom(name);
    auto cookie = xcb_get_selection_owner(g_display->conn, selection);
    uint32_t owner = 0;
    if (auto* reply = xcb_get_selection_owner_reply(g_display->conn, cookie, nullptr)) {
        owner = reply->owner;
        free(reply);
    }
    return owner;
}

void RequestTrayDock(uint32_t manager, HWND icon, int width, int height) {
    if (!DisplayUp()) return;
    // XEmbed version 0, mapped: the tray maps the window once it has taken it in.
    const uint32_t info[2] = {0, 1};
    xcb_atom_t xembed = Atom("_XEMBED_INFO");
    ChangeProperty(icon, xembed, xembed, 32, 2, info);
    // Trays size an icon from its size hints: its least and base size (flags PMinSize and
    // PBaseSize), the 6th and 7th and the 16th and 17th of the eighteen words.
    uint32_t hints[18] = {};
    hints[0] = 16 | 256;
    hints[5] = hints[15] = static_cast<uint32_t>(width);
    hints[6] = hints[16] = static_cast<uint32_t>(height);
    ChangeProperty(icon, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = manager;
    event.type = Atom("_NET_SYSTEM_TRAY_OPCODE");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
    event.data.data32[2] = icon;
    // With an empty event mask, X delivers the event to the client that created the manager
    // window, whatever that client has selected.
    xcb_send_event(g_display->conn, 0, manager, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(g_display->conn);
}

// The id is chosen on this side and returned without waiting, so a refusal by the server does not
// show here. With no background pixmap the server leaves exposed areas unpainted until a picture
// is sent. values must follow the order of the mask's bits.
uint32_t CreateXWindow(HWND parent, int x, int y, int w, int h, bool child) {
    if (!DisplayUp()) return 0;
    Display* d = g_display;
    xcb_window_t id = xcb_generate_id(d->conn);
    uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK;
    uint32_t values[2] = {XCB_BACK_PIXMAP_NONE,
                          XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                              XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                              XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                              XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // X has no empty windows: a 0 x 0 window is 1 x 1 on the display.
    xcb_create_window(d->conn, XCB_COPY_FROM_PARENT, id, parent != 0 ? parent : d->screen->root,
                      static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w > 0 ? w : 1), static_cast<uint16_t>(h > 0 ? h : 1), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, d->screen->root_visual, mask, values);
    if (child) {
        // A new child goes below its siblings, so that children listed topmost first are in
        // creation order, as dialog controls are.
        uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(d->conn, id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    }
    return id;
}

// Selects exposure, buttons and structure changes but neither keys nor pointer motion, so
// ReadEvents gets none of those two for a frame.
uint32_t CreateXFrame(int x, int y, int w, int h) {
    if (!DisplayUp()) return 0;
    Display* d = g_display;
    xcb_window_t id = xcb_generate_id(d->conn);
    uint32_t values[2] = {XCB_BACK_PIXMAP_NONE,
                          XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                              XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(d->conn, XCB_COPY_FROM_PARENT, id, d->screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(std::max(w, 1)),
                      static_cast<uint16_t>(std::max(h, 1)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      d->screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    return id;
}

// Links the two in both directions: DeviceTopLevels and XParentOf follow _HOST_CLIENT from the
// frame, XFrameOf follows _HOST_FRAME from the window. The requests stay buffered until a later
// flush.
void SetXFrameIdentity(uint32_t frame, HWND client) {
    if (!DisplayUp()) return;
    // The frame carries the device, so that the device's top-level windows are found through
    // it, and the window it holds; the window names its frame.
    uint64_t device = CurrentDeviceId();
    uint32_t id[2] = {static_cast<uint32_t>(device >> 32), static_cast<uint32_t>(device)};
    ChangeProperty(frame, Atom("_HOST_DEVICE"), XCB_ATOM_CARDINAL, 32, 2, id);
    ChangeProperty(frame, Atom("_HOST_CLIENT"), XCB_ATOM_WINDOW, 32, 1, &client);
    ChangeProperty(client, Atom("_HOST_FRAME"), XCB_ATOM_WINDOW, 32, 1, &frame);
}

// X destroys the windows inside along with it, so destroying a frame also ends a window it still
// holds.
void DestroyXWindow(HWND hwnd) {
    if (!DisplayUp()) return;
    xcb_destroy_window(g_display->conn, hwnd);
    xcb_flush(g_display->conn);
}

// Written twice: ReadWindowInfos and newer window managers read _NET_WM_NAME, older ones WM_NAME.
void SetXTitle(HWND hwnd, const std::u16string& title) {
    if (!DisplayUp()) return;
    std::string text = WideToUtf8(title);
    xcb_atom_t utf8 = Atom("UTF8_STRING");
    ChangeProperty(hwnd, Atom("_NET_WM_NAME"), utf8, 8, static_cast<uint32_t>(text.size()),
                   text.data());
    ChangeProperty(hwnd, XCB_ATOM_WM_NAME, utf8, 8, static_cast<uint32_t>(text.size()),
                   text.data());
    xcb_flush(g_display->conn);
}

// Makes the window visible to the device's other processes: ForeignWindowExists answers true only
// once both _HOST_OWNER and _HOST_DEVICE are there.
void SetXIdentity(HWND hwnd, const std::u16string& className, DWORD tid) {
    if (!DisplayUp()) return;
    std::string cls = WideToUtf8(className);
    ChangeProperty(hwnd, Atom("_HOST_CLASS"), Atom("UTF8_STRING"), 8,
                   static_cast<uint32_t>(cls.size()), cls.data());
    // WM_CLASS holds two strings, instance and class, each ended by a zero byte: "Edit" makes 10
    // bytes.
    std::string wmClass = cls + '\0' + cls + '\0';
    ChangeProperty(hwnd, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                   static_cast<uint32_t>(wmClass.size()), wmClass.data());
    uint32_t owner[2] = {static_cast<uint32_t>(getpid()), tid};
    ChangeProperty(hwnd, Atom("_HOST_OWNER"), XCB_ATOM_CARDINAL, 32, 2, owner);
    ChangeProperty(hwnd, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, owner);
    uint64_t device = CurrentDeviceId();
    uint32_t id[2] = {static_cast<uint32_t>(device >> 32), static_cast<uint32_t>(device)};
    ChangeProperty(hwnd, Atom("_HOST_DEVICE"), XCB_ATOM_CARDINAL, 32, 2, id);
    // Announcing this protocol makes a window manager ask with a message, which ReadEvents turns
    // into WM_CLOSE, instead of cutting the program's connection.
    xcb_atom_t deleteWindow = Atom("WM_DELETE_WINDOW");
    ChangeProperty(hwnd, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &deleteWindow);
}

// Only asks: a window manager may step in when a top-level window is mapped, so it need not be
// viewable yet when this returns.
void MapXWindow(HWND hwnd, bool show) {
    if (!DisplayUp()) return;
    if (show) {
        xcb_map_window(g_display->conn, hwnd);
    } else {
        xcb_unmap_window(g_display->conn, hwnd);
    }
    xcb_flush(g_display->conn);
}

// Null xywh leaves place and size alone, and a negative stackMode leaves the stacking. Modes 0 and
// 1 put the window above or below the sibling or, with sibling 0, all its siblings.
void ConfigureXWindow(HWND hwnd, const int* xywh, HWND sibling, int stackMode) {
    if (!DisplayUp()) return;
    uint16_t mask = 0;
    uint32_t values[6];
    int n = 0;
    if (xywh != nullptr) {
        // The server reads values in ascending order of the mask's bits: x, y, width, height,
        // sibling, stack mode. A value stored out of that order would be taken for another field.
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                XCB_CONFIG_WINDOW_HEIGHT;
        values[n++] = static_cast<uint32_t>(xywh[0]);
        values[n++] = static_cast<uint32_t>(xywh[1]);
        // X refuses a size of 0; OnXGeometry allows for this 1 when it compares sizes.
        values[n++] = static_cast<uint32_t>(xywh[2] > 0 ? xywh[2] : 1);
        values[n++] = static_cast<uint32_t>(xywh[3] > 0 ? xywh[3] : 1);
    }
    if (stackMode >= 0) {
        // X rejects a sibling that comes without a stack mode, so it is sent only along with one.
        if (sibling != 0) {
            mask |= XCB_CONFIG_WINDOW_SIBLING;
            values[n++] = sibling;
        }
        mask |= XCB_CONFIG_WINDOW_STACK_MODE;
        values[n++] = static_cast<uint32_t>(stackMode);
    }
    if (mask != 0) xcb_configure_window(g_display->conn, hwnd, mask, values);
    xcb_flush(g_display->conn);
}

// Null parts restore the plain rectangle, while an empty list leaves nothing of the window to see
// or click. False means that nothing was asked of the server, for want of a display or of SHAPE.
bool ShapeXWindow(HWND hwnd, const std::vector<RECT>* parts) {
    if (!DisplayUp() || !g_display->shape) return false;
    xcb_connection_t* conn = g_display->conn;
    // The input shape as well: the display's clicks outside the parts go to what lies below.
    for (xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
        if (parts == nullptr) {
            xcb_shape_mask(conn, XCB_SHAPE_SO_SET, kind, hwnd, 0, 0, XCB_PIXMAP_NONE);
            continue;
        }
        std::vector<xcb_rectangle_t> rects;
        for (const RECT& r : *parts) {
            // The sizes are cast to 16 unsigned bits below, where a width of -1 would become
            // 65535.
            if (r.right <= r.left || r.bottom <= r.top) continue;
            rects.push_back({static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                             static_cast<uint16_t>(r.right - r.left),
                             static_cast<uint16_t>(r.bottom - r.top)});
        }
        xcb_shape_rectangles(conn, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, hwnd, 0, 0,
                             static_cast<uint32_t>(rects.size()), rects.data());
    }
    xcb_flush(conn);
    return true;
}

// Viewable means mapped with every ancestor mapped as well, so a shown child of a hidden window
// gives false.
bool XWindowViewable(HWND hwnd) {
    if (!DisplayUp()) return false;
    auto cookie = xcb_get_window_attributes(g_display->conn, hwnd);
    auto* reply = xcb_get_window_attributes_reply(g_display->conn, cookie, nullptr);
    bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

// Has the server translate the window's (0, 0) to the root, which accounts for a frame and any
// parents in between. origin is untouched on failure.
bool XWindowScreenOrigin(HWND hwnd, POINT& origin) {
    if (!DisplayUp()) return false;
    auto cookie = xcb_translate_coordinates(g_display->conn, hwnd, g_display->screen->root, 0, 0);
    auto* reply = xcb_translate_coordinates_reply(g_display->conn, cookie, nullptr);
    if (reply == nullptr) return false;
    origin.x = reply->dst_x;
    origin.y = reply->dst_y;
    free(reply);
    return true;
}

// The place is relative to the X parent, so for a window in a frame it is the place within the
// frame, which SetWindowPos uses to find the borders. right and bottom lie just past the window: x
// 10 and width 240 give right 250.
bool XWindowGeometry(HWND hwnd, RECT& rect) {
    if (!DisplayUp()) return false;
    auto cookie = xcb_get_geometry(g_display->conn, hwnd);
    auto* reply = xcb_get_geometry_reply(g_display->conn, cookie, nullptr);
    if (reply == nullptr) return false;
    rect = {reply->x, reply->y, reply->x + reply->width, reply->y + reply->height};
    free(reply);
    return true;
}

// X refuses the focus to a window that is not viewable, hence the test. When the window is hidden
// later, the focus follows the pointer.
void FocusXWindow(HWND hwnd) {
    if (!DisplayUp() || !XWindowViewable(hwnd)) return;
    xcb_set_input_focus(g_display->conn, XCB_INPUT_FOCUS_POINTER_ROOT, hwnd, XCB_CURRENT_TIME);
    xcb_flush(g_display->conn);
}

// Sends the picture in bands of whole rows that each fit one request. With 262140 bytes allowed
// and a width of 240, a row takes 960 bytes and (262140 - 1024) / 960 gives 271 rows, so 320 rows
// go as 271 and 49.
void BlitToX(HWND hwnd, const uint32_t* pixels, int w, int h) {
    if (!DisplayUp() || w <= 0 || h <= 0) return;
    Display* d = g_display;
    // Our pictures are 32 bits per pixel, which is how a 24-bit X screen keeps its pixels.
    if (d->screen->root_depth != 24) return;
    size_t rowBytes = static_cast<size_t>(w) * 4;
    // Leaves 1024 bytes for the request's own fields. Without the test, a smaller limit would wrap
    // round to a huge size_t.
    size_t room = d->maxRequestBytes > 1024 ? d->maxRequestBytes - 1024 : 0;
    int rowsPerRequest = static_cast<int>(room / rowBytes);
    // With 0 rows a request the loop below would never advance.
    if (rowsPerRequest < 1) return;
    for (int y = 0; y < h; y += rowsPerRequest) {
        int rows = std::min(rowsPerRequest, h - y);
        xcb_put_image(d->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, hwnd, d->gc, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, 24,
                      static_cast<uint32_t>(rowBytes * rows),
                      reinterpret_cast<const uint8_t*>(pixels + static_cast<size_t>(y) * w));
    }
    xcb_flush(d->conn);
}

// Reads a window's pixels back from the server. pixels is filled only when the result is true,
// while w and h may be set even when it is false. The server refuses a window that is not
// viewable, which shows as a missing image.
bool CaptureXWindow(HWND hwnd, std::vector<uint32_t>& pixels, int& w, int& h) {
    if (!DisplayUp()) return false;
    // A window in a frame is shown with its frame.
    if (uint32_t frame = XFrameOf(hwnd)) hwnd = frame;
    xcb_connection_t* conn = g_display->conn;
    auto geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, hwnd), nullptr);
    if (geometry == nullptr) return false;
    w = geometry->width;
    h = geometry->height;
    free(geometry);
    auto* image =
        xcb_get_image_reply(conn,
                            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, hwnd, 0, 0,
                                          static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
                            nullptr);
    if (image == nullptr) return false;
    // A 24-bit visual comes as 32 bits per pixel, blue first.
    size_t bytes = static_cast<size_t>(xcb_get_image_data_length(image));
    // Makes sure that the reply holds the w * h * 4 bytes that memcpy reads.
    bool ok = image->depth == 24 && bytes >= static_cast<size_t>(w) * h * 4;
    if (ok) {
        pixels.resize(static_cast<size_t>(w) * h);
        memcpy(pixels.data(), xcb_get_image_data(image), pixels.size() * 4);
        // The top byte is padding without a defined value; clearing it gives 0x00RRGGBB.
        for (auto& p : pixels) p &= 0xFFFFFF;
    }
    free(image);
    return ok;
}

// Keysyms from 0x20 to 0xFF equal their Latin-1 characters and pass through: 0xE9 stays 0xE9.
// Return, Escape, Tab and Backspace have keysyms outside that range and are mapped to their
// control codes; any other key gives 0, no character.
char16_t CharOfKey(uint8_t keycode, bool shift) {
    if (!DisplayUp()) return 0;
    xcb_keysym_t sym = KeysymOf(keycode, shift);
    if (sym >= 0x20 && sym < 0x100) return static_cast<char16_t>(sym);
    switch (sym) {
        case 0xff0d:
        case 0xff8d:
            return u'\r';
        case 0xff1b:
            return 0x1B;
        case 0xff09:
            return u'\t';
        case 0xff08:
            return 0x08;
        default:
            return 0;
    }
}

bool PointerPosition(POINT& point) {
    if (!DisplayUp()) return false;
    auto cookie = xcb_query_pointer(g_display->conn, g_display->screen->root);
    auto* reply = xcb_query_pointer_reply(g_display->conn, cookie, nullptr);
    if (reply == nullptr) return false;
    point = {reply->root_x, reply->root_y};
    free(reply);
    return true;
}

uint32_t XGlyphCursor(uint16_t glyph, const char* name) {
    if (!DisplayUp()) return 0;
    Display* d = g_display;
    // The first caller opens the font under this lock, and it stays open for later cursors.
    std::lock_guard<std::mutex> guard(d->cursorLock);
    if (d->cursorFont == 0) {
        d->cursorFont = xcb_generate_id(d->conn);
        xcb_open_font(d->conn, d->cursorFont, 6, "cursor");
    }
    xcb_cursor_t cursor = xcb_generate_id(d->conn);
    // Black on white, the mask being the glyph after it.
    xcb_create_glyph_cursor(d->conn, cursor, d->cursorFont, d->cursorFont, glyph,
                            static_cast<uint16_t>(glyph + 1), 0, 0, 0, 0xffff, 0xffff, 0xffff);
    NameCursor(cursor, name);
    xcb_flush(d->conn);
    return cursor;
}

// Builds a cursor from ARGB pixels by way of a pixmap and a RENDER picture. Gives 0 for null
// pixels, for a side outside 1 to 256, or when the server has no fitting format.
uint32_t XImageCursor(const uint32_t* argb, int w, int h, POINT hotSpot, const char* name) {
    if (!DisplayUp() || argb == nullptr || w <= 0 || h <= 0 || w > 256 || h > 256) return 0;
    Display* d = g_display;
    if (d->argb == 0) return 0;
    std::lock_guard<std::mutex> guard(d->cursorLock);
    // RENDER takes the colours premultiplied by their alpha.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = argb[i], a = p >> 24;
        // Adding 127 rounds to the nearest: red 0xFF at alpha 0x80 gives (255 * 128 + 127) / 255 =
        // 128, so 0x80FF0000 becomes 0x80800000.
        auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
        pixels[i] = (a << 24) | (scale((p >> 16) & 0xff) << 16) | (scale((p >> 8) & 0xff) << 8) |
                    scale(p & 0xff);
    }
    xcb_pixmap_t pixmap = xcb_generate_id(d->conn);
    xcb_create_pixmap(d->conn, 32, pixmap, d->screen->root, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(h));
    // A graphics context works only with drawables of the depth it was made for; the shared one
    // was made for the root, so the 32-bit pixmap gets its own.
    xcb_gcontext_t gc = xcb_generate_id(d->conn);
    xcb_create_gc(d->conn, gc, pixmap, 0, nullptr);
    xcb_put_image(d->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(w),
                  static_cast<uint16_t>(h), 0, 0, 0, 32, static_cast<uint32_t>(pixels.size() * 4),
                  reinterpret_cast<const uint8_t*>(pixels.data()));
    xcb_render_picture_t picture = xcb_generate_id(d->conn);
    xcb_render_create_picture(d->conn, picture, pixmap, d->argb, 0, nullptr);
    xcb_cursor_t cursor = xcb_generate_id(d->conn);
    // The hot spot has to lie inside the image: 40 in an image 32 wide becomes 31.
    xcb_render_create_cursor(d->conn, cursor, picture,
                             static_cast<uint16_t>(std::clamp<LONG>(hotSpot.x, 0, w - 1)),
                             static_cast<uint16_t>(std::clamp<LONG>(hotSpot.y, 0, h - 1)));
    NameCursor(cursor, name);
    // The cursor no longer needs these once it is created, so they are released at once.
    xcb_render_free_picture(d->conn, picture);
    xcb_free_gc(d->conn, gc);
    xcb_free_pixmap(d->conn, pixmap);
    xcb_flush(d->conn);
    return cursor;
}

// Gives up the id; the server keeps the cursor itself for as long as a window still uses it.
void FreeXCursor(uint32_t cursor) {
    if (!DisplayUp() || cursor == 0) return;
    xcb_free_cursor(g_display->conn, cursor);
    xcb_flush(g_display->conn);
}

// Cursor 0 means none of its own: the window then shows its parent's.
void SetXWindowCursor(HWND hwnd, uint32_t cursor) {
    if (!DisplayUp() || hwnd == 0) return;
    xcb_change_window_attributes(g_display->conn, hwnd, XCB_CW_CURSOR, &cursor);
    xcb_flush(g_display->conn);
}

// Names the cursor on the screen now, whichever client set it; empty when it has no name or XFIXES
// is missing.
std::string ShownCursorName() {
    if (!DisplayUp() || !g_display->xfixes) return {};
    xcb_connection_t* conn = g_display->conn;
    auto* reply = xcb_xfixes_get_cursor_image_and_name_reply(
        conn, xcb_xfixes_get_cursor_image_and_name(conn), nullptr);
    if (reply == nullptr) return {};
    std::string name(xcb_xfixes_get_cursor_image_and_name_name(reply),
                     static_cast<size_t>(xcb_xfixes_get_cursor_image_and_name_name_length(reply)));
    free(reply);
    return name;
}

// Returns the window last recorded for this device without checking that it still exists; 0 when
// none was recorded.
HWND ReadForeground() {
    if (!DisplayUp()) return 0;
    auto cookie = AskProperty(RootWindow(), Atom(ForegroundAtomName().c_str()));
    auto* reply = xcb_get_property_reply(g_display->conn, cookie, nullptr);
    auto ids = PropertyCards(reply);
    free(reply);
    return ids.empty() ? 0 : ids[0];
}

// Records the foreground on the root window, where the device's other processes read it; the X
// input focus is not moved here.
void WriteForeground(HWND hwnd) {
    if (!DisplayUp()) return;
    ChangeProperty(RootWindow(), Atom(ForegroundAtomName().c_str()), XCB_ATOM_WINDOW, 32, 1, &hwnd);
    xcb_flush(g_display->conn);
}

}  // namespace host::win

// In milliseconds, the unit of the X event times that Press compares with it.
HOSTAPI UINT GetDoubleClickTime(void) {
    return 500;
}
