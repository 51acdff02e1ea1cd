/*
 * Checks events, mutexes, semaphores, critical sections, threads, handles and the clock as
 * programs on the device see them. Waits with a timeout of 0 probe an object's state without
 * sleeping, though a successful probe also takes an auto-reset event, a mutex or a semaphore
 * count. Helper thread functions pass their findings back as exit codes, which are read after
 * waiting for the thread's handle. Tests that depend on time switch to a virtual clock and move it
 * themselves, so the expected tick counts are exact.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;

class SyncTest : public DeviceTest {};

TEST_F(SyncTest, AutoResetEventWakesOneWaitAndResets) {
    // Auto-reset and set from the start. The first wait takes the signal, so the second one finds
    // nothing.
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(e));
    // The first close ended the handle, so closing it again must fail and not touch some other
    // object.
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SyncTest, ManualResetEventStaysSetUntilReset) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(EventModify(e, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // A wait does not use up a manual-reset event, so it succeeds a second time.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(EventModify(e, EVENT_RESET));
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(e);
}

TEST_F(SyncTest, WaitForMultipleReportsLowestSignalledIndex) {
    // The first event is unset and the other two are set.
    HANDLE h[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                   CreateEventW(nullptr, TRUE, TRUE, nullptr),
                   CreateEventW(nullptr, TRUE, TRUE, nullptr)};
    // Events 1 and 2 are both set; the lower index is reported.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Waiting for all fails while h[0] is unset. Being manual-reset, the other two keep their
    // state for the next attempt.
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(h[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
    // h[0] is set and would satisfy the wait, but one invalid handle makes the whole call fail.
    HANDLE bad[2] = {h[0], 0x12345678u};
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    for (HANDLE x : h) CloseHandle(x);
}

// The argument points at the creator's handle variable, which must therefore live until this has
// run. The return value becomes the thread's exit code.
DWORD WINAPI SetAfterStart(LPVOID p) {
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
    // The event is set while the thread is still running. The exit code is final only when the
    // thread handle itself is signalled.
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(t);
    CloseHandle(e);
}

// Hands the result of its own wait back as exit code, so the test can tell a timeout from a
// signal.
DWORD WINAPI WaitFiveSeconds(LPVOID p) {
    return WaitForSingleObject(*static_cast<HANDLE*>(p), 5000);
}

TEST_F(SyncTest, VirtualClockDrivesTimedWait) {
    host::UseVirtualClock(1000);
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, WaitFiveSeconds, &e, 0, nullptr);
    // Without the clock moving the wait goes on, however long real time passes.
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The pause also gives the new thread time to begin its wait at tick 1000. If it began after
    // the clock moved, its deadline would lie later than 6000.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // One millisecond short of the five seconds, so the wait must still go on.
    host::AdvanceClock(4999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    host::AdvanceClock(1);
    DWORD code = 0;
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, static_cast<DWORD>(WAIT_TIMEOUT));
    // 1000 + 4999 + 1: real time spent sleeping has added nothing.
    EXPECT_EQ(GetTickCount(), 6000u);
    CloseHandle(t);
    CloseHandle(e);
}

DWORD WINAPI ReturnThree(LPVOID) {
    return 3;
}

// A wait already asleep when its object changes, from another thread, wakes for the change that
// satisfies it, whichever of its objects that is, and sleeps on through changes that do not.
TEST_F(SyncTest, SleepingWaitWakesForTheChangeThatSatisfiesIt) {
    const DWORD kLong = 10000;  // longer than the test waits for a wake-up below
    // One manual-reset and one auto-reset event in each pair. Cases have their own objects, so a
    // signal left by one cannot satisfy another.
    HANDLE any[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                     CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    HANDLE all[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                     CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // Owned by the test's thread from the start, so the waiter blocks until that thread releases
    // it.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    HANDLE suspended = CreateThread(nullptr, 0, ReturnThree, nullptr, CREATE_SUSPENDED, nullptr);
    HANDLE unrelated = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> waiterTid{0};
    // The waiter's thread, once it has a message queue.
    auto waiterQueue = [&] {
        while (waiterTid == 0) std::this_thread::yield();
        return waiterTid.load();
    };
    auto makeQueue = [&] {
        MSG m;
        // Peeking makes the system create the thread's message queue. The id is published after
        // that, since posting to a thread without a queue fails.
        PeekMessageW(&m, 0, 0, 0, PM_NOREMOVE);
        waiterTid = GetCurrentThreadId();
    };
    // wait runs on a new thread, while changes run in order on the test's thread. Before every
    // change the wait must still be asleep, so with two events and a wait for all, setting the
    // first must not end it.
    struct Case {
        const char* what;
        std::function<DWORD()> wait;
        std::vector<std::function<void()>> changes;  // the last one satisfies the wait
        DWORD expected;
    } cases[] = {
        {"any of two, the second set",
         [&] { return WaitForMultipleObjects(2, any, FALSE, kLong); },
         {[&] { SetEvent(any[1]); }},
         WAIT_OBJECT_0 + 1},
        {"all of two, set one after the other",
         [&] { return WaitForMultipleObjects(2, all, TRUE, kLong); },
         {[&] { SetEvent(all[1]); }, [&] { SetEvent(all[0]); }},
         WAIT_OBJECT_0},
        {"mutex released by its owner",
         [&] { return WaitForSingleObject(mutex, kLong); },
         {[&] { ReleaseMutex(mutex); }},
         WAIT_OBJECT_0},
        {"semaphore released",
         [&] { return WaitForSingleObject(semaphore, kLong); },
         {[&] { ReleaseSemaphore(semaphore, 1, nullptr); }},
         WAIT_OBJECT_0},
        {"thread created suspended, then resumed",
         [&] { return WaitForSingleObject(suspended, kLong); },
         {[&] { ResumeThread(suspended); }},
         WAIT_OBJECT_0},
        {"message wait, a thread message posted",
         [&] {
             makeQueue();
             // With one handle in the list, WAIT_OBJECT_0 + 1 means that a message came and not
             // that the event was set.
             return MsgWaitForMultipleObjects(1, &unrelated, FALSE, kLong, QS_ALLINPUT);
         },
         {[&] { PostThreadMessageW(waiterQueue(), WM_USER, 0, 0); }},
         WAIT_OBJECT_0 + 1},
        {"filtered GetMessage, a message outside the filter, then one inside",
         [&] {
             makeQueue();
             MSG m{};
             // The filter admits the single message WM_USER + 2. WM_USER + 1 arrives first and
             // must leave the call asleep.
             GetMessageW(&m, 0, WM_USER + 2, WM_USER + 2);
             return static_cast<DWORD>(m.message);
         },
         {[&] { PostThreadMessageW(waiterQueue(), WM_USER + 1, 0, 0); },
          [&] { PostThreadMessageW(waiterQueue(), WM_USER + 2, 0, 0); }},
         WM_USER + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, or waiterQueue would return the id of an earlier waiter that has
        // ended.
        waiterTid = 0;
        std::atomic<bool> done{false};
        DWORD result = 0;
        std::thread waiter([&] {
            // result is a plain variable: it is written before done is set and read after join().
            result = c.wait();
            done = true;
        });
        for (const auto& change : c.changes) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // lets it fall asleep
            // Checked before each change, so a wait that returns too early, or on a change that
            // should not satisfy it, is caught here.
            EXPECT_FALSE(done.load()) << "returned before its change";
            change();
        }
        // One that missed its wake-up sleeps on: after a while, wake every wait to end it.
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(done.load()) << "missed its wake-up";
        // The filtered GetMessageW has no timeout, so without this wake-up join() could block for
        // good.
        if (!done) host::AdvanceClock(0);
        waiter.join();
        EXPECT_EQ(result, c.expected);
    }
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(suspended, &code));
    // The suspended thread was resumed in its case and waited for there, so its exit code is final
    // by now.
    EXPECT_EQ(code, 3u);
    for (HANDLE h : {any[0], any[1], all[0], all[1], mutex, semaphore, suspended, unrelated})
        CloseHandle(h);
}

TEST_F(SyncTest, TickCountWrapsAt32Bits) {
    // The clock starts at 0xFFFFFFF5, ten below the highest 32-bit value. Sleep must advance it by
    // itself, as no other thread moves it here.
    host::UseVirtualClock(0xFFFFFFFFull - 10, 0, /*autoAdvanceSleep=*/true);
    DWORD before = GetTickCount();
    Sleep(20);
    DWORD after = GetTickCount();
    EXPECT_EQ(before, 0xFFFFFFF5u);
    EXPECT_EQ(after, 9u);
    // 0xFFFFFFF5 + 20 wraps to 9, yet the unsigned difference is still 20. Elapsed time computed
    // this way survives the wrap.
    EXPECT_EQ(after - before, 20u);
}

TEST_F(SyncTest, MutexIsRecursiveForItsOwnerOnly) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    // The mutex is already owned since its creation, so this is a second hold that needs a release
    // of its own.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    std::atomic<DWORD> other{0};
    // The probe needs another thread, because the owner's own wait would succeed. Joining at once
    // makes the result ready for the next line.
    std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(other.load(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    // Two releases matched the creation and the wait. After them the thread is no longer the
    // owner.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
    CloseHandle(m);
}

TEST_F(SyncTest, SemaphoreCountsAndRefusesPastMaximum) {
    // The count starts at 0 with a maximum of 2.
    HANDLE s = CreateSemaphoreW(nullptr, 0, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    // The count is 2 already, so one more would pass the maximum. The refusal must leave it at 2,
    // as the two successful waits and the timeout below show.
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
    // Starts as TRUE so that the FALSE checked below must come from the attempt to enter.
    std::atomic<BOOL> entered{TRUE};
    std::thread([&] { entered = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(entered.load());
    // The section was entered twice, so it is free for others after the second leave.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        entered = TryEnterCriticalSection(&cs);
        if (entered) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(entered.load());
    DeleteCriticalSection(&cs);
}

TEST_F(SyncTest, LastErrorIsPerThread) {
    SetLastError(42);
    // The other thread's 7 must not replace the 42 set here.
    std::thread([] { SetLastError(7); }).join();
    EXPECT_EQ(GetLastError(), 42u);
}

TEST_F(SyncTest, LocalTimeFollowsTheDeviceOffset) {
    host::UseVirtualClock(0, /*2001-02-03 04:05:06.789 UTC*/ 981173106789LL);
    // 90 minutes ahead of UTC: 04:05 becomes 05:35.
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
    // Converting to a file time and back must return the same fields.
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wSecond, 6);
    EXPECT_EQ(back.wDay, 3);
}

}  // namespace

namespace {

DWORD WINAPI ExitsEarly(LPVOID) {
    ExitThread(7);
    return 1;  // never reached
}

// _beginthreadex expects this signature, with an unsigned result, unlike the DWORD functions used
// with CreateThread.
unsigned WINAPI ReturnsNine(void*) {
    return 9;
}

}  // namespace

TEST_F(SyncTest, ExitThreadAndBeginThreadExSetTheExitCode) {
    HANDLE exits = CreateThread(nullptr, 0, ExitsEarly, nullptr, 0, nullptr);
    ASSERT_NE(exits, 0u);
    unsigned id = 0;
    HANDLE begun = static_cast<HANDLE>(_beginthreadex(nullptr, 0, ReturnsNine, nullptr, 0, &id));
    ASSERT_NE(begun, 0u);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    // The exit codes are read after the waits, since a thread that still runs has none yet.
    ASSERT_EQ(WaitForSingleObject(exits, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(exits, &code));
    EXPECT_EQ(code, 7u);
    ASSERT_EQ(WaitForSingleObject(begun, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(begun, &code));
    EXPECT_EQ(code, 9u);
    CloseHandle(exits);
    CloseHandle(begun);
}

TEST_F(SyncTest, InterlockedCallsReturnWhatThePlatformReturns) {
    LONG volatile v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);        // the new value
    EXPECT_EQ(InterlockedDecrement(&v), 5);        // the new value
    EXPECT_EQ(InterlockedExchange(&v, 11), 5);     // the old value
    EXPECT_EQ(InterlockedExchangeAdd(&v, 4), 11);  // the old value
    EXPECT_EQ(v, 15);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 14), 15);  // no match: unchanged
    EXPECT_EQ(v, 15);
    // The comparand matches this time, so 1 is stored and the old 15 is returned.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 15), 15);
    EXPECT_EQ(v, 1);
}

TEST_F(SyncTest, PulseEventWithNoWaiterLeavesTheEventReset) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A pulse sets the event and resets it at once. With nobody waiting the signal is lost, even
    // for a manual-reset event.
    EXPECT_TRUE(PulseEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(e);
}

TEST_F(SyncTest, DuplicatedHandleReachesTheSameObjectAndOutlivesTheFirst) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = 0;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(copy, e);
    // Set through the copy and seen through the first handle: both lead to one event.
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    HANDLE moved = 0;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &moved, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_FALSE(CloseHandle(e));  // closed by the duplication
    // The event was set before the move and is manual-reset, so the new handle still finds it
    // signalled after the source handle is gone.
    EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), e, GetCurrentProcess(), &moved, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(copy);
    CloseHandle(moved);
}

TEST_F(SyncTest, SystemTimeAsFileTimeFollowsTheWallClockAndCompares) {
    host::UseVirtualClock(1000, 1700000000000);  // 2023-11-14 22:13:20 UTC
    FILETIME now, later;
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&now, &st));
    EXPECT_EQ(st.wYear, 2023);
    EXPECT_EQ(st.wMonth, 11);
    EXPECT_EQ(st.wDay, 14);
    EXPECT_EQ(st.wHour, 22);
    EXPECT_EQ(st.wMinute, 13);
    host::AdvanceClock(1);
    GetSystemTimeAsFileTime(&later);
    // One millisecond is 10,000 units of a file time, enough to make the second one later.
    EXPECT_EQ(CompareFileTime(&now, &later), -1);
    EXPECT_EQ(CompareFileTime(&later, &now), 1);
    EXPECT_EQ(CompareFileTime(&now, &now), 0);
    // The high words decide before the low ones.
    FILETIME a{0xFFFFFFFFu, 1}, b{0, 2};
    // a has the larger low word but high word 1 against 2, so it is the earlier time.
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    host::UseRealClock();
}
