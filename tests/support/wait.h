// Waiting in tests on observable state (a window, a file, a registry value), never on a fixed
// time.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "host/clock.h"
#include "host/win32.h"

namespace testing_support {

// Waits until `pred` holds, looking every `stepMs` milliseconds; false after `ms` milliseconds
// of real time, however slowly a loaded machine runs each look.
template <typename Pred>
bool WaitFor(Pred pred, int ms = 20000, int stepMs = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

// As WaitFor, moving the clock on by `stepClockMs` at each look while `pred` is false: on the
// device's clock (host::UseDeviceClock) what the programs only wait out (a device's settle)
// passes at once. For waits of a program on its own time, never on other processes.
template <typename Pred>
bool WaitMovingTheClock(Pred pred, int ms = 20000, uint64_t stepClockMs = 250) {
    return WaitFor(
        [&] {
            if (pred()) return true;
            host::AdvanceClock(stepClockMs);
            return false;
        },
        ms);
}

// Dispatches what waits in the calling thread's queue, without waiting for more.
inline void DispatchPending() {
    MSG m;
    while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Pumps the calling thread's messages until `done` holds; false after ten seconds.
template <class F>
bool PumpUntil(F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        MSG m;
        while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

}  // namespace testing_support
