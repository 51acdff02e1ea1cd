// The diagnostics, trace, data log and network log pages and the data log window: what each
// loads and stores, their boxes and buttons, what the running client is told and when, and where
// the data log window opens and what it keeps of its place.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DataLogWnd.h"
#include "sheet_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using namespace panel_testing;
using testing_support::ChildProcess;
using testing_support::WaitFor;

constexpr char kTraceKey[] = "SOFTWARE\\Halvoran\\Client\\Trace";
constexpr char kAppLogKey[] = "SOFTWARE\\Halvoran\\Client\\AppLog";

// A number of HKEY_LOCAL_MACHINE `key`, -1 when absent.
long Number(const char* key, const char* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY h = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return -1;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
}
void SetNumber(const char* key, const char* name, DWORD value) {
    HKEY h = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(h);
}
long ClientNumber(const char* name) {
    return Number("SOFTWARE\\Halvoran\\Client\\hvclient", name);
}

bool Checked(HWND page, int id) {
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}
bool Enabled(HWND page, int id) {
    return IsWindowEnabled(GetDlgItem(page, id)) != FALSE;
}

class LogPagesTest : public PanelTest {
protected:
    void TearDown() override {
        CloseDataLogWindow();
        PanelTest::TearDown();
    }
};

// The gateways: trimmed on load; each written only when changed, the second only after the
// first write succeeded; a failed write fails the save.
TEST_F(LogPagesTest, DiagnosticsGatewaysLoadTrimmedAndSaveInOrder) {
    struct Row {
        const char* what;
        const char* lan;     // the new value, or null for unchanged
        const char* mobile;  // likewise
        bool readOnly;
        BOOL result;
        const char* storedLan;
        const char* storedMobile;
    };
    const Row rows[] = {
        {"nothing changed", nullptr, nullptr, true, TRUE, "10.0.0.1", "10.0.0.2"},
        {"both changed", "192.0.2.1", "192.0.2.2", false, TRUE, "192.0.2.1", "192.0.2.2"},
        {"only the mobile one", nullptr, "192.0.2.2", false, TRUE, "10.0.0.1", "192.0.2.2"},
        {"read-only registry", "192.0.2.1", "192.0.2.2", true, FALSE, "10.0.0.1", "10.0.0.2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetString(u"DiagLanGateway", u"  10.0.0.1\t");
        SetString(u"DiagMobileGateway", u"10.0.0.2 ");
        CDiagPage page;
        ASSERT_TRUE(page.Load());
        EXPECT_STREQ(page.m_strDiagLanGateway, "10.0.0.1");
        EXPECT_STREQ(page.m_strDiagMobileGateway, "10.0.0.2");
        // Trimmed but not changed: nothing to write.
        SetString(u"DiagLanGateway", u"10.0.0.1");
        SetString(u"DiagMobileGateway", u"10.0.0.2");
        if (row.lan) page.m_strDiagLanGateway = row.lan;
        if (row.mobile) page.m_strDiagMobileGateway = row.mobile;
        SetProfile("Device", "HklmReadOnly", row.readOnly ? "1" : "0");
        EXPECT_EQ(page.Save(), row.result);
        SetProfile("Device", "HklmReadOnly", "0");
        auto text = [](const reg::Value& v) {
            return std::string(reinterpret_cast<const char*>(v.bytes.data()));
        };
        EXPECT_EQ(text(Client("DiagLanGateway")), row.storedLan);
        EXPECT_EQ(text(Client("DiagMobileGateway")), row.storedMobile);
    }
}

// The trace page on a sheet: the master shows whether either switch is on; unticked it stores
// both as 0 while the boxes keep their ticks; ticked again, the boxes' ticks count once more.
TEST_F(LogPagesTest, TraceMasterGovernsBothSwitches) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetString(u"ServerDNSName", u"old.example.net");
    Start();
    struct Row {
        const char* what;
        std::vector<int> clicks;
        long file, console;
    };
    const Row rows[] = {{"master off", {1211}, 0, 0},
                        {"master off and on again", {1211, 1211}, 1, 0},
                        {"master off and on, console ticked", {1211, 1211, 1213}, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetNumber(kTraceKey, "TraceToFile", 1);
        SetNumber(kTraceKey, "TraceToConsole", 0);
        SetString(u"ServerDNSName", u"old.example.net");
        SetAnswers("YES\n");
        INT_PTR result = Run([&](CDrivenSheet& sheet) {
            SetDlgItemTextA(sheet.Show(sheet.m_protocolPage), 1179, "new.example.net");
            HWND page = sheet.Show(sheet.m_tracePage);
            EXPECT_TRUE(Checked(page, 1211));
            EXPECT_TRUE(Checked(page, 1212));
            EXPECT_FALSE(Checked(page, 1213));
            EXPECT_TRUE(Enabled(page, 1212));
            for (int id : row.clicks) Click(page, id);
            const bool on = Checked(page, 1211);
            EXPECT_EQ(Enabled(page, 1212), on);
            EXPECT_EQ(Enabled(page, 1213), on);
            // Ticks are kept while disabled.
            EXPECT_TRUE(Checked(page, 1212));
            Click(page, 1214);  // does nothing
            sheet.Show(sheet.m_protocolPage);
            sheet.Ok();
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(Number(kTraceKey, "TraceToFile"), row.file);
        EXPECT_EQ(Number(kTraceKey, "TraceToConsole"), row.console);
    }
}

// Logging and to-file ticked, then the page's own button: all three values stored, the client
// told of the change with the new values in place and then of the button, and the data log
// window opened once, answering its presence check. A second press tells the client again.
TEST_F(LogPagesTest, DataLogButtonStoresTellsTheClientAndOpensTheWindow) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    Start();
    auto client = StartClient({"bare", "mainwindow"});
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_dataLogPage);
        EXPECT_EQ(Text(page, 1203), "[4644]");
        EXPECT_EQ(Text(page, 1205), "[4647]");
        EXPECT_FALSE(Enabled(page, 1204));
        EXPECT_FALSE(Enabled(page, 1223));
        EXPECT_TRUE(Checked(page, 1223));  // append is on by default
        Click(page, 1203);
        EXPECT_TRUE(Enabled(page, 1204));
        EXPECT_FALSE(Enabled(page, 1223));
        Click(page, 1204);
        EXPECT_TRUE(Enabled(page, 1223));
        Click(page, 1205);
        Click(page, 1206);  // does nothing
        Click(page, 1205);
        sheet.Cancel();
    });
    EXPECT_EQ(CloseClient(*client),
              (std::vector<std::string>{
                  "message 5043 2 0", "logswitches 1 1 1 - - -", "message 5043 0 0",
                  "logswitches 1 1 1 - - -", "message 5043 2 0", "logswitches 1 1 1 - - -",
                  "message 5043 0 0", "logswitches 1 1 1 - - -", "message 16 0 0"}));
    EXPECT_EQ(ClientNumber("DataLogEnabled"), 1);
    EXPECT_EQ(ClientNumber("DataLogToFile"), 1);
    EXPECT_EQ(ClientNumber("DataLogAppend"), 1);
    EXPECT_TRUE(g_bDataLogOn);
    EXPECT_TRUE(g_bDataLogToFile);
    EXPECT_TRUE(g_bDataLogAppend);
    HWND window = FindWindowA(nullptr, "[4641]");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window, DataLogWnd().m_hWnd);
    EXPECT_EQ(GetWindow(window, GW_OWNER), 0u);
    EXPECT_EQ(SendMessageA(window, 5031, 0, 0), 1);
    // Only one: the window made first is still the one.
    int windows = 0;
    EnumWindows(
        [](HWND h, LPARAM count) {
            char title[32] = {};
            GetWindowTextA(h, title, sizeof title);
            if (std::strcmp(title, "[4641]") == 0) ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    EXPECT_EQ(windows, 1);
}

// The stored switches come from the boxes as the button finds them; logging off stores the
// boxes' ticks all the same, and closes nothing.
TEST_F(LogPagesTest, LogButtonsStoreWhatTheBoxesSay) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    Start();
    struct Row {
        const char* what;
        bool network;
        std::vector<int> clicks;  // before the button
        long enabled, toFile, append;
    };
    const Row rows[] = {
        {"data: append cleared", false, {1203, 1204, 1223}, 1, 1, 0},
        {"data: append cleared, no file", false, {1203, 1204, 1223, 1204}, 1, 0, 0},
        {"data: nothing ticked", false, {}, 0, 0, 1},
        {"network: all on", true, {1207, 1208}, 1, 1, 1},
        {"network: append cleared", true, {1207, 1208, 1224}, 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reg::DeleteKey(kClientKey, HKEY_LOCAL_MACHINE);
        SetDword(u"EngineeringOptionsActive", 0x80);
        SetString(u"Language", u"XX");
        CloseDataLogWindow();
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(row.network ? static_cast<CPropertyPage&>(sheet.m_netLogPage)
                                               : sheet.m_dataLogPage);
            for (int id : row.clicks) Click(page, id);
            Click(page, row.network ? 1209 : 1205);
            if (row.network) {
                EXPECT_EQ(GetParent(GetFocus()), page);
            }
            sheet.Cancel();
        });
        const char* prefix = row.network ? "NetLog" : "DataLog";
        EXPECT_EQ(ClientNumber((std::string(prefix) + "Enabled").c_str()), row.enabled);
        EXPECT_EQ(ClientNumber((std::string(prefix) + "ToFile").c_str()), row.toFile);
        EXPECT_EQ(ClientNumber((std::string(prefix) + "Append").c_str()), row.append);
        // Only the data log page opens the window, and only with logging on.
        EXPECT_EQ(DataLogWnd().m_hWnd != 0, !row.network && row.enabled == 1);
    }
}

// The data log window takes its stored place only when all four values are there and within
// 2000 either way; otherwise the template's. Moved, it stores where it is.
TEST_F(LogPagesTest, DataLogWindowPlacement) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    Start();
    CDataLogWnd& window = DataLogWnd();
    ASSERT_TRUE(window.Create());
    RECT own{};
    GetWindowRect(window.m_hWnd, &own);
    CloseDataLogWindow();
    reg::DeleteKey(u"SOFTWARE\\Halvoran\\Client\\AppLog", HKEY_LOCAL_MACHINE);
    struct Row {
        const char* what;
        LONG left, top, width, height;  // -1: absent
        bool stored;
    };
    const Row rows[] = {{"all four", 30, 40, 300, 200, true},
                        {"left at the limit", 2000, -2000, 300, 200, true},
                        {"left beyond", 2500, 40, 300, 200, false},
                        {"top below the limit", 30, -2001, 300, 200, false},
                        {"no height", 30, 40, 300, -1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reg::DeleteKey(u"SOFTWARE\\Halvoran\\Client\\AppLog", HKEY_LOCAL_MACHINE);
        const char* names[] = {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight"};
        const LONG values[] = {row.left, row.top, row.width, row.height};
        for (int i = 0; i < 4; ++i)
            if (values[i] != -1) SetNumber(kAppLogKey, names[i], static_cast<DWORD>(values[i]));
        ASSERT_TRUE(DataLogWnd().Create());
        RECT r{};
        GetWindowRect(DataLogWnd().m_hWnd, &r);
        const RECT expected =
            row.stored ? RECT{row.left, row.top, row.left + row.width, row.top + row.height} : own;
        EXPECT_EQ(r.left, expected.left);
        EXPECT_EQ(r.top, expected.top);
        EXPECT_EQ(r.right, expected.right);
        EXPECT_EQ(r.bottom, expected.bottom);
        CloseDataLogWindow();
    }
    // A move stores the window's rectangle; maximised, nothing is stored.
    ASSERT_TRUE(DataLogWnd().Create());
    HWND hwnd = DataLogWnd().m_hWnd;
    MoveWindow(hwnd, 50, 60, 320, 210, TRUE);
    EXPECT_EQ(Number(kAppLogKey, "WindowLeft"), 50);
    EXPECT_EQ(Number(kAppLogKey, "WindowTop"), 60);
    EXPECT_EQ(Number(kAppLogKey, "WindowWidth"), 320);
    EXPECT_EQ(Number(kAppLogKey, "WindowHeight"), 210);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_EQ(Number(kAppLogKey, "WindowLeft"), 50);
    EXPECT_EQ(Number(kAppLogKey, "WindowWidth"), 320);
    // Closing it ends it.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(testing_support::PumpUntil([&] { return !IsWindow(hwnd); }));
    EXPECT_EQ(DataLogWnd().m_hWnd, 0u);
}

// Opened by the switch with no stored place, the window goes beside the sheet, clear of it, on
// the screen: to its right, else its left, else below it. Minimised, the next switch restores and
// shows it. A stored place still wins.
TEST_F(LogPagesTest, DataLogSwitchPlacesTheWindowClearOfTheSheetAndBringsItBack) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetProfile("Device", "ScreenWidth", "1024");
    SetProfile("Device", "ScreenHeight", "768");
    Start();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Row {
        const char* what;
        int x, y, width, height;  // the sheet
    };
    const Row rows[] = {{"room on the right", 20, 20, 400, 300},
                        {"room on the left only", screenWidth - 420, 20, 400, 300},
                        {"room below only", 100, 20, screenWidth - 200, 300},
                        {"no room", 0, 0, screenWidth, screenHeight - 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reg::DeleteKey(u"SOFTWARE\\Halvoran\\Client\\AppLog", HKEY_LOCAL_MACHINE);
        HWND sheet = CreateWindowExA(0, "STATIC", "sheet", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                     row.x, row.y, row.width, row.height, 0, 0, 0, nullptr);
        ASSERT_NE(sheet, 0u);
        RECT other{};
        ASSERT_TRUE(GetWindowRect(sheet, &other));
        ApplyDataLogSwitch(TRUE, FALSE, FALSE, sheet);
        HWND window = DataLogWnd().m_hWnd;
        ASSERT_NE(window, 0u);
        RECT own{};
        ASSERT_TRUE(GetWindowRect(window, &own));
        EXPECT_GE(own.left, 0);
        EXPECT_GE(own.top, 0);
        EXPECT_LE(own.right, screenWidth);
        EXPECT_LE(own.bottom, screenHeight);
        if (std::strcmp(row.what, "no room") == 0) {
            // Over the sheet's lower right, never its caption and tabs.
            EXPECT_GE(own.top, other.top + 80);
        } else {
            const bool overlaps = own.left < other.right && other.left < own.right &&
                                  own.top < other.bottom && other.top < own.bottom;
            EXPECT_FALSE(overlaps)
                << own.left << "," << own.top << " " << own.right << "," << own.bottom;
        }

        ShowWindow(window, SW_MINIMIZE);
        EXPECT_TRUE(IsIconic(window));
        ApplyDataLogSwitch(TRUE, FALSE, FALSE, sheet);
        EXPECT_EQ(DataLogWnd().m_hWnd, window);
        EXPECT_FALSE(IsIconic(window));
        EXPECT_TRUE(IsWindowVisible(window));
        CloseDataLogWindow();
        DestroyWindow(sheet);
    }
    // A stored place is kept, whatever the sheet covers.
    for (auto [name, value] : {std::pair{"WindowLeft", 30},
                               {"WindowTop", 40},
                               {"WindowWidth", 300},
                               {"WindowHeight", 200}})
        SetNumber(kAppLogKey, name, static_cast<DWORD>(value));
    HWND sheet = CreateWindowExA(0, "STATIC", "sheet", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0,
                                 500, 400, 0, 0, 0, nullptr);
    ApplyDataLogSwitch(TRUE, FALSE, FALSE, sheet);
    RECT own{};
    ASSERT_TRUE(GetWindowRect(DataLogWnd().m_hWnd, &own));
    EXPECT_EQ(own.left, 30);
    EXPECT_EQ(own.top, 40);
    CloseDataLogWindow();
    DestroyWindow(sheet);
}

// ---- The client reads the switches as soon as it is told.

// Whether thread `tid` of this process sleeps (as the registry does while it waits for another
// writer).
bool Sleeping(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
    return in && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
}

// A window "hvclient" on a thread of its own that holds a write transaction of the device's
// registry (readers still read) until the panel's thread is found waiting to write; then it
// takes what was posted meanwhile, lets go, and takes the rest up to the page button's 5043 0.
// Each 5043 records the data log switches as they were read when it was taken.
class HeldClient {
public:
    HeldClient(const std::filesystem::path& database, pid_t panelThread)
        : thread_([this, database, panelThread] { Run(database, panelThread); }) {
        EXPECT_TRUE(WaitFor([&] { return ready_.load(); }));
    }
    ~HeldClient() {
        if (thread_.joinable()) thread_.join();
    }
    // The panel's thread goes on to write: from here on its sleeping means waiting.
    void Go() { going_ = true; }
    std::vector<std::string> Seen() {
        thread_.join();
        return seen_;
    }

private:
    static std::string Switches() {
        std::string text;
        for (const char* name : {"DataLogEnabled", "DataLogToFile", "DataLogAppend"})
            text += " " + std::to_string(ClientNumber(name));
        return text;
    }
    // Takes the 5043s waiting; true once wParam 0 was among them.
    bool Take() {
        MSG m;
        bool last = false;
        while (PeekMessageA(&m, 0, 5043, 5043, PM_REMOVE)) {
            seen_.push_back(std::to_string(m.wParam) + Switches());
            last = last || m.wParam == 0;
        }
        return last;
    }
    void Run(const std::filesystem::path& database, pid_t panelThread) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "HeldClient";
        RegisterClassA(&wc);
        HWND window =
            CreateWindowExA(0, "HeldClient", "hvclient", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        sqlite3* db = nullptr;
        const bool held =
            sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        EXPECT_TRUE(held) << sqlite3_errmsg(db);
        Switches();  // this thread has read the database before
        ready_ = true;
        EXPECT_TRUE(WaitFor([&] { return going_.load() && Sleeping(panelThread); }, 20000, 1));
        bool last = Take();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (!last) {
            EXPECT_TRUE(WaitFor([&] { return Take(); }, 20000, 5));
        }
        DestroyWindow(window);
    }

    std::atomic<bool> ready_{false}, going_{false};
    std::vector<std::string> seen_;
    std::thread thread_;
};

TEST_F(LogPagesTest, ClientToldOnlyOnceTheSwitchesAreWritten) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    Start();
    std::vector<std::string> seen;
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_dataLogPage);
        Click(page, 1203);
        Click(page, 1204);
        {
            HeldClient client(Device() / "registry.db", self);
            client.Go();
            Click(page, 1205);
            seen = client.Seen();
        }
        sheet.Cancel();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"2 1 1 1", "0 1 1 1"}));
}

}  // namespace
