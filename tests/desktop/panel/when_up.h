// A test's hand on the modal windows its code opens on this thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "host/window.h"

namespace panel_testing {

// Acts on the top-level window titled `caption` as soon as it is up, from inside whatever modal
// loop then runs on this thread.
class WhenUp {
public:
    WhenUp(const char* caption, std::function<void(HWND)> action)
        : caption_(caption), action_(std::move(action)) {
        timer_ = SetTimer(0, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            auto found = waiting_.find(id);
            if (found == waiting_.end()) return;
            WhenUp* self = found->second;
            HWND window = FindWindowA(nullptr, self->caption_.c_str());
            if (window == 0 || !IsWindowVisible(window)) return;
            waiting_.erase(found);
            self->done_ = true;
            self->action_(window);
        });
        waiting_[timer_] = this;
    }
    ~WhenUp() {
        KillTimer(0, timer_);
        waiting_.erase(timer_);
    }
    bool Happened() const { return done_; }

private:
    static inline std::map<UINT_PTR, WhenUp*> waiting_;
    std::string caption_;
    std::function<void(HWND)> action_;
    bool done_ = false;
    UINT_PTR timer_ = 0;
};

}  // namespace panel_testing
