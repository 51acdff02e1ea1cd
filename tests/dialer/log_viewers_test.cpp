// The call history and alert log dialogs in this process, made from their templates and driven
// by the messages their menus, headers and frames send: the lists they fill from log files that
// tests/peers/logstore.py writes (or the store itself, for records no writer makes), sorting,
// clearing, exporting through the Save As dialog's scripted answers, and fitting the list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device_files.h"
#include "dialer/app/DialerApp.h"
#include "dialer/app/dialogs/AlertLogDialog.h"
#include "dialer/app/dialogs/CallHistoryDialog.h"
#include "dialer/core/LogStore.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"
#include "host/text.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/wait.h"

namespace {

constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";

template <typename Base>
class Exposed : public Base {
public:
    CListCtrl& List() { return this->m_list; }
    void UseResources(HINSTANCE library) { this->m_hResources = library; }
};
using CallHistory = Exposed<CCallHistoryDialog>;
using AlertLog = Exposed<CAlertLogDialog>;

class LogViewersTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        for (const char* name : {"TZ", "LC_ALL"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? old : "", old != nullptr});
        }
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        tzset();
        Setting("CallLog", 10);
        Setting("AlertLog", 10);
    }
    void TearDown() override {
        if (calls_.m_hWnd != 0) calls_.DestroyWindow();
        if (alerts_.m_hWnd != 0) alerts_.DestroyWindow();
        for (const auto& s : saved_) {
            if (s.had)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        tzset();
        ModulePathTest::TearDown();
    }
    void Setting(const char* name, DWORD value) {
        testing_support::registry::SetDword(host::Utf8ToWide(kRoot), host::Utf8ToWide(name).c_str(),
                                            value, HKEY_LOCAL_MACHINE);
    }
    void Peer(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(HOST_TEST_SOURCE_DIR) + "/peers/logstore.py"};
        for (const auto& a : args)
            argv.push_back(a == "@call"     ? Fs("call.log").string()
                           : a == "@alerts" ? Fs("alerts.log").string()
                                            : a);
        auto result = testing_support::RunProcess(argv);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    // The two calls and two alerts of the acceptance check.
    void WriteFixtures() {
        dialer_tests::WriteTwoCallsAndTwoAlerts([&](std::vector<std::string> args) {
            args[1] = "@" + args[1].substr(0, args[1].find('.'));
            Peer(args);
        });
    }
    // The application as start-up leaves it; false without a display.
    bool Start() {
        if (!testing_support::HaveDisplay()) return false;
        EXPECT_TRUE(app_.LoadResourceLibrary());
        EXPECT_TRUE(app_.OpenSettings());
        app_.OpenLogs();
        return true;
    }
    std::string File(const char* name) const {
        std::ifstream in(Fs(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> Column(CListCtrl& list, int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetItemCount(); ++i)
            texts.push_back(static_cast<LPCTSTR>(list.GetItemText(i, column)));
        return texts;
    }
    static void Command(CWnd& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, id, 0); }
    static void ClickHeader(CWnd& dialog, int column) {
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = ::GetDlgItem(dialog, IDC_CALL_LIST);
        click.hdr.idFrom = IDC_CALL_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        dialog.SendMessage(WM_NOTIFY, IDC_CALL_LIST, reinterpret_cast<LPARAM>(&click));
    }
    static std::string CurrentDirectory() {
        char directory[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, directory);
        return directory;
    }
    // The next questions' answers, from the first line on.
    void Answer(const std::string& lines) {
        SetAnswers(lines);
        std::filesystem::remove(Device() / "run" / "answers.pos");
    }
    // Exports the dialog's list with the Save As dialog answering `answer`.
    void Export(CWnd& dialog, const std::string& answer) {
        Answer(answer + "\n");
        Command(dialog, ID_LOG_EXPORT);
    }
    // A call record put into the store as it stands.
    void AppendCall(const std::string& name, const std::string& number, uint32_t start,
                    uint32_t end, uint32_t received, uint32_t transmitted) {
        CallRecord record = {};
        std::memcpy(record.connectionName, name.data(),
                    std::min(name.size(), sizeof record.connectionName));
        std::memcpy(record.numberDialed, number.data(),
                    std::min(number.size(), sizeof record.numberDialed));
        record.startTime = start;
        record.endTime = end;
        record.bytesReceived = received;
        record.bytesTransmitted = transmitted;
        ASSERT_EQ(app_.GetCallLogStore().Append(&record, 0), 0);
    }

    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
    CDialerApp app_;
    CallHistory calls_;
    AlertLog alerts_;
};

constexpr char kCallExport[] =
    "Sun Sep  9 02:46:40 2001\tWork\t5559876\t4882\t200\tSun Sep  9 03:46:40 2001\r\n"
    "Sun Sep  9 01:46:40 2001\tHome\t5551234\t0\t1\tSun Sep  9 01:47:40 2001\r\n";

// The acceptance check's exports, newest first, the fields unquoted; header clicks on
// "Connection" sort ascending, then descending; the working directory is kept.
TEST_F(LogViewersTest, ExportsTheListsInDisplayOrder) {
    WriteFixtures();
    Setting("ExportSeparator", 0);
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    const std::string directory = CurrentDirectory();

    Export(calls_, "\\out.txt");
    EXPECT_EQ(File("out.txt"), kCallExport);
    EXPECT_EQ(CurrentDirectory(), directory);
    EXPECT_NE(UiLog().find("title=\"Select Name for CSV File\" "
                           "filter=\"CSV Text Files (*.txt)\\0*.txt\""),
              std::string::npos)
        << UiLog();

    ClickHeader(calls_, CCallHistoryDialog::kName);
    Export(calls_, "\\out.txt");  // an existing file is replaced
    EXPECT_EQ(File("out.txt").rfind("Sun Sep  9 01:46:40 2001\tHome\t", 0), 0u) << File("out.txt");
    ClickHeader(calls_, CCallHistoryDialog::kName);
    Export(calls_, "\\out.txt");
    EXPECT_EQ(File("out.txt"), kCallExport);
    EXPECT_TRUE(calls_.IsSortDescending());

    // Into another folder: the dialog moves the working directory, the export puts it back.
    std::filesystem::create_directories(Fs("Exports"));
    Export(calls_, "\\Exports\\calls.txt");
    EXPECT_EQ(File("Exports/calls.txt"), kCallExport);
    EXPECT_EQ(CurrentDirectory(), directory);
    EXPECT_FALSE(std::filesystem::exists(Fs("Exports/call.log")));
}

TEST_F(LogViewersTest, AlertExportUsesTheSeparatorSetting) {
    WriteFixtures();
    Setting("ExportSeparator", 1);
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    ASSERT_TRUE(alerts_.Create(IDD_ALERT_LOG));
    Export(alerts_, "\\alerts.txt");
    EXPECT_EQ(File("alerts.txt"),
              "Sun Sep  9 03:46:40 2001,Weak, Signal,Work,5559876\r\n"
              "Sun Sep  9 01:46:40 2001,Battery Low,Home,5551234\r\n");
}

// Each Sort menu command and the header clicks, on records whose columns all order differently.
TEST_F(LogViewersTest, SortCommandsAndHeaderClicksOrderTheList) {
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    //       name    number  start end   received     transmitted
    AppendCall("b", "3", 200, 900, 3 * 1024, 1 * 1024);
    AppendCall("C", "1", 300, 700, 1 * 1024, 2 * 1024);
    AppendCall("a", "2", 100, 800, 2 * 1024, 3 * 1024);
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    EXPECT_EQ(Column(calls_.List(), 1), (std::vector<std::string>{"a", "C", "b"}));

    const struct {
        UINT command;
        std::vector<std::string> names;
    } kCases[] = {
        {ID_SORT_DATE_ASCENDING, {"a", "b", "C"}},
        {ID_SORT_DATE_DESCENDING, {"C", "b", "a"}},
        {ID_SORT_CONNECTION_ASCENDING, {"a", "b", "C"}},
        {ID_SORT_CONNECTION_DESCENDING, {"C", "b", "a"}},
        {ID_SORT_NUMBER_ASCENDING, {"C", "a", "b"}},
        {ID_SORT_NUMBER_DESCENDING, {"b", "a", "C"}},
        {ID_SORT_RECEIVED_ASCENDING, {"C", "a", "b"}},
        {ID_SORT_RECEIVED_DESCENDING, {"b", "a", "C"}},
        {ID_SORT_TRANSMITTED_ASCENDING, {"b", "C", "a"}},
        {ID_SORT_TRANSMITTED_DESCENDING, {"a", "C", "b"}},
    };
    for (const auto& c : kCases) {
        Command(calls_, c.command);
        EXPECT_EQ(Column(calls_.List(), 1), c.names) << "command " << c.command;
    }

    // A header click sorts ascending unless that column is sorted ascending already; column 5
    // by the end time.
    const struct {
        int column;
        std::vector<std::string> names;
    } kClicks[] = {
        {5, {"C", "a", "b"}}, {5, {"b", "a", "C"}}, {5, {"C", "a", "b"}},
        {2, {"C", "a", "b"}}, {0, {"a", "b", "C"}}, {0, {"C", "b", "a"}},
    };
    for (const auto& c : kClicks) {
        ClickHeader(calls_, c.column);
        EXPECT_EQ(Column(calls_.List(), 1), c.names) << "column " << c.column;
    }
    // After a descending menu sort, a click on that column sorts ascending.
    Command(calls_, ID_SORT_NUMBER_DESCENDING);
    ClickHeader(calls_, 2);
    EXPECT_EQ(Column(calls_.List(), 1), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_FALSE(calls_.IsSortDescending());
}

// Records no writer makes: names filling their whole field, separators in names, the extreme
// times and byte counts.
TEST_F(LogViewersTest, ListsShowRecordsAtTheirLimits) {
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    const std::string fullName(64, 'N');
    const std::string fullNumber(128, '9');
    AppendCall(fullName, fullNumber, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1023);
    AppendCall("Tab\there, and;", "555", 1000000000, 1000000000, 1024, 0);
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    CListCtrl& list = calls_.List();
    ASSERT_EQ(list.GetItemCount(), 2);
    // Newest first; a call in progress shows its start as its end, and zero kB.
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Tab\there, and;", fullName}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"555", fullNumber}));
    EXPECT_EQ(Column(list, 0),
              (std::vector<std::string>{"Sun Sep  9 01:46:40 2001", "Thu Jan  1 00:00:00 1970"}));
    EXPECT_EQ(Column(list, 5),
              (std::vector<std::string>{"Sun Sep  9 01:46:40 2001", "Sun Feb  7 06:28:15 2106"}));
    EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"1", "4194303"}));
    EXPECT_EQ(Column(list, 4), (std::vector<std::string>{"0", "0"}));

    // The separator inside a field is written as it stands.
    Setting("ExportSeparator", 0);
    Export(calls_, "\\limits.txt");
    EXPECT_EQ(
        File("limits.txt").rfind("Sun Sep  9 01:46:40 2001\tTab\there, and;\t555\t1\t0\tSun", 0),
        0u)
        << File("limits.txt");
}

// Clear Log asks nothing; an empty list exports nothing and says so; the log's numbers go on.
TEST_F(LogViewersTest, ClearLogEmptiesLogAndList) {
    WriteFixtures();
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    ASSERT_TRUE(alerts_.Create(IDD_ALERT_LOG));
    ASSERT_EQ(calls_.List().GetItemCount(), 2);
    ASSERT_EQ(alerts_.List().GetItemCount(), 2);
    Command(calls_, ID_CALL_LOG_CLEAR);
    Command(alerts_, ID_ALERT_LOG_CLEAR);
    EXPECT_EQ(calls_.List().GetItemCount(), 0);
    EXPECT_EQ(alerts_.List().GetItemCount(), 0);
    EXPECT_EQ(app_.GetCallLogStore().BeginRead(), LOG_EMPTY);
    EXPECT_EQ(app_.GetAlertLogStore().BeginRead(), LOG_EMPTY);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();

    Export(calls_, "\\empty.txt");
    Export(alerts_, "\\empty.txt");
    const std::string log = UiLog();
    EXPECT_NE(log.find("There are no call history items to export!"), std::string::npos) << log;
    EXPECT_NE(log.find("There are no alert log items to export!"), std::string::npos) << log;
    EXPECT_NE(log.find("No items to export!"), std::string::npos) << log;
    EXPECT_EQ(log.find("GetSaveFileName"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(Fs("empty.txt")));

    calls_.DestroyWindow();
    AppendCall("Again", "1", 5, 5, 0, 0);
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    EXPECT_EQ(Column(calls_.List(), 1), (std::vector<std::string>{"Again"}));
    CallRecord record = {};
    const uint32_t third = 3;
    ASSERT_EQ(app_.GetCallLogStore().Find(0, 4, &third, 0, &record), 1);
}

// Cancelled, refused and unwritable choices: nothing written, the directory kept.
TEST_F(LogViewersTest, ExportThatCannotWriteLeavesNothing) {
    WriteFixtures();
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    const std::string directory = CurrentDirectory();

    Export(calls_, "CANCEL");
    // A missing folder is refused by the dialog; the next answer cancels.
    Answer("\\Missing\\out.txt\nCANCEL\n");
    Command(calls_, ID_LOG_EXPORT);
    EXPECT_EQ(UiLog().find("Couldn't save CSV file"), std::string::npos) << UiLog();
    EXPECT_NE(UiLog().find("refused="), std::string::npos) << UiLog();
    // A file another program holds without sharing cannot be replaced.
    HANDLE held = CreateFileA("\\held.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Export(calls_, "\\held.txt");
    CloseHandle(held);
    EXPECT_NE(UiLog().find("text=\"Couldn't save CSV file\""), std::string::npos) << UiLog();
    EXPECT_EQ(File("held.txt"), "");
    EXPECT_EQ(CurrentDirectory(), directory);
    EXPECT_FALSE(std::filesystem::exists(Fs("out.txt")));
    EXPECT_FALSE(std::filesystem::exists(Fs("Missing")));
}

// The export's Save As dialog starts in the dialer's folder, beside its resource library: a
// library that is loaded is not written over, the export says it was not saved, and the dialer
// goes on with its strings and dialogs.
TEST_F(LogViewersTest, ExportOntoTheLoadedResourceLibraryIsNotSaved) {
    std::filesystem::copy_file(testing_support::LibDir() / "DialRes001.so",
                               Fs("Windows/DialRes001.dll"));
    const std::string library = File("Windows/DialRes001.dll");
    WriteFixtures();
    Setting("ExportSeparator", 0);
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));

    Export(calls_, "\\Windows\\DialRes001.dll");
    EXPECT_NE(UiLog().find("text=\"Couldn't save CSV file\""), std::string::npos) << UiLog();
    EXPECT_TRUE(File("Windows/DialRes001.dll") == library) << "the library was written over";
    Export(calls_, "\\out.txt");
    EXPECT_EQ(File("out.txt"), kCallExport);
    ASSERT_TRUE(alerts_.Create(IDD_ALERT_LOG));
    EXPECT_EQ(alerts_.List().GetItemCount(), 2);
}

// A write cut short (the file may grow no further) is a file not saved.
TEST_F(LogViewersTest, ExportCutShortIsNotSaved) {
    Setting("CallLog", 100);
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    for (uint32_t i = 0; i < 60; ++i)
        AppendCall("Connection number " + std::to_string(i), "5551234", 1000000000 + i,
                   1000000060 + i, i, i);
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    ASSERT_EQ(calls_.List().GetItemCount(), 60);

    struct rlimit before = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit cut = before;
    cut.rlim_cur = 2048;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    Export(calls_, "\\out.txt");
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(File("out.txt").size(), 2048u);
    EXPECT_NE(UiLog().find("text=\"Couldn't save CSV file\""), std::string::npos) << UiLog();
}

// Texts of another resource library longer than the filter ever was are offered whole.
TEST_F(LogViewersTest, ExportFilterTakesTheLibrarysLongDescription) {
    WriteFixtures();
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    HMODULE longTexts = LoadLibraryA("OptLongRes.dll");
    ASSERT_NE(longTexts, 0u);
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    calls_.UseResources(longTexts);
    Export(calls_, "CANCEL");
    EXPECT_NE(UiLog().find("filter=\"" + std::string(300, 'F') + " (*.txt)\\0*.txt\""),
              std::string::npos)
        << UiLog();
    FreeLibrary(longTexts);
}

// Opening a viewer on a call log damaged on the disk shows an empty list; the log is still
// kept: a call made afterwards is recorded, with the earlier ones, and the file opens again.
TEST_F(LogViewersTest, ACallAfterTheViewerMetADamagedLogIsRecorded) {
    WriteFixtures();
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    {
        std::fstream file(Fs("call.log"), std::ios::in | std::ios::out | std::ios::binary);
        file.write("MZ", 2);
    }
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    EXPECT_EQ(calls_.List().GetItemCount(), 0);
    calls_.DestroyWindow();

    AppendCall("Later", "5550000", 1000010000, 1000010060, 5, 6);
    ASSERT_TRUE(calls_.Create(IDD_CALL_HISTORY));
    EXPECT_EQ(Column(calls_.List(), CCallHistoryDialog::kName),
              (std::vector<std::string>{"Later", "Work", "Home"}));
    app_.GetCallLogStore().Close();
    CLogStore reopened;
    EXPECT_EQ(reopened.Open(_T("call.log"), kCallLogTag, kLogRecordVersion, sizeof(CallRecord), 10),
              0);
}

// WM_SIZE and WM_SHOWWINDOW put the list 10 units inside the client area on every side. The
// client area begins below the menu bar: the window's hit test finds the bar just above it.
TEST_F(LogViewersTest, ListFollowsTheClientArea) {
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    for (CLogDialog* dialog :
         {static_cast<CLogDialog*>(&calls_), static_cast<CLogDialog*>(&alerts_)}) {
        const bool call = dialog == &calls_;
        ASSERT_TRUE(dialog->Create(call ? IDD_CALL_HISTORY : IDD_ALERT_LOG));
        HWND list = ::GetDlgItem(*dialog, call ? IDC_CALL_LIST : IDC_ALERT_LIST);
        // The list's place relative to the client area's edges once the window has taken
        // what it was sent.
        auto expectFitted = [&](const char* when) {
            RECT client = {}, placed = {};
            auto fitted = [&] {
                testing_support::DispatchPending();
                ::GetClientRect(*dialog, &client);
                ::GetWindowRect(list, &placed);
                MapWindowPoints(0, *dialog, reinterpret_cast<LPPOINT>(&placed), 2);
                return placed.left == 10 && placed.top == 10 && placed.right == client.right - 10 &&
                       placed.bottom == client.bottom - 10;
            };
            EXPECT_TRUE(testing_support::WaitFor(fitted, 5000, 5))
                << when << ": " << placed.left << "," << placed.top << "," << placed.right << ","
                << placed.bottom << " in " << client.right << "x" << client.bottom;
        };
        dialog->SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER);
        expectFitted("after WM_SIZE");
        POINT origin{20, 0};
        ASSERT_TRUE(::ClientToScreen(*dialog, &origin));
        EXPECT_EQ(dialog->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(origin.x, origin.y - 1)), HTMENU);
        EXPECT_EQ(dialog->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(origin.x, origin.y)), HTCLIENT);
        ::MoveWindow(list, 0, 0, 5, 5, TRUE);
        dialog->SendMessage(WM_SHOWWINDOW, TRUE, 0);
        expectFitted("after WM_SHOWWINDOW");
    }
}

}  // namespace

namespace {

// F1 opens the help file at the dialog's own topic; Close takes the menu away and ends the run.
TEST_F(LogViewersTest, HelpAndClose) {
    if (!Start()) GTEST_SKIP() << testing_support::kNoDisplay;
    const struct {
        CLogDialog* dialog;
        UINT templateId;
        const char* help;
    } kCases[] = {
        {&calls_, IDD_CALL_HISTORY, "command=15 data=174"},
        {&alerts_, IDD_ALERT_LOG, "command=15 data=188"},
    };
    for (const auto& c : kCases) {
        ASSERT_TRUE(c.dialog->Create(c.templateId));
        ASSERT_NE(::GetMenu(*c.dialog), 0u);
        HELPINFO help = {};
        help.cbSize = sizeof help;
        c.dialog->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        EXPECT_NE(UiLog().find(c.help), std::string::npos) << UiLog();
        Command(*c.dialog, ID_LOG_CLOSE);
        EXPECT_EQ(::GetMenu(*c.dialog), 0u);
    }
}

}  // namespace
