// The Windows CE dialer's dialogs in this process, made from the handheld resource library and
// driven by the messages their command bars, tabs and lists send: each dialog's bar and what its
// buttons do, buttons shown and hidden where the desktop dialogs enable and disable them, the two
// tabbed dialogs' pages, the log viewers' dates and export names, the lock dialogs, a locked
// device's information, the port found by the plug-and-play identifier, and the device plug-in's
// own failure numbers as the dialer reads them. Also the handheld strings the dialer names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../modal_driver.h"
#include "../scripted_engine.h"
#include "../stored_text.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialerApp.h"
#include "dialer/app/StatusDialog.h"
#include "dialer/app/dialogs/AlertLogDialog.h"
#include "dialer/app/dialogs/CallHistoryDialog.h"
#include "dialer/app/dialogs/ConnectionSettingsDialog.h"
#include "dialer/app/dialogs/DeviceInfoDialog.h"
#include "dialer/app/dialogs/DiagnosticsDialog.h"
#include "dialer/app/dialogs/DialogCommandBar.h"
#include "dialer/app/dialogs/HardwareLockDialog.h"
#include "dialer/app/dialogs/ModemLockDialog.h"
#include "dialer/app/dialogs/PreferencesDialog.h"
#include "dialer/ce/ModemDevice.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"
#include "handheld_fixture.h"
#include "host/text.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

namespace fs = std::filesystem;
namespace reg = testing_support::registry;
using dialer_tests::WithDialog;

const std::u16string& kRoot = dialer_tests::kHandheldRoot;
const std::u16string kCard = u"AirCard 510";
constexpr char16_t kScripted[] = u"Test\\CeScripted";

std::string Utf8(HWND window) {
    char16_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return host::WideToUtf8(text);
}

bool Visible(HWND dialog, int id) {
    return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

HWND Bar(HWND dialog) {
    return GetDlgItem(dialog, static_cast<int>(kDialogBarId));
}

// The bar's buttons in order, 0 for a separator.
std::vector<int> BarButtons(HWND bar) {
    std::vector<int> commands;
    const int count = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button{};
        SendMessageW(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
        commands.push_back(button.idCommand);
    }
    return commands;
}

bool Hidden(HWND bar, int command) {
    return SendMessageW(bar, TB_ISBUTTONHIDDEN, command, 0) != 0;
}

// Every command of the bar's menu bar, pop-up by pop-up (0 for a separator).
std::vector<int> MenuBarCommands(HWND bar) {
    std::vector<int> commands;
    HMENU menu = CommandBar_GetMenu(bar, 0);
    for (int i = 0; menu != 0 && i < GetMenuItemCount(menu); ++i) {
        HMENU popup = GetSubMenu(menu, i);
        for (int j = 0; popup != 0 && j < GetMenuItemCount(popup); ++j)
            commands.push_back(static_cast<int>(GetMenuItemID(popup, j)));
    }
    return commands;
}

void Command(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(Bar(dialog)));
}

// The tab picked as a tap picks it: selected, then the parent told.
void PickTab(HWND dialog, int tabs, int index) {
    HWND control = GetDlgItem(dialog, tabs);
    SendMessageW(control, TCM_SETCURSEL, index, 0);
    NMHDR header{control, static_cast<UINT_PTR>(tabs), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, tabs, reinterpret_cast<LPARAM>(&header));
}

std::vector<std::string> TabCaptions(HWND dialog, int tabs) {
    std::vector<std::string> captions;
    HWND control = GetDlgItem(dialog, tabs);
    const int count = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(control, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        captions.push_back(host::WideToUtf8(text));
    }
    return captions;
}

// The handheld dialer as start-up leaves it: the handheld resource library under the name the
// dialer loads, its settings and logs open in UTC, the card registered with the scripted
// device plug-in, whose answers each test writes.
class CeDialogsTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        dialer_tests::UseHandheldResources(Device());
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) tz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();

        for (const char16_t* log : {u"CallLog", u"AlertLog"})
            reg::SetDword(kRoot, log, 10, HKEY_LOCAL_MACHINE);
        fs::create_directories(Fs("Windows"));
        fs::create_directories(Fs("Program Files/Corvex Dialer"));  // the handheld's log folder
        fs::copy_file(testing_support::LibDir() / "CeScripted.so", Fs("Windows/CeScripted.dll"));
        reg::SetString(CardKey(), u"DLL", u"\\Windows\\CeScripted.dll", HKEY_LOCAL_MACHINE);
        reg::SetDword(kRoot + u"\\Devices\\@All", u"Any", 1, HKEY_LOCAL_MACHINE);
        Answer(u"Open", 0);
        engine_.devices = {kCard};
        ASSERT_TRUE(app_.LoadResourceLibrary());
        ASSERT_TRUE(app_.OpenSettings());
        app_.OpenLogs();
    }
    void TearDown() override {
        for (auto& dialog : open_)
            if (dialog->m_hWnd != 0) dialog->DestroyWindow();
        open_.clear();
        if (hadTz_)
            setenv("TZ", tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ModulePathTest::TearDown();
    }

    static std::u16string CardKey() { return kRoot + u"\\Devices\\" + kCard; }
    // The scripted plug-in's result for an operation, and its text or number.
    static void Answer(const char16_t* operation, DWORD result) {
        reg::SetDword(kScripted, operation, result, HKEY_LOCAL_MACHINE);
    }
    static void AnswerText(const char16_t* operation, const char16_t* text) {
        reg::SetString(kScripted, (std::u16string(operation) + u"Text").c_str(), text,
                       HKEY_LOCAL_MACHINE);
    }
    static void AnswerValue(const char16_t* operation, DWORD value) {
        reg::SetDword(kScripted, (std::u16string(operation) + u"Value").c_str(), value,
                      HKEY_LOCAL_MACHINE);
    }
    CConnectionManager& Manager() {
        CConnectionManager& manager = app_.GetConnectionManager();
        if (!manager.IsLoaded()) {
            EXPECT_EQ(manager.Load(app_.GetResourceHandle(), &engine_, &app_.GetCallLogWriter()),
                      1);
        }
        return manager;
    }
    // Made from its template as a modeless dialog, kept until the test ends.
    template <typename Dialog>
    Dialog& Open(std::unique_ptr<Dialog> dialog, UINT id) {
        EXPECT_TRUE(dialog->Create(id));
        Dialog& made = *dialog;
        open_.push_back(std::move(dialog));
        return made;
    }

    CDialerApp app_;
    ScriptedEngine engine_;
    std::vector<std::unique_ptr<CWnd>> open_;
    bool hadTz_ = false;
    std::string tz_;
};

// Every dialog makes its bar in its initialisation: a visible child 0xE800 of the bar style,
// the log viewers' menu bar, the others' buttons in their order; Preferences never shows
// Delete, and Device Information shows Lock Code only for a device with a lock.
TEST_F(CeDialogsTest, EveryDialogCarriesItsCommandBar) {
    dialer_tests::PutMachineEntry(u"1", u"Work", 0xFFFFFFFF);
    CConnectionManager& manager = Manager();
    struct Case {
        const char* what;
        std::function<CWnd&()> open;
        std::vector<int> buttons;
        std::vector<int> menu;
        std::vector<int> hidden;
    };
    auto settings = std::make_unique<CConnectionSettingsDialog>(manager);
    auto alerts = std::make_unique<CAlertLogDialog>();
    auto calls = std::make_unique<CCallHistoryDialog>();
    auto preferences = std::make_unique<CPreferencesDialog>();
    auto info = std::make_unique<CDeviceInfoDialog>(manager);
    auto diagnostics = std::make_unique<CDiagnosticsDialog>(manager, nullptr);
    auto hardware = std::make_unique<CHardwareLockDialog>(manager);
    auto modem = std::make_unique<CModemLockDialog>();
    const std::vector<int> logMenu = {ID_LOG_EXPORT, 0, ID_LOG_CLEAR};
    const Case cases[] = {
        {"Connection Settings",
         [&]() -> CWnd& { return Open(std::move(settings), IDD_CONNECTION_SETTINGS); },
         {ID_BAR_SAVE, ID_BAR_DELETE},
         {},
         {ID_BAR_SAVE}},
        {"Alert Log",
         [&]() -> CWnd& { return Open(std::move(alerts), IDD_ALERT_LOG); },
         {},
         logMenu,
         {}},
        {"Call History",
         [&]() -> CWnd& { return Open(std::move(calls), IDD_CALL_HISTORY); },
         {},
         logMenu,
         {}},
        {"Preferences",
         [&]() -> CWnd& { return Open(std::move(preferences), IDD_PREFERENCES); },
         {ID_BAR_SAVE, ID_BAR_DELETE},
         {},
         {ID_BAR_DELETE}},
        {"Device Information",
         [&]() -> CWnd& { return Open(std::move(info), IDD_DEVICE_INFO); },
         {ID_BAR_REFRESH, 0, ID_BAR_LOCK_CODE},
         {},
         {ID_BAR_LOCK_CODE}},
        {"Diagnostics",
         [&]() -> CWnd& { return Open(std::move(diagnostics), IDD_DIAGNOSTICS); },
         {ID_BAR_RUN_TESTS},
         {},
         {}},
        {"Hardware Lock",
         [&]() -> CWnd& { return Open(std::move(hardware), IDD_HARDWARE_LOCK); },
         {ID_BAR_OK, ID_BAR_CANCEL},
         {},
         {}},
        {"Wireless Modem Lock",
         [&]() -> CWnd& { return Open(std::move(modem), IDD_MODEM_LOCK); },
         {ID_BAR_OK, ID_BAR_CANCEL},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWnd& dialog = c.open();
        HWND bar = Bar(dialog);
        ASSERT_NE(bar, 0u);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(bar, GWL_STYLE)), kDialogBarStyle);
        EXPECT_EQ(BarButtons(bar), c.buttons);
        EXPECT_EQ(MenuBarCommands(bar), c.menu);
        for (int command : c.buttons) {
            if (command == 0) continue;
            const bool hidden =
                std::find(c.hidden.begin(), c.hidden.end(), command) != c.hidden.end();
            EXPECT_EQ(Hidden(bar, command), hidden) << command;
        }
    }
}

// The bar style gets its flags only when menu bar, adornments and buttons all came; the lock
// dialogs' bar takes its images from a bitmap of its own, as bitmap 187 is the banner.
TEST_F(CeDialogsTest, BarStyleFlagsOnlyForACompleteBar) {
    const struct {
        UINT menu, buttons, images;
        BOOL made;
    } cases[] = {
        {0, IDR_SETTINGS_BAR, 0, TRUE},        {IDR_LOG_MENU_BAR, 0, 0, TRUE},
        {0, IDR_LOCK_BAR, IDB_LOCK_BAR, TRUE}, {0, IDR_LOCK_BAR, 0, FALSE},
        {999, IDR_SETTINGS_BAR, 0, FALSE},     {0, 998, 0, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.menu << " " << c.buttons << " " << c.images);
        CDialog& dialog = Open(std::make_unique<CDialog>(IDD_ABOUT), IDD_ABOUT);
        CCeCommandBar bar;
        EXPECT_EQ(CreateDialogCommandBar(bar, &dialog, c.menu, c.buttons, c.images), c.made);
        EXPECT_EQ(bar.GetBarStyle(), c.made ? 0x2800u | kDialogBarDoneStyles : 0x2800u);
    }
}

// Save shows while there is something to save and saves; Delete shows for an entry that may be
// deleted; the tabs split the fields over two pages, the connection list on both.
TEST_F(CeDialogsTest, ConnectionSettingsBarAndTabs) {
    dialer_tests::PutMachineEntry(u"1", u"Work", 0xFFFFFFFF);
    dialer_tests::PutMachineEntry(u"2", u"Kept", 0xFFFFFFFF & ~(1u << 5));
    dialer_tests::PutMachineEntry(u"3", u"New Connection", 0xFFFFFFFF);
    auto settings = std::make_unique<CConnectionSettingsDialog>(Manager());
    settings->SetInitialSelection(_T("Kept"));
    HWND dialog = Open(std::move(settings), IDD_CONNECTION_SETTINGS);
    HWND bar = Bar(dialog);
    EXPECT_TRUE(Hidden(bar, ID_BAR_SAVE));
    EXPECT_TRUE(Hidden(bar, ID_BAR_DELETE));
    DestroyWindow(dialog);

    settings = std::make_unique<CConnectionSettingsDialog>(Manager());
    settings->SetInitialSelection(_T("Work"));
    dialog = Open(std::move(settings), IDD_CONNECTION_SETTINGS);
    bar = Bar(dialog);
    EXPECT_TRUE(Hidden(bar, ID_BAR_SAVE));
    EXPECT_FALSE(Hidden(bar, ID_BAR_DELETE));
    SetWindowTextW(GetDlgItem(dialog, IDC_SETTINGS_PHONE), u"5551234");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS_PHONE, EN_CHANGE),
                 static_cast<LPARAM>(GetDlgItem(dialog, IDC_SETTINGS_PHONE)));
    EXPECT_FALSE(Hidden(bar, ID_BAR_SAVE));
    Command(dialog, ID_BAR_SAVE);
    EXPECT_EQ(
        dialer_tests::StoredText(HKEY_LOCAL_MACHINE, kRoot + u"\\Connectoids\\1", u"DisplayPhone"),
        "5551234");
    EXPECT_TRUE(Hidden(bar, ID_BAR_SAVE));

    EXPECT_EQ(TabCaptions(dialog, IDC_SETTINGS_TABS),
              (std::vector<std::string>{"Settings", "Security"}));
    const int pages[2][6] = {
        {IDC_SETTINGS_PHONE_LABEL, IDC_SETTINGS_PHONE, IDC_SETTINGS_DEVICE_LABEL,
         IDC_SETTINGS_DEVICE, IDC_SETTINGS_OPTIMIZATION_LABEL, IDC_SETTINGS_OPTIMIZATION},
        {IDC_SETTINGS_USER_LABEL, IDC_SETTINGS_USER, IDC_SETTINGS_PASSWORD_LABEL,
         IDC_SETTINGS_PASSWORD, IDC_SETTINGS_DOMAIN_LABEL, IDC_SETTINGS_DOMAIN}};
    // The first look is at the page the dialog opened on, then the tabs are picked.
    bool opened = true;
    for (int page : {0, 1, 0}) {
        SCOPED_TRACE(page);
        if (!opened) PickTab(dialog, IDC_SETTINGS_TABS, page);
        opened = false;
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_SETTINGS_TABS), TCM_GETCURSEL, 0, 0), page);
        for (int shown = 0; shown < 2; ++shown)
            for (int id : pages[shown]) EXPECT_EQ(Visible(dialog, id), shown == page) << id;
        EXPECT_TRUE(Visible(dialog, IDC_SETTINGS_CONNECTION));
        EXPECT_TRUE(Visible(dialog, IDC_SETTINGS_CONNECTION_LABEL));
    }

    // "New Connection" starts an entry named "My Connection" (the handheld's strings 95, 96).
    HWND combo = GetDlgItem(dialog, IDC_SETTINGS_CONNECTION);
    const LRESULT fresh = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(u"New Connection"));
    ASSERT_NE(fresh, CB_ERR);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(fresh), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS_CONNECTION, CBN_SELCHANGE),
                 static_cast<LPARAM>(combo));
    char16_t started[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageW(combo, CB_GETCURSEL, 0, 0)),
                 reinterpret_cast<LPARAM>(started));
    EXPECT_EQ(host::WideToUtf8(started), "My Connection");
}

// Preferences' Save does what the desktop OK does: the settings written.
TEST_F(CeDialogsTest, PreferencesSaveWritesTheSettings) {
    auto preferences = std::make_unique<CPreferencesDialog>();
    HWND dialog = Open(std::move(preferences), IDD_PREFERENCES);
    SendMessageW(GetDlgItem(dialog, IDC_PREF_DISABLE_PRECALL), BM_SETCHECK, BST_CHECKED, 0);
    Command(dialog, ID_BAR_SAVE);
    const reg::Value value = reg::Read(kRoot, u"DisablePrecall", HKEY_CURRENT_USER);
    ASSERT_EQ(value.bytes.size(), 4u);
    EXPECT_EQ(value.bytes[0], 1);
}

// The date column reads string 56 with the weekday and month names of the library, in local
// time; export proposes "Alert" or "Call", 14 digits of the time and ".log". The list, fitted
// to the window, leaves the Export and Clear Records buttons under it in sight. The menu bar's
// Clear and the call history's Clear Records button empty their logs.
TEST_F(CeDialogsTest, LogViewersDatesExportNamesAndClearing) {
    const struct {
        time_t time;
        const char* date;
        const char* stamp;
    } times[] = {
        {1000000000, "Sunday September 9, 2001 01:46:40", "20010909014640"},
        {1700000000, "Tuesday November 14, 2023 22:13:20", "20231114221320"},
        {951782400, "Tuesday February 29, 2000 00:00:00", "20000229000000"},
    };
    for (const auto& t : times) {
        app_.GetAlertLogWriter().Write(_T("Alert"), _T("Work"), _T("555"), t.time);
        const int32_t call = app_.GetCallLogWriter().StartCall(_T("555"), _T("Work"), t.time);
        app_.GetCallLogWriter().EndCall(call, 0, 0, t.time);
    }
    auto alerts = std::make_unique<CAlertLogDialog>();
    auto calls = std::make_unique<CCallHistoryDialog>();
    CAlertLogDialog& alertLog = Open(std::move(alerts), IDD_ALERT_LOG);
    CCallHistoryDialog& callHistory = Open(std::move(calls), IDD_CALL_HISTORY);
    HWND alertDialog = alertLog;
    HWND callDialog = callHistory;
    for (HWND list :
         {GetDlgItem(alertDialog, IDC_ALERT_LIST), GetDlgItem(callDialog, IDC_CALL_LIST)}) {
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
        for (int i = 0; i < 3; ++i) {
            // Newest first.
            char16_t text[128] = {};
            LVITEMW item{};
            item.pszText = text;
            item.cchTextMax = 128;
            SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            EXPECT_EQ(host::WideToUtf8(text), times[2 - i].date);
        }
    }
    const struct {
        HWND dialog;
        int list;
        int buttons[2];
    } layouts[] = {
        {alertDialog, IDC_ALERT_LIST, {ID_LOG_EXPORT, ID_LOG_CLEAR}},
        {callDialog, IDC_CALL_LIST, {IDC_CALL_EXPORT, IDC_CALL_CLEAR}},
    };
    for (const auto& layout : layouts) {
        ShowWindow(layout.dialog, SW_SHOW);
        RECT client{}, list{};
        GetClientRect(layout.dialog, &client);
        MapWindowPoints(layout.dialog, 0, reinterpret_cast<POINT*>(&client), 2);
        GetWindowRect(GetDlgItem(layout.dialog, layout.list), &list);
        EXPECT_LT(list.top, list.bottom);
        for (int id : layout.buttons) {
            HWND button = GetDlgItem(layout.dialog, id);
            RECT r{};
            GetWindowRect(button, &r);
            EXPECT_TRUE(IsWindowVisible(button)) << id;
            EXPECT_FALSE(r.left < list.right && list.left < r.right && r.top < list.bottom &&
                         list.top < r.bottom)
                << id << " under the list";
            EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                        r.bottom <= client.bottom)
                << id << " outside the window";
        }
    }
    for (const auto& t : times) {
        EXPECT_EQ(host::WideToUtf8(static_cast<LPCTSTR>(alertLog.ProposedExportName(t.time))),
                  std::string("Alert") + t.stamp + ".log");
        EXPECT_EQ(host::WideToUtf8(static_cast<LPCTSTR>(callHistory.ProposedExportName(t.time))),
                  std::string("Call") + t.stamp + ".log");
    }

    Command(alertDialog, ID_LOG_CLEAR);
    SendMessageW(callDialog, WM_COMMAND, MAKEWPARAM(IDC_CALL_CLEAR, BN_CLICKED),
                 static_cast<LPARAM>(GetDlgItem(callDialog, IDC_CALL_CLEAR)));
    EXPECT_EQ(SendMessageW(GetDlgItem(alertDialog, IDC_ALERT_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(GetDlgItem(callDialog, IDC_CALL_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(app_.GetAlertLogStore().BeginRead(), LOG_EMPTY);
    EXPECT_EQ(app_.GetCallLogStore().BeginRead(), LOG_EMPTY);
}

// Device Information asks the card through its plug-in: Lock Code shows for a card with a lock;
// a locked card asks for its code, and the bar's Cancel of the lock dialog leaves it locked
// with string 260 shown; the bar's OK with the code unlocks it and its information shows.
TEST_F(CeDialogsTest, DeviceInformationOfALockedCard) {
    Answer(u"IsLocked", 0);
    Answer(u"GetManufacturer", 0);
    AnswerText(u"GetManufacturer", u"Halvoran Devices");
    auto info = std::make_unique<CDeviceInfoDialog>(Manager());
    HWND dialog = Open(std::move(info), IDD_DEVICE_INFO);
    auto choose = [&] {
        HWND list = GetDlgItem(dialog, IDC_INFO_DEVICE);
        SendMessageW(list, CB_SETCURSEL, 1, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_INFO_DEVICE, CBN_SELCHANGE),
                     static_cast<LPARAM>(list));
    };
    for (DWORD supported : {0u, 1u}) {
        Answer(u"IsLockSupported", supported);
        choose();
        EXPECT_EQ(Hidden(Bar(dialog), ID_BAR_LOCK_CODE), supported == 0) << supported;
        EXPECT_NE(Utf8(GetDlgItem(dialog, IDC_INFO_TEXT)).find("Halvoran Devices"),
                  std::string::npos);
    }

    Answer(u"IsLocked", 1);
    EXPECT_TRUE(WithDialog(
        u"Wireless Modem Lock", [](HWND lock) { SendMessageW(lock, WM_COMMAND, ID_BAR_CANCEL, 0); },
        [&] { Command(dialog, ID_BAR_REFRESH); }));
    CString locked;
    locked.LoadString(IDS_DEVICE_LOCKED);
    EXPECT_EQ(IDS_DEVICE_LOCKED, 260);
    EXPECT_EQ(Utf8(GetDlgItem(dialog, IDC_INFO_STATUS)),
              host::WideToUtf8(static_cast<LPCTSTR>(locked)));
    EXPECT_EQ(Utf8(GetDlgItem(dialog, IDC_INFO_STATUS)),
              "The requested device is locked.  It must be unlocked for use.");
    EXPECT_FALSE(Visible(dialog, IDC_INFO_TEXT));

    Answer(u"Unlock", 1);
    Answer(u"SetLockEnabled", 1);
    EXPECT_TRUE(WithDialog(
        u"Wireless Modem Lock",
        [](HWND lock) {
            SetWindowTextW(GetDlgItem(lock, IDC_LOCK_CODE), u"1234");
            SendMessageW(lock, WM_COMMAND, ID_BAR_OK, 0);
        },
        [&] { Command(dialog, ID_BAR_REFRESH); }));
    EXPECT_TRUE(Visible(dialog, IDC_INFO_TEXT));
    EXPECT_EQ(Manager().GetDevice(kCard.c_str(), FALSE)->GetLockCode(), u"1234");

    // A later prompt whose code the card refuses leaves the accepted code kept for the lock at
    // the exit.
    Answer(u"Unlock", 0);
    bool refused = false;
    EXPECT_TRUE(WithDialog(
        u"Wireless Modem Lock",
        [&](HWND lock) {
            SetWindowTextW(GetDlgItem(lock, IDC_LOCK_CODE), u"0000");
            SendMessageW(lock, WM_COMMAND, ID_BAR_OK, 0);
            // The card was asked and said no: the prompt says so and stays.
            refused = Visible(lock, IDC_LOCK_INVALID);
            SendMessageW(lock, WM_COMMAND, ID_BAR_CANCEL, 0);
        },
        [&] { Command(dialog, ID_BAR_REFRESH); }));
    EXPECT_TRUE(refused);
    EXPECT_EQ(Manager().GetDevice(kCard.c_str(), FALSE)->GetLockCode(), u"1234");
}

// The Hardware Lock dialog's bar: Cancel ends it as its Cancel button does.
TEST_F(CeDialogsTest, HardwareLockBarCancel) {
    CHardwareLockDialog dialog(Manager());
    dialog.SetDevice(kCard.c_str());
    INT_PTR result = -1;
    EXPECT_TRUE(WithDialog(
        u"Hardware Lock", [](HWND lock) { SendMessageW(lock, WM_COMMAND, ID_BAR_CANCEL, 0); },
        [&] { result = dialog.DoModal(); }));
    EXPECT_EQ(result, IDCANCEL);
}

// Diagnostics: its tabs hold the list and the recommendations; running the tests from the bar
// goes back to the list, and the port is found by the card's plug-and-play identifier, which
// the driver list knows where its name is unknown.
TEST_F(CeDialogsTest, DiagnosticsTabsAndThePortOfTheIdentifier) {
    reg::SetString(CardKey(), u"PnpId", u"HLV510-", HKEY_LOCAL_MACHINE);
    reg::SetString(u"Drivers\\Active\\07", u"Key", u"Drivers\\PCMCIA\\HLV510", HKEY_LOCAL_MACHINE);
    reg::SetString(u"Drivers\\Active\\07", u"Name", u"COM7:", HKEY_LOCAL_MACHINE);
    reg::SetString(u"Drivers\\Active\\07", u"PnpId", u"HLV510-0001", HKEY_LOCAL_MACHINE);
    auto diagnostics = std::make_unique<CDiagnosticsDialog>(Manager(), nullptr);
    HWND dialog = Open(std::move(diagnostics), IDD_DIAGNOSTICS);
    EXPECT_EQ(TabCaptions(dialog, IDC_DIAG_TABS),
              (std::vector<std::string>{"Tests", "Recommendation"}));
    EXPECT_TRUE(Visible(dialog, IDC_DIAG_LIST));
    EXPECT_FALSE(Visible(dialog, IDC_DIAG_RECOMMENDATION));
    PickTab(dialog, IDC_DIAG_TABS, 1);
    EXPECT_FALSE(Visible(dialog, IDC_DIAG_LIST));
    EXPECT_TRUE(Visible(dialog, IDC_DIAG_RECOMMENDATION));

    SendMessageW(GetDlgItem(dialog, IDC_DIAG_DEVICE), CB_SETCURSEL, 1, 0);
    Command(dialog, ID_BAR_RUN_TESTS);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_DIAG_TABS), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(Visible(dialog, IDC_DIAG_LIST));
    EXPECT_FALSE(Visible(dialog, IDC_DIAG_RECOMMENDATION));
    char16_t port[64] = {};
    LVITEMW item{};
    item.iSubItem = 1;
    item.pszText = port;
    item.cchTextMax = 64;
    SendMessageW(GetDlgItem(dialog, IDC_DIAG_LIST), LVM_GETITEMTEXTW, 0,
                 reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::u16string(port), u"COM7:");
}

// The card plug-in's own failures (322 to 329) have no texts of the dialer's: the pre-call check
// reads them as "no data" (308), a low-battery-or-signal warning; the dialer's own numbers pass.
TEST_F(CeDialogsTest, PluginFailureNumbersReadAsNoDataInThePreCallCheck) {
    const struct {
        DWORD power;
        DWORD stored;
        int result;
    } cases[] = {
        {322, 308, kDialLowBatteryOrSignal}, {324, 308, kDialLowBatteryOrSignal},
        {327, 308, kDialLowBatteryOrSignal}, {329, 308, kDialLowBatteryOrSignal},
        {310, 310, kDialLowBatteryOrSignal}, {313, 313, kDialUnsuccessful},
    };
    CConnectionManager& manager = Manager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        Answer(u"GetPowerStatus", c.power);
        Connectoid entry{};
        entry.Clear();
        lstrcpyn(entry.szName, _T("Work"), 64);
        lstrcpyn(entry.szDevice, kCard.c_str(), 64);
        EXPECT_EQ(manager.PreCallCheck(entry), c.result);
        EXPECT_EQ(entry.dwPreCallResult, c.stored);
    }
}

// The status window, with the bitmap its owner-drawn pre-call button draws.
class StatusWindow : public CStatusDialog {
public:
    HBITMAP PrecallBitmap() const { return m_precall.m_bitmap; }
};

// The pre-call button's picture changed again and again (a cancel's warning, the idle picture of
// a refresh, a failed check's): it draws the bitmap of the picture, and every bitmap it held
// before, or was given, is deleted.
TEST_F(CeDialogsTest, ThePrecallButtonKeepsOnlyTheBitmapItDraws) {
    dialer_tests::PutMachineEntry(u"1", u"Work", 0xFFFFFFFF);
    reg::SetString(kRoot + u"\\Connectoids\\1", u"Device", kCard, HKEY_LOCAL_MACHINE);
    reg::SetString(kRoot + u"\\Connectoids\\1", u"PhoneNumber", u"555", HKEY_LOCAL_MACHINE);
    Answer(u"GetPowerStatus", 313);  // a power fault: the check fails
    Manager();
    // The template's window is a child: of a dialog here, which takes it along when it goes.
    CDialog& parent = Open(std::make_unique<CDialog>(IDD_ABOUT), IDD_ABOUT);
    auto made = std::make_unique<StatusWindow>();
    StatusWindow& status = *made;
    ASSERT_TRUE(made->Create(IDD_STATUS, &parent));
    open_.push_back(std::move(made));
    HWND window = status;
    HWND button = GetDlgItem(window, IDC_PRECALL);
    const struct {
        int control;
        WORD code;
    } kSteps[] = {
        {ID_BAR_DISCONNECT, 0},            // cancelled: the warning
        {IDC_CONNECTIONS, CBN_SELCHANGE},  // the controls refreshed: idle
        {IDC_PRECALL, BN_CLICKED},         // the check failed
    };
    std::set<HGDIOBJ> held;
    for (int round = 0; round < 10; ++round) {
        for (const auto& step : kSteps) {
            const HBITMAP before = status.PrecallBitmap();
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(step.control, step.code),
                         static_cast<LPARAM>(GetDlgItem(window, step.control)));
            const HBITMAP drawn = status.PrecallBitmap();
            ASSERT_NE(drawn, 0u);
            EXPECT_NE(drawn, before) << "step " << step.control << " in round " << round;
            held.insert(drawn);
            held.insert(static_cast<HGDIOBJ>(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0)));
        }
    }
    held.erase(0);
    for (HGDIOBJ bitmap : held) {
        BITMAP bm{};
        EXPECT_EQ(GetObjectW(bitmap, sizeof bm, &bm) != 0, bitmap == status.PrecallBitmap())
            << bitmap;
    }
}

// The strings the handheld dialer names by the desktop's symbols stand at the handheld
// library's own numbers: the desktop library's text where it has the same, else its own.
class CeStringsTest : public testing_support::ModulePathTest {};

TEST_F(CeStringsTest, HandheldStringsStandAtTheirOwnNumbers) {
    const struct {
        UINT symbol;
        UINT handheld;
        UINT desktop;
        const char* own;  // null: the desktop text
    } rows[] = {
        {IDS_CANCEL_BUTTON, 34, 80, nullptr},
        {IDS_DISCONNECT_BUTTON, 35, 48, nullptr},
        {IDS_CONNECT_BUTTON, 36, 49, nullptr},
        {IDS_NEW_CONNECTION, 95, 66, nullptr},
        {IDS_MY_CONNECTION, 96, 67, nullptr},
        {IDS_PRECALL_PROMPT, 329, 72,
         "Tap button at left to run a pre-call check for the connection selected below."},
        {IDS_PRECALL_DEVICE_IN_USE, 328, 73, nullptr},
        {IDS_DEVICE_IN_USE, 331, 74, nullptr},
        {IDS_SAVE_CHANGES, 326, 70, nullptr},
        {IDS_SAVE_CONNECTION_SETTINGS, 327, 71, nullptr},
        {IDS_DELETE_CONNECTION_SETTINGS, 321, 75, nullptr},
        {IDS_DELETE_CONNECTION_QUESTION, 322, 76, nullptr},
        {IDS_CONNECTION_DELETION, 323, 77, nullptr},
        {IDS_DELETE_CONNECTION_FAILED, 324, 78, nullptr},
        {IDS_INVALID_CONNECTION_SAVE, 325, 79, nullptr},
        {IDS_CALL_ENDED, 356, 69, nullptr},
        {IDS_NUMBER, 382, 64, nullptr},
        {IDS_KILOBYTES, 379, 34, nullptr},
        {IDS_MEGABYTES, 380, 35, nullptr},
        {IDS_GIGABYTES, 381, 36, nullptr},
        {IDS_TAB, 94, 65, "Tab"},
        {IDS_NO_CALLS_TO_EXPORT, 259, 143, nullptr},
        {IDS_DEVICE_LOCKED, 260, 259, nullptr},
        {IDS_ENTRY_INCOMPLETE, 357, 260,
         "Connection settings blank or device unavailable.  Please check settings."},
    };
    HMODULE desktop = LoadLibraryA("DialRes001.dll");
    ASSERT_NE(desktop, 0u);
    auto desktopText =
        reinterpret_cast<const char* (*)(UINT)>(GetProcAddress(desktop, "DLLGetString"));
    HMODULE handheld = LoadLibraryW(u"ceDialRes001.dll");
    ASSERT_NE(handheld, 0u);
    auto handheldText =
        reinterpret_cast<const WCHAR* (*)(UINT)>(GetProcAddress(handheld, "DLLGetString"));
    ASSERT_NE(desktopText, nullptr);
    ASSERT_NE(handheldText, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.handheld);
        EXPECT_EQ(row.symbol, row.handheld);
        const std::string expected = row.own != nullptr ? row.own : desktopText(row.desktop);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(host::WideToUtf8(handheldText(row.symbol)), expected);
    }
    FreeLibrary(handheld);
    FreeLibrary(desktop);
}

}  // namespace
