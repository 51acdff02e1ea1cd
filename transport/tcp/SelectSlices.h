// How HVTransportSelect cuts its wait into slices, so that a caller's abort flag is looked at
// between them.
#pragma once

#include "host/winsock.h"

class CSelectSlices {
public:
    // `timeout` null means no time-out was given.
    CSelectSlices(const ws::timeval* timeout, bool hasAbort) {
        if (timeout != nullptr && timeout->tv_sec > 1 && hasAbort) {
            m_slice = {1, timeout->tv_usec};
            m_remaining = timeout->tv_sec - 1;
        } else if (timeout != nullptr) {
            m_slice = *timeout;
            m_remaining = 0;
        } else {
            // Without a time-out the wait still ends, after 2 + 4 seconds.
            m_slice = {2, 0};
            m_remaining = 4;
        }
    }

    // The wait to make now.
    const ws::timeval& Slice() const { return m_slice; }

    // Called after a slice in which nothing became ready. False ends the wait with 0;
    // otherwise Slice() is the next wait.
    bool Next(bool aborted) {
        if (aborted || m_remaining <= 0) return false;
        if (m_remaining > 2) {
            m_slice = {m_remaining, 0};
            m_remaining = 0;
        } else {
            m_slice = {2, 0};
            m_remaining -= 2;
        }
        return true;
    }

private:
    ws::timeval m_slice{};
    LONG m_remaining = 0;  // seconds
};
