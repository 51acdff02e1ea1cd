/*
 * Supplies ticks, wall time and sleeps from one of three sources: the real clocks, the real clocks
 * plus a shift shared between processes in a mapped file, or a virtual tick moved by hand. One
 * ClockState behind a mutex says which is in use. Functions that change the clock release that
 * mutex and then call WakeWaiters, so that timed waits can look at the time again. The exported
 * calls at the end convert between milliseconds, calendar fields and 100-ns file times, taking the
 * present time from ClockNowMs and WallNowMs.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "host/clock.h"
#include "host/device.h"
#include "host/sync.h"
#include "kernel/clock.h"
#include "kernel/dispatch.h"
#include "kernel/profile.h"

namespace host {
namespace {

// Set for the programs started by a process on the device's clock, which then use it too.
constexpr char kDeviceClockVariable[] = "HOST_DEVICE_CLOCK";
// How often a sleep or a timed wait on the device's clock looks whether another process has
// moved it.
constexpr DWORD kDeviceClockPollMs = 10;

// The lock guards every field. isVirtual wins over deviceShift when both are set, and tick and
// wallAtZero count only while it is true.
struct ClockState {
    std::mutex lock;
    bool isVirtual = false;
    bool autoAdvance = false;
    uint64_t tick = 0;
    int64_t wallAtZero = 0;  // virtual: wall time when tick was 0
    // The device's clock: milliseconds by which the device's processes have moved real time on,
    // shared with them through run/clock. Null when the process keeps to real time.
    int64_t* deviceShift = nullptr;
};

// Maps the device's run/clock, made (holding a shift of 0) when missing; null when it cannot be.
int64_t* MapDeviceShift() {
    const std::string path = (DeviceRunDir() / "clock").string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // Growing a file to its size zeroes nothing that is there, so two first users agree.
    void* map = MAP_FAILED;
    if (ftruncate(fd, sizeof(int64_t)) == 0)
        map = mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    return map == MAP_FAILED ? nullptr : static_cast<int64_t*>(map);
}

// Call with the lock held, since UseRealClock may unmap the shift. The atomic access is for the
// other processes, which the mutex does not keep out.
int64_t DeviceShift(const ClockState& s) {
    return s.deviceShift == nullptr ? 0 : std::atomic_ref<int64_t>(*s.deviceShift).load();
}

ClockState& State() {
    // Runs once, on first use; the variable is not looked at again afterwards.
    static ClockState* state = [] {
        auto* made = new ClockState;
        const char* shared = std::getenv(kDeviceClockVariable);
        if (shared != nullptr && *shared == '1') made->deviceShift = MapDeviceShift();
        return made;
    }();
    return *state;
}

uint64_t RealTickMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int64_t RealWallMs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void UseVirtualClock(uint64_t startTick, int64_t wallMs, bool autoAdvanceSleep) {
    {
        ClockState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.isVirtual = true;
        s.autoAdvance = autoAdvanceSleep;
        s.tick = startTick;
        // With startTick 5000 and wallMs 1000000 this is 995000, so WallNowMs starts at 1000000
        // and gives 1000250 once the clock has moved 250 ms. A wallMs of 0 means the present real
        // time.
        s.wallAtZero = (wallMs != 0 ? wallMs : RealWallMs()) - static_cast<int64_t>(startTick);
    }
    // Outside the block above, because reading the clock takes the same non-recursive mutex.
    WakeWaiters();
}

void UseRealClock() {
    {
        ClockState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.isVirtual = false;
        if (s.deviceShift != nullptr) {
            // Unmapped under the lock, as readers follow the pointer under it. Dropping the
            // variable keeps programs started later from joining the device's clock.
            munmap(s.deviceShift, sizeof(int64_t));
            s.deviceShift = nullptr;
            unsetenv(kDeviceClockVariable);
        }
    }
    WakeWaiters();
}

bool ClockIsVirtual() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.isVirtual;
}

bool ClockAutoAdvances() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.isVirtual && s.autoAdvance;
}

bool UseDeviceClock() {
    {
        ClockState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        // A repeated call keeps the existing mapping. On failure the function returns before the
        // variable is set, so child programs are not told to share.
        if (s.deviceShift == nullptr) s.deviceShift = MapDeviceShift();
        if (s.deviceShift == nullptr) return false;
    }
    setenv(kDeviceClockVariable, "1", 1);
    WakeWaiters();
    return true;
}

DWORD ClockPollMs() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return !s.isVirtual && s.deviceShift != nullptr ? kDeviceClockPollMs : INFINITE;
}

void AdvanceClock(uint64_t ms) {
    {
        ClockState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        // On plain real time neither branch applies and the call only wakes the waiters.
        if (s.isVirtual) {
            s.tick += ms;
        } else if (s.deviceShift != nullptr) {
            // An atomic add, so that advances made by two processes at once both count.
            std::atomic_ref<int64_t>(*s.deviceShift).fetch_add(static_cast<int64_t>(ms));
        }
    }
    WakeWaiters();
}

uint64_t ClockNowMs() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The tick and the wall time add the same shift, so advancing the device's clock moves both
    // equally.
    return s.isVirtual ? s.tick : RealTickMs() + static_cast<uint64_t>(DeviceShift(s));
}

int64_t WallNowMs() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.isVirtual ? s.wallAtZero + static_cast<int64_t>(s.tick)
                       : RealWallMs() + DeviceShift(s);
}

int LocalOffsetMinutes() {
    // The device's profile may fix the zone so that runs agree; else the host's own.
    long fixed = ProfileInt("Device", "UtcOffsetMinutes", 100000);
    if (fixed != 100000) return static_cast<int>(fixed);
    time_t now = static_cast<time_t>(WallNowMs() / 1000);
    struct tm local;
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC: 7200 gives 120.
    return static_cast<int>(local.tm_gmtoff / 60);
}

void ClockSleep(DWORD milliseconds) {
    bool isVirtual;
    bool autoAdvance;
    {
        // The flags are copied and the lock released, because AdvanceClock, ClockPollMs and
        // ClockNowMs below each take it again.
        ClockState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        isVirtual = s.isVirtual;
        autoAdvance = s.autoAdvance;
    }
    if (!isVirtual) {
        if (milliseconds == 0) {
            std::this_thread::yield();
            return;
        }
        // On the device's clock another process may move the end nearer: looked at in steps.
        const DWORD step = ClockPollMs();
        // The end is a point on the clock, not a count of steps, so a shift made meanwhile
        // shortens the sleep. On the device's clock 25 ms are slept as about 10, 10 and 5; if
        // another process adds 100 ms during the first step, the loop ends after it. On plain real
        // time the step is INFINITE, so the whole remainder is slept at once.
        const uint64_t end = ClockNowMs() + milliseconds;
        for (uint64_t now = ClockNowMs(); now < end; now = ClockNowMs())
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<uint64_t>(end - now, step)));
        return;
    }
    if (autoAdvance) {
        AdvanceClock(milliseconds);
        return;
    }
    // Nothing here moves the virtual tick, so the sleep becomes a timed wait on no objects.
    WaitObjects({}, false, milliseconds);
}

}  // namespace host

namespace {

// Days from 1601-01-01 to 1970-01-01, as 100-ns intervals.
constexpr int64_t kEpochDelta100ns = 116444736000000000LL;

// Splits the value as it stands, without a zone; GetLocalTime adds the offset beforehand. The C
// fields count years from 1900 and months from 0, hence the additions.
void MsToSystemTime(int64_t ms, LPSYSTEMTIME out) {
    time_t secs = static_cast<time_t>(ms / 1000);
    struct tm t;
    gmtime_r(&secs, &t);
    out->wYear = static_cast<WORD>(t.tm_year + 1900);
    out->wMonth = static_cast<WORD>(t.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    out->wDay = static_cast<WORD>(t.tm_mday);
    out->wHour = static_cast<WORD>(t.tm_hour);
    out->wMinute = static_cast<WORD>(t.tm_min);
    out->wSecond = static_cast<WORD>(t.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms % 1000);
}

}  // namespace

HOSTAPI DWORD GetTickCount(void) {
    // The low 32 bits only, so the count starts again at 0 after 4294967296 ms, about 49.7 days.
    return static_cast<DWORD>(host::ClockNowMs());
}

HOSTAPI void Sleep(DWORD dwMilliseconds) {
    host::ClockSleep(dwMilliseconds);
}

HOSTAPI void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    MsToSystemTime(host::WallNowMs(), lpSystemTime);
}

HOSTAPI void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    // An offset of 120 minutes adds 7200000 ms, and the UTC split then yields local fields.
    MsToSystemTime(host::WallNowMs() + int64_t{host::LocalOffsetMinutes()} * 60000, lpSystemTime);
}

HOSTAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    if (st == nullptr || ft == nullptr || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
        st->wMilliseconds > 999 || st->wYear < 1601) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct tm t = {};
    t.tm_year = st->wYear - 1900;
    t.tm_mon = st->wMonth - 1;
    t.tm_mday = st->wDay;
    t.tm_hour = st->wHour;
    t.tm_min = st->wMinute;
    t.tm_sec = st->wSecond;
    // The fields are taken as UTC, and wDayOfWeek plays no part.
    int64_t secs = timegm(&t);
    // One millisecond is 10000 intervals: 1970-01-01 00:00:00.001 gives 116444736000010000.
    int64_t value = (secs * 1000 + st->wMilliseconds) * 10000 + kEpochDelta100ns;
    ft->dwLowDateTime = static_cast<DWORD>(value);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
    return TRUE;
}

HOSTAPI BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    if (ft == nullptr || st == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t value = static_cast<int64_t>((uint64_t{ft->dwHighDateTime} << 32) | ft->dwLowDateTime);
    // The division drops what is below a millisecond: 15000 intervals past 1970 become 1 ms.
    MsToSystemTime((value - kEpochDelta100ns) / 10000, st);
    return TRUE;
}

HOSTAPI void GetSystemTimeAsFileTime(LPFILETIME ft) {
    int64_t value = host::WallNowMs() * 10000 + kEpochDelta100ns;
    ft->dwLowDateTime = static_cast<DWORD>(value);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
}

HOSTAPI LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    // The halves are joined into one unsigned value, so the low half decides only when the high
    // halves are equal.
    uint64_t x = (uint64_t{a->dwHighDateTime} << 32) | a->dwLowDateTime;
    uint64_t y = (uint64_t{b->dwHighDateTime} << 32) | b->dwLowDateTime;
    return x < y ? -1 : (x > y ? 1 : 0);
}
