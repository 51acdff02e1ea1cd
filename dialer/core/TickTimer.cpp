// The tick-count time-out. A count that moved backwards (below the start) also counts as
// expired, so a timer never runs for ever.
#include "dialer/core/TickTimer.h"

#include "host/clock.h"

void TickTimer::Start(DWORD ms) {
    start_ = GetTickCount();
    end_ = start_ + ms;
    wrap_ = end_ < ms ? 1 : 0;
    active_ = 1;
}

int TickTimer::Check() {
    if (!active_) return 0;
    DWORD now = GetTickCount();
    bool expired = wrap_ == 0 ? (now < start_ || now > end_) : (now > end_ && now < start_);
    if (!expired) return 1;
    active_ = 0;
    return 2;
}
