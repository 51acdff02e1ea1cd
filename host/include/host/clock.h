// Time: tick count, sleeps, local and system time. Everything reads the one host clock,
// which a test can replace with a virtual one.
#pragma once

#include "wintypes.h"

// Milliseconds since the clock started, 32 bits, wrapping.
HOSTAPI DWORD GetTickCount(void);
HOSTAPI void Sleep(DWORD dwMilliseconds);
HOSTAPI void GetLocalTime(LPSYSTEMTIME lpSystemTime);
HOSTAPI void GetSystemTime(LPSYSTEMTIME lpSystemTime);
HOSTAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
HOSTAPI BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
HOSTAPI void GetSystemTimeAsFileTime(LPFILETIME lpFileTime);
HOSTAPI LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace host {

// Switches the process to a virtual clock whose tick count starts at startTick and whose
// wall time starts at wallMs (milliseconds since 1970, UTC; 0 means now). Time then moves
// only by AdvanceClock, or, with autoAdvanceSleep, also by every Sleep, which returns at once.
HOSTCPP void UseVirtualClock(uint64_t startTick, int64_t wallMs = 0, bool autoAdvanceSleep = false);
// Back to real time, off the virtual clock and the device's clock (whose shift the tick count
// loses); programs started from then on keep to real time too.
HOSTCPP void UseRealClock();
// Puts this process, and every program it starts from then on (and those they start), on the
// device's clock: real time moved on by a shift that the device keeps in run/clock, the same
// for all of them. Sleeps, timed waits and timers follow it. False when run/clock cannot be
// made.
HOSTCPP bool UseDeviceClock();
// Moves the virtual clock on, or the device's clock for every process on it, and wakes every
// wait whose time-out has come (in other processes within a few milliseconds).
HOSTCPP void AdvanceClock(uint64_t ms);

}  // namespace host
