// The statistics of a connection by each of the three ways a program may read them: the
// adapters' PerfStats values, the PDH port counters and the RAS connection statistics. Each
// run sends 100000 bytes through `hostctl ras pipe` to the echoing modem.
#include "host/device.h"
#include "support/linux_sockets.h"
#include "support/ras_fixture.h"

namespace ras_tests {
namespace {

class RasStatsTest : public RasTest, public ::testing::WithParamInterface<Kind> {
protected:
    void TearDown() override {
        host::UseRealClock();
        RasTest::TearDown();
    }

    static DWORD DynValue(const char16_t* key, const char16_t* name) {
        const auto v = testing_support::registry::Read(key, name, HKEY_DYN_DATA);
        EXPECT_EQ(v.rc, ERROR_SUCCESS);
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_DWORD));
        DWORD value = 0xFFFFFFFF;
        EXPECT_EQ(v.bytes.size(), sizeof value);
        if (v.bytes.size() == sizeof value) std::memcpy(&value, v.bytes.data(), sizeof value);
        return value;
    }
};

TEST_P(RasStatsTest, CountsTheBytesEachWayAsTheModemDid) {
    constexpr size_t kCount = 100000;
    ASSERT_NO_FATAL_FAILURE(Install({"--data", "echo"}));
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    HRASCONN handle = 0;
    ASSERT_EQ(DialSaved(handle), 0u);

    using PdhOpen = PDH_STATUS (*)(LPCSTR, DWORD_PTR, PDH_HQUERY*);
    using PdhAdd = PDH_STATUS (*)(PDH_HQUERY, LPCSTR, DWORD_PTR, PDH_HCOUNTER*);
    using PdhCollect = PDH_STATUS (*)(PDH_HQUERY);
    using PdhValue = PDH_STATUS (*)(PDH_HCOUNTER, DWORD, LPDWORD, PPDH_FMT_COUNTERVALUE);
    using PdhClose = PDH_STATUS (*)(PDH_HQUERY);
    HMODULE pdh = 0;
    PDH_HQUERY query = 0;
    PDH_HCOUNTER counters[4] = {};
    PdhCollect collect = nullptr;
    PdhValue value = nullptr;
    if (GetParam() == Kind::Pdh) {
        // As a program finds it: by name, from "\Windows", where hostctl installed it.
        pdh = LoadLibraryA("pdh.dll");
        ASSERT_NE(pdh, 0u);
        auto open = reinterpret_cast<PdhOpen>(GetProcAddress(pdh, "PdhOpenQuery"));
        auto add = reinterpret_cast<PdhAdd>(GetProcAddress(pdh, "PdhAddCounterA"));
        collect = reinterpret_cast<PdhCollect>(GetProcAddress(pdh, "PdhCollectQueryData"));
        value = reinterpret_cast<PdhValue>(GetProcAddress(pdh, "PdhGetFormattedCounterValue"));
        ASSERT_TRUE(open && add && collect && value);
        ASSERT_EQ(open(nullptr, 1, &query), 0);
        const char* names[] = {"Bytes Received", "Bytes Transmitted", "Bytes Received/Sec",
                               "Bytes Transmitted/Sec"};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(
                add(query, (std::string("\\RAS Port(COM3)\\") + names[i]).c_str(), 0, &counters[i]),
                0);
        EXPECT_EQ(add(query, "\\RAS Port(COM3)\\Bytes Lost", 0, &counters[0]),
                  PDH_CSTATUS_BAD_COUNTERNAME);
        // Rates are per second of the host's clock between two collects.
        host::UseVirtualClock(1000);
        ASSERT_EQ(collect(query), 0);
        PDH_FMT_COUNTERVALUE v{};
        EXPECT_EQ(value(counters[2], PDH_FMT_LONG, nullptr, &v), PDH_INVALID_DATA);
    }

    ASSERT_NO_FATAL_FAILURE(Echo(kCount));

    switch (GetParam()) {
        case Kind::PerfStats: {
            for (const char16_t* key : {u"PerfStats\\StartStat", u"PerfStats\\StatData"}) {
                EXPECT_EQ(DynValue(key, u"Dial-Up Adapter\\TotalBytesRecvd"), kCount);
                EXPECT_EQ(DynValue(key, u"Dial-Up Adapter\\TotalBytesXmit"), kCount);
            }
            // The second adapter has no connection.
            EXPECT_EQ(DynValue(u"PerfStats\\StatData", u"Dial-Up Adapter #2\\TotalBytesRecvd"), 0u);
            break;
        }
        case Kind::Pdh: {
            host::AdvanceClock(2000);
            ASSERT_EQ(collect(query), 0);
            const LONG expected[] = {kCount, kCount, kCount / 2, kCount / 2};
            for (int i = 0; i < 4; ++i) {
                PDH_FMT_COUNTERVALUE v{};
                DWORD type = 0;
                ASSERT_EQ(value(counters[i], PDH_FMT_LONG, &type, &v), 0) << i;
                EXPECT_EQ(v.CStatus, static_cast<DWORD>(PDH_CSTATUS_VALID_DATA));
                EXPECT_EQ(v.longValue, expected[i]) << i;
            }
            auto close = reinterpret_cast<PdhClose>(GetProcAddress(pdh, "PdhCloseQuery"));
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close(query), 0);
            EXPECT_EQ(close(query), PDH_INVALID_HANDLE);
            FreeLibrary(pdh);
            break;
        }
        case Kind::RasStatistics: {
            RAS_STATS stats{};
            stats.dwSize = sizeof stats;
            ASSERT_EQ(RasGetConnectionStatistics(handle, &stats), 0u);
            EXPECT_EQ(stats.dwBytesXmited, kCount);
            EXPECT_EQ(stats.dwBytesRcved, kCount);
            EXPECT_GT(stats.dwFramesXmited, 0u);
            EXPECT_GT(stats.dwFramesRcved, 0u);
            EXPECT_EQ(stats.dwBps, 115200u);
            stats.dwSize = 56;
            EXPECT_EQ(RasGetConnectionStatistics(handle, &stats),
                      static_cast<DWORD>(ERROR_INVALID_SIZE));
            break;
        }
    }
    ASSERT_EQ(RasHangUpW(handle), 0u);
    // The modem's own count, written when the line drops at the hang-up.
    EXPECT_TRUE(modem_->WaitForLine("# data in=100000 out=100000"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RasStatsTest,
                         ::testing::Values(Kind::PerfStats, Kind::Pdh, Kind::RasStatistics),
                         KindName);

}  // namespace
}  // namespace ras_tests

namespace ras_tests {
namespace {

// A modem that swallows what comes: the bytes count one way only, and the pipe ends with the
// connection.
TEST_F(RasTest, DataToASinkCountsOneWayAndThePipeEndsAtTheHangUp) {
    ASSERT_NO_FATAL_FAILURE(Install({"--data", "sink"}));
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    HRASCONN handle = 0;
    ASSERT_EQ(DialSaved(handle), 0u);
    std::filesystem::path in = Device() / "data.in";
    std::ofstream(in, std::ios::binary) << std::string(5000, 'x');
    testing_support::ChildProcess pipe(
        {"bash", "-c", "\"$0\" ras pipe Work < \"$1\"", Hostctl(), in.string()});
    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    testing_support::WaitFor(
        [&] {
            return RasGetConnectionStatistics(handle, &stats) == 0 && stats.dwBytesXmited == 5000;
        },
        10000, 1);
    EXPECT_EQ(stats.dwBytesXmited, 5000u);
    EXPECT_EQ(stats.dwBytesRcved, 0u);
    ASSERT_EQ(RasHangUpW(handle), 0u);
    EXPECT_EQ(pipe.Wait(), 0);
    EXPECT_TRUE(modem_->WaitForLine("# data in=5000 out=0"));
}

// One program after another uses the connection: each gets its own echo.
TEST_F(RasTest, PipesOneAfterAnotherEachGetTheirEcho) {
    ASSERT_NO_FATAL_FAILURE(Install({"--data", "echo"}));
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    HRASCONN handle = 0;
    ASSERT_EQ(DialSaved(handle), 0u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(Echo(1000));
    }
    EXPECT_EQ(RasHangUpW(handle), 0u);
}

// A program may use the connection as soon as the dial has said it is connected. The socket is
// tried at once from this process (a program started first would give a late socket the time to
// come), and over ten calls, as a socket made after the news is missed only now and then.
TEST_F(RasTest, TheConnectionTakesAProgramAsSoonAsTheDialHasConnected) {
    ASSERT_NO_FATAL_FAILURE(Install({"--data", "echo"}));
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        HRASCONN handle = 0;
        ASSERT_EQ(DialSaved(handle), 0u);
        int fd = testing_support::UnixConnect(
            (host::DeviceRunDir() / "ras" / (std::to_string(handle) + ".sock")).string());
        EXPECT_GE(fd, 0);
        if (fd >= 0) close(fd);
        ASSERT_EQ(RasHangUpW(handle), 0u);
        // The modem makes a new line for the next call once it has seen this one end.
        ASSERT_TRUE(modem_->WaitForLinks(i + 2));
    }
}

}  // namespace
}  // namespace ras_tests
