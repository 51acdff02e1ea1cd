// Winsock's select over poll(): sets of handles, any descriptor numbers, and the outcome of a
// non-blocking connect reported as Winsock does (failure in the exception set).
#include <vector>

#include "host/base.h"
#include "kernel/clock.h"
#include "ws/socket.h"

namespace host::net {
namespace {

// One entry per distinct handle: a handle in both the read and write sets gives a single entry
// with two flags, hence one pollfd. The shared pointer keeps the descriptor open during the wait.
struct Entry {
    ws::SOCKET handle;
    std::shared_ptr<Socket> socket;
    bool read = false, write = false, except = false;
};

// The member pointer says which flag this set stands for. The FD_SETSIZE bound stops a too large
// fd_count from reading past the array.
void Collect(std::vector<Entry>& entries, const ws::fd_set* set, bool Entry::*which) {
    if (set == nullptr) return;
    for (ws::u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
        ws::SOCKET h = set->fd_array[i];
        Entry* found = nullptr;
        for (auto& e : entries)
            if (e.handle == h) found = &e;
        if (found == nullptr) {
            entries.push_back(Entry{h, nullptr});
            // Taken after push_back, which may have moved the earlier entries.
            found = &entries.back();
        }
        found->*which = true;
    }
}

// Settles a connect in progress once poll() has seen its end; the error waits for SO_ERROR.
void SettleConnect(Socket& s, short revents) {
    std::lock_guard<std::mutex> guard(s.lock);
    // Only a connect still in progress is settled, so a recorded outcome is not overwritten on
    // later rounds.
    if (s.connectState != Socket::ConnectState::Connecting) return;
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
    int soError = 0;
    socklen_t len = sizeof soError;
    ::getsockopt(s.Fd(), lx::kSolSocket, lx::kSoError, &soError, &len);
    // A hang-up without a kernel error counts as refused, so that Failed always comes with a
    // pending error.
    if (soError == 0 && (revents & (POLLERR | POLLHUP))) soError = ECONNREFUSED;
    if (soError != 0) {
        s.connectState = Socket::ConnectState::Failed;
        // Reading SO_ERROR above cleared it in the kernel, so this is now the only copy for
        // getsockopt.
        s.pendingError = WsaErrorFromErrno(soError);
    } else {
        s.connectState = Socket::ConnectState::Connected;
    }
}

}  // namespace
}  // namespace host::net

namespace ws {

// The first argument is ignored. The handles are merged into entries, polled until something asked
// for happens or time runs out, and sorted back into fresh sets.
int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    using host::net::Entry;
    using host::net::Fail;
    using host::net::Socket;
    if (!host::net::Started()) return Fail(WSANOTINITIALISED);
    std::vector<Entry> entries;
    host::net::Collect(entries, readfds, &Entry::read);
    host::net::Collect(entries, writefds, &Entry::write);
    host::net::Collect(entries, exceptfds, &Entry::except);
    // No handles at all is an error even with a time-out, so this cannot serve as a sleep.
    if (entries.empty()) return Fail(WSAEINVAL);
    for (auto& e : entries) {
        e.socket = host::LookupHandleAs<Socket>(e.handle);
        if (!e.socket) return Fail(WSAENOTSOCK);
    }

    int64_t timeoutMs = -1;
    if (timeout != nullptr) {
        // 1 s and 500000 us give 1500 ms; anything under 1 ms rounds down to 0, a check without
        // waiting. A null timeout keeps -1, no limit.
        timeoutMs = static_cast<int64_t>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
        if (timeoutMs < 0) timeoutMs = 0;
    }
    // The host clock, so that a virtual clock governs the time-out (PollFor follows it too).
    const uint64_t start = host::ClockNowMs();

    std::vector<pollfd> fds(entries.size());
    std::vector<bool> quiet(entries.size(), false);  // only hang-ups nobody asked about
    // Results are gathered apart from the caller's sets, which stay unchanged on every error
    // return.
    fd_set r{}, w{}, x{};
    int count = 0;
    // poll() can wake for events nobody asked about, so the wait repeats with the time that is
    // left.
    for (;;) {
        for (size_t i = 0; i < entries.size(); ++i) {
            Socket& s = *entries[i].socket;
            short events = 0;
            if (entries[i].read) events |= POLLIN;
            if (entries[i].write) events |= POLLOUT;
            if (entries[i].except) events |= POLLPRI;
            {
                std::lock_guard<std::mutex> guard(s.lock);
                // Ending a connect shows as POLLOUT, so it is watched even if the handle is only
                // in the exception set.
                if (s.connectState == Socket::ConnectState::Connecting) events |= POLLOUT;
            }
            // poll() skips a negative descriptor and leaves its revents 0.
            fds[i] = pollfd{quiet[i] ? -1 : s.Fd(), events, 0};
        }
        // A connect that has already failed is reported without waiting.
        bool failedNow = false;
        for (auto& e : entries) {
            std::lock_guard<std::mutex> guard(e.socket->lock);
            if (e.except && e.socket->connectState == Socket::ConnectState::Failed)
                failedNow = true;
        }
        int64_t left = timeoutMs;
        if (timeoutMs >= 0) {
            // With 1500 ms asked and 400 gone, the next wait gets 1100.
            left = timeoutMs - static_cast<int64_t>(host::ClockNowMs() - start);
            if (left < 0) left = 0;
        }
        int n = host::net::PollFor(fds.data(), fds.size(), failedNow ? 0 : left);
        if (n < 0) return host::net::FailErrno();
        // Another thread may have closed a handle during the wait, so this precedes any use of the
        // results.
        for (auto& e : entries)
            if (e.socket->Closed()) return Fail(WSAENOTSOCK);

        for (size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            Socket& s = *e.socket;
            short re = fds[i].revents;
            // Must run before the state is read below, which decides the set the handle goes into.
            host::net::SettleConnect(s, re);
            Socket::ConnectState state;
            {
                std::lock_guard<std::mutex> guard(s.lock);
                state = s.connectState;
            }
            bool reported = false;
            // Hang-ups and errors count as readable, but a failed connect belongs in the exception
            // set alone.
            if (e.read && (re & (POLLIN | POLLHUP | POLLERR)) &&
                state != Socket::ConnectState::Failed) {
                FdSet(e.handle, &r);
                reported = true;
            }
            if (e.write && (re & (POLLOUT | POLLERR | POLLHUP)) &&
                state != Socket::ConnectState::Failed &&
                state != Socket::ConnectState::Connecting) {
                FdSet(e.handle, &w);
                reported = true;
            }
            if (e.except && ((re & POLLPRI) || state == Socket::ConnectState::Failed)) {
                FdSet(e.handle, &x);
                reported = true;
            }
            // poll() reports hang-ups whether asked or not, so an entry wanted only for exceptions
            // would make the loop spin. It is left out of later rounds instead.
            if (!reported && (re & (POLLERR | POLLHUP)) &&
                state != Socket::ConnectState::Connecting)
                quiet[i] = true;
        }
        // A handle ready in two sets counts twice.
        count = static_cast<int>(r.fd_count + w.fd_count + x.fd_count);
        if (count > 0 || n == 0) break;
    }
    // At a time-out these come back empty, so callers must refill their sets before each call.
    if (readfds) *readfds = r;
    if (writefds) *writefds = w;
    if (exceptfds) *exceptfds = x;
    return count;
}

}  // namespace ws
