// Every dialog and menu of both dialer resource libraries, opened by the dialog manager and read
// back: each control's id, kind, text and state in tab order, and each menu's items.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

// Opens the dialogs and menus of DialRes001.dll and ceDialRes001.dll and compares them with tables
// written out in the tests. Both sides become strings first: ReadBack turns a live dialog's
// windows into lines, Described does the same for the expected rows, and Describe formats both, so
// a mismatch prints as readable text. Kind is the vocabulary the sides share: the tables name it
// directly and KindOf derives it from a window's class and style. Menus take a similar route
// through MenuLines. A library is loaded before anything is created from it and freed once its
// windows or menu are destroyed.
enum class Kind {
    Text,            // static text
    Picture,         // bitmap static
    IconPicture,     // icon static
    Push,            // push button
    DefPush,         // default push button
    Check,           // check box
    Group,           // group box
    IconButton,      // push button showing an icon
    OwnerDrawn,      // owner-drawn button
    Edit,            // single-line edit
    Password,        // password edit
    MultiLine,       // multi-line edit
    ReadOnlyText,    // read-only multi-line edit
    SortedDropDown,  // sorted drop-down combo box (an edit field and a list)
    SortedList,      // sorted drop-down list
    List,            // drop-down list
    ListView,        // report list view
    Progress,        // progress bar
    Spin,            // up-down
    Tab,             // tab control
};

// The enumerator's value is the index into the array, so the strings must stand in the order of
// Kind, one for each enumerator. A kind added in the middle of the enum without its string at the
// same place would shift the names after it, and one added only at the end would read past the
// array.
const char* Name(Kind k) {
    static const char* const names[] = {"text",
                                        "picture",
                                        "icon picture",
                                        "push",
                                        "default push",
                                        "check",
                                        "group",
                                        "icon button",
                                        "owner-drawn",
                                        "edit",
                                        "password",
                                        "multi-line",
                                        "read-only multi-line",
                                        "sorted drop-down",
                                        "sorted list",
                                        "list",
                                        "list view",
                                        "progress",
                                        "spin",
                                        "tab"};
    return names[static_cast<int>(k)];
}

// ReadBack maps the 16-bit id 0xFFFF to this value, so a table row with kStatic matches such a
// control. Several rows of one dialog may carry it; only their position tells them apart.
constexpr int kStatic = -1;  // a static without an id of its own
// Bits that can be combined: 1 is hidden, 2 is disabled, and 3 is both, which Describe writes as "
// hidden disabled".
constexpr unsigned kHidden = 1, kDisabled = 2;

// One expected control. The state comes last and defaults to 0, so a row such as {1026, K::Edit,
// ""} stands for a visible, enabled control. An empty text differs from nullptr: "" demands that
// the control has no text, while nullptr accepts whatever it holds.
struct Control {
    int id;
    Kind kind;
    const char* text;  // nullptr: not compared (pictures, texts the dialog fills)
    unsigned state = 0;
};

// One expected dialog. The order of the controls counts, because the comparison goes by position
// and not by id. The last two members default to no menu and not a child, so only the dialogs that
// differ spell them out.
struct Dialog {
    int id;
    const char* caption;
    std::vector<Control> controls;
    int menu = 0;  // the menu the template attaches
    // True for a template that Check must create inside a frame window instead of on its own.
    bool child = false;
};

// Window class names are case-insensitive, and GetClassNameA returns them as they were registered,
// for example "SysListView32". Folding the letters A to Z lets the callers compare with one
// lower-case spelling; other bytes pass through unchanged, whatever the locale.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// What a control is, from its class and style.
std::string KindOf(HWND control) {
    char cls[64] = {};
    GetClassNameA(control, cls, sizeof cls);
    const std::string c = Lower(cls);
    const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    if (c == "static") {
        // The low five bits of a static's style hold its type as a number, not as separate flags,
        // so they are compared as a whole. A type other than bitmap or icon counts as text.
        switch (style & 0x1F) {
            case SS_BITMAP:
                return Name(Kind::Picture);
            case SS_ICON:
                return Name(Kind::IconPicture);
            default:
                return Name(Kind::Text);
        }
    }
    if (c == "button") {
        // The low four bits hold the button type, again as one number. BS_ICON lies outside them,
        // so an icon button still arrives at the BS_PUSHBUTTON case and is told apart there.
        switch (style & 0xF) {
            case BS_PUSHBUTTON:
                return Name(style & BS_ICON ? Kind::IconButton : Kind::Push);
            case BS_DEFPUSHBUTTON:
                return Name(Kind::DefPush);
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
                return Name(Kind::Check);
            case BS_GROUPBOX:
                return Name(Kind::Group);
            case BS_OWNERDRAW:
                return Name(Kind::OwnerDrawn);
            default:
                // An unexpected type yields a string that no Kind has, so the comparison fails and
                // the message shows the type number.
                return "button style " + std::to_string(style & 0xF);
        }
    }
    if (c == "edit") {
        // Multi-line is asked first because read-only counts only there: a single-line edit is
        // reported as "edit" or "password" whether it is read-only or not.
        if (style & ES_MULTILINE)
            return Name(style & ES_READONLY ? Kind::ReadOnlyText : Kind::MultiLine);
        return Name(style & ES_PASSWORD ? Kind::Password : Kind::Edit);
    }
    if (c == "combobox") {
        const bool sorted = (style & CBS_SORT) != 0;
        // The low two bits are the combo box type: 2 is CBS_DROPDOWN and 3 is CBS_DROPDOWNLIST.
        // The whole pair must be compared, since testing for the drop-down bit alone would also
        // accept a drop-down list.
        if ((style & 3) == CBS_DROPDOWN && sorted) return Name(Kind::SortedDropDown);
        if ((style & 3) == CBS_DROPDOWNLIST) return Name(sorted ? Kind::SortedList : Kind::List);
        // The mask 0x103 keeps the type bits and CBS_SORT (0x100). An unsorted drop-down, for
        // example, has no Kind and reads "combo box style 2".
        return "combo box style " + std::to_string(style & 0x103);
    }
    if (c == "syslistview32") return Name(Kind::ListView);
    if (c == "msctls_progress32") return Name(Kind::Progress);
    if (c == "msctls_updown32") return Name(Kind::Spin);
    if (c == "systabcontrol32") return Name(Kind::Tab);
    // A class without a Kind is named in the result, so an unknown control shows up in the failure
    // and is not dropped.
    return "class " + c;
}

// The one format for expected and actual controls. A disabled default button with id 1115 gives
// 1115 default push "&Save" disabled, and an empty text leaves out the quotes altogether. Since
// both sides are built here, a change of wording cannot make them disagree.
std::string Describe(int id, const std::string& kind, const std::string& text, unsigned state) {
    std::string s = std::to_string(id) + " " + kind;
    if (!text.empty()) s += " \"" + text + "\"";
    if (state & kHidden) s += " hidden";
    if (state & kDisabled) s += " disabled";
    return s;
}

// The dialog's controls as they stand after creation, in tab order, described like the table.
std::vector<std::string> ReadBack(HWND dlg, const std::vector<Control>& expected) {
    std::vector<std::string> seen;
    size_t i = 0;
    // The dialog manager creates the controls in template order, and the walk from the first child
    // through GW_HWNDNEXT follows that order, which is also the tab order. A control moved within
    // the template therefore fails the comparison even if nothing else about it changed.
    for (HWND c = GetWindow(dlg, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {};
        GetClassNameA(c, cls, sizeof cls);
        const auto style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
        // The state comes from the control's own style bits. IsWindowVisible would also depend on
        // the parents, so controls of a dialog that is not shown would read as hidden.
        const unsigned state =
            ((style & WS_VISIBLE) ? 0 : kHidden) | ((style & WS_DISABLED) ? kDisabled : 0);
        int id = GetDlgCtrlID(c);
        // A template can store the id -1 in 16 bits, which comes back as 65535. Without this step
        // such a control would never match a kStatic row.
        if (id == 0xFFFF) id = kStatic;
        char text[512] = {};
        GetWindowTextA(c, text, sizeof text);
        // The expected row at the same position decides whether the text counts. Where it is
        // nullptr, both sides pass an empty text to Describe, which then prints none. Controls
        // beyond the end of the table are still added, without their text, so the two lists differ
        // in length and the test fails.
        const bool compareText = i < expected.size() && expected[i].text != nullptr;
        seen.push_back(Describe(id, KindOf(c), compareText ? text : "", state));
        ++i;
    }
    return seen;
}

// The expected half of the comparison in Check. A nullptr text becomes empty here, just as
// ReadBack leaves out the text of that row.
std::vector<std::string> Described(const std::vector<Control>& controls) {
    std::vector<std::string> out;
    for (const auto& c : controls)
        out.push_back(Describe(c.id, Name(c.kind), c.text ? c.text : "", c.state));
    return out;
}

// Returns FALSE for every message, WM_INITDIALOG included, so the dialog manager does its default
// work and nothing fills or changes the controls. What ReadBack sees is the template itself, not
// the dialer's later additions.
INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// Shared by the dialog, menu, layout and header tests below. They create real windows, so they
// need a display.
class DialerDialogsTest : public testing_support::ModulePathTest {
protected:
    // A skip issued in SetUp keeps the test body from running, so no test here has to ask for the
    // display again.
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    }

    // Creates each dialog of the table, compares it and destroys it again. Mismatches in menu,
    // caption and controls are EXPECTs, so one run reports them for all the dialogs; a library or
    // dialog that cannot be created ends this call, since there would be nothing to read.
    void Check(const char* library, const std::vector<Dialog>& dialogs) {
        HMODULE module = LoadLibraryA(library);
        ASSERT_NE(module, 0u) << library;
        for (const auto& d : dialogs) {
            // Control ids and even dialog ids repeat between the libraries: 130 is the modem lock
            // in one and the connection settings in the other. The trace puts the library and the
            // dialog into the failure message.
            SCOPED_TRACE(std::string(library) + " dialog " + std::to_string(d.id));
            // A child dialog (the handheld status dialog) needs a window to live in.
            HWND frame = d.child ? CreateWindowExA(0, "Static", "frame", WS_OVERLAPPED, 0, 0, 640,
                                                   480, 0, 0, 0, nullptr)
                                 : 0;
            HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(d.id), frame, Quiet, 0);
            ASSERT_NE(dlg, 0u) << GetLastError();
            // Only the presence of a menu is compared, not which one it is. The items of the menus
            // are covered by MenusHoldTheirCommands, which loads them by id.
            EXPECT_EQ(GetMenu(dlg) != 0, d.menu != 0);
            char caption[128] = {};
            GetWindowTextA(dlg, caption, sizeof caption);
            EXPECT_EQ(std::string(caption), d.caption);
            // Comparing whole lists catches missing, extra and reordered controls in one step.
            EXPECT_EQ(ReadBack(dlg, d.controls), Described(d.controls));
            // The dialog goes before its frame, because destroying the frame first would destroy a
            // child dialog with it and leave dlg invalid. Both go before the library is freed.
            DestroyWindow(dlg);
            if (frame != 0) DestroyWindow(frame);
        }
        FreeLibrary(module);
    }
};

// This text, kWrongCode, kRange and kNewCode are expected in both libraries, so a change of
// wording has to be made in both. The adjacent literals join with nothing between them, hence the
// space at the end of each piece.
const char kLockText[] =
    "Please enter the lock code to enable use of your wireless web modem.  Please note that this "
    "will DISABLE the lock.  The lock will be re-enabled when you exit, but removing the modem "
    "before this happens can leave the modem in an unlocked state.";
const char kWrongCode[] = "Invalid code...please retry.  After 3 attempts access will be denied.";
const char kRange[] = "The lock code must be between 0000 and 9999.";
const char kNewCode[] =
    "Enter a new lock code for your wireless modem.  Your modem will remain unlocked until the "
    "program is exited.";

// Texts are compared exactly, with their "&" mnemonics and their spaces: the caption "Corvex
// Vantelle " ends in a blank, and "  0kB" for bytes in has one blank more than " 0kB" for bytes
// out. An editor or a tidy-up that trims them breaks the test.
TEST_F(DialerDialogsTest, DesktopLibraryDialogsHoldTheirControls) {
    using K = Kind;
    // Ids are unique only within a dialog: 1027 is the hidden error text in dialog 130 and the
    // domain field in 137. The number after a control list is the attached menu, as in 174 with
    // 131, 177 with 136 and 188 with 166.
    Check("DialRes001.dll",
          {
              // The dialog draws its picture in the area.
              {100, "", {{kStatic, K::Picture, nullptr}, {1, K::DefPush, "OK"}}},
              {130,
               "Wireless Modem Lock",
               {{kStatic, K::Text, kLockText},
                {kStatic, K::Text, "Lock Code"},
                {1120, K::Password, ""},
                {1, K::DefPush, "&OK"},
                {2, K::Push, "&Cancel"},
                {1027, K::Text, kWrongCode, kHidden},
                {1119, K::Text, kRange, kHidden}}},
              {137,
               "Connection Settings",
               {{kStatic, K::Group, "Connection"},
                {1023, K::SortedDropDown, nullptr},
                {1098, K::Text, "Phone number:"},
                {1026, K::Edit, ""},
                {kStatic, K::Group, "Device"},
                {1028, K::SortedList, nullptr},
                {kStatic, K::Group, "Optimization"},
                {1029, K::SortedList, nullptr},
                {kStatic, K::Group, "Security"},
                {1096, K::Text, "User name:"},
                {1024, K::Edit, ""},
                {1097, K::Text, "Password:"},
                {1025, K::Password, ""},
                {1083, K::Text, "Domain:"},
                {1027, K::Edit, ""},
                {1115, K::DefPush, "&Save", kDisabled},
                {1109, K::Push, "&Delete"},
                {2, K::Push, "&Close"},
                {1011, K::Push, "&Help"}}},
              {172,
               "Diagnostics",
               {{1070, K::ListView, nullptr},
                {kStatic, K::Text, "Recommendations:"},
                {1105, K::MultiLine, ""},
                {kStatic, K::Text, "Device to test:"},
                {1104, K::SortedDropDown, nullptr},
                {1014, K::DefPush, "&Run"},
                {1050, K::Push, "More Info...", kDisabled},
                {2, K::Push, "&Close"}}},
              {174, "Call History", {{1058, K::ListView, nullptr}}, 131},
              {175,
               "Wireless Device Information",
               {{kStatic, K::Group, "Device Selection"},
                {1107, K::SortedList, nullptr},
                {1048, K::ReadOnlyText, ""},
                {1046, K::Text, ""},
                {1006, K::Picture, nullptr},
                {1026, K::Push, "&Lock Code", kHidden},
                {1012, K::Push, "&Refresh"},
                {1, K::DefPush, "&Close"}}},
              {176,
               "Preferences",
               {{kStatic, K::Group, "Window"},
                {1077, K::Check, "Status window always on top"},
                {kStatic, K::Group, "Before A Call"},
                {1053, K::Check, "Disable pre-call check sequence"},
                {kStatic, K::Group, "Number of calls to keep in history logs"},
                {kStatic, K::Text, "Call Log"},
                {1094, K::Edit, nullptr},
                {1093, K::Spin, nullptr},
                {kStatic, K::Text, "Alert Log"},
                {1092, K::Edit, nullptr},
                {1091, K::Spin, nullptr},
                {kStatic, K::Group, "Exporting (from Call History and Alert Log)"},
                {kStatic, K::Text, "Separator to be used in export files:"},
                {1056, K::List, nullptr},
                {1, K::DefPush, "&OK"},
                {2, K::Push, "Cancel"},
                {1121, K::Push, "Help"}}},
              {177,
               "Corvex Dialer",
               {{1049, K::Text, ""},
                {kStatic, K::Picture, nullptr},
                {kStatic, K::Text, "Pre-call Check"},
                {1013, K::IconButton, "Pre-call"},
                {kStatic, K::Text, "View statistics for connection:"},
                {1102, K::SortedDropDown, nullptr},
                {1114, K::OwnerDrawn, nullptr, kHidden},
                {1022, K::Text, ""},
                {1082, K::Text, ""},
                {1030, K::Text, "Bytes In:", kDisabled},
                {1032, K::Text, "  0kB", kDisabled},
                {1016, K::Progress, nullptr, kDisabled},
                {1031, K::Text, "Bytes Out:", kDisabled},
                {1034, K::Text, " 0kB", kDisabled},
                {1020, K::Progress, nullptr, kDisabled},
                {1111, K::Push, "&Connect"},
                {1115, K::Push, "&Settings"}},
               136},
              {188, "Alert Log", {{1060, K::ListView, nullptr}}, 166},
              {221,
               "Corvex Vantelle ",
               {{kStatic, K::IconPicture, nullptr},
                {1085, K::Text, ""},
                {1086, K::Text, ""},
                {1088, K::Text, ""},
                {1084, K::Check, "Don't show me this again."},
                {1, K::DefPush, "OK"}}},
              {235,
               "Hardware Lock",
               {{kStatic, K::Text, kNewCode},
                {kStatic, K::Text, "New Lock Code"},
                {1117, K::Password, ""},
                {kStatic, K::Text, "Confirm Lock Code"},
                {1118, K::Password, ""},
                {1009, K::Check, "&Enable hardware lock"},
                {1, K::DefPush, "OK"},
                {2, K::Push, "Cancel"}}},
          });
}

// The tab controls of Connection Settings (1001) and Diagnostics (1006) come last: the handheld
// dialer's pages are shown on them.
TEST_F(DialerDialogsTest, HandheldLibraryDialogsHoldTheirControls) {
    using K = Kind;
    // None of these templates attaches a menu. Dialog 134 is the one child, so its row has to
    // write out the menu as 0 to reach the flag that follows it.
    Check("ceDialRes001.dll",
          {
              {129, "", {{1, K::DefPush, "&Ok"}, {kStatic, K::Picture, nullptr}}},
              {130,
               "Connection Settings",
               {{1300, K::SortedDropDown, nullptr},
                {1301, K::Text, "User name:"},
                {1303, K::Edit, ""},
                {1304, K::Text, "Password:"},
                {1305, K::Password, ""},
                {1306, K::Text, "Domain:"},
                {1307, K::Edit, ""},
                {1308, K::Text, "Phone #:"},
                {1309, K::Edit, ""},
                {1312, K::SortedList, nullptr},
                {1313, K::SortedList, nullptr},
                {1004, K::Text, "Connection"},
                {1003, K::Text, "Device"},
                {1002, K::Text, "Optimization"},
                {1009, K::DefPush, "&Save", kDisabled},
                {1017, K::Push, "&Delete"},
                {2, K::Push, "&Close"},
                {1025, K::Push, "&Help", kHidden},
                {1001, K::Tab, nullptr}}},
              {131,
               "Alert Log",
               {{1410, K::ListView, nullptr},
                {32780, K::Push, "&Export Records"},
                {32838, K::Push, "&Clear Records"}}},
              {132,
               "Call History",
               {{1420, K::ListView, nullptr},
                {1011, K::Push, "&Export Records"},
                {1034, K::Push, "&Clear Records"}}},
              {133,
               "Preferences",
               {{1321, K::Check, "Disable pre-call check sequence before calls"},
                {kStatic, K::Text, "Separator to be used when exporting log files:"},
                {1323, K::List, nullptr},
                {1324, K::Spin, nullptr},
                {1325, K::Edit, nullptr},
                {1326, K::Spin, nullptr},
                {1327, K::Edit, nullptr},
                {kStatic, K::Text, "Alert Log"},
                {kStatic, K::Text, "Call Log"},
                {kStatic, K::Text, "Number of calls to keep in history logs:"},
                {1031, K::DefPush, "&Save"}}},
              {134,
               "Corvex Dialer",
               {{1341, K::Text, "Speed: 14.4kbps"},
                {1342, K::Text, "Time:   00:00:00"},
                {kStatic, K::Text, "Current connection:"},
                {1349, K::SortedDropDown, nullptr},
                {1311, K::OwnerDrawn, nullptr},
                {1310, K::Text, "Press the button at left to run a pre-call check."},
                {1005, K::Text, "PreCall Check"},
                {1340, K::DefPush, "&Connect"},
                {1020, K::Push, "&Settings"},
                {kStatic, K::Picture, nullptr},
                {1035, K::OwnerDrawn, nullptr, kHidden},
                {1347, K::Progress, nullptr},
                {1348, K::Progress, nullptr},
                {1343, K::Text, "Bytes In:"},
                {1344, K::Text, "0"},
                {1345, K::Text, "Bytes Out:"},
                {1346, K::Text, "0"}},
               0,
               true},
              {136,
               "Wireless Device Information",
               {{1371, K::Text, ""},
                {1372, K::ReadOnlyText, ""},
                {1373, K::SortedList, nullptr},
                {kStatic, K::Text, "Device  Selection"},
                {1033, K::Push, "&Refresh"},
                {1036, K::Push, "&Lock Code", kHidden}}},
              {137,
               "Corvex Vantelle ",
               {{1, K::DefPush, "OK"},
                {1380, K::Text, ""},
                {1381, K::Text, ""},
                {1383, K::Text, ""},
                {1382, K::Check, "Don't show me this again."},
                {1384, K::IconPicture, nullptr}}},
              {138,
               "Diagnostics",
               {{1391, K::ListView, nullptr},
                {1395, K::MultiLine, ""},
                {1397, K::SortedDropDown, nullptr},
                {1007, K::Text, "Device Selection"},
                {kStatic, K::Text, "Recommendation:"},
                {1390, K::Push, "&Run Tests"},
                {1006, K::Tab, nullptr}}},
              {191,
               "Hardware Lock",
               {{1, K::Push, "OK"},
                {2, K::Push, "Cancel"},
                {kStatic, K::Text, kNewCode},
                {kStatic, K::Text, "New Lock Code"},
                {1037, K::Password, ""},
                {kStatic, K::Text, "Confirm Lock Code"},
                {1038, K::Password, ""},
                {1039, K::Check, "&Enable Hardware Lock"}}},
              {192,
               "Wireless Modem Lock",
               {{kStatic, K::Text, kLockText},
                {kStatic, K::Text, "Lock Code"},
                {1036, K::Password, ""},
                {1041, K::Text, kWrongCode, kHidden},
                {1042, K::Text, kRange, kHidden}}},
          });
}

// A menu as lines: one per item, indented by depth; "-" for a separator, "id text" for a command
// and "text:" for a pop-up.
void MenuLines(HMENU menu, int depth, std::vector<std::string>& out) {
    // On failure the count is -1, the loop does not run and no lines are added, so the caller's
    // comparison with a filled table fails.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[128] = {};
        // Items are addressed by position because separators and pop-ups have no command id by
        // which to find them.
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        // Two blanks for each level: an item directly in the bar has none, one in "&Sort" has two,
        // and "&Ascending" below "&Date/Time" has four.
        const std::string indent(depth * 2, ' ');
        // The pop-up test must come before the separator test. For a pop-up, GetMenuState returns
        // its item count in the high byte, and MF_SEPARATOR is 0x800. "F&unctions" of menu 136 has
        // 8 items, separators included, so its state contains 0x800 and it would be taken for a
        // separator.
        if (HMENU sub = GetSubMenu(menu, i)) {
            out.push_back(indent + text + ":");
            MenuLines(sub, depth + 1, out);
        } else if (GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR) {
            out.push_back(indent + "-");
        } else {
            out.push_back(indent + std::to_string(GetMenuItemID(menu, i)) + " " + text);
        }
    }
}

// Loads each menu by its id instead of taking it from a dialog, so that menus no dialog template
// attaches, such as 158 and 143, are covered too.
TEST_F(DialerDialogsTest, MenusHoldTheirCommands) {
    struct MenuCase {
        const char* library;
        int id;
        std::vector<std::string> lines;
    };
    // The command ids matter as much as the texts, since they are what a menu sends: 32797 is the
    // id that DialerStartupTest posts to end the dialer. The same text can have another id
    // elsewhere, such as "E&xit" with 32775 in menu 158, and four "&Ascending" items differ only
    // by id.
    const MenuCase cases[] = {
        {"DialRes001.dll",
         136,
         {"&File:", "  -", "  32797 E&xit", "F&unctions:", "  32803 Call &History",
          "  32804 &Diagnostics", "  32805 Device &Info", "  32824 &Alert Log", "  -",
          "  32806 &Connections", "  -", "  32808 &Preferences", "&Help:", "  32809 &Help",
          "  32827 &User Guide", "  32810 &Troubleshooting", "  -",
          "  32811 &About Corvex Dialer"}},
        {"DialRes001.dll",
         158,
         {"Tray:", "  32779 &Open Corvex Dialer", "  -", "  32806 &Connections...", "  -",
          "  32803 &Call History", "  32804 &Diagnostics", "  32805 Phone &Info",
          "  32824 &Alert Log", "  32808 &Preferences", "  -", "  32776 &About Corvex Dialer",
          "  32775 E&xit"}},
        {"DialRes001.dll",
         131,
         {"&File:",
          "  32780 &Export...",
          "  -",
          "  57602 &Close",
          "&Edit:",
          "  57632 &Clear Log",
          "&Sort:",
          "  &Date/Time:",
          "    32782 &Ascending",
          "    32790 &Descending",
          "  &Connection:",
          "    32820 &Ascending",
          "    32821 &Descending",
          "  &Number Dialed:",
          "    32791 &Ascending",
          "    32792 &Descending",
          "  &Received (kB):",
          "    32822 &Ascending",
          "    32823 &Descending",
          "  &Transmitted (kB):",
          "    32794 &Ascending",
          "    32796 &Descending"}},
        {"DialRes001.dll",
         166,
         {"&File:", "  32780 &Export...", "  -", "  57602 &Close", "&Edit:", "  32826 &Clear Log"}},
        {"ceDialRes001.dll",
         143,
         {"&File:", "  32885 E&xit", "F&unctions:", "  32844 &Settings...", "  -",
          "  32798 &Alert Log...", "  32868 &Call Log...", "  -", "  32842 &Device Info...", "  -",
          "  32800 &Preferences...", "  -", "&Help:", "  32796 &Diagnostics...", "  -",
          "  32872 &About"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " menu " + std::to_string(c.id));
        HMODULE module = LoadLibraryA(c.library);
        ASSERT_NE(module, 0u);
        HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(c.id));
        ASSERT_NE(menu, 0u) << GetLastError();
        std::vector<std::string> lines;
        MenuLines(menu, 0, lines);
        // The flattened lines hold the order, depth, ids and texts, so this one comparison covers
        // the whole tree.
        EXPECT_EQ(lines, c.lines);
        // A menu from LoadMenuA that belongs to no window is not released by any window, so it is
        // destroyed here; its pop-ups go with it.
        DestroyMenu(menu);
        FreeLibrary(module);
    }
}

}  // namespace

// Each dialog's controls as the dialog manager lays them out: none lies over another (a user
// could neither see nor click the one below), except group boxes, which frame theirs, and the
// controls that share a place on purpose because one is shown in the other's stead. The status
// text has room for the pre-call check's four lines.
TEST_F(DialerDialogsTest, ControlsLieClearOfEachOther) {
    // What the layout test needs to know about one library. The turns apply to each of its
    // dialogs, and a pair whose controls are not in a dialog is passed over there.
    struct Library {
        const char* name;
        std::vector<int> dialogs;
        // The value 0 means that no dialog needs a frame, as no dialog in the lists has that id.
        int child;       // the dialog that lives in a frame
        int statusText;  // the status window's status text
        // Pairs of controls that take turns in one place.
        std::vector<std::pair<int, int>> turns;
    };
    // A dialog added to a library has to be added to its list here as well, as the list is not
    // taken from the tables of the other tests. A pair in turns both permits an overlap and
    // demands that the two controls start at the same point.
    const Library libraries[] = {
        {"DialRes001.dll",
         {100, 130, 137, 172, 174, 175, 176, 177, 188, 221, 235},
         0,
         1049,
         {{1027, 1119}}},
        // The tab pages of Connection Settings and Diagnostics share their places.
        {"ceDialRes001.dll",
         {129, 130, 131, 132, 133, 134, 136, 137, 138, 191, 192},
         134,
         1310,
         {{1041, 1042},
          {1301, 1308},
          {1303, 1309},
          {1304, 1003},
          {1305, 1312},
          {1306, 1002},
          {1307, 1313},
          {1391, 1395}}},
    };
    for (const Library& library : libraries) {
        HMODULE module = LoadLibraryA(library.name);
        ASSERT_NE(module, 0u) << library.name;
        for (int id : library.dialogs) {
            SCOPED_TRACE(std::string(library.name) + " dialog " + std::to_string(id));
            HWND frame = id == library.child ? CreateWindowExA(0, "Static", "frame", WS_OVERLAPPED,
                                                               0, 0, 640, 480, 0, 0, 0, nullptr)
                                             : 0;
            HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(id), frame, Quiet, 0);
            ASSERT_NE(dlg, 0u);
            struct Placed {
                int id;
                RECT r;
            };
            // Hidden controls are collected too. That is why texts such as 1027 and 1119, both
            // hidden in the template, need an entry in turns.
            std::vector<Placed> placed;
            for (HWND c = GetWindow(dlg, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
                char cls[64] = {};
                GetClassNameA(c, cls, sizeof cls);
                const auto style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
                if (Lower(cls) == "hostmenubar") continue;
                // A group box surrounds the controls it belongs to, so it would overlap each of
                // them. The button type is masked out of the style first, so that other style bits
                // do not hide it.
                if (Lower(cls) == "button" && (style & 0xF) == BS_GROUPBOX) continue;
                // A tab control frames its pages.
                if (Lower(cls) == "systabcontrol32") continue;
                RECT r{};
                // Screen coordinates are good enough, as the rectangles are only compared with
                // others from the same dialog.
                GetWindowRect(c, &r);
                placed.push_back({GetDlgCtrlID(c), r});
            }
            for (size_t i = 0; i < placed.size(); ++i) {
                // Starting at i + 1 looks at each pair once and never compares a control with
                // itself.
                for (size_t j = i + 1; j < placed.size(); ++j) {
                    const RECT& a = placed[i].r;
                    const RECT& b = placed[j].r;
                    // Right and bottom edges lie just outside a rectangle, so controls that merely
                    // touch are clear of each other: 0 to 10 beside 10 to 20 passes because 10 >=
                    // 10, while 0 to 10 beside 9 to 20 goes on to the check below.
                    if (a.left >= b.right || b.left >= a.right || a.top >= b.bottom ||
                        b.top >= a.bottom)
                        continue;
                    // The controls arrive in tab order, but a pair in turns may be written either
                    // way round, so both orders are looked up.
                    const std::pair<int, int> pair{placed[i].id, placed[j].id};
                    const std::pair<int, int> swapped{placed[j].id, placed[i].id};
                    const bool turn = std::find(library.turns.begin(), library.turns.end(), pair) !=
                                          library.turns.end() ||
                                      std::find(library.turns.begin(), library.turns.end(),
                                                swapped) != library.turns.end();
                    // A non-fatal failure, so the loops go on and one run lists all the
                    // overlapping pairs of a dialog.
                    if (!turn)
                        ADD_FAILURE() << "control " << placed[i].id << " and control "
                                      << placed[j].id << " overlap";
                }
            }
            // Controls that take turns stand in the same place.
            for (const auto& [first, second] : library.turns) {
                HWND a = GetDlgItem(dlg, first), b = GetDlgItem(dlg, second);
                // The turns are listed for the whole library, so in most dialogs one or both
                // controls do not exist. In desktop dialog 137, for instance, 1027 exists but 1119
                // does not.
                if (a == 0 || b == 0) continue;
                RECT ra{}, rb{};
                GetWindowRect(a, &ra);
                GetWindowRect(b, &rb);
                // Only the upper left corners must agree; the sizes may differ, as between an edit
                // field and a drop-down list in the same place.
                EXPECT_TRUE(ra.left == rb.left && ra.top == rb.top) << first << " and " << second;
            }
            // The status dialogs are 177 on the desktop and 134, the child, on the handheld. The
            // desktop's child value of 0 matches none of its dialogs, and 177 is not in the
            // handheld list.
            if (id == 177 || id == library.child) {
                HWND status = GetDlgItem(dlg, library.statusText);
                ASSERT_NE(status, 0u);
                HDC dc = GetDC(status);
                // A fresh device context has the default font, so the control's own font must be
                // selected or the measured height would be that of another font. The old font is
                // put back before the context is released.
                HGDIOBJ old =
                    SelectObject(dc, static_cast<HGDIOBJ>(SendMessageW(status, WM_GETFONT, 0, 0)));
                SIZE line{};
                // The 2 is the number of characters. Only the height of the result is used, which
                // is the height of one line in this font.
                GetTextExtentPoint32W(dc, u"Ag", 2, &line);
                SelectObject(dc, old);
                ReleaseDC(status, dc);
                RECT r{};
                GetClientRect(status, &r);
                // Four lines must fit into the client area: with a line of 13 pixels, the text
                // control has to be at least 52 pixels high.
                EXPECT_GE(r.bottom - r.top, 4 * line.cy) << "a line is " << line.cy << " pixels";
            }
            DestroyWindow(dlg);
            if (frame != 0) DestroyWindow(frame);
        }
        FreeLibrary(module);
    }
}

// The Alert Log's column headers are no buttons (the log is not sorted); the Call History's are,
// for its sorting.
TEST_F(DialerDialogsTest, OnlyTheCallHistoryHeadersArePressable) {
    // Each row names a dialog, its list view and whether the headers react to a click. The dialogs
    // are opened without a frame, which suits these three as none is a child.
    const struct {
        const char* library;
        int dialog, list;
        bool pressable;
    } rows[] = {{"DialRes001.dll", 188, 1060, false},
                {"DialRes001.dll", 174, 1058, true},
                {"ceDialRes001.dll", 131, 1410, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.library) + " dialog " + std::to_string(row.dialog));
        HMODULE module = LoadLibraryA(row.library);
        ASSERT_NE(module, 0u);
        HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(row.dialog), 0, Quiet, 0);
        ASSERT_NE(dlg, 0u);
        const auto style = static_cast<DWORD>(GetWindowLongW(GetDlgItem(dlg, row.list), GWL_STYLE));
        // LVS_NOSORTHEADER is what turns the header buttons off, so its absence means pressable.
        // On a mismatch the style is printed in hexadecimal, where the single bit is easier to
        // find.
        EXPECT_EQ((style & LVS_NOSORTHEADER) == 0, row.pressable) << std::hex << style;
        DestroyWindow(dlg);
        FreeLibrary(module);
    }
}
