// Driving a dialog from the display in stages: each stage acts once (the display's own mouse
// and keys through xdotool, on a thread of its own, so that the dialog keeps pumping), then the
// dialog's own loop looks again until the stage's outcome is seen, or the deadline passes.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/win32.h"

namespace testing_support {

struct Stage {
    std::function<void(HWND)> act;
    std::function<bool(HWND)> done;
    const char* what;
    bool onDialogThread = false;  // for acts that must run where the dialog lives
};

class StageDriver {
public:
    StageDriver(std::vector<Stage> stages, std::chrono::seconds limit)
        : stages_(std::move(stages)), deadline_(std::chrono::steady_clock::now() + limit) {}
    ~StageDriver() { Join(); }
    StageDriver(const StageDriver&) = delete;
    StageDriver& operator=(const StageDriver&) = delete;

    // One look, from the dialog's procedure; it posts msg to the dialog for the next look, and
    // ends the dialog with 1 when every stage was seen, with 2 at the deadline.
    void Step(HWND d, UINT msg = WM_APP) {
        if (stage_ < stages_.size() && !acting_) {
            acting_ = true;
            Join();
            if (stages_[stage_].onDialogThread)
                stages_[stage_].act(d);
            else
                driver_ = std::thread([this, d, i = stage_] { stages_[i].act(d); });
        }
        if (stage_ < stages_.size() && stages_[stage_].done(d)) {
            ++stage_;
            acting_ = false;
        }
        if (stage_ == stages_.size()) {
            EndDialog(d, 1);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline_) {
            stuck_ = stages_[stage_].what;
            EndDialog(d, 2);
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PostMessageW(d, msg, 1, 0);
    }
    void Join() {
        if (driver_.joinable()) driver_.join();
    }
    // The stage that was never seen, empty when all were.
    const std::string& Stuck() const { return stuck_; }

private:
    std::vector<Stage> stages_;
    std::chrono::steady_clock::time_point deadline_;
    size_t stage_ = 0;
    bool acting_ = false;
    std::thread driver_;
    std::string stuck_;
};

}  // namespace testing_support
