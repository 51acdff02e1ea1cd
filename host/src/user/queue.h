// The threads' message queues (message.cpp) and their reach into other processes (remote.cpp):
// sent and posted messages, painting, timers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sync.h"
#include "host/window.h"
#include "kernel/object.h"

namespace host::win {

struct Window;

struct SentMessage : WaitPoint {
    enum class Kind { Message, Destroy, Describe };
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
// Queues the display's pointer moving over a window (see kMouseInput); a move still waiting at
// the end of the queue is replaced, so that a busy thread sees only where the pointer went.
void QueueMouseMove(DWORD tid, HWND hwnd, POINT client, POINT screen);
// After a window of the calling thread answered WM_SETCURSOR: the display shows the cursor set
// now over that window, and follows SetCursor there until the pointer is over another.
void ShowCursorOver(HWND hwnd);
// Marks part of a window for repainting (rect null: all of it), or all of it as painted.
void Invalidate(const std::shared_ptr<Window>& w, const RECT* rect, bool erase);
void Validate(const std::shared_ptr<Window>& w);
// Waits until a sent message is done, serving the caller's own sent messages meanwhile.
// remotePid: the process that serves it (0 for this one), watched for its end.
// False on time-out or when the receiver went away.
bool WaitSent(const std::shared_ptr<SentMessage>& sent, DWORD timeoutMs, int remotePid);
// Makes sure the calling thread has a queue (windows it creates post to it).
void EnsureQueue();
// The calling thread's next message (of hwnd, 0 for any window, between min and max, both 0 for
// any message), serving sent messages meanwhile; false when timeoutMs passed first.
bool NextMessage(MSG* msg, DWORD timeoutMs, HWND hwnd = 0, UINT min = 0, UINT max = 0);
// A top-level window's filter of the keys pressed in it (WM_KEYDOWN to it or a window within
// it), asked as each is taken from the queue; true when the filter used the key, which then
// goes no further. A null filter removes the window's.
using KeyFilter = bool (*)(HWND top, const MSG& key);
void SetKeyFilter(HWND top, KeyFilter filter);
// Removes the timers of a window.
void DropTimers(HWND hwnd);
// Sends within the process or across; textIsWide as for CallProc.
bool SendAny(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool textIsWide, DWORD timeoutMs,
             LRESULT* result);

// ---- Other processes (remote.cpp) ----

enum class RemoteKind : uint32_t {
    Send = 1,
    Post = 2,
    Notify = 3,
    Reply = 4,
    Destroy = 5,
    Pixel = 6,
    Describe = 7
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
// Has another process describe the control `id` of its window; false when it cannot.
bool RemoteDescribe(DWORD pid, HWND hwnd, int id, std::u16string& text);

// ---- Describing controls (describe.cpp)

// What the control `id` of a window of the calling thread shows, one "name: value" line each
// (see host::DescribeControl); false when the window has no such control.
bool DescribeLocalControl(HWND parent, int id, std::u16string& out);

// ---- Failures asked for by tests (failures.cpp) ----

// Whether the device's registry asks that call fail for item (a timer id, a message name).
bool FailureAsked(const char16_t* call, std::u16string_view item);

}  // namespace host::win
