/*
 * Checks the Win32 events, threads, mutexes, semaphores, critical sections, last-error values and
 * clocks that the host provides, through the same calls a program would make. Most waits use a
 * timeout of 0, which polls: the result shows the object's state at that moment, and a successful
 * poll also takes what the object has to give, so the order of the polls matters. Where a call is
 * expected to fail, GetLastError is read straight after it on the same thread. The clock tests
 * switch to a virtual clock and work out exact tick values from its starting point.
 */
#include <atomic>
#include <thread>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;

class SyncTest : public DeviceTest {};

TEST_F(SyncTest, AutoResetEventWakesOneWaitAndResets) {
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(e, 0u);
    // The event is created set, so the first poll succeeds and, with auto reset, clears it; the
    // second poll therefore times out.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SyncTest, ManualResetEventStaysSetUntilReset) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(EventModify(e, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(EventModify(e, EVENT_RESET));
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(e);
}

TEST_F(SyncTest, WaitForMultipleReportsLowestSignalledIndex) {
    HANDLE h[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                   CreateEventW(nullptr, TRUE, TRUE, nullptr),
                   CreateEventW(nullptr, TRUE, TRUE, nullptr)};
    // Only h[1] and h[2] are set, and the lower index is reported, hence WAIT_OBJECT_0 + 1.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(h[0]);
    // Waits don't clear manual-reset events, so h[1] and h[2] are still set and setting h[0]
    // completes the trio.
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
    // h[0] is set and could satisfy a wait for any, yet one invalid handle must fail the whole
    // call.
    HANDLE bad[2] = {h[0], 0x12345678u};
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    for (HANDLE x : h) CloseHandle(x);
}

DWORD WINAPI SetAfterStart(LPVOID p) {
    // p points at the creating test's local handle, so that test has to outwait this thread before
    // it returns.
    SetEvent(*static_cast<HANDLE*>(p));
    return 7;
}

TEST_F(SyncTest, ThreadHandleSignalsAtEndWithExitCode) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, SetAfterStart, &e, 0, &tid);
    ASSERT_NE(t, 0u);
    EXPECT_NE(tid, 0u);
    EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
    // A thread handle is signalled once the thread has ended, so the exit code read next is final.
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
    CloseHandle(e);
}

DWORD WINAPI WaitFiveSeconds(LPVOID p) {
    // The wait's result becomes the exit code, which lets the test see how the wait ended.
    return WaitForSingleObject(*static_cast<HANDLE*>(p), 5000);
}

TEST_F(SyncTest, VirtualClockDrivesTimedWait) {
    host::UseVirtualClock(1000);
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, WaitFiveSeconds, &e, 0, nullptr);
    // Without the clock moving the wait goes on, however long real time passes.
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The pause also lets the thread begin its wait while the clock reads 1000, giving a deadline
    // of 6000. Advancing by 4999 reaches 5999, one tick short; the last 1 ends the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    host::AdvanceClock(4999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    host::AdvanceClock(1);
    DWORD code = 0;
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetTickCount(), 6000u);
    CloseHandle(t);
    CloseHandle(e);
}

TEST_F(SyncTest, TickCountWrapsAt32Bits) {
    // The clock starts at 0xFFFFFFF5 and Sleep itself moves it on. Adding 20 gives 0x100000009,
    // whose low 32 bits are 9; unsigned subtraction still yields 20.
    host::UseVirtualClock(0xFFFFFFFFull - 10, 0, /*autoAdvanceSleep=*/true);
    DWORD before = GetTickCount();
    Sleep(20);
    DWORD after = GetTickCount();
    EXPECT_EQ(before, 0xFFFFFFF5u);
    EXPECT_EQ(after, 9u);
    EXPECT_EQ(after - before, 20u);
}

TEST_F(SyncTest, MutexIsRecursiveForItsOwnerOnly) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    // Created owned, the mutex is now held twice, so two releases succeed and a third is refused.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::atomic<DWORD> other{0};
    // The poll needs another thread, because the owner's own would succeed.
    std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(other.load(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
    CloseHandle(m);
}

TEST_F(SyncTest, SemaphoreCountsAndRefusesPastMaximum) {
    HANDLE s = CreateSemaphoreW(nullptr, 0, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    // The count is already at its maximum of 2. The refused release must leave it there, as the
    // two successful polls and the timeout below show.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(s);
}

TEST_F(SyncTest, CriticalSectionIsRecursiveAndExcludesOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Starts as TRUE so that a FALSE can only come from the other thread's attempt.
    std::atomic<BOOL> entered{TRUE};
    std::thread([&] { entered = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(entered.load());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        entered = TryEnterCriticalSection(&cs);
        // Ownership belongs to the entering thread, so it must leave before it ends and the
        // section is deleted.
        if (entered) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(entered.load());
    DeleteCriticalSection(&cs);
}

TEST_F(SyncTest, LastErrorIsPerThread) {
    SetLastError(42);
    std::thread([] { SetLastError(7); }).join();
    EXPECT_EQ(GetLastError(), 42u);
}

TEST_F(SyncTest, LocalTimeFollowsTheDeviceOffset) {
    host::UseVirtualClock(0, /*2001-02-03 04:05:06.789 UTC*/ 981173106789LL);
    // 90 minutes on top of 04:05 UTC gives 05:35 local, so both hour and minute change.
    SetProfile("Device", "UtcOffsetMinutes", "90");
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_EQ(utc.wYear, 2001);
    EXPECT_EQ(utc.wHour, 4);
    EXPECT_EQ(utc.wMilliseconds, 789);
    EXPECT_EQ(local.wHour, 5);
    EXPECT_EQ(local.wMinute, 35);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wSecond, 6);
    EXPECT_EQ(back.wDay, 3);
}

}  // namespace
