// The connection manager's optimisation plug-ins: the loader's refusals, the key it builds from
// the resource library, starting the test plug-in TestOpt before a dial, the poll after
// connecting, and the not-installed notice with its NoInstallWarn value.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "afx/afxwin.h"
#include "dialer/OptimizationInterface.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/OptimizationLoader.h"
#include "dialer/core/Resources.h"
#include "host/text.h"
#include "host/win32.h"
#include "modal_driver.h"
#include "support/device_fixture.h"
#include "support/registry.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace reg = testing_support::registry;

namespace {

constexpr char kOptimizationKey[] = "SOFTWARE\\Corvex\\Corvex Dialer\\3.00.000\\Optimization";
const std::u16string kOptimization = host::Utf8ToWide(kOptimizationKey);
const std::u16string kTestOpt = kOptimization + u"\\TestOpt";
constexpr char16_t kNoticeTitle[] = u"Corvex Vantelle ";

Connectoid Entry(const char* name, const char* optimization) {
    Connectoid entry;
    entry.Clear();
    std::strcpy(entry.szName, name);
    std::strcpy(entry.szOptimization, optimization);
    std::strcpy(entry.szPassword, "Pa55-never-logged");
    entry.nOptimizationResult = 12345;
    return entry;
}

// The manager whose notice flag the probe window reports, from the dialog's own thread.
CConnectionManager* g_probed = nullptr;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) return g_probed->IsNoticeShowing();
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::u16string Text(HWND window) {
    char16_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

}  // namespace

// Outside the unnamed namespace: the connection manager lets this fixture look up its plug-ins.
class OptimizationPluginTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        resources_ = LoadLibraryA("DialRes001.dll");
        ASSERT_NE(resources_, 0u);
        AfxSetResourceHandle(resources_);
    }
    void TearDown() override {
        AfxSetResourceHandle(0);
        if (resources_ != 0) FreeLibrary(resources_);
        ModulePathTest::TearDown();
    }

    static COptimizationInterface* Find(CConnectionManager& manager, const Connectoid& entry) {
        return manager.FindOptimization(entry);
    }

    // TestOpt registered under `name`, writing its calls to \opt.log; its answers are set apart.
    static void RegisterTestOpt(const std::u16string& name = u"TestOpt") {
        reg::SetString(kOptimization + u"\\" + name, u"DLL", u"TestOpt.dll", HKEY_LOCAL_MACHINE);
        reg::SetString(kTestOpt, u"Log", u"\\opt.log", HKEY_LOCAL_MACHINE);
    }
    static void SetAnswer(const char16_t* name, int value) {
        reg::SetDword(kTestOpt, name, static_cast<DWORD>(value), HKEY_LOCAL_MACHINE);
    }

    // The lines TestOpt has written so far.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(Fs("opt.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // What the driver saw of the notice while it was open.
    struct Notice {
        bool shown = false;
        std::u16string title;
        std::vector<std::u16string> texts;
        std::string icon;   // the description of the template's picture
        LRESULT flag = -1;  // IsNoticeShowing while open
    };
    enum class Close { Ok, TickAndOk, TickAndCloseBox };

    // StartOptimization on this thread while a second thread waits for the notice; when it
    // comes, the driver reads it and closes it as `close` says.
    Notice Start(CConnectionManager& manager, Connectoid& entry, Close close) {
        g_probed = &manager;
        HWND probe =
            testing_support::MakeWindow(u"OptProbe", ProbeProc, u"probe", WS_POPUP, 10, 10);
        Notice seen;
        auto read = [&](HWND dialog) {
            seen.title = Text(dialog);
            for (int id : {IDC_NOTICE_TEXT1, IDC_NOTICE_TEXT2, IDC_NOTICE_TEXT3})
                seen.texts.push_back(Text(GetDlgItem(dialog, id)));
            // The template's picture, a static without an id of its own.
            host::DescribeControl(dialog, 0xFFFF, seen.icon);
            seen.flag = SendMessageW(probe, WM_APP, 0, 0);
            if (close != Close::Ok)
                SendMessageW(GetDlgItem(dialog, IDC_NOTICE_DONT_SHOW), BM_CLICK, 0, 0);
            if (close == Close::TickAndCloseBox) {
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            } else {
                SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            }
        };
        seen.shown =
            dialer_tests::WithDialog(kNoticeTitle, read, [&] { manager.StartOptimization(entry); });
        DestroyWindow(probe);
        g_probed = nullptr;
        return seen;
    }

    HMODULE resources_ = 0;
};

// Every way a plug-in can fail to load gives no object and no message; the dial goes on as if
// the entry named no plug-in.
TEST_F(OptimizationPluginTest, PluginsThatCannotLoadGiveNoObject) {
    std::filesystem::create_directories(Fs("Windows"));
    std::ofstream(Fs("Windows/Bogus.dll")) << "not a library\n";
    struct Case {
        const char* what;
        const char* name;
        const char16_t* dll;  // null: not registered; u"-": a key without DLL value
    } cases[] = {
        {"no registration", "Unregistered", nullptr},
        {"no DLL value", "NoValue", u"-"},
        {"empty path", "EmptyPath", u""},
        {"missing library", "Missing", u"\\Windows\\Missing.dll"},
        {"not a library", "Bogus", u"\\Windows\\Bogus.dll"},
        {"no GetInterface", "NoGet", u"OptNoGet.dll"},
        {"GetInterface makes nothing", "Null", u"OptNull.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string key = kOptimization + u"\\" + host::Utf8ToWide(c.name);
        if (c.dll != nullptr && std::u16string_view(c.dll) == u"-") {
            reg::CreateKey(key, HKEY_LOCAL_MACHINE);
        } else if (c.dll != nullptr) {
            reg::SetString(key, u"DLL", c.dll, HKEY_LOCAL_MACHINE);
        }
        EXPECT_EQ(LoadOptimizationPlugin(c.name, IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER),
                  nullptr);

        CConnectionManager manager;
        Connectoid entry = Entry("Work", c.name);
        manager.StartOptimization(entry);
        EXPECT_EQ(entry.nOptimizationResult, 12345);
        EXPECT_EQ(Find(manager, entry), nullptr);
        EXPECT_EQ(manager.PollOptimization(), kOptimizationNoAnswer);
        EXPECT_EQ(manager.IsNoticeShowing(), 0);
    }
    // The library whose GetInterface made nothing was asked, once per load.
    using Calls = int (*)();
    auto calls = reinterpret_cast<Calls>(
        GetProcAddress(GetModuleHandleA("OptNull.dll"), "GetInterfaceCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

// The key is made afresh for every call: three identity strings of 300 characters each (cut to
// 255) give a key of 789 characters, well past what one buffer of 512 held.
TEST_F(OptimizationPluginTest, KeyHoldsLongIdentityStringsWhole) {
    EXPECT_EQ(BuildOptimizationKey(IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER), kOptimizationKey);

    HMODULE longStrings = LoadLibraryA("OptLongRes.dll");
    ASSERT_NE(longStrings, 0u);
    AfxSetResourceHandle(longStrings);
    const std::string expected = "SOFTWARE\\" + std::string(255, 'C') + "\\" +
                                 std::string(255, 'P') + "\\" + std::string(255, 'V') +
                                 "\\Optimization";
    EXPECT_EQ(BuildOptimizationKey(IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER), expected);
    EXPECT_EQ(BuildOptimizationKey(IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER).size(), 789u);
    // A key that long is past what the registry opens: no plug-in, and nothing else.
    EXPECT_EQ(LoadOptimizationPlugin("TestOpt", IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER),
              nullptr);
    AfxSetResourceHandle(resources_);
    FreeLibrary(longStrings);

    // The longest name an entry holds finds its registration.
    const std::string name(127, 'n');
    RegisterTestOpt(host::Utf8ToWide(name));
    COptimizationInterface* plugin =
        LoadOptimizationPlugin(name.c_str(), IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER);
    EXPECT_NE(plugin, nullptr);
    delete plugin;
}

// A plug-in is loaded at the first dial that finds it registered; its one object is started at
// every dial of every entry that names it, and its start result is stored in the entry.
TEST_F(OptimizationPluginTest, EntriesNamingOnePluginShareItsObject) {
    CConnectionManager manager;
    Connectoid work = Entry("Work", "TestOpt");
    manager.StartOptimization(work);
    EXPECT_EQ(Find(manager, work), nullptr);
    EXPECT_EQ(work.nOptimizationResult, 12345);

    RegisterTestOpt();
    SetAnswer(u"StartResult", 3);
    manager.StartOptimization(work);
    EXPECT_EQ(work.nOptimizationResult, 3);
    COptimizationInterface* plugin = Find(manager, work);
    ASSERT_NE(plugin, nullptr);

    Connectoid home = Entry("Home", "TestOpt");
    SetAnswer(u"StartResult", -7);
    manager.StartOptimization(home);
    manager.StartOptimization(work);
    EXPECT_EQ(home.nOptimizationResult, -7);
    EXPECT_EQ(work.nOptimizationResult, -7);
    EXPECT_EQ(Find(manager, home), plugin);
    EXPECT_EQ(Find(manager, work), plugin);
    EXPECT_EQ(Find(manager, Entry("Plain", "")), nullptr);
    EXPECT_EQ(Find(manager, Entry("Other", "testopt")), nullptr);  // names count case

    const std::vector<std::string> started = {
        "Start \"Work\" 4 5 1", "GetStartResult -> 3",  "Start \"Home\" 4 5 1",
        "GetStartResult -> -7", "Start \"Work\" 4 5 1", "GetStartResult -> -7",
    };
    EXPECT_EQ(Calls(), started);
    for (const std::string& line : Calls()) EXPECT_EQ(line.find("Pa55"), std::string::npos) << line;
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

// The poll asks the loaded plug-ins in turn until one answers other than "no answer".
TEST_F(OptimizationPluginTest, PollTakesTheFirstAnswer) {
    CConnectionManager manager;
    EXPECT_EQ(manager.PollOptimization(), kOptimizationNoAnswer);

    // Two registrations of the one library: two objects, each answering what TestOpt's key says.
    RegisterTestOpt();
    RegisterTestOpt(u"Second");
    Connectoid first = Entry("Work", "TestOpt"), second = Entry("Home", "Second");
    manager.StartOptimization(first);
    manager.StartOptimization(second);
    ASSERT_NE(Find(manager, second), nullptr);
    EXPECT_NE(Find(manager, first), Find(manager, second));

    auto queries = [&] {
        size_t n = 0;
        for (const std::string& line : Calls()) n += line.rfind("QueryState", 0) == 0;
        return n;
    };
    EXPECT_EQ(manager.PollOptimization(), 0);  // no QueryState value: TestOpt answers 0
    EXPECT_EQ(queries(), 1u);
    SetAnswer(u"QueryState", kOptimizationNoAnswer);
    EXPECT_EQ(manager.PollOptimization(), kOptimizationNoAnswer);
    EXPECT_EQ(queries(), 3u);
    SetAnswer(u"QueryState", 7);
    EXPECT_EQ(manager.PollOptimization(), 7);
    EXPECT_EQ(queries(), 4u);
}

// A plug-in whose software is not installed brings up the notice unless NoInstallWarn is there
// and nonzero; its box, ticked at OK, writes 1 only into a NoInstallWarn that is a number.
TEST_F(OptimizationPluginTest, NotInstalledNoticeFollowsNoInstallWarn) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Case {
        const char* what;
        DWORD type;  // REG_NONE: absent
        std::vector<BYTE> bytes;
        Close close;
        bool shown;               // at the first dial
        std::vector<BYTE> after;  // the stored bytes then (type unchanged)
        bool shownAgain;          // at the next dial
    } cases[] = {
        {"absent, ticked", REG_NONE, {}, Close::TickAndOk, true, {}, true},
        {"number 0, ticked", REG_DWORD, {0, 0, 0, 0}, Close::TickAndOk, true, {1, 0, 0, 0}, false},
        {"number 0, not ticked", REG_DWORD, {0, 0, 0, 0}, Close::Ok, true, {0, 0, 0, 0}, true},
        {"number 0, ticked, closed",
         REG_DWORD,
         {0, 0, 0, 0},
         Close::TickAndCloseBox,
         true,
         {0, 0, 0, 0},
         true},
        {"number 1", REG_DWORD, {1, 0, 0, 0}, Close::TickAndOk, false, {1, 0, 0, 0}, false},
        {"text 1", REG_SZ, {'1', 0}, Close::TickAndOk, false, {'1', 0}, false},
        {"empty text, ticked", REG_SZ, {0}, Close::TickAndOk, true, {0}, true},
    };
    RegisterTestOpt();
    SetAnswer(u"StartResult", kOptimizationNotInstalled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::DeleteValue(kOptimization, u"NoInstallWarn", HKEY_LOCAL_MACHINE);
        if (c.type != REG_NONE)
            reg::Set(kOptimization, u"NoInstallWarn", c.type, c.bytes.data(),
                     static_cast<DWORD>(c.bytes.size()), HKEY_LOCAL_MACHINE);
        CConnectionManager manager;
        Connectoid entry = Entry("Work", "TestOpt");

        Notice first = Start(manager, entry, c.close);
        EXPECT_EQ(entry.nOptimizationResult, kOptimizationNotInstalled);
        EXPECT_EQ(manager.IsNoticeShowing(), 0);
        ASSERT_EQ(first.shown, c.shown);
        if (first.shown) {
            EXPECT_EQ(first.title, kNoticeTitle);
            EXPECT_NE(first.icon.find("icon: " + std::to_string(IDI_NOTICE) + "\n"),
                      std::string::npos)
                << first.icon;
            const std::vector<std::u16string> texts = {
                u"The optimization software you requested is not installed.",
                u"To make the most out of your Internet connection, you must install one of the "
                u"web optimization software packages. Note that the software adds optimization "
                u"and caching technology to improve the speed of your Corvex Vantelle connection.",
                u"Reinstall the Corvex Dialer and select any of the web optimization software "
                u"options. Please consult the User Guide for more information.",
            };
            EXPECT_EQ(first.texts, texts);
            EXPECT_EQ(first.flag, 1);
        }
        const reg::Value stored = reg::Read(kOptimization, u"NoInstallWarn", HKEY_LOCAL_MACHINE);
        if (c.type == REG_NONE) {
            EXPECT_NE(stored.rc, ERROR_SUCCESS);
        } else {
            EXPECT_EQ(stored.type, c.type);
            EXPECT_EQ(stored.bytes, c.after);
        }

        EXPECT_EQ(Start(manager, entry, Close::Ok).shown, c.shownAgain);
        EXPECT_EQ(entry.nOptimizationResult, kOptimizationNotInstalled);
    }
}
