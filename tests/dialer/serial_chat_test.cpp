// The modem simulator acts as a modem for programs outside the system: chat (ppp) sends
// commands, waits for their answers and dials through it; modem-cmd sends one command and prints
// the reply.
#include <unistd.h>

#include <string>
#include <vector>

#include "modem_sim.h"

namespace {

using testing_support::DeviceTest;
using testing_support::ModemSim;
using testing_support::RunProcess;

class ChatTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (access("/usr/sbin/chat", X_OK) != 0) GTEST_SKIP() << "chat (ppp) is not installed";
    }
    // chat on the simulator's line as its standard input and output; its exit code.
    static int Chat(const ModemSim& sim, const std::string& script) {
        std::string link = sim.Link().string();
        auto result = RunProcess(
            {"sh", "-c", "exec /usr/sbin/chat -t 3 " + script + " <'" + link + "' >'" + link + "'"},
            20000);
        return result.exitCode;
    }
};

TEST_F(ChatTest, ChatTalksToTheSimulatorAsToAModem) {
    ModemSim sim(Device(), {});
    ASSERT_TRUE(sim.Ready());
    EXPECT_EQ(Chat(sim,
                   "ABORT ERROR '' AT OK ATE0Q0 OK AT+GMI 'SIMULATED MODEMS' "
                   "AT+CSQ? '+CSQ: 20,99' ATDT5551234 CONNECT"),
              0);
    ASSERT_TRUE(sim.WaitForLine("ATDT5551234"));
    EXPECT_EQ(sim.Commands(),
              (std::vector<std::string>{"AT", "ATE0Q0", "AT+GMI", "AT+CSQ?", "ATDT5551234"}));
}

TEST_F(ChatTest, ChatSeesTheSimulatorsErrorsAndBusyLine) {
    ModemSim sim(Device(), {"--error", "+GMM", "--dial", "busy"});
    ASSERT_TRUE(sim.Ready());
    // chat's exit code 4 is its first ABORT text, 5 the second.
    EXPECT_EQ(Chat(sim, "ABORT ERROR ABORT BUSY '' AT+GMM OK"), 4);
    ASSERT_TRUE(sim.WaitForLinks(2));
    EXPECT_EQ(Chat(sim, "ABORT ERROR ABORT BUSY '' ATDT5551234 CONNECT"), 5);
}

// modem-cmd as Debian ships it (1.0.2) writes a text where its serial library wants bytes under
// Python 3 and fails before sending anything. When it does, it runs again with its writes
// encoded and its lines decoded, so that its own opening, sending and reading still meet the
// simulator.
constexpr char kModemCmdShim[] = R"(
import runpy, sys, serial
write, readlines = serial.Serial.write, serial.Serial.readlines
serial.Serial.write = lambda self, d: write(self, d.encode("latin-1") if isinstance(d, str) else d)
serial.Serial.readlines = lambda self: [l.decode("latin-1") for l in readlines(self)]
sys.argv = ["modem-cmd"] + sys.argv[1:]
runpy.run_path("/usr/bin/modem-cmd", run_name="__main__")
)";

class ModemCmdTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (access("/usr/bin/modem-cmd", X_OK) != 0)
            GTEST_SKIP() << "modem-cmd is not installed (Debian package modem-cmd)";
    }
    // modem-cmd's output for one command, waiting up to a second for the reply to end.
    static testing_support::ProcessResult ModemCmd(const ModemSim& sim,
                                                   const std::string& command) {
        std::string link = sim.Link().string();
        auto result = RunProcess({"/usr/bin/modem-cmd", link, command, "1"}, 20000);
        if (result.out.find("unicode strings are not supported") != std::string::npos)
            result =
                RunProcess({"/usr/bin/python3", "-c", kModemCmdShim, link, command, "1"}, 20000);
        return result;
    }
};

TEST_F(ModemCmdTest, ModemCmdReadsTheSimulatorsAnswers) {
    ModemSim sim(Device(), {"--error", "+CBC?"});
    ASSERT_TRUE(sim.Ready());
    struct Case {
        const char* command;
        const char* reply;  // with echo on, as the simulator starts
        int exitCode;
    } cases[] = {
        {"AT+GMI", "AT+GMI\r\r\nSIMULATED MODEMS\r\n\r\nOK\r\n", 0},
        {"AT+CSQ?", "AT+CSQ?\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n", 0},
        {"AT+CBC?", "AT+CBC?\r\r\nERROR\r\n", 0},
    };
    int links = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each run closes the line, and the simulator links a new one for the next.
        ASSERT_TRUE(sim.WaitForLinks(links++));
        auto result = ModemCmd(sim, c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, std::string(c.reply) + "\n");
    }
    ASSERT_TRUE(sim.WaitForLine("AT+CBC?"));
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"AT+GMI", "AT+CSQ?", "AT+CBC?"}));
}

}  // namespace
