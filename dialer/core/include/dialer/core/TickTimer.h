// TickTimer: a time-out measured on the 32-bit tick count, which wraps about every 49.7 days.
#pragma once

#include "host/wintypes.h"

class TickTimer {
public:
    void Start(DWORD ms);
    // 0 when not running, 1 while running, 2 once when it has expired (it then stops).
    int Check();

private:
    DWORD m_end = 0;
    DWORD m_bActive = 0;
    DWORD m_bWrap = 0;  // 1 when start + duration went past the 32-bit end
    DWORD m_start = 0;
};
