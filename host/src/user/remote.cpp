// Messages between processes. Every process that uses windows listens on a Unix socket with
// the abstract name "hvwin-PID" (abstract, so a crashed process leaves nothing behind and the
// name needs no directory of the device). A request is one connection carrying one frame and
// its data: sends, posts, notifications, destruction requests and pixel reads go to the owner
// of a window; the answer to a send comes back the same way to the sender's socket, so that a
// waiting sender keeps serving its own sent messages meanwhile.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "host/base.h"
#include "host/clock.h"
#include "host/gdi.h"
#include "kernel/dispatch.h"
#include "user/queue.h"
#include "user/window_table.h"
#include "util/codepage.h"

namespace host::win {
namespace {

// Listen checks this before it reads any payload, so a connection that does not open with a whole
// frame of this kind is dropped unanswered.
constexpr uint32_t kMagic = 0x4E495748;  // "HWIN"

// Says what the bytes after a frame are and how the receiver rebuilds lp. A pointer means nothing
// in another process, so Request sends the contents and Handle points lp at its own copy. TextOut
// sends no bytes with the request; it asks for text in the reply.
enum class Payload : uint32_t { None = 0, CopyData = 1, Text = 2, TextOut = 3 };

// Written to the socket as raw memory, so both processes must agree on the layout: 16 + 32 + 16 =
// 64 bytes, with no padding between the fields. Requests and replies share it; a reply fills in
// only request, result, ok and the payload size besides its kind and sender.
struct Frame {
    uint32_t magic = kMagic;
    uint32_t kind = 0;
    uint32_t hwnd = 0;
    uint32_t msg = 0;
    uint64_t wp = 0;
    int64_t lp = 0;
    uint64_t request = 0;
    int64_t result = 0;
    uint32_t senderPid = 0;
    uint32_t ok = 0;
    uint32_t payloadKind = 0;
    uint32_t payloadSize = 0;
};

// The sends of this process that still await an answer, by request number. Ask adds and erases
// entries; the listener thread looks them up. The lock guards only the map, while the answer
// inside a SentMessage is under the dispatcher lock. The two are taken one after the other, not
// nested.
struct Pending {
    std::mutex lock;
    std::unordered_map<uint64_t, std::shared_ptr<SentMessage>> sends;
    std::atomic<uint64_t> next{1};
};

// Never freed, because the detached listener thread may still use it while the process runs its
// static destructors.
Pending& P() {
    static auto* pending = new Pending;
    return *pending;
}

// An abstract name starts with a zero byte, left by the memset, and every byte within the length
// counts as part of it. The length must therefore end with the name: pid 1234 gives 2 + 1 + 10 =
// 13, not the size of the whole structure.
socklen_t Address(DWORD pid, sockaddr_un& addr) {
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string name = "hvwin-" + std::to_string(pid);
    memcpy(addr.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL makes a receiver
// that has closed its end show up as false instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// False when the sender closes early (recv gives 0) or when the receive time-out set in Listen
// runs out, so a partial frame is never handled.
bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The frame is taken by value, so the pid and size filled in here do not reach the caller's copy.
// True means only that the bytes were written, not that the window exists or the message was
// handled.
bool SendFrame(DWORD pid, Frame frame, const std::vector<uint8_t>& payload) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr;
    socklen_t len = Address(pid, addr);
    frame.senderPid = static_cast<uint32_t>(getpid());
    frame.payloadSize = static_cast<uint32_t>(payload.size());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
              WriteAll(fd, &frame, sizeof frame) &&
              (payload.empty() || WriteAll(fd, payload.data(), payload.size()));
    close(fd);
    return ok;
}

std::vector<uint8_t> TextBytes(const std::u16string& text) {
    std::vector<uint8_t> bytes(text.size() * 2);
    if (!text.empty()) memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

void Reply(DWORD pid, uint64_t request, const SentMessage& sent, bool textOut) {
    Frame f;
    f.kind = static_cast<uint32_t>(RemoteKind::Reply);
    f.request = request;
    f.result = sent.result;
    f.ok = sent.ok ? 1 : 0;
    std::vector<uint8_t> payload;
    if (textOut && sent.ok) {
        // The buffer is longer than the text in it, so the result, the count of characters, says
        // where to cut: a 101-unit buffer with result 5 sends 5 units. A negative result sends
        // none.
        size_t n =
            std::min(sent.text.size(), static_cast<size_t>(std::max<LRESULT>(sent.result, 0)));
        payload = TextBytes(sent.text.substr(0, n));
    }
    SendFrame(pid, f, payload);
}

// Called on the listener thread, not the window's, hence the picture lock. Pixels hold red in bits
// 16 to 23, while RGB puts it lowest: 0x112233 comes back as 0x332211.
COLORREF PixelOf(HWND hwnd, int x, int y) {
    auto w = LocalWindow(hwnd);
    if (!w) return CLR_INVALID;
    std::lock_guard<std::mutex> guard(w->pictureLock);
    if (x < 0 || y < 0 || x >= w->pw || y >= w->ph) return CLR_INVALID;
    uint32_t p = w->pixels[static_cast<size_t>(y) * w->pw + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Runs on the listener thread, where waiting for a window would hold up all later requests.
// Replies and pixels are finished here; anything for a window procedure is queued to the window's
// thread.
void Handle(const Frame& f, std::vector<uint8_t> payload) {
    auto kind = static_cast<RemoteKind>(f.kind);
    if (kind == RemoteKind::Reply) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> guard(P().lock);
            auto it = P().sends.find(f.request);
            if (it == P().sends.end()) return;  // the sender gave up
            // The shared pointer keeps the message alive even if Ask times out and erases the
            // entry right after the lock is released.
            sent = it->second;
        }
        {
            // The answer, the done flag and the wake share one lock, so a waiter that sees done
            // under it also sees the result and text.
            std::lock_guard<std::mutex> guard(DispatchLock());
            sent->result = f.result;
            sent->ok = f.ok != 0;
            sent->text.assign(payload.size() / 2, u'\0');
            if (!payload.empty()) memcpy(sent->text.data(), payload.data(), sent->text.size() * 2);
            sent->done = true;
            WakeWaiters(*sent);
        }
        return;
    }
    if (kind == RemoteKind::Pixel) {
        SentMessage answer;
        answer.ok = true;
        answer.result = PixelOf(f.hwnd, static_cast<int>(f.wp), static_cast<int>(f.lp));
        Reply(f.senderPid, f.request, answer, false);
        return;
    }
    auto w = LocalWindow(f.hwnd);
    const bool wantsReply =
        kind == RemoteKind::Send || kind == RemoteKind::Destroy || kind == RemoteKind::Describe;
    const bool textOut =
        static_cast<Payload>(f.payloadKind) == Payload::TextOut || kind == RemoteKind::Describe;
    if (kind == RemoteKind::Post) {
        if (w) {
            // Posts get no answer, so one for an unknown window is dropped. The time is that of
            // arrival here, not of sending.
            MSG m{f.hwnd,         f.msg, static_cast<WPARAM>(f.wp), static_cast<LPARAM>(f.lp),
                  GetTickCount(), {0, 0}};
            QueuePosted(w->tid, m);
        }
        return;
    }
    // Text stays marked as wide, since Request has already converted narrow text. A Notify also
    // takes this path, but gets no onDone and so sends nothing back.
    auto sent =
        SentMessage::Of(f.hwnd, f.msg, static_cast<WPARAM>(f.wp), static_cast<LPARAM>(f.lp));
    sent->kind = kind == RemoteKind::Destroy    ? SentMessage::Kind::Destroy
                 : kind == RemoteKind::Describe ? SentMessage::Kind::Describe
                                                : SentMessage::Kind::Message;
    switch (static_cast<Payload>(f.payloadKind)) {
        case Payload::CopyData:
            sent->bytes = std::move(payload);
            // lp arrives holding dwData, because the real lp must point to a record in this
            // process. Record and bytes live inside the message, so the pointers last as long as
            // it does; bytes must be moved in before its size and address are taken.
            sent->copy.dwData = static_cast<ULONG_PTR>(f.lp);
            sent->copy.cbData = static_cast<DWORD>(sent->bytes.size());
            sent->copy.lpData = sent->bytes.empty() ? nullptr : sent->bytes.data();
            sent->lp = reinterpret_cast<LPARAM>(&sent->copy);
            break;
        case Payload::Text:
            sent->text.assign(payload.size() / 2, u'\0');
            if (!payload.empty()) memcpy(sent->text.data(), payload.data(), sent->text.size() * 2);
            sent->lp = reinterpret_cast<LPARAM>(sent->text.c_str());
            break;
        case Payload::TextOut:
            // Gives the window procedure memory of this process to write into; Reply later sends
            // the start of the same string.
            sent->text.assign(static_cast<size_t>(f.wp) + 1, u'\0');
            sent->lp = reinterpret_cast<LPARAM>(sent->text.data());
            break;
        case Payload::None:
            break;
    }
    if (wantsReply) {
        DWORD pid = f.senderPid;
        uint64_t request = f.request;
        // Captures copies, because the frame belongs to Listen's loop and is gone by the time the
        // window's thread runs this.
        sent->onDone = [pid, request, textOut](const SentMessage& s) {
            Reply(pid, request, s, textOut);
        };
    }
    if (!w || !QueueSent(w->tid, sent)) {
        // Answers at once with ok still 0, so that the asker need not wait out its time.
        if (wantsReply) Reply(f.senderPid, f.request, *sent, false);
    }
}

void Listen(int fd) {
    for (;;) {
        int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // A sender writes its whole request at once; never let a stuck one hold the rest.
        timeval tv{5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Frame f;
        std::vector<uint8_t> payload;
        bool ok = ReadAll(c, &f, sizeof f) && f.magic == kMagic;
        if (ok && f.payloadSize > 0) {
            payload.resize(f.payloadSize);
            ok = ReadAll(c, payload.data(), payload.size());
        }
        // The connection can go before the request is handled, since an answer travels over one of
        // its own.
        close(c);
        if (ok) Handle(f, std::move(payload));
    }
}

// Turns a message into a frame. Only for WM_COPYDATA, WM_SETTEXT and WM_GETTEXT is lp followed as
// a pointer; for other messages, and for posts, it travels as a bare number.
Frame Request(RemoteKind kind, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool textIsWide,
              std::vector<uint8_t>& payload) {
    Frame f;
    f.kind = static_cast<uint32_t>(kind);
    f.hwnd = hwnd;
    f.msg = msg;
    f.wp = wp;
    f.lp = lp;
    if (msg == WM_COPYDATA && lp != 0 && kind != RemoteKind::Post) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        f.payloadKind = static_cast<uint32_t>(Payload::CopyData);
        f.lp = static_cast<int64_t>(cds->dwData);
        const auto* bytes = static_cast<const uint8_t*>(cds->lpData);
        if (bytes != nullptr) payload.assign(bytes, bytes + cds->cbData);
    } else if (msg == WM_SETTEXT && lp != 0 && kind != RemoteKind::Post) {
        f.payloadKind = static_cast<uint32_t>(Payload::Text);
        f.lp = 0;
        payload = TextBytes(textIsWide ? std::u16string(reinterpret_cast<LPCWSTR>(lp))
                                       : AnsiToWide(reinterpret_cast<LPCSTR>(lp)));
    } else if (msg == WM_GETTEXT && lp != 0 && kind == RemoteKind::Send) {
        f.payloadKind = static_cast<uint32_t>(Payload::TextOut);
        f.lp = 0;
    }
    return f;
}

}  // namespace

// The socket is bound and listening before the thread starts, so others can connect as soon as
// this returns, with their requests waiting in the backlog. If the name is already taken, as on a
// second call, bind fails and the first listener carries on.
void StartListener() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr;
    socklen_t len = Address(static_cast<DWORD>(getpid()), addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return;
    }
    std::thread(Listen, fd).detach();
}

bool RemotePost(DWORD pid, RemoteKind kind, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                bool textIsWide) {
    std::vector<uint8_t> payload;
    Frame f = Request(kind, hwnd, msg, wp, lp, textIsWide, payload);
    return SendFrame(pid, f, payload);
}

namespace {

// Sends the request and waits for its answer (sent: the answer, its result and text).
bool Ask(DWORD pid, Frame& f, const std::vector<uint8_t>& payload, DWORD timeoutMs,
         std::shared_ptr<SentMessage>& sent) {
    f.request = P().next++;
    sent = std::make_shared<SentMessage>();
    {
        std::lock_guard<std::mutex> guard(P().lock);
        // Must come before the frame is sent: the listener thread may receive the answer before
        // SendFrame has even returned.
        P().sends[f.request] = sent;
    }
    bool ok = SendFrame(pid, f, payload) && WaitSent(sent, timeoutMs, static_cast<int>(pid));
    bool timedOut = false;
    {
        std::lock_guard<std::mutex> guard(P().lock);
        // Erased on success and failure alike; an answer that comes later finds no entry and is
        // dropped.
        P().sends.erase(f.request);
    }
    {
        std::lock_guard<std::mutex> guard(DispatchLock());
        timedOut = !sent->done;
    }
    if (!ok) {
        SetLastError(timedOut && timeoutMs != INFINITE ? ERROR_TIMEOUT
                                                       : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

}  // namespace

bool RemoteSend(DWORD pid, RemoteKind kind, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                bool textIsWide, DWORD timeoutMs, LRESULT* result) {
    *result = 0;
    std::vector<uint8_t> payload;
    Frame f = Request(kind, hwnd, msg, wp, lp, textIsWide, payload);
    std::shared_ptr<SentMessage> sent;
    if (!Ask(pid, f, payload, timeoutMs, sent)) return false;
    *result = sent->result;
    if (static_cast<Payload>(f.payloadKind) == Payload::TextOut) {
        int max = static_cast<int>(wp);
        auto* out = reinterpret_cast<LPWSTR>(lp);
        if (textIsWide) {
            // Leaves room for the terminator: 10 characters into a buffer of 5 copy 4 and a zero,
            // and the result becomes 4.
            int n = std::min(static_cast<int>(sent->text.size()), max - 1);
            std::copy(sent->text.begin(), sent->text.begin() + n, out);
            out[n] = 0;
            *result = n;
        } else {
            std::string narrow = WideToAnsi(sent->text);
            // The limit applies after the conversion, so here the result counts bytes, not UTF-16
            // units.
            int n = std::min(static_cast<int>(narrow.size()), max - 1);
            memcpy(reinterpret_cast<char*>(lp), narrow.data(), static_cast<size_t>(n));
            reinterpret_cast<char*>(lp)[n] = 0;
            *result = n;
        }
    }
    return true;
}

// Reads a pixel of another process's window; its listener answers from the window's picture.
COLORREF RemotePixel(DWORD pid, HWND hwnd, int x, int y) {
    LRESULT result = CLR_INVALID;
    // x travels in wp and y in lp. RemoteSend zeroes the result on failure, which would pass for
    // black, so failure returns CLR_INVALID explicitly.
    if (!RemoteSend(pid, RemoteKind::Pixel, hwnd, 0, static_cast<WPARAM>(x), y, true, 5000,
                    &result))
        return CLR_INVALID;
    return static_cast<COLORREF>(result);
}

// Another process describes its control (describe.cpp) on the window's thread.
bool RemoteDescribe(DWORD pid, HWND hwnd, int id, std::u16string& text) {
    // Uses Ask directly, since RemoteSend hands text back only for WM_GETTEXT. On failure the
    // caller's text is left as it was.
    Frame f;
    f.kind = static_cast<uint32_t>(RemoteKind::Describe);
    f.hwnd = hwnd;
    f.wp = static_cast<uint64_t>(id);
    std::shared_ptr<SentMessage> sent;
    if (!Ask(pid, f, {}, 10000, sent) || !sent->ok || sent->result < 0) return false;
    text = sent->text;
    return true;
}

}  // namespace host::win
