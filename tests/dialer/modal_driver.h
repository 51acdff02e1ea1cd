// A modal dialog worked from a second thread, as the dialer's dialogs open their own modal ones.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "host/win32.h"
#include "support/wait.h"

namespace dialer_tests {

// Runs `modal` on this thread while a second thread waits for the window so titled and works
// it with `drive`; false when the window never came.
inline bool WithDialog(const char16_t* title, const std::function<void(HWND)>& drive,
                       const std::function<void()>& modal) {
    std::atomic<bool> returned{false};
    bool seen = false;
    std::thread driver([&] {
        HWND dialog = 0;
        testing_support::WaitFor([&] {
            if (returned) return true;
            dialog = FindWindowW(nullptr, title);
            return dialog != 0 && IsWindowVisible(dialog);
        });
        if (returned || dialog == 0) return;
        seen = true;
        drive(dialog);
    });
    modal();
    returned = true;
    driver.join();
    return seen;
}

}  // namespace dialer_tests
