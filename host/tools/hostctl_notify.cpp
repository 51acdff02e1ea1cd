// hostctl notify list: the device's user notifications, one a line:
//     0xHANDLE event=N "PROGRAM" "ARGUMENTS"
// hostctl wakeup: what the device does when it wakes: starts the program of every event
// notification for the wake-up event with its arguments, and waits for each to end. Exits 2
// when a program could not be started.
#include <cstdio>
#include <string>

#include "host/process.h"
#include "host/shell.h"
#include "host/sync.h"
#include "host/text.h"
#include "hostctl.h"

namespace hostctl {

int Notify(const Args& args) {
    if (args.size() != 1 || args[0] != "list") return Fail("usage: hostctl notify list");
    for (const host::UserNotificationRecord& record : host::DeviceUserNotifications()) {
        std::printf("0x%08x event=%u \"%s\" \"%s\"\n", record.handle, record.event,
                    record.application.c_str(), record.arguments.c_str());
    }
    return 0;
}

int Wakeup(const Args& args) {
    if (!args.empty()) return Fail("usage: hostctl wakeup");
    int status = 0;
    for (const host::UserNotificationRecord& record : host::DeviceUserNotifications()) {
        if (record.type != CNT_EVENT || record.event != NOTIFICATION_EVENT_WAKEUP) continue;
        std::u16string program = host::Utf8ToWide(record.application);
        std::u16string arguments = host::Utf8ToWide(record.arguments);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(program.c_str(), arguments.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &info)) {
            Fail("cannot start " + record.application + " (error " +
                 std::to_string(GetLastError()) + ")");
            status = 2;
            continue;
        }
        std::printf("%u \"%s\" \"%s\"\n", info.dwProcessId, record.application.c_str(),
                    record.arguments.c_str());
        std::fflush(stdout);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return status;
}

}  // namespace hostctl
