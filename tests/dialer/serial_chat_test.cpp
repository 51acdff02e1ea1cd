// The modem simulator acts as a modem for a program outside the system: chat (ppp) sends
// commands, waits for their answers and dials through it.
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

}  // namespace
