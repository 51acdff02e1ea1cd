// Per-thread message queues: posted and sent messages, paint and timer messages, and the
// waits that serve sent messages while a thread blocks.
//
// A queue is a waitable object of the dispatcher: it is signalled while it holds anything for
// its thread, so MsgWaitForMultipleObjects is one WaitObjects over the handles and the queue.
// Every queue field is guarded by the dispatcher lock.
#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/clock.h"
#include "host/device.h"
#include "host/sync.h"
#include "kernel/clock.h"
#include "kernel/dispatch.h"
#include "user/controls/controls.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::win {
namespace {

struct Timer {
    HWND hwnd = 0;
    UINT_PTR id = 0;
    UINT interval = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

class Queue : public KernelObject {
public:
    explicit Queue(DWORD t) : tid(t) {}
    bool Waitable() const override { return true; }
    WaitResult TryAcquire() override {
        return Ready() ? WaitResult::Acquired : WaitResult::NotReady;
    }
    bool Ready() override {
        return !sent.empty() || !posted.empty() || quit || !paint.empty() || TimerDue();
    }
    bool TimerDue() const {
        if (timers.empty()) return false;
        uint64_t now = ClockNowMs();
        for (const auto& t : timers)
            if (t.due <= now) return true;
        return false;
    }

    const DWORD tid;
    bool dead = false;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
    std::vector<HWND> paint;
    std::vector<Timer> timers;
    int serving = 0;  // depth of sent messages being served (InSendMessage)
};

std::unordered_map<DWORD, std::shared_ptr<Queue>>& Queues() {
    static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<Queue>>;
    return *queues;
}

// Ends the thread's queue when the thread ends: its windows go, and senders waiting on it are
// answered with failure.
struct ThreadQueue {
    std::shared_ptr<Queue> queue;
    ~ThreadQueue() {
        if (!queue) return;
        std::deque<std::shared_ptr<SentMessage>> orphans;
        {
            std::lock_guard<std::mutex> guard(DispatchLock());
            queue->dead = true;
            orphans.swap(queue->sent);
            Queues().erase(queue->tid);
        }
        DropThreadWindows(queue->tid);
        for (const auto& sent : orphans) {
            {
                std::lock_guard<std::mutex> guard(DispatchLock());
                sent->done = true;
                sent->ok = false;
                WakeWaiters(*sent);
            }
            if (sent->onDone) sent->onDone(*sent);
        }
    }
};

thread_local ThreadQueue tlsQueue;

std::shared_ptr<Queue> Current() {
    if (!tlsQueue.queue) {
        auto q = std::make_shared<Queue>(GetCurrentThreadId());
        std::lock_guard<std::mutex> guard(DispatchLock());
        Queues()[q->tid] = q;
        tlsQueue.queue = q;
    }
    return tlsQueue.queue;
}

// Called with the dispatcher lock held.
std::shared_ptr<Queue> QueueOf(DWORD tid) {
    auto it = Queues().find(tid);
    if (it == Queues().end() || it->second->dead) return nullptr;
    return it->second;
}

void Serve(Queue& q, const std::shared_ptr<SentMessage>& sent) {
    ++q.serving;
    LRESULT result = 0;
    bool ok = false;
    auto w = LocalWindow(sent->hwnd);
    if (w && !w->destroyed && w->tid == q.tid) {
        ok = true;
        if (sent->kind == SentMessage::Kind::Destroy) {
            DestroyLocal(w);
            result = TRUE;
        } else if (sent->kind == SentMessage::Kind::Describe) {
            // The text travels back in the message; the result is its length, or -1.
            result = DescribeLocalControl(w->hwnd, static_cast<int>(sent->wp), sent->text)
                         ? static_cast<LRESULT>(sent->text.size())
                         : -1;
        } else {
            result = CallProc(w, sent->msg, sent->wp, sent->lp, sent->textIsWide);
        }
    }
    --q.serving;
    {
        std::lock_guard<std::mutex> guard(DispatchLock());
        sent->result = result;
        sent->ok = ok;
        sent->done = true;
        WakeWaiters(*sent);
    }
    if (sent->onDone) sent->onDone(*sent);
}

// Serves every sent message waiting for the calling thread.
void ServeSent(Queue& q) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> guard(DispatchLock());
            if (q.sent.empty()) return;
            sent = q.sent.front();
            q.sent.pop_front();
        }
        Serve(q, sent);
    }
}

// The display's mouse input is filtered as the message it becomes, on the window the display
// gave it to.
bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter != 0 && m.hwnd != filter) return false;
    if (min == 0 && max == 0) return true;
    const UINT message = m.message == kMouseInput ? LOWORD(m.wParam) : m.message;
    return message >= min && message <= max;
}

// Looks for the next message, in the order: posted, quit, paint, timer. Dispatcher lock held.
bool Take(Queue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, filter, min, max)) continue;
        *out = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    if (q.quit && (min == 0 && max == 0 ? true : (WM_QUIT >= min && WM_QUIT <= max))) {
        *out = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {0, 0}};
        if (remove) q.quit = false;
        return true;
    }
    for (HWND hwnd : q.paint) {
        MSG m{hwnd, WM_PAINT, 0, 0, 0, {0, 0}};
        if (!Matches(m, filter, min, max)) continue;
        *out = m;  // stays until the window is validated
        return true;
    }
    uint64_t now = ClockNowMs();
    for (auto& t : q.timers) {
        MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), 0, {0, 0}};
        if (t.due > now || !Matches(m, filter, min, max)) continue;
        *out = m;
        if (remove) t.due = now + t.interval;
        return true;
    }
    return false;
}

// Milliseconds until the next timer is due, or INFINITE. Dispatcher lock held.
DWORD UntilNextTimer(const Queue& q) {
    if (q.timers.empty()) return INFINITE;
    uint64_t now = ClockNowMs(), next = UINT64_MAX;
    for (const auto& t : q.timers) next = std::min(next, t.due);
    return next <= now ? 0 : static_cast<DWORD>(std::min<uint64_t>(next - now, 0x7FFFFFFF));
}

// Signalled when a sent message is done, or when the waiting thread has sent messages of its
// own to serve, or when the process that serves it has ended.
class SendWait : public KernelObject {
public:
    SendWait(std::shared_ptr<SentMessage> s, std::shared_ptr<Queue> q, int pid)
        : sent(std::move(s)), mine(std::move(q)), remotePid(pid) {}
    bool Waitable() const override { return true; }
    bool Ready() override {
        if (sent->done || !mine->sent.empty()) return true;
        return remotePid != 0 && kill(remotePid, 0) != 0 && errno == ESRCH;
    }
    WaitResult TryAcquire() override {
        return Ready() ? WaitResult::Acquired : WaitResult::NotReady;
    }
    bool CrossProcess() const override { return remotePid != 0; }
    void WaitPoints(std::vector<WaitPoint*>& out) override {
        out.push_back(sent.get());
        out.push_back(mine.get());
    }

    std::shared_ptr<SentMessage> sent;
    std::shared_ptr<Queue> mine;
    int remotePid;
};

// GetMessage with a filter: signalled by a sent message or by a message the filter takes, so
// that messages it leaves in the queue do not keep waking it.
class FilteredWait : public KernelObject {
public:
    FilteredWait(std::shared_ptr<Queue> q, HWND f, UINT lo, UINT hi)
        : queue(std::move(q)), filter(f), min(lo), max(hi) {}
    bool Waitable() const override { return true; }
    bool Ready() override {
        MSG ignored;
        return !queue->sent.empty() || Take(*queue, &ignored, filter, min, max, false);
    }
    WaitResult TryAcquire() override {
        return Ready() ? WaitResult::Acquired : WaitResult::NotReady;
    }
    void WaitPoints(std::vector<WaitPoint*>& out) override { out.push_back(queue.get()); }

    std::shared_ptr<Queue> queue;
    HWND filter;
    UINT min, max;
};

// MsgWaitForMultipleObjects with fWaitAll: every object, or any message.
class AllOrQueue : public KernelObject {
public:
    AllOrQueue(std::vector<std::shared_ptr<KernelObject>> o, std::shared_ptr<Queue> q)
        : objects(std::move(o)), queue(std::move(q)) {}
    bool Waitable() const override { return true; }
    bool Ready() override {
        if (queue->Ready()) return true;
        for (const auto& o : objects)
            if (!o->Ready()) return false;
        return true;
    }
    WaitResult TryAcquire() override {
        bool all = true;
        for (const auto& o : objects) all = all && o->Ready();
        if (all) {
            for (const auto& o : objects)
                abandoned = o->TryAcquire() == WaitResult::Abandoned || abandoned;
            gotAll = true;
            return WaitResult::Acquired;
        }
        return queue->Ready() ? WaitResult::Acquired : WaitResult::NotReady;
    }
    bool CrossProcess() const override {
        for (const auto& o : objects)
            if (o->CrossProcess()) return true;
        return false;
    }
    void WaitPoints(std::vector<WaitPoint*>& out) override {
        for (const auto& o : objects) o->WaitPoints(out);
        out.push_back(queue.get());
    }

    std::vector<std::shared_ptr<KernelObject>> objects;
    std::shared_ptr<Queue> queue;
    bool gotAll = false;
    bool abandoned = false;
};

// A window of another process of this device: the message goes to that process's listener
// without waiting for it to be handled.
bool PostToOtherProcess(HWND hwnd, RemoteKind kind, UINT msg, WPARAM wp, LPARAM lp,
                        bool textIsWide) {
    XWindowInfo info;
    if (!ForeignWindowExists(hwnd, &info) ||
        !RemotePost(info.pid, kind, hwnd, msg, wp, lp, textIsWide)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool textIsWide) {
    if (hwnd == HWND_BROADCAST) {
        for (HWND top : DeviceTopLevels()) Post(top, msg, wp, lp, textIsWide);
        return true;
    }
    if (hwnd == 0) return PostThreadMessageW(GetCurrentThreadId(), msg, wp, lp);
    if (auto w = LocalWindow(hwnd)) {
        MSG m{hwnd, msg, wp, lp, GetTickCount(), {0, 0}};
        if (QueuePosted(w->tid, m)) return true;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return PostToOtherProcess(hwnd, RemoteKind::Post, msg, wp, lp, textIsWide);
}

bool Notify(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd == HWND_BROADCAST) {
        bool all = true;
        for (HWND top : DeviceTopLevels()) all = Notify(top, msg, wp, lp) && all;
        return all;
    }
    if (auto w = LocalWindow(hwnd)) {
        if (w->tid == GetCurrentThreadId()) {
            CallProc(w, msg, wp, lp);
            return true;
        }
        auto sent = SentMessage::Of(hwnd, msg, wp, lp);
        if (QueueSent(w->tid, sent)) return true;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return PostToOtherProcess(hwnd, RemoteKind::Notify, msg, wp, lp, true);
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool textIsWide) {
    LRESULT result = 0;
    if (hwnd == HWND_BROADCAST) {
        for (HWND top : DeviceTopLevels()) SendAny(top, msg, wp, lp, textIsWide, INFINITE, &result);
        return 0;
    }
    SendAny(hwnd, msg, wp, lp, textIsWide, INFINITE, &result);
    return result;
}

std::u16string FoldedName(std::u16string_view name) {
    return FoldCase(name);
}

// The device's table of registered message names, one per line; a name's number is 0xC000
// plus its line index.
UINT RegisterName(std::u16string_view name) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = WideToUtf8(FoldedName(name));
    if (key.find('\n') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = (DeviceRunDir() / "winmsg.tab").string();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    flock(fd, LOCK_EX);
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(n));
    UINT index = 0;
    size_t start = 0;
    UINT found = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        if (content.compare(start, end - start, key) == 0) {
            found = 0xC000 + index;
            break;
        }
        ++index;
        start = end + 1;
    }
    if (found == 0 && index <= 0x3FFF) {
        std::string line = key + "\n";
        if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
            found = 0xC000 + index;
    }
    flock(fd, LOCK_UN);
    close(fd);
    if (found == 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return found;
}

// Whether a window of ours shows at a point of its parent's client area.
bool ShowsAt(const std::shared_ptr<Window>& w, POINT at) {
    return w && !w->destroyed && (w->style & WS_VISIBLE) && at.x >= w->x && at.x < w->x + w->w &&
           at.y >= w->y && at.y < w->y + w->h;
}

// The deepest window at a point of the parent's client area, from `hwnd` (which shows there)
// down through the topmost of each one's children there, as the display picks.
HWND DeepestAt(HWND hwnd, POINT at) {
    for (HWND deeper = hwnd; deeper != 0;) {
        hwnd = deeper;
        deeper = 0;
        auto w = LocalWindow(hwnd);
        if (!w) break;
        at = {at.x - w->x, at.y - w->y};
        const std::vector<HWND> children = QueryChildren(hwnd);  // bottom first
        for (auto c = children.rbegin(); c != children.rend() && deeper == 0; ++c)
            if (ShowsAt(LocalWindow(*c), at)) deeper = *c;
    }
    return hwnd;
}

// The window that takes the display's mouse at a point of the screen, which the display gave
// to `hwnd`: the first window of this thread, going down from it, whose hit test (WM_NCHITTEST)
// does not answer HTTRANSPARENT. One that lets the mouse through hands it to the next of its
// siblings below it at that point (down to that one's deepest child there), or else to its
// parent. Top-level windows, and windows of other threads, take it as it comes.
// `hit` gets the target's answer to the hit test, or HTCLIENT when it was not asked.
HWND MouseTarget(HWND hwnd, POINT screen, LRESULT& hit) {
    hit = HTCLIENT;
    // Each step goes down the siblings or up to a parent; the bound only guards against a tree
    // that hit tests change as they answer.
    for (int step = 0; step < 256; ++step) {
        auto w = LocalWindow(hwnd);
        if (!w || w->destroyed || w->parent == 0 || w->tid != GetCurrentThreadId()) return hwnd;
        hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        if (hit != HTTRANSPARENT) return hwnd;
        hit = HTCLIENT;
        const HWND parent = w->parent;
        POINT origin{0, 0};
        const std::vector<HWND> siblings = QueryChildren(parent);  // bottom first
        auto self = std::find(siblings.begin(), siblings.end(), hwnd);
        if (self == siblings.end() || !XWindowScreenOrigin(parent, origin)) return parent;
        const POINT at{screen.x - origin.x, screen.y - origin.y};
        HWND below = 0;
        for (auto it = std::make_reverse_iterator(self); it != siblings.rend() && below == 0; ++it)
            if (ShowsAt(LocalWindow(*it), at)) below = *it;
        hwnd = below != 0 ? DeepestAt(below, at) : parent;
    }
    return hwnd;
}

// Makes the display's mouse input (kMouseInput) the message of the window that takes it. False
// when no window of this thread takes it: the window is gone or disabled, or is another
// thread's (which then gets the message posted).
bool TakeMouseInput(MSG& m) {
    const UINT message = LOWORD(m.wParam);
    LRESULT hit = HTCLIENT;
    const HWND target = MouseTarget(m.hwnd, m.pt, hit);
    auto w = LocalWindow(target);
    if (!w || w->destroyed) return false;
    // A disabled window, or one inside a disabled window (the owner of a modal dialog), takes
    // no mouse input.
    for (auto a = w; a; a = a->parent != 0 ? LocalWindow(a->parent) : nullptr)
        if (a->style & WS_DISABLED) return false;
    MSG out = m;
    out.hwnd = target;
    out.message = message;
    if (message == WM_MOUSEWHEEL) {
        out.wParam = MAKEWPARAM(0, HIWORD(m.wParam));
        out.lParam = MAKELPARAM(m.pt.x, m.pt.y);
    } else {
        out.wParam = 0;
        if (target != m.hwnd) {
            POINT client = m.pt;
            ScreenToClient(target, &client);
            out.lParam = MAKELPARAM(client.x, client.y);
        }
        // Windows of classes without CS_DBLCLKS get a second press instead of a double click.
        if (!(w->cls && (w->cls->style & CS_DBLCLKS))) {
            if (message == WM_LBUTTONDBLCLK) out.message = WM_LBUTTONDOWN;
            if (message == WM_RBUTTONDBLCLK) out.message = WM_RBUTTONDOWN;
        }
    }
    if (w->tid != GetCurrentThreadId()) {
        QueuePosted(w->tid, out);
        return false;
    }
    // The window under the pointer chooses the cursor before it gets the move or the press.
    if (message != WM_MOUSEWHEEL) {
        SendMessageW(target, WM_SETCURSOR, static_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(message)));
        ShowCursorOver(target);
    }
    m = out;
    return true;
}

// The window that has the keys: the one the key came to, or, when that is a top-level window
// (the display gives keys to those), the thread's focus within it.
HWND KeyWindow(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (!w || w->parent != 0) return hwnd;
    HWND focus = GetFocus();
    return focus != 0 && IsWithin(hwnd, focus) ? focus : hwnd;
}

// F1 asks for help, Shift+F10 and the menu key for the context menu of the window with the
// keys: the message that asks, for TranslateMessage to put first in the queue.
bool HelpOrMenuKey(const MSG& key, MSG& asked) {
    const bool shift = (key.lParam & kKeyShift) != 0, control = (key.lParam & kKeyControl) != 0;
    if (control) return false;
    const bool help = key.wParam == VK_F1 && !shift;
    const bool menu = (key.wParam == VK_F10 && shift) || key.wParam == VK_APPS;
    if (!help && !menu) return false;
    HWND target = KeyWindow(key.hwnd);
    asked = MSG{target,
                help ? kKeyF1Message : static_cast<UINT>(WM_CONTEXTMENU),
                help ? 0 : static_cast<WPARAM>(target),
                help ? 0 : static_cast<LPARAM>(-1),
                key.time,
                key.pt};
    return true;
}

}  // namespace

void EnsureQueue() {
    Current();
}

bool QueueSent(DWORD tid, std::shared_ptr<SentMessage> sent) {
    std::lock_guard<std::mutex> guard(DispatchLock());
    auto q = QueueOf(tid);
    if (!q) return false;
    q->sent.push_back(std::move(sent));
    WakeWaiters(*q);
    return true;
}

void QueueMouseMove(DWORD tid, HWND hwnd, POINT client, POINT screen) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = kMouseInput;
    m.wParam = MAKEWPARAM(WM_MOUSEMOVE, 0);
    m.lParam = MAKELPARAM(client.x, client.y);
    m.pt = screen;
    std::lock_guard<std::mutex> guard(DispatchLock());
    auto q = QueueOf(tid);
    if (!q) return;
    if (!q->posted.empty() && q->posted.back().message == kMouseInput &&
        LOWORD(q->posted.back().wParam) == WM_MOUSEMOVE)
        q->posted.back() = m;
    else
        q->posted.push_back(m);
    WakeWaiters(*q);
}

bool QueuePosted(DWORD tid, const MSG& msg) {
    std::lock_guard<std::mutex> guard(DispatchLock());
    auto q = QueueOf(tid);
    if (!q) return false;
    q->posted.push_back(msg);
    WakeWaiters(*q);
    return true;
}

void Invalidate(const std::shared_ptr<Window>& w, const RECT* rect, bool erase) {
    // The size is the window table's to guard (the display's thread changes it); read it before
    // taking the dispatch lock, never under it.
    RECT all{};
    GetClientRect(w->hwnd, &all);
    {
        std::lock_guard<std::mutex> guard(DispatchLock());
        if (w->destroyed) return;
        RECT r = rect != nullptr ? *rect : all;
        if (!w->invalid) {
            w->update = r;
        } else {
            w->update.left = std::min(w->update.left, r.left);
            w->update.top = std::min(w->update.top, r.top);
            w->update.right = std::max(w->update.right, r.right);
            w->update.bottom = std::max(w->update.bottom, r.bottom);
        }
        w->erase = w->erase || erase;
        if (!w->invalid) {
            w->invalid = true;
            if (auto q = QueueOf(w->tid)) {
                q->paint.push_back(w->hwnd);
                WakeWaiters(*q);
            }
        }
    }
}

void Validate(const std::shared_ptr<Window>& w) {
    std::lock_guard<std::mutex> guard(DispatchLock());
    if (!w->invalid) return;
    w->invalid = false;
    w->erase = false;
    if (auto q = QueueOf(w->tid)) std::erase(q->paint, w->hwnd);
}

bool WaitSent(const std::shared_ptr<SentMessage>& sent, DWORD timeoutMs, int remotePid) {
    auto mine = Current();
    auto wait = std::make_shared<SendWait>(sent, mine, remotePid);
    const uint64_t deadline = timeoutMs == INFINITE ? 0 : ClockNowMs() + timeoutMs;
    for (;;) {
        ServeSent(*mine);
        {
            std::lock_guard<std::mutex> guard(DispatchLock());
            if (sent->done) return sent->ok;
        }
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            uint64_t now = ClockNowMs();
            if (now >= deadline) return false;
            left = static_cast<DWORD>(deadline - now);
        }
        if (WaitObjects({wait}, false, left) == WAIT_TIMEOUT) {
            std::lock_guard<std::mutex> guard(DispatchLock());
            if (!sent->done) return false;
        }
        if (remotePid != 0 && kill(remotePid, 0) != 0 && errno == ESRCH) {
            std::lock_guard<std::mutex> guard(DispatchLock());
            if (!sent->done) return false;
        }
    }
}

bool SendAny(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool textIsWide, DWORD timeoutMs,
             LRESULT* result) {
    *result = 0;
    if (auto w = LocalWindow(hwnd)) {
        if (w->destroyed) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (w->tid == GetCurrentThreadId()) {
            *result = CallProc(w, msg, wp, lp, textIsWide);
            return true;
        }
        auto sent = SentMessage::Of(hwnd, msg, wp, lp, textIsWide);
        if (!QueueSent(w->tid, sent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (!WaitSent(sent, timeoutMs, 0)) {
            std::lock_guard<std::mutex> guard(DispatchLock());
            if (!sent->done) {
                // Not served yet: take it back so it never runs after we gave up.
                if (auto q = QueueOf(w->tid)) std::erase(q->sent, sent);
                SetLastError(ERROR_TIMEOUT);
            } else {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            }
            return false;
        }
        *result = sent->result;
        return true;
    }
    XWindowInfo info;
    if (!ForeignWindowExists(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return RemoteSend(info.pid, RemoteKind::Send, hwnd, msg, wp, lp, textIsWide, timeoutMs, result);
}

void DropTimers(HWND hwnd) {
    std::lock_guard<std::mutex> guard(DispatchLock());
    for (auto& [tid, q] : Queues())
        std::erase_if(q->timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

namespace {

std::mutex g_keyFiltersLock;
std::vector<std::pair<HWND, KeyFilter>> g_keyFilters;

// True when a key filter used the message, a key pressed in its window.
bool FilteredKey(const MSG& m) {
    if (m.message != WM_KEYDOWN) return false;
    HWND top = m.hwnd;
    for (auto w = LocalWindow(top); w && w->parent != 0; w = LocalWindow(top)) top = w->parent;
    KeyFilter filter = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_keyFiltersLock);
        for (const auto& [hwnd, f] : g_keyFilters)
            if (hwnd == top) filter = f;
    }
    return filter != nullptr && filter(top, m);
}

}  // namespace

void SetKeyFilter(HWND top, KeyFilter filter) {
    std::lock_guard<std::mutex> guard(g_keyFiltersLock);
    std::erase_if(g_keyFilters, [top](const auto& row) { return row.first == top; });
    if (filter != nullptr) g_keyFilters.emplace_back(top, filter);
}

// GetMessage, and the modal loops of this host (message boxes): the next message the filter
// takes, serving sent ones, waiting at most timeoutMs. False on time-out.
bool NextMessage(MSG* msg, DWORD timeoutMs, HWND hwnd, UINT min, UINT max) {
    auto q = Current();
    std::shared_ptr<KernelObject> waitOn = q;
    if (hwnd != 0 || min != 0 || max != 0)
        waitOn = std::make_shared<FilteredWait>(q, hwnd, min, max);
    const uint64_t deadline = timeoutMs == INFINITE ? 0 : ClockNowMs() + timeoutMs;
    for (;;) {
        ServeSent(*q);
        DWORD wait;
        bool taken;
        {
            std::lock_guard<std::mutex> guard(DispatchLock());
            taken = Take(*q, msg, hwnd, min, max, true);
            wait = UntilNextTimer(*q);
        }
        if (taken && FilteredKey(*msg)) continue;
        if (taken && (msg->message != kMouseInput || TakeMouseInput(*msg))) return true;
        if (taken) continue;
        if (timeoutMs != INFINITE) {
            uint64_t now = ClockNowMs();
            if (now >= deadline) return false;
            wait = std::min<DWORD>(wait, static_cast<DWORD>(deadline - now));
        }
        WaitObjects({waitOn}, false, wait);
    }
}

}  // namespace host::win

using namespace host::win;

HOSTAPI BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    NextMessage(msg, INFINITE, hwnd, min, max);
    return msg->message != WM_QUIT;
}

HOSTAPI BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT remove) {
    if (msg == nullptr) return FALSE;
    auto q = Current();
    const bool removing = (remove & PM_REMOVE) != 0;
    for (;;) {
        ServeSent(*q);
        {
            std::lock_guard<std::mutex> guard(host::DispatchLock());
            if (!Take(*q, msg, hwnd, min, max, removing)) return FALSE;
        }
        if (removing && FilteredKey(*msg)) continue;
        if (msg->message != kMouseInput) return TRUE;
        const MSG raw = *msg;
        if (TakeMouseInput(*msg)) return TRUE;
        // Taken by no window here: it leaves the queue even when only looked at.
        if (!removing) {
            std::lock_guard<std::mutex> guard(host::DispatchLock());
            auto it = std::find_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) {
                return m.message == kMouseInput && m.hwnd == raw.hwnd && m.wParam == raw.wParam &&
                       m.lParam == raw.lParam && m.pt.x == raw.pt.x && m.pt.y == raw.pt.y;
            });
            if (it != q->posted.end()) q->posted.erase(it);
        }
    }
}

HOSTAPI BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // A key with Alt gives its character as WM_SYSCHAR.
    const bool system = msg->message == WM_SYSKEYDOWN;
    auto keycode = static_cast<uint8_t>((msg->lParam >> 16) & 0xFF);
    bool shift = (msg->lParam & kKeyShift) != 0;
    if (MSG asked; !system && HelpOrMenuKey(*msg, asked)) {
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        Current()->posted.push_front(asked);
        return TRUE;
    }
    char16_t c = CharOfKey(keycode, shift);
    // With Ctrl a letter gives its control character (Ctrl+C is 3); other keys give none.
    if (!system && (msg->lParam & kKeyControl) && c != 0)
        c = (c | 0x20) >= u'a' && (c | 0x20) <= u'z' ? static_cast<char16_t>(c & 0x1F) : 0;
    if (c == 0) return FALSE;
    MSG m = *msg;
    m.message = system ? WM_SYSCHAR : WM_CHAR;
    m.wParam = c;
    std::lock_guard<std::mutex> guard(host::DispatchLock());
    Current()->posted.push_front(m);
    return TRUE;
}

HOSTAPI LRESULT DispatchMessageW(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    auto w = LocalWindow(msg->hwnd);
    if (!w || w->tid != GetCurrentThreadId()) return 0;
    return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

HOSTAPI void PostQuitMessage(int code) {
    auto q = Current();
    {
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        q->quit = true;
        q->quitCode = code;
        host::WakeWaiters(*q);
    }
}

HOSTAPI BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return Post(hwnd, msg, wp, lp, true) ? TRUE : FALSE;
}

HOSTAPI BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return Post(hwnd, msg, wp, lp, false) ? TRUE : FALSE;
}

HOSTAPI BOOL PostThreadMessageW(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
    if (tid == GetCurrentThreadId()) EnsureQueue();
    MSG m{0, msg, wp, lp, GetTickCount(), {0, 0}};
    if (!QueuePosted(tid, m)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

HOSTAPI LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return Send(hwnd, msg, wp, lp, true);
}

HOSTAPI LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return Send(hwnd, msg, wp, lp, false);
}

HOSTAPI BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return Notify(hwnd, msg, wp, lp) ? TRUE : FALSE;
}

HOSTAPI LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout,
                                    DWORD_PTR* out) {
    LRESULT result = 0;
    bool ok = true;
    if (hwnd == HWND_BROADCAST) {
        for (HWND top : DeviceTopLevels()) SendAny(top, msg, wp, lp, true, timeout, &result);
    } else {
        ok = SendAny(hwnd, msg, wp, lp, true, timeout, &result);
    }
    if (out != nullptr) *out = static_cast<DWORD_PTR>(result);
    return ok ? 1 : 0;
}

HOSTAPI BOOL InSendMessage(void) {
    return Current()->serving > 0;
}

HOSTAPI UINT RegisterWindowMessageW(LPCWSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (host::win::FailureAsked(u"RegisterWindowMessage", name)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return RegisterName(name);
}

HOSTAPI UINT RegisterWindowMessageA(LPCSTR name) {
    return RegisterWindowMessageW(host::WideArg(name));
}

HOSTAPI DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms,
                                        DWORD) {
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<host::KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = host::LookupHandle(handles[i]);
        if (!object || !object->Waitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    auto q = Current();
    const uint64_t deadline = ms == INFINITE ? 0 : host::ClockNowMs() + ms;
    for (;;) {
        ServeSent(*q);
        DWORD wait;
        {
            std::lock_guard<std::mutex> guard(host::DispatchLock());
            wait = UntilNextTimer(*q);
        }
        if (ms != INFINITE) {
            uint64_t now = host::ClockNowMs();
            if (now >= deadline)
                wait = 0;
            else
                wait = std::min<DWORD>(wait, static_cast<DWORD>(deadline - now));
        }
        // The objects come first, in their order; the queue counts as the last one.
        DWORD r;
        if (waitAll && count > 1) {
            auto all = std::make_shared<AllOrQueue>(objects, q);
            r = host::WaitObjects({all}, false, wait);
            if (r == WAIT_OBJECT_0 && all->gotAll) return all->abandoned ? WAIT_ABANDONED_0 : 0;
            if (r == WAIT_OBJECT_0) r = WAIT_OBJECT_0 + count;
        } else {
            auto all = objects;
            all.push_back(q);
            r = host::WaitObjects(all, false, wait);
        }
        if (r == WAIT_OBJECT_0 + count) {
            // Sent messages are served above; anything else is the caller's to take.
            std::lock_guard<std::mutex> guard(host::DispatchLock());
            if (!q->posted.empty() || q->quit || !q->paint.empty() || q->TimerDue()) return r;
            continue;
        }
        if (r != WAIT_TIMEOUT) return r;
        if (ms != INFINITE && host::ClockNowMs() >= deadline) return WAIT_TIMEOUT;
    }
}

HOSTAPI DWORD GetQueueStatus(UINT flags) {
    auto q = Current();
    std::lock_guard<std::mutex> guard(host::DispatchLock());
    DWORD status = 0;
    if (!q->posted.empty()) status |= QS_POSTMESSAGE;
    if (!q->sent.empty()) status |= QS_SENDMESSAGE;
    if (!q->paint.empty()) status |= QS_PAINT;
    if (q->TimerDue()) status |= QS_TIMER;
    status &= flags;
    return status << 16 | status;
}

HOSTAPI UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    DWORD tid = GetCurrentThreadId();
    if (hwnd != 0) {
        auto w = LocalWindow(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        tid = w->tid;
    }
    if (host::win::FailureAsked(u"SetTimer", host::Utf8ToWide(std::to_string(id)))) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return 0;
    }
    if (tid == GetCurrentThreadId()) EnsureQueue();
    if (elapse < 10) elapse = 10;
    std::lock_guard<std::mutex> guard(host::DispatchLock());
    auto q = QueueOf(tid);
    if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (hwnd == 0) {
        // A thread timer gets an id of its own.
        static UINT_PTR next = 0x7FFF;
        id = ++next;
    }
    std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    q->timers.push_back(Timer{hwnd, id, elapse, host::ClockNowMs() + elapse, proc});
    // Its thread may be asleep until a later time.
    host::WakeWaiters(*q);
    return hwnd != 0 && id == 0 ? 1 : id;
}

HOSTAPI BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        for (auto& [tid, q] : Queues()) {
            found =
                std::erase_if(q->timers,
                              [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0 ||
                found;
            // A WM_TIMER already taken from the queue is not posted, so nothing else to drop.
        }
    }
    return found ? TRUE : FALSE;
}
