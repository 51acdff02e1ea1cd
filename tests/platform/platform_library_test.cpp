// The three platform libraries, loaded and bound the way the client does it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PlatformDll.h"
#include "TraceLog.h"
#include "host/text.h"
#include "host/win32.h"
#include "support/platform_fixture.h"

namespace {

class PlatformLibraryTest : public platform_tests::PlatformTest {
protected:
    std::u16string String(CPlatformDll& dll, UINT id) {
        WCHAR text[512];
        int n = dll.Plat_LoadString(id, text, 512);
        return n > 0 ? std::u16string(text, n) : std::u16string();
    }
};

struct Build {
    const char16_t* platformName;  // nullptr: PlatformName absent, the default is loaded
    const char* module;
    bool hpc;
};

const Build kBuilds[] = {
    {nullptr, "PocketPlat", false},
    {u"HPCFull.dll", "HPCFull", true},
    {u"hpchalf.DLL", "HPCHalf", true},
};

TEST_F(PlatformLibraryTest, EachBuildLoadsByNameAndAnswersForItsFamily) {
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.module);
        if (build.platformName != nullptr) SetPlatformName(build.platformName);

        CPlatformDll dll;
        ASSERT_EQ(dll.LoadPlatform(), 0);
        ASSERT_NE(dll.Module(), 0u);
        EXPECT_EQ(dll.Module(), GetModuleHandleA(build.module));

        EXPECT_EQ(dll.Plat_GetPlatExStyle(), build.hpc ? 0x80u : 0u);

        const std::u16string product =
            build.hpc ? u"Halvoran for H/PC 2000" : u"Halvoran for Pocket PC";
        EXPECT_EQ(String(dll, 1), u"\\Program Files\\Halvoran");
        EXPECT_EQ(String(dll, 2), u"\\Windows");
        EXPECT_EQ(String(dll, 3), u"4.2.1.6");
        EXPECT_EQ(String(dll, 4), u"An error has occurred in " + product +
                                      u". Result code: 0x%08x; error code: 0x%08x (%d). Please "
                                      u"report this error to your service provider.");
        EXPECT_EQ(String(dll, 5), u"An error has occurred in " + product +
                                      u". Error code: 0x%08x (%d). Please report this error to "
                                      u"your service provider. ");
        EXPECT_EQ(String(dll, 8), product);
        EXPECT_EQ(String(dll, 11), u"Halvoran Login Error");
        EXPECT_EQ(String(dll, 14),
                  u"The server name is not recognized by the network, or the network is not "
                  u"available. ");
        EXPECT_EQ(String(dll, 26), build.hpc ? u"The login process cannot complete. Please reset "
                                               u"your Windows CE device. "
                                             : u"The login process cannot complete. Please reset "
                                               u"your Pocket PC. ");
        EXPECT_EQ(String(dll, 27), u"en0");
        EXPECT_EQ(String(dll, 28),
                  u"The login attempt failed (the server closed the connection). ");

        // Every id of the table is present with text, the three gaps and the ids past it are
        // not; the device family shows only where it belongs.
        for (UINT id = 1; id <= 30; ++id) {
            const std::u16string text = String(dll, id);
            const bool inTable = id <= 28 && id != 6 && id != 23 && id != 25;
            EXPECT_EQ(!text.empty(), inTable) << id;
            const bool family = id == 4 || id == 5 || id == 8 || id == 26;
            const bool namesPocket = text.find(u"Pocket PC") != std::u16string::npos;
            const bool namesHpc = text.find(u"H/PC") != std::u16string::npos ||
                                  text.find(u"Windows CE") != std::u16string::npos;
            EXPECT_EQ(namesPocket, family && !build.hpc) << id;
            EXPECT_EQ(namesHpc, family && build.hpc) << id;
        }

        // A short buffer gets a cut, terminated text; an absent id leaves 0.
        WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
        EXPECT_EQ(dll.Plat_LoadString(11, small, 5), 4);
        EXPECT_EQ(std::u16string(small), u"Halv");
        EXPECT_EQ(dll.Plat_LoadString(23, small, 5), 0);

        // What differs between the families apart from the windows they draw.
        INT_PTR self = reinterpret_cast<INT_PTR>(&dll);
        if (build.hpc) {
            EXPECT_EQ(dll.Plat_PostProcessSettings(), self);
        } else {
            const WCHAR* url = u"http://example.invalid/";
            EXPECT_EQ(dll.Plat_PostSetIEProxy(url), reinterpret_cast<INT_PTR>(url));
            EXPECT_EQ(dll.Plat_PreSetIEProxy(), 1);
        }

        // The version block of the library file itself.
        DWORD handle = 1;
        const std::u16string file = build.platformName ? build.platformName : u"PocketPlat.dll";
        DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
        ASSERT_GT(size, 0u);
        std::vector<BYTE> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len));
        EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00040002u);
        EXPECT_EQ(fixed->dwFileVersionLS, 0x00010006u);
    }
}

TEST_F(PlatformLibraryTest, SettingsAreKeptAndOnlyFlagAndEndCodeComeBack) {
    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);

    // Before Plat_Init the Pocket PC brand indicator starts nothing.
    UINT brandMsg = 0xBEEF;
    EXPECT_EQ(dll.Plat_StartBrand(&brandMsg), 0);
    EXPECT_EQ(brandMsg, 0xBEEFu);

    PlatSettings in{};
    in.dwOptimize = 1;
    in.dwEndCode = 77;  // not read
    for (int i = 0; i < PLAT_SERVER_CHARS - 1; ++i) in.szServer[i] = u'a' + i % 26;
    lstrcpyW(in.szText, u"text");
    dll.Plat_SetSettings(&in);

    PlatSettings out;
    std::fill(std::begin(out.szServer), std::end(out.szServer), u'#');
    std::fill(std::begin(out.szText), std::end(out.szText), u'#');
    out.dwOptimize = 5;
    out.dwEndCode = 5;
    EXPECT_EQ(dll.Plat_GetSettings(&out), &out);
    EXPECT_EQ(out.dwOptimize, 1u);
    EXPECT_EQ(out.dwEndCode, 0u);  // no dialog has ended yet
    EXPECT_EQ(out.szServer[0], u'#');
    EXPECT_EQ(out.szText[PLAT_TEXT_CHARS - 1], u'#');

    // With no dialog up there is nothing to close or bring forward.
    EXPECT_EQ(dll.Plat_IsActive(), 0);
    EXPECT_EQ(dll.Plat_Close(1), 0u);
    dll.Plat_GetSettings(&out);
    EXPECT_EQ(out.dwEndCode, 0u);

    in.dwOptimize = 0;
    dll.Plat_SetSettings(&in);
    dll.Plat_GetSettings(&out);
    EXPECT_EQ(out.dwOptimize, 0u);
}

// The library's trace lines reach the client's log when the program shares its trace state,
// as this test program does (it exports the switch word and the log path).
TEST_F(PlatformLibraryTest, TraceLinesReachTheClientsLog) {
    DWORD trace = TRACE_FILE | TRACE_ERROR | TRACE_WARNING;
    testing_support::registry::SetDword(u"Software\\Halvoran\\Proxy\\Parameters", u"Trace", trace);
    LogOpen();

    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);
    dll.Plat_Navigate(u"http://example.invalid/");

    std::ifstream in(Fs("My Documents/HVLog.txt"), std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(raw.size(), 2u);
    std::u16string log(reinterpret_cast<const char16_t*>(raw.data() + 2), (raw.size() - 2) / 2);
    EXPECT_NE(log.find(u"Plat_Navigate: ERROR: the browser did not start (error 2)"),
              std::u16string::npos);
    g_dwTraceFlags = 0;
}

// The client and its platform library trace at once, each from a thread of its own: every line
// of both arrives, whole, and each thread's lines in their order.
TEST_F(PlatformLibraryTest, TraceLinesOfTheLibraryAndTheClientAtOnceAllArriveWhole) {
    testing_support::registry::SetDword(u"Software\\Halvoran\\Proxy\\Parameters", u"Trace",
                                        TRACE_FILE | TRACE_ERROR);
    LogOpen();
    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);

    constexpr int kLines = 200;
    // No browser is installed: each navigation traces that the browser did not start.
    std::thread library([&dll] {
        for (int i = 0; i < kLines; ++i) dll.Plat_Navigate(u"http://example.invalid/");
    });
    std::thread client([] {
        CTraceScope scope(u"CClient::Run");
        for (int i = 0; i < kLines; ++i) scope.Error(u"line %d", i);
    });
    library.join();
    client.join();
    g_dwTraceFlags = 0;

    std::ifstream in(Fs("My Documents/HVLog.txt"), std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(raw.size(), 2u);
    ASSERT_EQ(raw.substr(0, 2), "\xFF\xFE");
    std::string log = host::WideToUtf8(
        std::u16string(reinterpret_cast<const char16_t*>(raw.data() + 2), (raw.size() - 2) / 2));
    const std::string header = "*****\r\nLog file opened: ";
    ASSERT_EQ(log.rfind(header, 0), 0u);
    const size_t headerEnd = log.find("*****\r\n", header.size());
    ASSERT_NE(headerEnd, std::string::npos);
    log.erase(0, headerEnd + 7);

    const std::regex line(
        R"(\d\d:\d\d:\d\d \[0x[0-9a-f]+\] (?:Plat_Navigate: ERROR: the browser did not start \(error 2\)|CClient::Run: ERROR: line (\d+))\r\n)");
    int fromLibrary = 0;
    std::vector<int> fromClient;
    size_t covered = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        if (static_cast<size_t>(it->position()) != covered) break;  // a broken line
        covered += static_cast<size_t>(it->length());
        if ((*it)[1].matched) {
            fromClient.push_back(std::stoi((*it)[1]));
        } else {
            ++fromLibrary;
        }
    }
    EXPECT_EQ(covered, log.size()) << log.substr(covered, 200);
    EXPECT_EQ(fromLibrary, kLines);
    std::vector<int> inOrder(kLines);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(fromClient, inOrder);
}

}  // namespace
