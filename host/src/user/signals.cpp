// Termination signals as a window message (see host::PostOnTerminateSignal in host/window.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "host/window.h"

namespace {

// Written by PostOnTerminateSignal, read by the watcher thread.
std::atomic<HWND> g_signalWindow{0};
std::atomic<UINT> g_signalMessage{0};
int g_signalPipe[2] = {-1, -1};

// This runs in signal context, so it does no more than an async-signal-safe write. Locks,
// allocation and PostMessageW are left to the watcher thread. errno is put back because the signal
// may land between a failed call and the code that reads its errno.
void OnTerminateSignal(int signo) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signo);
    ssize_t n = write(g_signalPipe[1], &byte, 1);
    (void)n;
    errno = saved;
}

void WatchSignals() {
    for (;;) {
        unsigned char byte = 0;
        ssize_t n = read(g_signalPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        HWND window = g_signalWindow.load();
        if (window != 0) PostMessageW(window, g_signalMessage.load(), 0, 0);
    }
}

}  // namespace

namespace host {

void PostOnTerminateSignal(HWND window, UINT message) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
        std::thread(WatchSignals).detach();
    });
    // The message is stored before the window: WatchSignals loads the window first, so once it
    // sees the first window it also sees that window's message.
    g_signalMessage.store(message);
    g_signalWindow.store(window);
    struct sigaction action {};
    // With no window or no pipe the default action comes back, so the signal ends the process
    // instead of being swallowed.
    action.sa_handler = window != 0 && g_signalPipe[1] >= 0 ? OnTerminateSignal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace host
