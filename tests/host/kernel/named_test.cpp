/*
 * Checks that Win32 mutexes, events, semaphores and file mappings with the same name are one
 * object across processes, and that it ends when its last holder does. The test process plays one
 * side and named_peer children the other. A child's output line is read before the test goes on,
 * so the child has reached a known point, and it is then waited for or killed. GetLastError tells
 * a new object (0) from an existing one (ERROR_ALREADY_EXISTS), because a create call returns a
 * valid handle in both cases. It has to be read before the next API call can change it.
 */
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::DeviceTest;

class NamedTest : public DeviceTest {
protected:
    // The program's path goes in front of the arguments, as ChildProcess and RunProcess are handed
    // the whole command line. The vector is taken by value, so the insert changes only this copy.
    static std::vector<std::string> Peer(std::vector<std::string> args) {
        args.insert(args.begin(), (BinDir() / "named_peer").string());
        return args;
    }
    // A failed read gives a text that equals none of the expected lines, so a child that ended
    // early fails the comparison and the message shows why.
    static std::string Line(ChildProcess& child) {
        std::string line;
        return child.ReadLine(line) ? line : "<no line>";
    }
    // SIGKILL cannot be caught, so the child gets no chance to close handles or release a mutex:
    // what the tests see afterwards has to work without its help. Waiting here makes sure the
    // process has ended before the caller looks at the object. Wait is expected to give -1 for a
    // killed child, in contrast to the 0 of a normal exit.
    static void KillAndReap(ChildProcess& child) {
        child.Kill(SIGKILL);
        EXPECT_EQ(child.Wait(), -1);
    }
};

// Typed like the result of WaitForSingleObject, so that EXPECT_EQ compares equal types. With a
// timeout of 0 a wait is a poll, and this value means that the object is not signaled now.
constexpr DWORD kTimeout = WAIT_TIMEOUT;

TEST_F(NamedTest, MutexIsSharedWithAnotherProcessAndVanishesWhenItsHolderIsKilled) {
    const char16_t* name = u"Client#3_010101!";
    ChildProcess holder(Peer({"mutex", "Client#3_010101!", "free"}));
    ASSERT_EQ(Line(holder), "created 0");

    HANDLE m = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Closing this handle must not end the object, since the child still holds it. The open that
    // follows proves that.
    EXPECT_TRUE(CloseHandle(m));
    HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    EXPECT_NE(opened, 0u);
    CloseHandle(opened);

    // Both handles of the test are closed by now, so the child is the last holder. After its death
    // the name must be unknown to an open, and a create must start a new object with error 0.
    KillAndReap(holder);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    m = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(m);
}

// The memory of a killed holder may outlive it in another process (a child not yet through
// exec, a reader of /proc): the object still ends with the holder.
TEST_F(NamedTest, MutexVanishesWithItsKilledHolderWhoseMemoryLivesOn) {
    ChildProcess holder(Peer({"mutex-shared", "Shared memory"}));
    ASSERT_EQ(Line(holder), "created 0");
    const std::string sharerLine = Line(holder);
    ASSERT_EQ(sharerLine.rfind("sharer ", 0), 0u) << sharerLine;
    // The child's second line carries a process id after the 7 characters of "sharer ", so "sharer
    // 4312" gives 4312.
    const pid_t sharer = static_cast<pid_t>(std::stol(sharerLine.substr(7)));
    // Must stop the test on 0 or less: kill() would take 0 as the test's own process group and -1
    // as every process it may signal.
    ASSERT_GT(sharer, 0);

    KillAndReap(holder);
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Shared memory");
    // Saved at once, because kill() and the assertion come before the check. The sharer has to be
    // alive during the create, or the test would prove nothing, and it has to be killed before an
    // ASSERT can leave the function, or it would be left running.
    const DWORD error = GetLastError();
    kill(sharer, SIGKILL);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(error, 0u);
    CloseHandle(m);
}

TEST_F(NamedTest, OwnedMutexExcludesOtherProcessesUntilItsOwnerDiesThenIsAbandoned) {
    ChildProcess owner(Peer({"mutex", "Dialer#3!", "owned"}));
    ASSERT_EQ(Line(owner), "created 0");

    // Asking for ownership of an existing mutex does not give it.
    HANDLE m = CreateMutexW(nullptr, TRUE, u"Dialer#3!");
    ASSERT_NE(m, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The poll shows that the child still owns the mutex, although this process asked for
    // ownership when it opened its handle. The release must therefore fail too.
    EXPECT_EQ(WaitForSingleObject(m, 0), kTimeout);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    KillAndReap(owner);
    // WAIT_ABANDONED reports that the former owner died without a release, but it grants ownership
    // like WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(m, 5000), static_cast<DWORD>(WAIT_ABANDONED));
    // Now ours, and recursive for its owner.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // The abandoned wait and the poll after it took the mutex twice, so two releases succeed and
    // the third finds that this thread no longer owns it.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(m);
}

TEST_F(NamedTest, MutexOfAnEndedThreadIsAbandonedAndAnotherThreadCannotReleaseIt) {
    HANDLE m = CreateMutexW(nullptr, TRUE, u"Owned by main");
    ASSERT_NE(m, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    // Both start with the values that the checks below reject, so a thread that stored nothing
    // cannot pass.
    DWORD otherRelease = TRUE, otherError = 0;
    std::thread([&] {
        otherRelease = ReleaseMutex(m);
        // The last error belongs to the calling thread, so it has to be read in here and not after
        // the join.
        otherError = GetLastError();
    }).join();
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));
    // Frees the mutex, which the poll in the next thread needs: it does not wait for it.
    EXPECT_TRUE(ReleaseMutex(m));

    DWORD taken = WAIT_FAILED;
    // The thread takes the mutex and ends without releasing it. Its process lives on, so this
    // covers abandonment by a thread alone.
    std::thread([&] { taken = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(taken, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 5000), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(NamedTest, MutexExcludesProcessesUpdatingASharedSection) {
    // Held by the test so that the counter outlives the children.
    HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, u"Counter");
    ASSERT_NE(s, 0u);
    // Each child is asked for 200 updates of the same counter. If both read one value before
    // either wrote it back, an update would be lost and the sum would fall short of 400.
    ChildProcess a(Peer({"count", "Counter", "200"}));
    ChildProcess b(Peer({"count", "Counter", "200"}));
    EXPECT_EQ(Line(a), "done");
    EXPECT_EQ(Line(b), "done");
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    // A byte count of 0 maps the whole section, here the 4 bytes of one LONG.
    auto* counter = static_cast<const LONG*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(*counter, 400);
    UnmapViewOfFile(counter);
    CloseHandle(s);
}

TEST_F(NamedTest, EventSetInOneProcessWakesAWaitInAnother) {
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"LoggedIn"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The first FALSE makes the event auto-reset, the second leaves it unsignaled.
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"LoggedIn");
    ASSERT_NE(e, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    ChildProcess waiter(Peer({"wait-event", "LoggedIn"}));
    ASSERT_EQ(Line(waiter), "waiting");
    // No wake-up is lost if the child has printed its line but is not yet in the wait: the event
    // stays set until a wait takes it.
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(Line(waiter), "result 0");
    EXPECT_EQ(waiter.Wait(), 0);
    // Auto-reset: the other process's wait took the signal.
    EXPECT_EQ(WaitForSingleObject(e, 0), kTimeout);
    CloseHandle(e);
}

TEST_F(NamedTest, ManualEventAndSemaphoreStateIsSharedBetweenHandles) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Manual");
    HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"Manual");  // existing: flags ignored
    ASSERT_NE(b, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The second create asked for a signaled auto-reset event. The timeout shows that its initial
    // state was ignored, and the two successful waits in a row below show that the event is still
    // manual-reset.
    EXPECT_EQ(WaitForSingleObject(b, 0), kTimeout);
    EXPECT_TRUE(SetEvent(a));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(b));
    EXPECT_EQ(WaitForSingleObject(a, 0), kTimeout);

    HANDLE s1 = CreateSemaphoreW(nullptr, 1, 2, u"Slots");
    HANDLE s2 = CreateSemaphoreW(nullptr, 0, 5, u"Slots");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The count is traced through both handles: the wait on s2 takes it from 1 to 0, so s1 times
    // out. Releasing 2 brings it from 0 to 2, and one more would pass the maximum of 2. The
    // maximum of 5 given with s2 would have allowed that, so the failure shows that it was
    // ignored.
    EXPECT_EQ(WaitForSingleObject(s2, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s1, 0), kTimeout);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s1, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(s2, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    for (HANDLE h : {a, b, s1, s2}) CloseHandle(h);
}

TEST_F(NamedTest, SectionIsSharedLivesOnInAViewAndIsZeroAgainWhenAllHaveLetGo) {
    const char16_t* name = u"SHARE_MEM";
    ChildProcess writer(Peer({"section", "SHARE_MEM", "hello"}));
    ASSERT_EQ(Line(writer), "created 0");
    ASSERT_EQ(Line(writer), "written");

    HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, name);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    auto* bytes = static_cast<char*>(MapViewOfFile(s, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes, "hello");
    // Overwrites the five letters and keeps the terminating zero of "hello", so the reader finds
    // the text "howdy".
    std::memcpy(bytes, "howdy", 5);

    // Our view alone keeps the section once the handle is closed and the writer is gone.
    EXPECT_TRUE(CloseHandle(s));
    KillAndReap(writer);
    ChildProcess reader(Peer({"read", "SHARE_MEM"}));
    EXPECT_EQ(Line(reader), "text howdy");
    EXPECT_EQ(reader.Wait(), 0);

    EXPECT_TRUE(UnmapViewOfFile(bytes));
    // The first call removed the view, so the address no longer belongs to one.
    EXPECT_FALSE(UnmapViewOfFile(bytes));
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, name);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    auto* fresh = static_cast<const char*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 20));
    ASSERT_NE(fresh, nullptr);
    // Compares all 20 bytes. A C string comparison would stop at the first zero and miss old text
    // behind it.
    EXPECT_EQ(std::string(fresh, 20), std::string(20, '\0'));
    UnmapViewOfFile(fresh);
    CloseHandle(s);
}

TEST_F(NamedTest, SectionOfACrashedHolderIsZeroForTheNextCreator) {
    ChildProcess writer(Peer({"section", "Crashing", "left over"}));
    ASSERT_EQ(Line(writer), "created 0");
    ASSERT_EQ(Line(writer), "written");
    // The test holds neither handle nor view here, so the killed child was the only holder and its
    // text must not reach the next creator.
    KillAndReap(writer);

    HANDLE s = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, "Crashing");
    ASSERT_NE(s, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    auto* bytes = static_cast<const char*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, 20), std::string(20, '\0'));
    UnmapViewOfFile(bytes);
    CloseHandle(s);
}

TEST_F(NamedTest, ViewsCheckAccessAlignmentAndSize) {
    HANDLE ro = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
    ASSERT_NE(ro, 0u);
    EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(ro);

    // Views of one unnamed section, at different offsets, show the same bytes.
    const DWORD size = 2 * 65536;
    HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, nullptr);
    ASSERT_NE(s, 0u);
    struct Bad {
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    };
    // Each row fails for its own reason. Offset 4096 is not a multiple of 65536; 65536 + 65537
    // ends one byte past the 131072 of the section; and an offset equal to the size leaves nothing
    // to map.
    for (const Bad& bad : {Bad{4096, 0, 1132}, Bad{65536, 65537, ERROR_ACCESS_DENIED},
                           Bad{size, 0, ERROR_ACCESS_DENIED}}) {
        EXPECT_EQ(MapViewOfFile(s, FILE_MAP_READ, 0, bad.offset, bad.bytes), nullptr);
        EXPECT_EQ(GetLastError(), bad.error) << bad.offset << " " << bad.bytes;
    }
    auto* whole = static_cast<char*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // With a byte count of 0 the view runs from the offset to the end of the section, so upper[99]
    // is the byte at whole[65536 + 99].
    auto* upper = static_cast<char*>(MapViewOfFile(s, FILE_MAP_READ, 0, 65536, 0));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(upper, nullptr);
    whole[65536 + 99] = 'x';
    EXPECT_EQ(upper[99], 'x');
    // A flush may start inside a view, and 0 bytes means up to its end.
    EXPECT_TRUE(FlushViewOfFile(whole + 10, 0));
    // The views stay valid without the handle and are unmapped on their own.
    CloseHandle(s);
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(upper));
    EXPECT_FALSE(FlushViewOfFile(whole, 0));
}

TEST_F(NamedTest, AnyNameGetsItsOwnObjectInsideRunDir) {
    // The two long names differ only in the last of 250 characters, so cutting them to a shorter
    // file name would make them collide.
    const std::u16string longA(250, u'#');
    std::u16string longB = longA;
    longB.back() = u'!';
    // The names are picked to collide or escape if they became file names unchanged or were
    // escaped carelessly. For example, writing '/' as %2F without also escaping '%' would put
    // "a/b" and "a%2Fb" in one file, and folding case would join "Case" and "case".
    const std::vector<std::u16string> names = {
        u"Mutex4Dialer#3_010101!",
        u"..\\..\\escape",
        u"../../escape",
        u"/etc/passwd",
        u"a/b",
        u"a%2Fb",
        u"with blank",
        u"Case",
        u"case",
        u"\u00dcn\u00efcode\u540d",
        u".",
        u"..",
        longA,
        longB,
    };
    std::vector<HANDLE> handles;
    for (const auto& name : names) {
        HANDLE e = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        ASSERT_NE(e, 0u);
        // 0, not 183: no two of the names met in one object.
        EXPECT_EQ(GetLastError(), 0u);
        // Kept open until the end, as a closed object would vanish and a later name that met it
        // would go unnoticed.
        handles.push_back(e);
    }
    for (const auto& name : names) {
        HANDLE again = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
        EXPECT_NE(again, 0u);
        CloseHandle(again);
    }
    const auto run = Device() / "run";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Device())) {
        // Entries directly in run are checked by the next loop. Anywhere else in the device tree
        // only directories and profile.ini may be found.
        if (entry.path().parent_path() == run) continue;
        EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "profile.ini")
            << entry.path();
    }
    for (const auto& entry : std::filesystem::directory_iterator(run))
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    // Used as a plain path below run, "../../escape" would end up here, beside the device
    // directory.
    EXPECT_FALSE(std::filesystem::exists(Device().parent_path() / "escape"));

    for (HANDLE h : handles) CloseHandle(h);
    // The last close of each took its file away.
    for (const auto& entry : std::filesystem::directory_iterator(run))
        EXPECT_NE(entry.path().filename().string().rfind("obj-", 0), 0u) << entry.path();
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, std::u16string(MAX_PATH + 1, u'x').c_str()), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(NamedTest, ANameHeldByOneKindIsRefusedToAnother) {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Shared name");
    ASSERT_NE(m, 0u);
    // All kinds share one set of names. Creating and opening both report ERROR_INVALID_HANDLE,
    // which tells a name of the wrong kind from a missing one (ERROR_FILE_NOT_FOUND).
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Shared name"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Shared name"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 1, u"Shared name"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, u"Shared name"),
        0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The refusals left the mutex as it was.
    HANDLE again = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Shared name");
    EXPECT_NE(again, 0u);
    CloseHandle(again);
    CloseHandle(m);
}

TEST_F(NamedTest, ChildrenInheritNoDescriptorOfNamedObjects) {
    HANDLE m = CreateMutexW(nullptr, TRUE, u"Held while starting a child");
    HANDLE s = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, u"Mem");
    ASSERT_NE(m, 0u);
    ASSERT_NE(s, 0u);
    void* view = MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    // The owned mutex, the section and its view are all live when the child starts, so a
    // descriptor that stayed open across exec would be there for it to count.
    auto result = testing_support::RunProcess(Peer({"fds"}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "leaked 0\n");
    UnmapViewOfFile(view);
    CloseHandle(s);
    CloseHandle(m);
}

}  // namespace
