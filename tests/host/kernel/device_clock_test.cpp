// The device's clock: programs started once a process is on it follow the moves that process
// makes, in their sleeps, timed waits and tick counts.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "host/clock.h"
#include "host/process.h"
#include "host/sync.h"
#include "support/device_fixture.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;

class DeviceClockTest : public testing_support::DeviceTest {};

// A program that sleeps ten minutes and then waits ten more ends within the test's seconds once
// the clock is moved on, and counts the twenty minutes on its own tick count; so does this
// process.
TEST_F(DeviceClockTest, ProgramsStartedOnItFollowItsMoves) {
    ASSERT_TRUE(host::UseDeviceClock());
    std::filesystem::create_directories(Fs("Windows"));
    std::ofstream(Fs("Windows/sleeper.exe")) << "#host-program\n"
                                             << (BinDir() / "proc_child").string() << "\n";
    std::u16string commandLine = u"\\windows\\sleeper.exe sleep 600000";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi))
        << GetLastError();
    const DWORD start = GetTickCount();
    EXPECT_TRUE(testing_support::WaitMovingTheClock(
        [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 20000, 30000));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_GE(GetTickCount() - start, 1200000u);
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace
