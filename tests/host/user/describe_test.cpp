// What another process reads of a dialog's controls (hostctl ctl): class, text (never a
// password's), states, image, items and place, each read by the dialog's own thread.
#include <atomic>
#include <string>
#include <thread>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunProcess;

// Builds one dialog with a control of many kinds, puts each into a known state, then runs hostctl
// as a separate process and compares its printed text with what was set up. The test's thread owns
// the dialog, so it has to go on serving messages while hostctl runs; Hostctl does this by running
// the process on a second thread. Column and Row fill the list view, and Rect works out the
// closing rectangle line from the live window. The setup must be finished before the first run,
// since the expected texts describe its final state.
class DescribeTest : public DlgTestModuleTest {
protected:
    // hostctl with these words, while this thread serves its windows (hostctl asks it).
    static ProcessResult Hostctl(std::vector<std::string> words) {
        words.insert(words.begin(), (testing_support::BinDir() / "hostctl").string());
        ProcessResult result;
        std::atomic<bool> done{false};
        // RunProcess blocks until the process ends, so it gets a thread of its own. The flag is
        // set last, when the result is complete.
        std::thread runner([&] {
            result = RunProcess(words);
            done = true;
        });
        // Joining without pumping would leave hostctl waiting for this thread, and this thread
        // waiting for hostctl.
        testing_support::PumpUntil([&] { return done.load(); });
        runner.join();
        return result;
    }
    // The last line expected of hostctl, in the dialog's client coordinates: a control whose
    // corner is 10 right of and 20 below the client origin begins "rect: 10 20".
    static std::string Rect(HWND dlg, int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(dlg, id), &r);
        // The RECT is mapped as two points, its top left and bottom right corners, from the screen
        // to the dialog.
        MapWindowPoints(0, dlg, reinterpret_cast<POINT*>(&r), 2);
        return "rect: " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
               std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
    }
};

void Column(HWND list, int index, const char16_t* heading, int width) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<LPWSTR>(heading);
    c.cx = width;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
}

// Inserting an item sets only its first column, so the number goes in with a second message, as
// sub-item 1. The list needs its second column by then.
void Row(HWND list, int index, const char16_t* text, const char16_t* number, int image) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(text);
    item.iImage = image;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(number);
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&sub));
}

TEST_F(DescribeTest, HostctlCtlPrintsWhatEachControlShows) {
    HWND d = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_CONTROLS), 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    for (const char16_t* t : {u"Work", u"Home"})
        SendDlgItemMessageW(d, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Selected once both strings are in: the box sorts them, so Work, added first, ends up at
    // index 1 after Home.
    SendDlgItemMessageW(d, IDC_COMBO, CB_SETCURSEL, 1, 0);
    HWND list = GetDlgItem(d, IDC_LIST);
    Column(list, 0, u"Name", 80);
    Column(list, 1, u"Number", 60);
    Row(list, 0, u"Alpha", u"555", 2);
    Row(list, 1, u"Beta", u"556", 0);
    LVITEMW selected{};
    // Only the bits in stateMask change, so the mask has to name the selected bit as well.
    selected.state = selected.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
    SetDlgItemTextW(d, IDC_SECRET, u"hunter2");
    SetDlgItemTextW(d, IDC_NOTES, u"Model 5");
    CheckDlgButton(d, IDC_RADIO1, BST_CHECKED);
    SendDlgItemMessageW(d, IDC_ICONBUTTON, BM_SETIMAGE, IMAGE_ICON,
                        LoadIconW(module_, MAKEINTRESOURCEW(IDI_CORNER)));
    // Its expected state line is "visible" alone, without "enabled".
    EnableWindow(GetDlgItem(d, IDC_PROGRESS), FALSE);
    constexpr int kTabs = 4321;
    HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 120, 30, d,
                                static_cast<HMENU>(kTabs), 0, nullptr);
    ASSERT_NE(tabs, 0u);
    const char16_t* titles[] = {u"Server", u"About", u"Status"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(titles[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
    // A command bar: its buttons with their places, a hidden one without, no separator.
    constexpr int kBar = 4322;
    HWND bar = CommandBar_Create(0, d, kBar);
    ASSERT_NE(bar, 0u);
    // The separator takes up an index but has no command: 501, 502 and 503 sit at indexes 0, 2 and
    // 3.
    const TBBUTTON buttons[] = {{0, 501, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                                {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
                                {1, 502, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                                {2, 503, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}};
    ASSERT_TRUE(CommandBar_AddButtons(bar, 4, buttons));
    // Hidden by command id, not index, and before the rectangles are read, since hiding a button
    // can move those after it.
    SendMessageW(bar, TB_HIDEBUTTON, 502, TRUE);
    std::string barButtons;
    // Indexes of the two buttons still shown, 501 and 503.
    for (int index : {0, 3}) {
        RECT r{};
        ASSERT_TRUE(SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        MapWindowPoints(bar, d, reinterpret_cast<POINT*>(&r), 2);
        barButtons += "button " + std::to_string(index == 0 ? 501 : 503) + ": rect " +
                      std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                      std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
        // Added between the two, so that the lines keep the bar's order.
        if (index == 0) barButtons += "button 502: hidden\n";
    }
    ShowWindow(d, SW_SHOW);
    // Comes after the dialog is shown, because activation can move the focus; this is the one case
    // that expects "focused".
    SetFocus(GetDlgItem(d, IDC_SPIN_EDIT));
    ShowWindow(GetDlgItem(d, IDC_RADIO2), SW_HIDE);

    struct Case {
        int id;
        std::string shown;  // all but the rectangle
    };
    const Case cases[] = {
        {IDC_COMBO,
         "class: ComboBox\ntext: Work\nstate: enabled visible\nitem 0: Home\n"
         "item 1: Work (selected)\n"},
        {IDC_LIST,
         "class: SysListView32\ntext: \nstate: enabled visible\ncolumn 0: Name (width 80)\n"
         "column 1: Number (width 60)\nitem 0: Alpha | 555 (image 2)\n"
         "item 1: Beta | 556 (image 0) (selected)\nin view: items 0 to 1\n"},
        {IDC_SECRET, "class: Edit\ntext: (password)\nstate: enabled visible\n"},
        {IDC_NOTES, "class: Edit\ntext: Model 5\nstate: enabled visible read-only\n"},
        {IDC_SPIN_EDIT, "class: Edit\ntext: \nstate: enabled visible focused\n"},
        {IDC_RADIO1, "class: Button\ntext: One\nstate: enabled visible checked\n"},
        {IDC_RADIO2, "class: Button\ntext: Two\nstate: enabled\n"},
        {IDC_ICONBUTTON, "class: Button\ntext: \nstate: enabled visible\nicon: 112\n"},
        {IDC_PICTURE, "class: Static\ntext: \nstate: enabled visible\nbitmap: 122\n"},
        {IDC_PROGRESS, "class: msctls_progress32\ntext: \nstate: visible\n"},
        {kTabs,
         "class: SysTabControl32\ntext: \nstate: enabled visible\nitem 0: Server\n"
         "item 1: About (selected)\nitem 2: Status\n"},
        {kBar, "class: CommandBar\ntext: \nstate: enabled visible\n" + barButtons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ProcessResult r = Hostctl({"ctl", "Controls", std::to_string(c.id)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The whole output must match, so an extra or reordered line fails too.
        EXPECT_EQ(r.out, c.shown + Rect(d, c.id));
        EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
    }
    // The window by its handle; a control or a window that is not there.
    ProcessResult byHandle = Hostctl({"ctl", std::to_string(d), std::to_string(IDOK)});
    EXPECT_EQ(byHandle.exitCode, 0) << byHandle.err;
    // The first 23 characters are exactly the class and text lines: 14 and 9 with their line ends.
    EXPECT_EQ(byHandle.out.substr(0, 23), "class: Button\ntext: OK\n");
    // A control id the dialog does not have and a window that is not found both end with exit code
    // 2.
    EXPECT_EQ(Hostctl({"ctl", "Controls", "4242"}).exitCode, 2);
    EXPECT_EQ(Hostctl({"ctl", "NoSuchWindow", "1"}).exitCode, 2);
    DestroyWindow(d);
}

}  // namespace
