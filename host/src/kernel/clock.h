// The host clock as the host's own code reads it (programs see GetTickCount and friends).
#pragma once

#include <cstdint>

#include "host/clock.h"
#include "host/wintypes.h"

namespace host {

// Milliseconds of the clock, 64 bits (GetTickCount is its low 32 bits).
uint64_t ClockNowMs();
// Wall time in milliseconds since 1970, UTC.
int64_t WallNowMs();
// Offset of local time from UTC in minutes, from the device's profile (default: the host's).
int LocalOffsetMinutes();
// Whether the process runs on the virtual clock, and whether its sleeps move it.
bool ClockIsVirtual();
bool ClockAutoAdvances();
// How long a wait on the real clock may sleep before it looks at the clock again: INFINITE,
// or a few milliseconds on the device's clock, which other processes move.
DWORD ClockPollMs();

}  // namespace host
