// The tick-count time-out. A count that moved backwards (below the start) also counts as
// expired, so a timer never runs for ever.
#include "dialer/core/TickTimer.h"

#include "host/clock.h"

void TickTimer::Start(DWORD ms) {
    m_start = GetTickCount();
    m_end = m_start + ms;
    m_bWrap = m_end < ms ? 1 : 0;
    m_bActive = 1;
}

int TickTimer::Check() {
    if (!m_bActive) return 0;
    DWORD now = GetTickCount();
    bool expired = m_bWrap == 0 ? (now < m_start || now > m_end) : (now > m_end && now < m_start);
    if (!expired) return 1;
    m_bActive = 0;
    return 2;
}
