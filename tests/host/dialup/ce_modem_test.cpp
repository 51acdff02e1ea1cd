// `hostctl modem add` on a Windows CE device: the driver's registration and its loaded driver
// entry, in the forms a card's modem takes, agreeing with the port map (the active driver's
// port opens the modem's line) and with the dial-up daemon (the name is a RAS device).
#include "support/ras_fixture.h"

namespace ras_tests {
namespace {

namespace reg = testing_support::registry;

std::u16string Text(const std::u16string& key, const char16_t* name) {
    reg::Value v = reg::Read(key, name, HKEY_LOCAL_MACHINE);
    if (v.rc != ERROR_SUCCESS || v.type != REG_SZ || v.bytes.size() < 2) return u"<none>";
    std::u16string text(v.bytes.size() / 2, 0);
    std::memcpy(text.data(), v.bytes.data(), text.size() * 2);
    return text.substr(0, text.find(u'\0'));
}

// Every test starts on a device made with the hpc profile and a running simulated modem, whose
// link Add passes to hostctl as the device path. The profile matters: on a desktop device the
// driver options are refused.
class CeModemTest : public RasTest {
protected:
    void SetUp() override {
        RasTest::SetUp();
        auto made = RunProcess({Hostctl(), "init", "--profile", "hpc", Device().string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ASSERT_NO_FATAL_FAILURE(StartModem({}));
    }
    testing_support::ProcessResult Add(const std::string& name, const std::string& port,
                                       const std::vector<std::string>& options) {
        std::vector<std::string> argv = {Hostctl(), "modem", "add",
                                         name,      port,    modem_->Link().string()};
        // The options go last, so a lone "--pnpid" really ends the command line with no value
        // behind it.
        argv.insert(argv.end(), options.begin(), options.end());
        return RunProcess(argv);
    }
    // The port the modem's line answers on: "AT" gets "OK".
    bool Answers(const std::u16string& port) {
        HANDLE h = CreateFileW(port.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, 0);
        if (h == INVALID_HANDLE_VALUE) return false;
        COMMTIMEOUTS t{};
        // The read gives up after two seconds in all, or once 200 ms pass between bytes, so a
        // silent line makes the answer false and doesn't hang the test.
        t.ReadTotalTimeoutConstant = 2000;
        t.ReadIntervalTimeout = 200;
        SetCommTimeouts(h, &t);
        DWORD done = 0;
        WriteFile(h, "AT\r", 3, &done, nullptr);
        std::string reply;
        char buffer[64];
        // The reply may arrive in pieces, so each is appended and the whole text searched. The
        // search comes before the next read, which saves waiting for a time-out once OK is there.
        while (reply.find("OK") == std::string::npos &&
               ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done > 0)
            reply.append(buffer, done);
        CloseHandle(h);
        return reply.find("OK") != std::string::npos;
    }
};

TEST_F(CeModemTest, WritesTheDriverKeysInEachForm) {
    // By default the key is the name with its space turned into an underscore, under PCMCIA.
    // "--builtin" changes the parent key, and "--pnpid" supplies the last part as given.
    // "--unimodem" moves FriendlyName into a subkey, while the active entry still points at the
    // key above it.
    const struct {
        std::vector<std::string> options;
        const char16_t* registration;  // where the active driver's Key points
        const char16_t* named;         // the key holding FriendlyName
        const char16_t* pnpId;
    } kCases[] = {
        {{}, u"Drivers\\PCMCIA\\AirCard_510", u"Drivers\\PCMCIA\\AirCard_510", u"AirCard_510"},
        {{"--builtin"},
         u"Drivers\\BuiltIn\\AirCard_510",
         u"Drivers\\BuiltIn\\AirCard_510",
         u"AirCard_510"},
        {{"--unimodem", "--pnpid", "Sierra_Wireless-AirCard_510-A1B2"},
         u"Drivers\\PCMCIA\\Sierra_Wireless-AirCard_510-A1B2",
         u"Drivers\\PCMCIA\\Sierra_Wireless-AirCard_510-A1B2\\Unimodem",
         u"Sierra_Wireless-AirCard_510-A1B2"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // Removing the whole tree lets each form begin at entry 01 again; entries of an earlier
        // row would otherwise shift the numbers.
        reg::DeleteKey(u"Drivers", HKEY_LOCAL_MACHINE);
        auto added = Add("AirCard 510", "COM5", c.options);
        ASSERT_EQ(added.exitCode, 0) << added.err;
        EXPECT_EQ(Text(c.named, u"FriendlyName"), u"AirCard 510");
        EXPECT_EQ(Text(u"Drivers\\Active\\01", u"Key"), c.registration);
        EXPECT_EQ(Text(u"Drivers\\Active\\01", u"Name"), u"COM5:");
        EXPECT_EQ(Text(u"Drivers\\Active\\01", u"PnpId"), c.pnpId);
        // Added again, the same driver entry is used.
        ASSERT_EQ(Add("AirCard 510", "COM5", c.options).exitCode, 0);
        EXPECT_FALSE(reg::KeyExists(u"Drivers\\Active\\02", HKEY_LOCAL_MACHINE));
    }
    // A second modem gets the next entry; the first keeps its own.
    ASSERT_EQ(Add("Other Modem", "COM6", {}).exitCode, 0);
    // Entry 01 is still the one from the table's last row, so a new modem has to take 02 without
    // touching it.
    EXPECT_EQ(Text(u"Drivers\\Active\\02", u"Key"), u"Drivers\\PCMCIA\\Other_Modem");
    EXPECT_EQ(Text(u"Drivers\\Active\\02", u"Name"), u"COM6:");
    EXPECT_EQ(Text(u"Drivers\\Active\\01", u"Name"), u"COM5:");
}

TEST_F(CeModemTest, TheActivePortAndTheDeviceNameReachTheModem) {
    auto added = Add("AirCard 510", "COM5", {"--unimodem"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    std::u16string port = Text(u"Drivers\\Active\\01", u"Name");
    // The name is used just as the registry holds it, colon included, to open the port in Answers.
    // That ties the driver entry to the port map.
    ASSERT_EQ(port, u"COM5:");
    EXPECT_TRUE(Answers(port));
    // The dial-up daemon offers the same name as a modem.
    RASDEVINFOW devices[4]{};
    // The size in the first record tells the call which layout the caller uses. There is room for
    // four records, so a second device would show up in the count.
    devices[0].dwSize = sizeof(RASDEVINFOW);
    DWORD size = sizeof devices, count = 0;
    ASSERT_EQ(RasEnumDevicesW(devices, &size, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(devices[0].szDeviceName), u"AirCard 510");
    EXPECT_EQ(std::u16string(devices[0].szDeviceType), u"modem");
}

TEST_F(CeModemTest, RefusesWhatCannotBeWritten) {
    // A backslash separates registry keys, so neither an ID nor a name may contain one. The
    // desktop rows stand last because switching the profile stays in force for the rows after it.
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool ce;
    } kCases[] = {
        {"AirCard 510", {"--pnpid", "Bad\\Id"}, true},
        {"Air\\Card", {}, true},
        {"AirCard 510", {"--pnpid"}, true},
        {"AirCard 510", {"--builtin"}, false},
        {"AirCard 510", {"--unimodem"}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name + testing::PrintToString(c.options));
        if (!c.ce) {
            auto made = RunProcess({Hostctl(), "init", "--profile", "desktop", Device().string()});
            ASSERT_EQ(made.exitCode, 0) << made.err;
        }
        EXPECT_EQ(Add(c.name, "COM5", c.options).exitCode, 2);
        // A refusal must come before the first write. Neither the driver keys nor the dial-up
        // device list may have been started.
        EXPECT_FALSE(reg::KeyExists(u"Drivers", HKEY_LOCAL_MACHINE));
        EXPECT_FALSE(reg::KeyExists(u"Host\\RasDevices", HKEY_LOCAL_MACHINE));
    }
}

}  // namespace
}  // namespace ras_tests
