// The kernel object behind a SOCKET handle, shared by the Winsock sources.
#pragma once

#include "ws/linux.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "host/winsock.h"
#include "kernel/object.h"
#include "util/errno_map.h"

namespace host::net {

// Sets the last error and returns SOCKET_ERROR.
int Fail(int wsaError);
int FailErrno();

// Every descriptor is non-blocking in the kernel; a blocking socket waits in poll(), so that
// time-outs and a close from another thread work the same for every call.
class Socket : public KernelObject {
public:
    Socket(int fd, int type) : fd_(fd), type_(type) {}
    ~Socket() override;

    int Fd() const { return fd_; }
    int Type() const { return type_; }
    bool Closed() const { return closed_.load(); }
    // The handle was closed: calls in flight are woken and return; the descriptor is closed
    // when the last of them lets go of the object.
    void OnLastClose() override;

    enum class ConnectState { None, Connecting, Connected, Failed };

    std::mutex lock;
    bool nonBlocking = false;
    bool sendShut = false;
    ConnectState connectState = ConnectState::None;
    int pendingError = 0;  // a failed non-blocking connect's error, until SO_ERROR reads it
    DWORD recvTimeoutMs = 0;
    DWORD sendTimeoutMs = 0;

private:
    int fd_;
    int type_;
    std::atomic<bool> closed_{false};
};

// The socket of a handle; null (and 10038 in the last error) when it names none.
std::shared_ptr<Socket> FindSocket(ws::SOCKET s);
bool Started();

// Waits until the descriptor shows one of events. timeoutMs 0 means no limit. Returns 0, or
// the Winsock error: WSAETIMEDOUT at the time-out, WSAEINTR when the socket was closed.
int WaitReady(Socket& socket, short events, DWORD timeoutMs);

// poll() over any number of descriptors with a time-out in milliseconds (-1 = none) that may
// exceed what poll() takes in one call. Returns poll()'s result.
int PollFor(pollfd* fds, size_t count, int64_t timeoutMs);

}  // namespace host::net
