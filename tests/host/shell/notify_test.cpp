// The handheld's user notifications: kept in the device until cleared, seen by every process
// of it, listed by `hostctl notify list` and run by `hostctl wakeup`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;
using testing_support::RunProcess;

using NotifyTest = testing_support::DeviceTest;

// Registers event notifications through the Windows CE calls and checks them from three sides: the
// device's own list, the output of a separate hostctl process, and the programs that a wake-up
// starts. Trigger builds the record for each call, zeroing the fields it does not set. It stores
// the string pointers without copying the text, so the caller's strings have to outlive the calls
// that use the record.
CE_NOTIFICATION_TRIGGER Trigger(DWORD size, DWORD type, WCHAR* application, WCHAR* arguments,
                                DWORD event = NOTIFICATION_EVENT_WAKEUP) {
    CE_NOTIFICATION_TRIGGER trigger = {};
    trigger.dwSize = size;
    trigger.dwType = type;
    trigger.dwEvent = event;
    trigger.lpszApplication = application;
    trigger.lpszArguments = arguments;
    return trigger;
}

TEST_F(NotifyTest, SetReplaceAndClear) {
    std::u16string app = u"\\Windows\\woken.exe", args = u"WakeUpNotification";
    // Its data() is a valid pointer to a lone NUL, so an empty program name is tested apart from a
    // null pointer.
    std::u16string empty;
    // Every row departs from an acceptable record in one respect, so the error can be traced to
    // it. The last has a good trigger but a handle that was never given out.
    struct Refused {
        const char* what;
        CE_NOTIFICATION_TRIGGER trigger;
        HANDLE handle;
        DWORD error;
    } kRefused[] = {
        {"no program", Trigger(52, CNT_EVENT, nullptr, args.data()), 0, ERROR_INVALID_PARAMETER},
        {"empty program", Trigger(52, CNT_EVENT, empty.data(), args.data()), 0,
         ERROR_INVALID_PARAMETER},
        {"another size", Trigger(40, CNT_EVENT, app.data(), args.data()), 0,
         ERROR_INVALID_PARAMETER},
        {"a time trigger", Trigger(52, CNT_TIME, app.data(), args.data()), 0, ERROR_NOT_SUPPORTED},
        {"an unknown handle", Trigger(52, CNT_EVENT, app.data(), args.data()), 0x777,
         ERROR_INVALID_HANDLE},
    };
    for (Refused& c : kRefused) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(CeSetUserNotificationEx(c.handle, &c.trigger, nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A refused call leaves nothing behind in the device.
    EXPECT_TRUE(host::DeviceUserNotifications().empty());

    // The handheld's 52-byte record and this build's own size are both taken.
    auto first = Trigger(52, CNT_EVENT, app.data(), args.data());
    HANDLE h1 = CeSetUserNotificationEx(0, &first, nullptr);
    // Null arguments are allowed and read back as an empty string.
    auto second = Trigger(sizeof(CE_NOTIFICATION_TRIGGER), CNT_EVENT, app.data(), nullptr,
                          NOTIFICATION_EVENT_TIME_CHANGE);
    HANDLE h2 = CeSetUserNotificationEx(0, &second, nullptr);
    ASSERT_NE(h1, 0u);
    ASSERT_NE(h2, 0u);
    EXPECT_NE(h1, h2);
    auto listed = host::DeviceUserNotifications();
    // The entries are indexed below, so a wrong count has to stop the test here. They are expected
    // in the order they were set.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].handle, h1);
    EXPECT_EQ(listed[0].event, 11u);
    EXPECT_EQ(listed[0].application, "\\Windows\\woken.exe");
    EXPECT_EQ(listed[0].arguments, "WakeUpNotification");
    EXPECT_EQ(listed[1].arguments, "");

    // Replacing keeps the handle.
    std::u16string other = u"\\Windows\\other.exe";
    // The whole record is replaced, not just the program: the event goes from the time change to
    // Trigger's default, the wake-up, and the arguments from none to args. That is why the listing
    // below shows event=11 on both lines.
    auto changed = Trigger(52, CNT_EVENT, other.data(), args.data());
    EXPECT_EQ(CeSetUserNotificationEx(h2, &changed, nullptr), h2);
    EXPECT_EQ(host::DeviceUserNotifications()[1].application, "\\Windows\\other.exe");

    // Another process sees them and lists them.
    auto list = RunProcess({(BinDir() / "hostctl").string(), "notify", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    char expected[200];
    // The listing is compared exactly, with handles as eight hexadecimal digits and the replaced
    // entry still in second place.
    std::snprintf(expected, sizeof expected,
                  "0x%08x event=11 \"\\Windows\\woken.exe\" \"WakeUpNotification\"\n"
                  "0x%08x event=11 \"\\Windows\\other.exe\" \"WakeUpNotification\"\n",
                  h1, h2);
    EXPECT_EQ(list.out, expected);

    EXPECT_TRUE(CeClearUserNotification(h1));
    SetLastError(0);
    // The first call used up the handle, so clearing it again fails like any unknown one.
    EXPECT_FALSE(CeClearUserNotification(h1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CeClearUserNotification(0));
    // A cleared handle is never given again.
    HANDLE h3 = CeSetUserNotificationEx(0, &first, nullptr);
    EXPECT_NE(h3, h1);
    EXPECT_NE(h3, h2);
    // The replaced notification and the new one remain.
    EXPECT_EQ(host::DeviceUserNotifications().size(), 2u);
}

// Waking the device starts the program of each wake-up notification with its arguments, and
// only those.
TEST_F(NotifyTest, WakeupRunsTheWakeUpPrograms) {
    fs::create_directories(Fs("Windows"));
    // Both programs are installed and could run, so a missing .args file for timed.exe means it
    // was not started.
    for (const char* name : {"Windows/woken.exe", "Windows/timed.exe"})
        std::ofstream(Fs(name)) << "#host-program\n" << (BinDir() / "shell_args").string() << "\n";
    std::u16string woken = u"\\Windows\\woken.exe", timed = u"\\Windows\\timed.exe";
    std::u16string args = u"WakeUpNotification";
    auto wake = Trigger(52, CNT_EVENT, woken.data(), args.data());
    // Differs from the other record in its program and its event; the event is what keeps it from
    // running.
    auto other = Trigger(52, CNT_EVENT, timed.data(), args.data(), NOTIFICATION_EVENT_TIME_CHANGE);
    ASSERT_NE(CeSetUserNotificationEx(0, &wake, nullptr), 0u);
    ASSERT_NE(CeSetUserNotificationEx(0, &other, nullptr), 0u);

    auto run = RunProcess({(BinDir() / "hostctl").string(), "wakeup"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Read without polling, so hostctl has to wait for the started program before it exits.
    std::ifstream in(Fs("Windows/woken.exe.args"), std::ios::binary);
    // The 18 letters and the NUL that shell_args adds make 19 bytes; the length takes in the
    // literal's own terminator.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              std::string("WakeUpNotification", 19));
    EXPECT_FALSE(fs::exists(Fs("Windows/timed.exe.args")));

    // A program that cannot start makes the wake-up fail, after the others ran.
    fs::remove(Fs("Windows/woken.exe"));
    run = RunProcess({(BinDir() / "hostctl").string(), "wakeup"});
    EXPECT_EQ(run.exitCode, 2);
}

}  // namespace
