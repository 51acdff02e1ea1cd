// The AT channel and the modem device against a second, real AT interpreter: Debian's iaxmodem,
// a software modem on a pseudo-terminal. Its dialling needs an IAX2 peer; its command mode does
// not, so it runs here without one and answers the probe, the init list and the identity
// questions as that interpreter does.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include "host/false_reports.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "dialer/device/AtChannel.h"
#include "dialer/device/ModemDevice.h"
#include "host/text.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"

namespace {

using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::RunProcess;

constexpr char kRoot[] = "Software\\Test\\Dialer";
constexpr char kName[] = "IAX Modem";
constexpr char kBinary[] = "/usr/bin/iaxmodem";
// iaxmodem reads its configuration from this folder by name only.
constexpr char kConfigFolder[] = "/etc/iaxmodem";
// The interpreter answers at once, but the exchange waits this long in real time before it reads:
// room for a busy machine to run it.
constexpr DWORD kResponseDelay = 300;

// What the modem on the line sends back to "AT" within five seconds, read raw.
std::string AnswerToAt(const std::filesystem::path& line) {
    int fd = open(line.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return "(cannot open " + line.string() + ")";
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
    std::string answer;
    if (write(fd, "AT\r", 3) == 3) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (answer.find("OK\r\n") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

class IaxModemTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (access(kBinary, X_OK) != 0)
            GTEST_SKIP() << "iaxmodem is not installed (Debian package iaxmodem)";
        if (!std::filesystem::is_directory(kConfigFolder))
            GTEST_SKIP() << "iaxmodem's configuration folder " << kConfigFolder << " is missing";
        line_ = Device() / "ttyIAX";
        // No registration (refresh 0): the server is never asked while no call is made. Port 0
        // lets its IAX2 library choose the UDP port it listens on, another when one is held.
        std::filesystem::path config = Device() / "iaxmodem.conf";
        std::ofstream(config) << "device " << line_.string() << "\nowner root:root\nmode 660\n"
                              << "port 0\nrefresh 0\nserver 127.0.0.1\n"
                              << "peername test\nsecret test\ncidname Test\ncidnumber 5551212\n"
                              << "codec slinear\n";
        // Its configuration name is a path below the folder: one that leads back to ours.
        modem_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            kBinary, std::filesystem::relative(config, kConfigFolder).string()});
        for (int i = 0; i < 10000 && !std::filesystem::exists(line_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!std::filesystem::exists(line_))
            GTEST_SKIP() << "iaxmodem made no line at " << line_ << " without an IAX2 peer";
        std::string answer = AnswerToAt(line_);
        if (answer.find("OK") == std::string::npos)
            GTEST_SKIP() << "iaxmodem does not answer AT without an IAX2 peer; it sent \"" << answer
                         << "\"";
        // Installed as the system would have it: port map, enumeration keys, configuration.
        auto added = RunProcess({(testing_support::BinDir() / "hostctl").string(), "modem", "add",
                                 kName, "COM5", line_.string()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        HOST_STRING_COPY_FALSE_REPORTS_BEGIN
        // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
        const std::u16string device = host::Utf8ToWide(std::string(kRoot) + "\\Devices\\" + kName);
        HOST_STRING_COPY_FALSE_REPORTS_END
        // Settling waits a real time: kept short.
        testing_support::registry::SetDword(device, u"iDelay", 50, HKEY_LOCAL_MACHINE);
        testing_support::registry::SetDword(device, u"rTiming", kResponseDelay, HKEY_LOCAL_MACHINE);
    }
    void TearDown() override {
        modem_.reset();
        DeviceTest::TearDown();
    }

    std::filesystem::path line_;
    std::unique_ptr<ChildProcess> modem_;
};

// The interpreter answers the read forms ("+GMI?") with texts and the action forms with their
// final result alone; the channel's cleaning takes the answer line out of each reply.
TEST_F(IaxModemTest, ChannelProbesInitsAndQueries) {
    CAtChannel channel;
    channel.SetInitCommands("[E0Q0&C1&D2V1]");
    channel.SetResponseDelay(kResponseDelay);
    ASSERT_EQ(channel.Open("COM5", nullptr), 0);
    struct Case {
        const char* command;
        std::string answer;
    } cases[] = {
        {"+GMI?", "www.soft-switch.org"},
        {"+GMM?", "spandsp"},
        {"+GMR?", "0.0.5"},
        {"+GCAP?", "+GCAP:+FCLASS"},
        {"+CSQ?", "+CSQ:0"},
        // The action form of an identity command: its final result alone.
        {"+GMI", "OK"},
        {"+CGMI", "ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string text;
        EXPECT_EQ(channel.Query(c.command, text), 0);
        EXPECT_EQ(text, c.answer);
    }
    EXPECT_EQ(channel.Command("+CGMI"), 10);
    EXPECT_EQ(channel.Command("+CRM=0;+CFC=0"), 0);
    EXPECT_EQ(channel.Close(), 1);
    // Closed and opened again: the interpreter takes the line back.
    ASSERT_EQ(channel.Open("COM5", nullptr), 0);
    EXPECT_EQ(channel.Command(""), 0);
}

// The device's identity questions use the action forms, which this interpreter answers with OK
// alone: the device opens with no identity texts (never "OK" as a name) and reads what the
// interpreter does give for signal and battery.
TEST_F(IaxModemTest, DeviceOpensOnTheInstalledModem) {
    CModemDevice device(kRoot);
    std::string port, text = "unset";
    ASSERT_EQ(device.Open(kName, 0, port), 0);
    EXPECT_EQ(port, "COM5");
    EXPECT_TRUE(device.IsOpen());
    device.GetManufacturer(text);
    EXPECT_EQ(text, "");
    device.GetModel(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(device.GetFirmwareVersion(text), 0);
    EXPECT_EQ(text, "");
    // "+CAD?" and "+GCAP" bring OK alone: no service number, no capabilities.
    EXPECT_EQ(device.GetServiceState(), kIncorrectService);
    EXPECT_EQ(device.SupportsData(), 0);
    EXPECT_EQ(device.SupportsFax(), 0);
    int value = -1, level = -1;
    EXPECT_EQ(device.GetSignalQuality(&value), kSignalLow);
    EXPECT_EQ(value, 0);
    // "+CBC:0" holds no level.
    EXPECT_EQ(device.GetPowerStatus(&level), kBatteryUnknown);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(device.ConfigureDataMode(), 1);
    EXPECT_EQ(device.Close(), 1);
    EXPECT_FALSE(device.IsOpen());
}

}  // namespace
