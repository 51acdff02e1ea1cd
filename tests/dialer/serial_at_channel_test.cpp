// The serial port and the AT channel against the modem simulator: probe and init, replies of
// every shape, the limits of a command and of settling, a modem that dies.
#include <signal.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include "dialer/device/AtChannel.h"
#include "dialer/device/SerialPort.h"
#include "modem_sim.h"

namespace {

using testing_support::DeviceTest;
using testing_support::ModemSim;

class AtChannelTest : public DeviceTest {
protected:
    // Starts the simulator and maps COM3 to it.
    ModemSim& Start(const std::vector<std::string>& switches = {}) {
        sim_ = std::make_unique<ModemSim>(Device(), switches);
        EXPECT_TRUE(sim_->Ready());
        sim_->MapTo("COM3");
        return *sim_;
    }
    // A channel open on COM3 with echo off. The answer wait is longer than the dialer's 125 ms
    // so that a loaded machine does not make the simulator's answer late.
    int OpenPlain(CAtChannel& channel, DWORD delay = 250) {
        channel.SetInitCommands("[E0]");
        channel.SetResponseDelay(delay);
        return channel.Open("COM3", nullptr);
    }

    // A response delay long enough for the simulator's answers on a loaded machine (each
    // exchange waits all of it).
    static constexpr DWORD kPatient = 1000;

    std::unique_ptr<ModemSim> sim_;
};

TEST(AtCommandListTest, CommandsStandInBrackets) {
    struct Case {
        const char* list;
        std::vector<std::string> commands;
    } cases[] = {
        {"[E0Q0&C1&D2V1]", {"E0Q0&C1&D2V1"}},
        {"[E0][V1", {"E0", "V1"}},
        {"x[E0] y [V1]z", {"E0", "V1"}},
        {"", {}},
        {"no brackets", {}},
        {"[]", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAtChannel::ParseCommandList(c.list), c.commands) << c.list;
}

TEST_F(AtChannelTest, OpenProbesSendsTheInitListAndQueries) {
    ModemSim& sim = Start();
    CAtChannel channel;
    channel.SetInitCommands("[E0Q0&C1&D2V1]");
    channel.SetCloseCommands("[Z][+CRM=0;+CFC=0]");
    channel.SetResponseDelay(kPatient);
    ASSERT_EQ(channel.Open("COM3", nullptr), 0);
    EXPECT_EQ(channel.GetState(), CAtChannel::kOpen);

    std::string text = "kept:";
    EXPECT_EQ(channel.Query("+GMR", text), 0);
    EXPECT_EQ(text, "kept:1.00");
    text.clear();
    EXPECT_EQ(channel.Query("+CSQ?", text), 0);
    EXPECT_EQ(text, "+CSQ: 20,99");
    EXPECT_EQ(channel.Command("+CRM=0;+CFC=0"), 0);

    // While the channel holds the port nobody else gets it.
    CAtChannel second;
    EXPECT_EQ(OpenPlain(second), 6);
    EXPECT_EQ(second.GetState(), CAtChannel::kClosed);

    EXPECT_EQ(channel.Close(), 1);
    EXPECT_EQ(channel.GetState(), CAtChannel::kClosed);
    EXPECT_EQ(channel.Command(""), 2);
    EXPECT_EQ(channel.Query("+GMR", text), 2);
    ASSERT_TRUE(sim.WaitForLine("AT+CRM=0;+CFC=0"));
    EXPECT_EQ(sim.Commands(),
              (std::vector<std::string>{"AT", "ATE0Q0&C1&D2V1", "AT+GMR", "AT+CSQ?",
                                        "AT+CRM=0;+CFC=0", "ATZ", "AT+CRM=0;+CFC=0"}));
}

TEST_F(AtChannelTest, InitResults) {
    ModemSim& sim = Start({"--error", "&C1"});
    CAtChannel channel;
    // An empty list: open all the same, after the probe.
    channel.SetInitCommands("");
    EXPECT_EQ(channel.Open("COM3", nullptr), 16);
    EXPECT_EQ(channel.GetState(), CAtChannel::kOpen);
    channel.Close();
    // Closing the port dropped the line: the simulator links a new one.
    ASSERT_TRUE(sim.WaitForLinks(2));
    // The first command that fails ends the list.
    channel.SetInitCommands("[E0][&C1][V1]");
    EXPECT_EQ(channel.Open("COM3", nullptr), 10);
    EXPECT_EQ(channel.GetState(), CAtChannel::kOpen);
    channel.Close();
    ASSERT_TRUE(sim.WaitForLinks(3));
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"AT", "AT", "ATE0", "AT&C1"}));
    // A command over 125 characters is refused whole, never sent cut; one of 125 goes out.
    std::string longest;
    for (int i = 0; i < 62; ++i) longest += "Q0";
    longest += "V";
    ASSERT_EQ(longest.size(), 125u);
    channel.SetInitCommands("[E0][" + longest + "]");
    EXPECT_EQ(channel.Open("COM3", nullptr), 0);
    EXPECT_EQ(channel.Command(longest + "1"), 10);
    channel.Close();
    ASSERT_TRUE(sim.WaitForLine("AT" + longest));
    // In an init list it fails the open there, and the commands after it are not sent.
    ASSERT_TRUE(sim.WaitForLinks(4));
    channel.SetInitCommands("[E0][" + longest + "1][V1]");
    EXPECT_EQ(channel.Open("COM3", nullptr), 10);
    EXPECT_EQ(channel.GetState(), CAtChannel::kOpen);
    channel.Close();
    for (const std::string& line : sim.Commands()) {
        EXPECT_NE(line.size(), longest.size() + 3) << "a cut command reached the modem";
        EXPECT_NE(line, "ATV1");
    }
    // No port for the name: 6. A port name longer than any port's is not cut to another.
    EXPECT_EQ(channel.Open("COM4", nullptr), 6);
    EXPECT_EQ(channel.Open("COM3" + std::string(60, ' '), nullptr), 6);
}

// Replies exactly as the modem sends them. The channel keeps what came by its first empty
// read, at most 128 bytes, NULs included; Settle drops the rest once the line is quiet.
TEST_F(AtChannelTest, RepliesOfEveryShape) {
    std::string x120(120, 'x'), y121(121, 'y'), y123(123, 'y'), z4088(4088, 'z');
    Start({"--reply", "+R128=\\r\\n" + x120 + "\\r\\nOK\\r\\n",       //
           "--reply", "+R129=\\r\\n" + y121 + "\\r\\nOK\\r\\n",       //
           "--reply", "+R130=\\r\\n" + y123 + "\\r\\nOK\\r\\n",       //
           "--reply", "+R4096=\\r\\n" + z4088 + "\\r\\nOK\\r\\n",     //
           "--reply", "+BARE=OK",                                     //
           "--reply", "+NUL=\\r\\n\\x00AB\\x00\\r\\n\\r\\nOK\\r\\n",  //
           "--reply", "+NULOK=\\x00\\r\\nOK\\r\\n",                   //
           "--reply", "+ERR=\\r\\nERROR\\r\\n"});
    CAtChannel channel;
    ASSERT_EQ(OpenPlain(channel), 0);
    struct Case {
        const char* command;
        int commandResult;
        std::string answer;
    } cases[] = {
        {"+R128", 0, x120},
        // The 129th byte (the last "\n") is left on the line.
        {"+R129", 0, y121},
        // The 129th byte is OK's K.
        {"+R130", 10, y123},
        {"+R4096", 10, std::string(126, 'z')},
        {"+BARE", 0, ""},
        {"+NUL", 0, std::string("\0AB\0", 4)},
        {"+NULOK", 0, "OK"},
        {"+ERR", 10, "ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(channel.Command(c.command), c.commandResult);
        channel.Settle(250);
        std::string text;
        EXPECT_EQ(channel.Query(c.command, text), 0);
        EXPECT_EQ(text, c.answer);
        channel.Settle(250);
        // Nothing of the reply is left for the next exchange.
        EXPECT_EQ(channel.Command(""), 0);
    }
}

TEST_F(AtChannelTest, ASplitReplyKeepsWhatCameFirst) {
    Start({"--split", "--delay", "300"});
    CAtChannel channel;
    OpenPlain(channel, 10);  // split answers fail the probe and the init at this delay
    channel.SetResponseDelay(100);
    channel.Settle(400);
    // "\r\n1.00\r" now, "\n\r\nOK\r\n" 300 ms later.
    std::string text;
    EXPECT_EQ(channel.Query("+GMR", text), 0);
    EXPECT_EQ(text, "1.00");
    channel.Settle(400);
    EXPECT_EQ(channel.Command("+GMR"), 10);
}

TEST_F(AtChannelTest, ALateReplyFails) {
    Start({"--delay", "600"});
    CAtChannel channel;
    // Every answer comes 600 ms after its command, so the probe and the init fail or take an
    // earlier command's answer; settling drops whatever is still on its way.
    OpenPlain(channel, 20);
    channel.Settle(800);
    std::string text;
    EXPECT_EQ(channel.Query("+GMI", text), 10);
    EXPECT_EQ(text, "");
}

// An answer that comes after its command's exchange has ended is on the line when the next
// command goes out: it is no answer of that command's, whatever the command.
TEST_F(AtChannelTest, ALateAnswerIsNoOtherCommandsAnswer) {
    ModemSim& sim = Start({"--late", "+GMR", "--late", "+CRM=0", "--error", "+CFC=0"});
    CAtChannel channel;
    ASSERT_EQ(OpenPlain(channel, kPatient), 0);
    const struct {
        const char* late;  // a command answered too late for its exchange
        const char* next;
        bool query;
        int result;
        const char* text;
    } cases[] = {
        {"+GMR", "+CSQ?", true, 0, "+CSQ: 20,99"},
        // A late OK does not pass the next command, which the modem refuses.
        {"+CRM=0", "+CFC=0", false, 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.late);
        // Given up on before its answer comes (unless the machine was slower still, which
        // the rest does not depend on).
        channel.SetResponseDelay(50);
        std::string text;
        channel.Query(c.late, text);
        // The late answer is on the line before the next command goes out.
        ASSERT_TRUE(sim.WaitForLine(std::string("# late answer to ") + c.late));
        channel.SetResponseDelay(kPatient);
        text.clear();
        EXPECT_EQ(c.query ? channel.Query(c.next, text) : channel.Command(c.next), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(AtChannelTest, ASilentModemFailsEveryExchange) {
    ModemSim& sim = Start({"--silent"});
    CAtChannel channel;
    channel.SetInitCommands("[E0Q0&C1&D2V1]");
    channel.SetResponseDelay(10);
    EXPECT_EQ(channel.Open("COM3", nullptr), 10);
    ASSERT_TRUE(sim.WaitForLine("ATE0Q0&C1&D2V1"));
    std::vector<std::string> lines = sim.Commands();
    // Ten probes, then the init command.
    EXPECT_EQ(lines.size(), 11u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "AT"), 10);
}

TEST_F(AtChannelTest, SettleStopsOnAModemThatKeepsTalking) {
    Start({"--talk"});
    CAtChannel channel;
    OpenPlain(channel, 10);
    for (int i = 0; i < 3; ++i) channel.Settle(0);  // returns, though the modem never stops
    EXPECT_EQ(channel.GetState(), CAtChannel::kOpen);
}

TEST_F(AtChannelTest, AModemKilledMidQueryFailsIt) {
    ModemSim& sim = Start({"--delay", "5000"});
    CAtChannel channel;
    OpenPlain(channel, 10);
    channel.SetResponseDelay(1000);
    std::thread killer([&] {
        if (sim.WaitForLine("AT+GMM")) sim.Kill();
    });
    std::string text;
    EXPECT_EQ(channel.Query("+GMM", text), 10);
    killer.join();
    EXPECT_EQ(text, "");
    EXPECT_EQ(channel.Command(""), 10);
    EXPECT_EQ(channel.Close(), 1);
}

TEST_F(AtChannelTest, SerialPortResults) {
    ModemSim& sim = Start();
    CSerialPort port;
    BYTE byte = 0;
    DWORD count = 1;
    EXPECT_EQ(port.Write(&byte, count), 2);
    EXPECT_EQ(port.Read(&byte, count), 2);
    ASSERT_EQ(port.Open("COM3", nullptr), 0);
    EXPECT_EQ(port.PortName(), "COM3");
    count = 1;
    EXPECT_EQ(port.Write(nullptr, count), 11);
    EXPECT_EQ(port.Read(nullptr, count), 11);
    // Nothing has come: at once, no byte.
    EXPECT_EQ(port.Read(&byte, count), 0);
    EXPECT_EQ(count, 0u);
    const BYTE frame[] = {'A', 'T', '\r'};
    count = 3;
    EXPECT_EQ(port.Write(frame, count), 0);
    EXPECT_EQ(count, 3u);
    ASSERT_TRUE(sim.WaitForLine("AT"));
    sim.Kill();
    // The dropped line fails the reads once what had come is taken.
    int result = 0;
    for (int i = 0; i < 100 && result == 0; ++i) result = port.Read(&byte, count);
    EXPECT_EQ(result, 3);
    count = 3;
    EXPECT_EQ(port.Write(frame, count), 4);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
