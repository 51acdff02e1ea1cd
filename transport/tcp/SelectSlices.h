// How HVTransportSelect cuts its wait into slices, so that a caller's abort flag is looked at
// between them.
#pragma once

#include "host/winsock.h"

class CSelectSlices {
public:
    // `timeout` null means no time-out was given.
    CSelectSlices(const ws::timeval* timeout, bool hasAbort) {
        if (timeout != nullptr && timeout->tv_sec > 1 && hasAbort) {
            slice_ = {1, timeout->tv_usec};
            remaining_ = timeout->tv_sec - 1;
        } else if (timeout != nullptr) {
            slice_ = *timeout;
            remaining_ = 0;
        } else {
            // Without a time-out the wait still ends, after 2 + 4 seconds.
            slice_ = {2, 0};
            remaining_ = 4;
        }
    }

    // The wait to make now.
    const ws::timeval& Slice() const { return slice_; }

    // Called after a slice in which nothing became ready. False ends the wait with 0;
    // otherwise Slice() is the next wait.
    bool Next(bool aborted) {
        if (aborted || remaining_ <= 0) return false;
        if (remaining_ > 2) {
            slice_ = {remaining_, 0};
            remaining_ = 0;
        } else {
            slice_ = {2, 0};
            remaining_ -= 2;
        }
        return true;
    }

private:
    ws::timeval slice_{};
    LONG remaining_ = 0;  // seconds
};
