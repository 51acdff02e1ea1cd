// The update check against tests/peers/updserver, called in this process on the virtual clock:
// the query and its escaping, when a check is due, what the answer decides, and the failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Updater.h"
#include "host/clock.h"
#include "host/win32.h"
#include "support/registry.h"
#include "updater_support.h"

namespace {

using updater_test::BrowserStarts;
using updater_test::InstallBrowser;
using updater_test::UpdateServer;

// 2026-03-01 12:00:00 UTC; the device's zone is an hour ahead, and the stored time is local.
constexpr int64_t kWallMs = 1772366400000;
constexpr int64_t kLocalNow = (kWallMs + 60 * 60000) * 10000 + 116444736000000000;
constexpr int64_t kHour = 60LL * 60 * 10000000;
constexpr int64_t kDay = 24 * kHour;

// What the device's profile below makes of the query, with "Quar", "1.2.3.4" and
// "srv.example": every value escaped, the OEM text holding what would break a query.
constexpr char kQuery[] =
    "AppName=Quar&AppVers=1.2.3.4&Hvsrv=srv.example&siProcType=2577&Platform=PocketPC&"
    "Model=Acme+Pocket+%26+Co+%3D+100%25+%C3%9Cber&Screen=240.320&";

class UpdaterTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        SetProfile("Device", "UtcOffsetMinutes", "60");
        SetProfile("Device", "OEMInfo",
                   "Acme Pocket & Co = 100% \xC3\x9C"
                   "ber");
        SetProfile("Device", "PlatformType", "PocketPC");
        SetProfile("Device", "ProcessorType", "2577");
        SetProfile("Device", "ScreenWidth", "240");
        SetProfile("Device", "ScreenHeight", "320");
        InstallBrowser(Device() / "fs");
        host::UseVirtualClock(0, kWallMs);
    }

    std::unique_ptr<UpdateServer> Start(std::vector<std::string> options) {
        auto server = std::make_unique<UpdateServer>(Device() / "updserver.log", options);
        EXPECT_NE(server->Port(), 0);
        return server;
    }

    static void SetUrl(const std::string& url) {
        testing_support::registry::SetString(kUpdateKey, u"url",
                                             std::u16string(url.begin(), url.end()));
    }
    static void SetDword(LPCWSTR name, DWORD value) {
        testing_support::registry::SetDword(kUpdateKey, name, value);
    }
    static void SetLast(int64_t filetime) {
        SetDword(u"lasthigh", static_cast<DWORD>(static_cast<uint64_t>(filetime) >> 32));
        SetDword(u"lastlow", static_cast<DWORD>(filetime));
    }
    // The stored last check, or -1 when either half is missing.
    static int64_t Last() {
        // Either half as a DWORD would read it: at most four bytes.
        auto half = [](const char16_t* name, DWORD& out) {
            const auto v = testing_support::registry::Read(kUpdateKey, name);
            if (v.rc != ERROR_SUCCESS || v.bytes.size() > sizeof out) return false;
            std::memcpy(&out, v.bytes.data(), v.bytes.size());
            return true;
        };
        DWORD high = 0, low = 0;
        const bool ok = half(u"lasthigh", high) && half(u"lastlow", low);
        return ok ? static_cast<int64_t>((uint64_t{high} << 32) | low) : -1;
    }

    static BOOL Check(CUpdater& updater, BOOL force = FALSE, LPCWSTR server = u"srv.example") {
        return updater.CheckForUpdate(u"Quar", u"1.2.3.4", server, force);
    }

    // Waits for the browser's first start (it runs on its own) and gives its line.
    std::string BrowserStart() {
        for (int i = 0; i < 1000; ++i) {
            auto starts = BrowserStarts(Device() / "fs");
            if (!starts.empty()) return starts[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<no start>";
    }
};

TEST_F(UpdaterTest, QueryDescribesClientAndDeviceWithEveryValueEscaped) {
    auto server = Start({"--mode", "none"});
    const std::string url = server->Base() + "/update?";
    SetUrl(url);
    CUpdater updater;
    EXPECT_EQ(Check(updater), FALSE);
    // No interval and no last check yet: the decision cannot be made, so the check is made.
    EXPECT_EQ(updater.GetResult(), UPDATER_LAST_CHECK_UNREADABLE);
    ASSERT_EQ(server->Targets(),
              std::vector<std::string>{"/update?" + std::string(kQuery) + "silent=1"});
    EXPECT_EQ(server->Agents(), std::vector<std::string>{"Client Updater"});
    // Answered, so this is the last check now; no word, no browser.
    EXPECT_EQ(Last(), kLocalNow);
    EXPECT_TRUE(BrowserStarts(Device() / "fs").empty());

    // Values the client passes are escaped the same way, and no server means no "Hvsrv".
    EXPECT_EQ(updater.CheckForUpdate(u"Q&A=1 %", u"\u00e9\u4e2d", nullptr, TRUE), FALSE);
    ASSERT_EQ(server->Targets().size(), 2u);
    EXPECT_EQ(server->Targets()[1].rfind(
                  "/update?AppName=Q%26A%3D1+%25&AppVers=%C3%A9%E4%B8%AD&siProcType=2577&", 0),
              0u)
        << server->Targets()[1];
}

TEST_F(UpdaterTest, QueryJoinsTheAddressWithTheSeparatorItNeeds) {
    auto server = Start({"--mode", "none"});
    const struct {
        const char* path;
        const char* target;
    } cases[] = {
        {"/update", "/update?AppName=Quar&"},
        {"/update?", "/update?AppName=Quar&"},
        {"/update?lang=de", "/update?lang=de&AppName=Quar&"},
        {"/update?lang=de&", "/update?lang=de&AppName=Quar&"},
    };
    size_t asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SetUrl(server->Base() + c.path);
        CUpdater updater;
        EXPECT_EQ(Check(updater, TRUE), FALSE);
        auto targets = server->Targets();
        ASSERT_EQ(targets.size(), ++asked);
        EXPECT_EQ(targets.back().rfind(c.target, 0), 0u) << targets.back();
    }
}

TEST_F(UpdaterTest, AnUpdateOpensTheBrowserOnTheAddressWithoutTheSilentMark) {
    auto server = Start({"--mode", "found"});
    const std::string address = server->Base() + "/update?" + kQuery;
    SetUrl(server->Base() + "/update?");
    CUpdater updater;
    EXPECT_EQ(Check(updater), TRUE);
    EXPECT_EQ(server->Targets().size(), 1u);
    EXPECT_EQ(BrowserStart(), "start arg: " + address);
    EXPECT_EQ(std::u16string(updater.Address()), std::u16string(address.begin(), address.end()));
    EXPECT_EQ(updater.GetResult(), UPDATER_LAST_CHECK_UNREADABLE);
    EXPECT_EQ(Last(), kLocalNow);

    // Without a browser the update still counts as found; the pair says what went wrong.
    std::filesystem::remove(Device() / "fs" / "windows" / "iexplore.exe");
    SetDword(u"interval", 0);
    EXPECT_EQ(Check(updater), TRUE);
    EXPECT_EQ(server->Targets().size(), 2u);
    EXPECT_EQ(updater.GetResult(), UPDATER_BROWSER_FAILED);
    EXPECT_EQ(updater.GetError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(UpdaterTest, OnlyTheFirstBlockOfTheAnswerCounts) {
    // "updatefound" is 11 bytes: with 2073 bytes before it, it ends on the last byte read.
    const struct {
        const char* pad;
        const char* status;
        BOOL opened;
    } cases[] = {
        {"2073", "200", TRUE},
        {"2074", "200", FALSE},
        {"0", "404", TRUE},  // any status: the body decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pad) + " " + c.status);
        auto server = Start({"--mode", "found", "--pad", c.pad, "--status", c.status});
        SetUrl(server->Base() + "/u?");
        CUpdater updater;
        EXPECT_EQ(Check(updater, TRUE), c.opened);
        EXPECT_EQ(server->Targets().size(), 1u);
        EXPECT_EQ(updater.GetResult(), 0u);
        EXPECT_EQ(Last(), kLocalNow);
        std::filesystem::remove(Device() / "updserver.log");
    }
}

TEST_F(UpdaterTest, ACheckIsDueOnceTheIntervalHasPassed) {
    auto server = Start({"--mode", "none"});
    SetUrl(server->Base() + "/u?");
    constexpr int64_t kUnset = -1;
    const struct {
        const char* name;
        int64_t interval;  // kUnset: no value
        int64_t last;      // kUnset: no values
        BOOL force;
        bool asked;
    } cases[] = {
        {"no interval: every login checks", kUnset, kLocalNow - kHour, FALSE, true},
        {"6 days 23 hours of 7", 7, kLocalNow - 7 * kDay + kHour, FALSE, false},
        {"7 days of 7", 7, kLocalNow - 7 * kDay, FALSE, true},
        {"never checked", 7, 0, FALSE, true},
        {"no last check stored", 7, kUnset, FALSE, true},
        {"clock set back a day", 1, kLocalNow + kDay, FALSE, false},
        {"clock set back an hour, interval 0", 0, kLocalNow + kHour, FALSE, true},
        {"forced", 7, kLocalNow - kHour, TRUE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char16_t* name : {u"interval", u"lasthigh", u"lastlow"})
            testing_support::registry::DeleteValue(kUpdateKey, name);
        if (c.interval != kUnset) SetDword(u"interval", static_cast<DWORD>(c.interval));
        if (c.last != kUnset) SetLast(c.last);
        const size_t before = server->Targets().size();
        CUpdater updater;
        EXPECT_EQ(Check(updater, c.force), FALSE);
        EXPECT_EQ(server->Targets().size(), before + (c.asked ? 1 : 0));
        // Only an answer moves the last check on.
        EXPECT_EQ(Last(), c.asked ? kLocalNow : c.last);
    }
}

TEST_F(UpdaterTest, AFailedQueryKeepsItsErrorAndIsTriedAgainAtTheNextLogin) {
    SetDword(u"interval", 7);
    // A check that is due, and the first check ever: neither counts until the server answered.
    const int64_t lasts[] = {kLocalNow - 8 * kDay, 0};
    for (const auto& c : updater_test::kQueryFailures) {
        SCOPED_TRACE(c.mode ? c.mode : "refused");
        std::filesystem::remove(Device() / "updserver.log");
        auto server = Start({"--mode", c.mode ? c.mode : "none"});
        int port = server->Port();
        if (c.mode == nullptr) server.reset();  // the port is closed once the peer is gone
        SetUrl("http://127.0.0.1:" + std::to_string(port) + "/u?");
        for (const int64_t last : lasts) {
            SCOPED_TRACE(last);
            SetLast(last);
            for (int attempt = 0; attempt < 2; ++attempt) {
                CUpdater updater;
                EXPECT_EQ(Check(updater), FALSE);
                EXPECT_EQ(updater.GetResult(), UPDATER_QUERY_FAILED);
                EXPECT_EQ(updater.LastError(), c.error);
                EXPECT_EQ(updater.GetError(), c.error);
                EXPECT_EQ(Last(), last);
            }
        }
        if (server) {
            EXPECT_EQ(server->Targets().size(), 2 * std::size(lasts));
        }
        EXPECT_TRUE(BrowserStarts(Device() / "fs").empty());
    }
}

TEST_F(UpdaterTest, AnAddressThatDoesNotFitAsksNothing) {
    auto server = Start({"--mode", "found"});
    // The longest address that fits: with "silent=1", 2083 characters and the terminator.
    const std::string base = server->Base() + "/u?x=";
    const size_t room = 2083 - std::string(kQuery).size() - std::string("silent=1").size();
    const std::string fits = base + std::string(room - base.size() - 1, 'a') + "&";
    ASSERT_EQ(fits.size(), room);

    CUpdater updater;
    SetUrl(fits);
    EXPECT_EQ(Check(updater, TRUE), TRUE);
    EXPECT_NE(BrowserStart(), "<no start>");
    ASSERT_EQ(server->Targets().size(), 1u);
    EXPECT_EQ(server->Targets()[0].size(), 2083 - server->Base().size());

    const std::string cases[] = {
        fits.substr(0, fits.size() - 1) + "a&",  // one character more
        base + std::string(2100, 'a'),           // longer than the value may be
        "",                                      // no address
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url.size());
        SetUrl(url);
        EXPECT_EQ(Check(updater, TRUE), FALSE);
        EXPECT_EQ(server->Targets().size(), 1u);
    }
    // The one that cannot be joined says so in the pair.
    SetUrl(cases[0]);
    Check(updater, TRUE);
    EXPECT_EQ(updater.GetResult(), UPDATER_QUERY_FAILED);
    EXPECT_EQ(updater.GetError(), UPDATER_NO_SYSTEM_ERROR);

    testing_support::registry::DeleteValue(kUpdateKey, u"url");
    EXPECT_EQ(Check(updater, TRUE), FALSE);
    EXPECT_EQ(server->Targets().size(), 1u);
    EXPECT_EQ(BrowserStarts(Device() / "fs").size(), 1u);
}

TEST_F(UpdaterTest, APieceTooLongForTheQueryIsLeftOut) {
    auto server = Start({"--mode", "none"});
    SetUrl(server->Base() + "/u?");
    // 30 characters that take 9 each when escaped: far over a piece's 103.
    std::string oem;
    for (int i = 0; i < 30; ++i) oem += "\xE4\xB8\xAD";
    SetProfile("Device", "OEMInfo", oem);
    CUpdater updater;
    EXPECT_EQ(Check(updater, TRUE), FALSE);
    ASSERT_EQ(server->Targets().size(), 1u);
    EXPECT_EQ(server->Targets()[0],
              "/u?AppName=Quar&AppVers=1.2.3.4&Hvsrv=srv.example&siProcType=2577&Platform=PocketPC&"
              "Screen=240.320&silent=1");
}

}  // namespace
