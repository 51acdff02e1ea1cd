// The settings sheet as its user meets it: the installed Control Panel (`control`) opens the
// installed applet on a desktop device, and the sheet is worked from the display (xdotool keys
// and clicks) while the stand-in desktop client runs or not. What is checked is what another
// program sees: the registry, run/ui.log, the debugger output and the texts of the sheet's
// windows.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialup_values.h"
#include "panel_device.h"
#include "support/registry.h"

namespace {

namespace fs = std::filesystem;
namespace reg = testing_support::registry;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

constexpr const char* kClientKey = "SOFTWARE\\Halvoran\\Client\\hvclient";
constexpr char16_t kClientKeyW[] = u"SOFTWARE\\Halvoran\\Client\\hvclient";

struct Child {
    HWND hwnd;
    std::string cls, title;
};

// The windows below `parent`, in every process, depth first.
void Descendants(HWND parent, std::vector<Child>& out) {
    for (HWND c = GetWindow(parent, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {}, title[256] = {};
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, title, sizeof title);
        out.push_back({c, cls, title});
        Descendants(c, out);
    }
}

// A visible window below `sheet` of that class (and title, when given).
HWND Find(HWND sheet, const char* cls, const char* title = nullptr) {
    std::vector<Child> all;
    Descendants(sheet, all);
    for (const Child& c : all)
        if (c.cls == cls && (title == nullptr || c.title == title) && IsWindowVisible(c.hwnd))
            return c.hwnd;
    return 0;
}

std::string Num(long value) {
    return std::to_string(value);
}

class SheetOnTheDisplayTest : public PanelDeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        PanelDeviceTest::SetUp();
        SetProfile("Network", "HostName", "testpc.example.net");
        SetProfile("Device", "VolumeSerial", "3803430231");  // machine number 42
        reg::SetString(kClientKeyW, u"Language", u"XX", HKEY_LOCAL_MACHINE);
        reg::SetDword(kClientKeyW, u"EMailOptimizationEnabled", 0, HKEY_LOCAL_MACHINE);
        panel_testing::StoreDialupDefaults();  // opening writes none of its own
        SetAnswers("");
    }
    void TearDown() override {
        if (control_ && !control_->Ended()) {
            control_->Kill(SIGKILL);
            control_->Wait();
        }
        if (client_) {
            client_->Kill(SIGKILL);
            client_->Wait();
        }
        PanelDeviceTest::TearDown();
    }

    // `control HVPANEL.cpl` until the sheet "[2307]" is up, moved away from other tests'
    // windows and above them.
    HWND Open() {
        errors_ = (Device() / "control.err").string();
        control_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors_,
                                     (testing_support::BinDir() / "hostctl").string(), "run",
                                     "C:\\Windows\\control.exe", "HVPANEL.cpl"});
        HWND sheet = 0;
        EXPECT_TRUE(WaitFor(
            [&] { return (sheet = FindWindowA(nullptr, "[2307]")) != 0 || control_->Ended(); }));
        if (sheet == 0) return 0;
        SendMessageA(sheet, WM_NULL, 0, 0);  // answered once the sheet's loop runs
        // The frame the host drew around the sheet is the X window to move.
        auto frame = RunProcess({"xprop", "-id", Num(sheet), "_HOST_FRAME"});
        const size_t mark = frame.out.find('#');
        EXPECT_NE(mark, std::string::npos) << frame.out << frame.err;
        const std::string outer = mark == std::string::npos
                                      ? Num(sheet)
                                      : Num(std::stol(frame.out.substr(mark + 1), nullptr, 0));
        RunProcess({"xdotool", "windowmove", "--sync", outer, "560", "300", "windowraise", outer});
        RECT r{};
        EXPECT_TRUE(WaitFor([&] {
            return GetWindowRect(sheet, &r) && r.left >= 560 && r.left < 600 && r.top >= 300 &&
                   r.top < 360;
        })) << r.left
            << "," << r.top;
        return sheet;
    }
    // Keys and text to the sheet, which gives them to its focus.
    static void Keys(HWND sheet, const std::vector<std::string>& keys) {
        for (const std::string& k : keys) RunProcess({"xdotool", "key", "--window", Num(sheet), k});
    }
    // A click with the display's own pointer, `dy` pixels below the window's top, in the middle.
    static void ClickIn(HWND window, int dy = -1) {
        RECT r{};
        ASSERT_TRUE(GetWindowRect(window, &r));
        const int y = dy >= 0 ? r.top + dy : (r.top + r.bottom) / 2;
        auto run =
            RunProcess({"xdotool", "mousemove", Num((r.left + r.right) / 2), Num(y), "click", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // Shows the tab `steps` to the right of the first: by the keyboard (the tab row has the
    // focus at the start), or as the sheet's own message PSM_SETCURSEL.
    static HWND Tab(HWND sheet, int steps, const char* cls, const char* title = nullptr,
                    bool byKeys = false) {
        if (byKeys) {
            for (int i = 0; i < steps; ++i) Keys(sheet, {"Right"});
        } else {
            PostMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(steps), 0);
        }
        HWND found = 0;
        EXPECT_TRUE(WaitFor([&] { return (found = Find(sheet, cls, title)) != 0; }))
            << "no " << cls << " " << (title ? title : "");
        return found;
    }
    // Waits for `control` to end: its exit code; its standard error in Errors().
    int Closed() {
        if (!WaitFor([&] { return control_->Ended(); })) {
            ADD_FAILURE() << "the sheet stayed open\n" << UiLog();
            control_->Kill(SIGKILL);
        }
        int code = control_->Wait();
        std::ifstream in(errors_);
        errorText_.assign(std::istreambuf_iterator<char>(in), {});
        return code;
    }
    const std::string& Errors() const { return errorText_; }

    // The stand-in client with these commands, up to its window.
    // It finds its libraries on the build's module path, which the applet does not use.
    void StartClient(const std::vector<std::string>& commands, const char* until) {
        std::vector<std::string> argv{(testing_support::BinDir() / "hvclient").string()};
        argv.insert(argv.end(), commands.begin(), commands.end());
        setenv("HOST_MODULE_PATH", testing_support::LibDir().c_str(), 1);
        client_ = std::make_unique<ChildProcess>(argv);
        unsetenv("HOST_MODULE_PATH");
        std::string line;
        while (client_->ReadLine(line) && line != until) {
        }
        ASSERT_EQ(line, until);
    }
    // The client key's values (names and bytes), for "nothing written".
    std::map<std::string, std::vector<BYTE>> ClientValues() {
        std::map<std::string, std::vector<BYTE>> values;
        HKEY key = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return values;
        for (DWORD i = 0;; ++i) {
            char name[256];
            BYTE data[1024];
            DWORD nameSize = sizeof name, size = sizeof data, type = 0;
            if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &size) !=
                ERROR_SUCCESS)
                break;
            values[name] = std::vector<BYTE>(data, data + size);
        }
        RegCloseKey(key);
        return values;
    }
    // What control `id` of `window` shows, read from outside as `hostctl ctl` does, or "".
    static std::string Describe(HWND window, int id) {
        std::string text;
        return host::DescribeControl(window, id, text) ? text : std::string();
    }
    // The value of the line "name: value" in what control `id` of `window` shows.
    static std::string Shown(HWND window, int id, const std::string& name) {
        const std::string lines = "\n" + Describe(window, id);
        const size_t at = lines.find("\n" + name + ": ");
        if (at == std::string::npos) return "(none)";
        const size_t from = at + name.size() + 3;
        return lines.substr(from, lines.find('\n', from) - from);
    }
    // A click with the display's own pointer in the middle of control `id` of `page`.
    static void ClickControl(HWND page, int id) {
        RECT r{};
        ASSERT_EQ(std::sscanf(Shown(page, id, "rect").c_str(), "%d %d %d %d", &r.left, &r.top,
                              &r.right, &r.bottom),
                  4)
            << Describe(page, id);
        POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ASSERT_TRUE(ClientToScreen(page, &middle));
        auto run = RunProcess({"xdotool", "mousemove", Num(middle.x), Num(middle.y), "click", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // The server page, shown by the sheet's own message (the spin is on it).
    static HWND ServerPage(HWND sheet) {
        HWND spin = Tab(sheet, 1, "msctls_updown32");
        return spin != 0 ? GetParent(spin) : 0;
    }
    // What the stand-in client heard, up to a message of the test's own posted behind the
    // applet's.
    std::string ClientHeard() {
        PostMessageA(FindWindowA(nullptr, "hvclient"), WM_USER + 1, 0, 0);
        std::string heard, line;
        while (client_->ReadLine(line) && line != "message 1025 0 0") heard += line + "\n";
        EXPECT_EQ(line, "message 1025 0 0");
        return heard;
    }
    std::unique_ptr<ChildProcess> control_, client_;
    std::string errors_, errorText_;
};

// Open and Escape: the applet's calls, its caption, and nothing but the mail switch written.
TEST_F(SheetOnTheDisplayTest, OpenedAndLeftWithEscape) {
    const auto before = ClientValues();
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    // The first tab, the dial-up page, is up: without engineering options it shows no edit.
    EXPECT_EQ(Find(sheet, "Edit"), 0u);
    // The tabs as another program reads them (hostctl ctl): dial-up, server, About (its
    // template's caption), diagnostics first.
    const std::string tabs = Describe(sheet, IDC_PROPSHEET_TAB);
    std::string firstFour;
    for (size_t at = tabs.find("item "), n = 0; at != std::string::npos && n < 4;
         at = tabs.find("item ", at + 1), ++n)
        firstFour += tabs.substr(at, tabs.find('\n', at) + 1 - at);
    EXPECT_EQ(firstFour,
              "item 0: [4653] (selected)\nitem 1: [4682]\nitem 2: About\nitem 3: [4648]\n")
        << tabs;
    Keys(sheet, {"Escape"});
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_EQ(AppletCalls(), "1 -> 1\n2 -> 1\n8 -> 0\n5 -> 0\n6 -> 0\n7 -> 0\n");
    for (const char* line :
         {"CShareAPI::Init\n", "CCacheAPI::Init\n", "CProxyPage::Load placeholder\n"})
        EXPECT_NE(Errors().find(line), std::string::npos) << line;
    EXPECT_EQ(ClientValues(), before);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

// With engineering options, two steps of the time-out's spin and OK close the sheet without a
// question and without writing: the time-out is no server value.
TEST_F(SheetOnTheDisplayTest, SteppingOnlyTheTimeoutWritesNothing) {
    reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    const auto before = ClientValues();
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    HWND spin = Tab(sheet, 1, "msctls_updown32", nullptr, true);
    ASSERT_NE(spin, 0u);
    ClickIn(spin, 2);
    ClickIn(spin, 2);
    Keys(sheet, {"Return"});  // the tab row keeps the focus: Enter is the sheet's OK
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_EQ(ClientValues(), before);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

// The status page shows the identifier of machine 42 and the client's operating mode: without
// the client its mode reads 0; reopened while the client runs in mode 2, fully optimised.
TEST_F(SheetOnTheDisplayTest, StatusPageShowsTheIdentifierAndTheClientsMode) {
    reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    for (int mode : {-1, 2}) {
        SCOPED_TRACE(mode);
        if (mode >= 0) StartClient({"share|" + Num(mode), "hold"}, "holding");
        HWND sheet = Open();
        ASSERT_NE(sheet, 0u);
        // Dial-up, server, About, diagnostics, status.
        EXPECT_NE(Tab(sheet, 4, "Static", "82S52E3M8AS5E"), 0u);
        EXPECT_NE(Find(sheet, "Static", mode == 2 ? "[4445]" : "[4443]"), 0u);
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(Closed(), 0) << Errors();
        EXPECT_NE(Errors().find(mode == 2 ? "GetOpModeStr = EOM_FULLY_OPTIMIZED\n"
                                          : "GetOpModeStr = EOM_BYPASS_DISCONNECT\n"),
                  std::string::npos)
            << Errors();
    }
}

// A new server name typed into 1179 (clicked through the group box that frames it), then Enter
// (the sheet's OK) and the question answered: YES writes the name, empties the old server's
// addresses and tells the running client by 5042; NO writes nothing.
class SheetOnTheDisplayNewServerNameTest : public SheetOnTheDisplayTest {
protected:
    void TypedThenAnswered(const std::string& answer);
};

void SheetOnTheDisplayNewServerNameTest::TypedThenAnswered(const std::string& answer) {
    reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    SetAnswers(answer + "\n");
    StartClient({"share|0", "mainwindow"}, "mainwindow");
    const auto before = ClientValues();
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    HWND page = ServerPage(sheet);
    ASSERT_NE(page, 0u);
    ClickControl(page, 1179);
    EXPECT_TRUE(WaitFor([&] {
        return Shown(page, 1179, "state").find("focused") != std::string::npos;
    })) << Describe(page, 1179);
    RunProcess({"xdotool", "type", "--window", Num(sheet), "opt.example.net"});
    EXPECT_TRUE(WaitFor([&] { return Shown(page, 1179, "text") == "opt.example.net"; }))
        << Describe(page, 1179);
    Keys(sheet, {"Return"});
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_NE(UiLog().find("text=\"[4614]\""), std::string::npos) << UiLog();
    auto after = ClientValues();
    const std::string heard = ClientHeard();
    if (answer == "YES") {
        const std::string name = "opt.example.net";
        EXPECT_EQ(after["ServerDNSName"],
                  std::vector<BYTE>(name.c_str(), name.c_str() + name.size() + 1));
        for (const char* cleared : {"ServerLastIP", "ServerAltIP", "LoginServerLast"})
            EXPECT_EQ(after[cleared], std::vector<BYTE>{0}) << cleared;
        EXPECT_EQ(heard, "message 5042 0 0\n");
    } else {
        EXPECT_EQ(after, before);
        EXPECT_EQ(heard, "");
    }
}

TEST_F(SheetOnTheDisplayNewServerNameTest, Confirmed) {
    TypedThenAnswered("YES");
}

TEST_F(SheetOnTheDisplayNewServerNameTest, NotConfirmed) {
    TypedThenAnswered("NO");
}

// The purge button (clicked through its group box): with the client running the panel asks it
// (5039) and leaves the cache alone; without it HVCache empties the machine's cache folder but
// for the index and says so (2113); without HVCache the panel says it could not (2012).
class SheetOnTheDisplayPurgeTest : public SheetOnTheDisplayTest {
protected:
    static constexpr const char* kCache = "C/Program Files/Halvoran/Data/000042/MCCACHE";
    static constexpr const char* kPages[] = {"00000001.pag", "00000002.pag"};

    // With pages of an earlier run in the cache folder, the sheet up and the purge clicked.
    HWND OpenAndPurge() {
        reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
        fs::create_directories(Fs(kCache));
        for (const char* name : kPages) std::ofstream(Fs(std::string(kCache) + "/" + name)) << name;
        HWND sheet = Open();
        HWND page = sheet != 0 ? ServerPage(sheet) : 0;
        EXPECT_NE(page, 0u);
        if (page != 0) ClickControl(page, 1092);
        return sheet;
    }
    // Waits for a message box with this text, then leaves the sheet: `control`'s exit code.
    int BoxThenLeave(HWND sheet, const std::string& text) {
        EXPECT_TRUE(WaitFor([&] {
            return UiLog().find("text=\"" + text + "\"") != std::string::npos;
        })) << UiLog();
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        return Closed();
    }
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(Fs(kCache)))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(SheetOnTheDisplayPurgeTest, ThroughTheRunningClient) {
    StartClient({"share|0", "mainwindow"}, "mainwindow");
    HWND sheet = OpenAndPurge();
    ASSERT_NE(sheet, 0u);
    std::string line;
    EXPECT_TRUE(client_->ReadLine(line));
    EXPECT_EQ(line, "message 5039 0 0");
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_EQ(ClientHeard(), "");  // nothing else
    EXPECT_EQ(CacheFiles(), std::vector<std::string>(std::begin(kPages), std::end(kPages)));
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

TEST_F(SheetOnTheDisplayPurgeTest, ThroughTheCacheWhenTheClientIsNotRunning) {
    HWND sheet = OpenAndPurge();
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(BoxThenLeave(sheet, "[2113]"), 0) << Errors();
    // The index is written when `control` unloads the cache.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"index.che"});
    std::ifstream in(Fs(std::string(kCache) + "/index.che"), std::ios::binary);
    const std::string index((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(index, "Halvoran-Cache-File-Index-Version-1.0\r\n");
}

TEST_F(SheetOnTheDisplayPurgeTest, WithoutTheCacheLibrary) {
    ASSERT_TRUE(fs::remove(Fs("C/Program Files/Halvoran/Client/HVCache.dll")));
    HWND sheet = OpenAndPurge();
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(BoxThenLeave(sheet, "[2012] 1"), 0) << Errors();
    EXPECT_EQ(CacheFiles(), std::vector<std::string>(std::begin(kPages), std::end(kPages)));
}

}  // namespace
