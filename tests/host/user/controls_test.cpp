// The window manager's controls and menus, driven by their messages as the system's dialogs
// drive them and read back: the combo box's sorted insert indexes, searches and notifications,
// owner-drawn and icon buttons, radio groups, menus from templates, scripted pop-up picks; then
// one dialog holding every control, common controls too, driven with the display's own mouse
// and keys (xdotool) and photographed. The common controls' own tests are in comctl/.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "../modules/dlgtest_ids.h"
#include "controls_fixture.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/stages.h"
#include "support/top_window.h"

namespace {

using testing_support::RunProcess;
using testing_support::Stage;
using testing_support::StageDriver;

// Gives these tests their own suite name; the parent window, the loaded module and the record in
// heard_ come from the fixture and are made afresh for each test.
class ControlsTest : public ControlsFixture {};

// Answers the index the text landed at, so one call both fills the list and shows where a sorted
// box put the item.
LRESULT Add(HWND combo, const char16_t* text) {
    return SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// CB_GETLBTEXT is told no buffer size, so the items read through here must stay under 64
// characters, terminator included.
std::u16string ItemOf(HWND combo, int i) {
    char16_t buffer[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

TEST_F(ControlsTest, ComboBoxSortsFindsSelectsAndKeepsData) {
    HWND combo = Make(u"ComboBox", CBS_DROPDOWN | CBS_SORT, 1102);
    ASSERT_NE(combo, 0u);
    // Sorted inserts ignore case; an equal text goes after the ones already there.
    const struct {
        const char16_t* text;
        // The index at the moment of the insert, not the final one. After "delta" (0) and "Alpha"
        // (0), "charlie" goes between them at 1, "bravo" pushes it on by also taking 1, and
        // "alpha" takes 1 behind its equal "Alpha". The rows therefore depend on their order.
        LRESULT index;
    } adds[] = {{u"delta", 0}, {u"Alpha", 0}, {u"charlie", 1}, {u"bravo", 1}, {u"alpha", 1}};
    for (const auto& a : adds) EXPECT_EQ(Add(combo, a.text), a.index) << "adding " << a.index;
    const char16_t* order[] = {u"Alpha", u"alpha", u"bravo", u"charlie", u"delta"};
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ItemOf(combo, i), order[i]);

    // Searches: exact or by prefix, ignoring case, from after `start` round to it.
    const struct {
        UINT msg;
        // The search begins with the item after this index, so -1 begins at the top. From 1,
        // "alpha" passes 2, 3 and 4 and wraps to 0; from 0, the next item already matches at 1.
        // From 4, the last item, the prefix "b" wraps round to "bravo" at 2.
        int start;
        const char16_t* text;
        LRESULT found;
    } finds[] = {
        {CB_FINDSTRINGEXACT, -1, u"CHARLIE", 3},  {CB_FINDSTRINGEXACT, -1, u"char", CB_ERR},
        {CB_FINDSTRING, -1, u"char", 3},          {CB_FINDSTRINGEXACT, 1, u"alpha", 0},
        {CB_FINDSTRINGEXACT, 0, u"alpha", 1},     {CB_FINDSTRING, 4, u"b", 2},
        {CB_FINDSTRINGEXACT, -1, u"echo", CB_ERR}};
    for (const auto& f : finds)
        EXPECT_EQ(SendMessageW(combo, f.msg, f.start, reinterpret_cast<LPARAM>(f.text)), f.found)
            << "finding from " << f.start;

    // Selection by the program: no notification; the field shows the item.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 3, 0), 3);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(TextOf(combo), u"charlie");
    // The length leaves out the terminator: "charlie" is 7. Index 9 lies beyond the five items and
    // gives the error.
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 3, 0), 7);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 9, 0), CB_ERR);
    // Deleting before the selection moves it up; the count remains.
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 1, 0), 4);
    // Item 1, "alpha", went away, so "charlie" moved from 3 to 2 and the selection with it. Four
    // items remain, which makes index 4 in the next call one past the end.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 4, 0), CB_ERR);
    // Item data.
    EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 2, 0x5A5A), TRUE);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 0x5A5A);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 7, 0), CB_ERR);
    // An insert at a place ignores the sorting; the selection follows its item.
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"zulu")), 0);
    // "zulu" at 0 pushes "charlie" from 2 to 3. Its selection and its item data both have to move
    // along, or the data would now be read from the wrong item.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 3, 0), 0x5A5A);
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 99, reinterpret_cast<LPARAM>(u"x")), CB_ERR);
    // An index out of range clears the selection.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 99, 0), CB_ERR);
    // CB_ERR is also the answer of a successful clearing with -1, so the return value above cannot
    // tell the two apart; reading the selection back shows that it is gone.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // 8-bit forms convert with code page 1252.
    // (The sorted insert stops before "zulu", which the insert above put first.)
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("caf\xE9")), 0);
    EXPECT_EQ(ItemOf(combo, 0), u"caf\u00E9");
    char narrow[16] = {};
    // The count is in bytes of the 8-bit form: the accented letter is the single byte E9, which
    // makes four without the terminator.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(narrow)), 4);
    EXPECT_STREQ(narrow, "caf\xE9");
    // C9 is the capital of E9, so ignoring case has to reach beyond the ASCII letters.
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("CAF\xC9")), 0);
    EXPECT_EQ(SendMessageW(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    // Everything up to here was done by messages from the program: adding, selecting, deleting and
    // resetting. None of it may reach the parent as a notification, since those report what the
    // user does.
    EXPECT_TRUE(heard_.Codes(1102).empty());

    // Unsorted: in the order added.
    HWND plain = Make(u"ComboBox", CBS_DROPDOWNLIST, 1056);
    // Without CBS_SORT the items keep this order, so ";" stays at 2, the index that the text test
    // below relies on.
    for (const char16_t* t : {u"TAB", u",", u";"}) Add(plain, t);
    EXPECT_EQ(ItemOf(plain, 0), u"TAB");
    EXPECT_EQ(ItemOf(plain, 2), u";");
    // A drop-down list has no edit field: its text is the selected item's.
    EXPECT_EQ(SendMessageW(plain, CB_SETEDITSEL, 0, MAKELPARAM(0, -1)), CB_ERR);
    EXPECT_EQ(SendMessageW(plain, CB_LIMITTEXT, 5, 0), CB_ERR);
    EXPECT_EQ(SetWindowTextW(plain, u";"), TRUE);
    // Nothing had been selected in this box before. Setting the text of a drop-down list looks up
    // the item with that text and selects it, here the third.
    EXPECT_EQ(SendMessageW(plain, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(TextOf(plain), u";");
}

TEST_F(ControlsTest, ComboBoxTellsItsParentWhatTheUserDid) {
    HWND combo = Make(u"ComboBox", CBS_DROPDOWN | CBS_SORT, 1023);
    // Placed lower than the first box so that the two fields do not start at the same spot; its
    // id, 1028, keeps its notifications apart from those of 1023.
    HWND list = Make(u"ComboBox", CBS_DROPDOWNLIST, 1028, 10, 40);
    for (const char16_t* t : {u"a", u"b", u"c"}) {
        Add(combo, t);
        Add(list, t);
    }
    // The drop-down's edit field is a child "Edit"; typing there is an edit change, setting
    // the text is not.
    HWND edit = GetWindow(combo, GW_CHILD);
    char16_t cls[16] = {};
    GetClassNameW(edit, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"Edit");
    SetWindowTextW(combo, u"typed");
    EXPECT_EQ(TextOf(combo), u"typed");
    // Checked before any character is sent, so that a notice caused by setting the text cannot be
    // mistaken for one caused by typing.
    EXPECT_EQ(heard_.Count(1023, CBN_EDITCHANGE), 0);
    // The field holds the 5 characters of "typed", so a limit of 6 leaves room for one more: "x"
    // goes in, "y" and "z" are refused. Refused characters must not notify either, which is why
    // both counts below are 1.
    SendMessageW(combo, CB_LIMITTEXT, 6, 0);
    for (char16_t c : std::u16string(u"xyz")) SendMessageW(edit, WM_CHAR, c, 0);
    EXPECT_EQ(TextOf(combo), u"typedx");  // the limit stopped the rest
    EXPECT_EQ(heard_.Count(1023, CBN_EDITCHANGE), 1);
    EXPECT_EQ(heard_.Count(1023, CBN_EDITUPDATE), 1);
    // The same message fails on a drop-down list; it succeeds here because this style has an edit
    // field.
    EXPECT_EQ(SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1)), TRUE);

    // The arrows change the selection and say so.
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    // Nothing is selected at first, so the first Down selects item 0 and this one item 1, with a
    // notice for each.
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(heard_.Count(1028, CBN_SELCHANGE), 2);
    // From 1 to 0 makes the third notice. The next Up finds the selection at the top already, so
    // the count must stay at 3.
    SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
    SendMessageW(list, WM_KEYDOWN, VK_UP, 0);  // at the top: no change, no notice
    EXPECT_EQ(heard_.Count(1028, CBN_SELCHANGE), 3);

    // Dropping, picking in the list, closing.
    heard_.commands.clear();
    // The record was emptied just before, because the sequence of codes is compared as a whole
    // further down and the arrow keys' notices would spoil it.
    SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_EQ(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0), 1);
    // The dropped list is a top-level window of its own, not a child of the box, so it is looked
    // up by its class.
    HWND dropped = FindWindowW(u"ComboLBox", nullptr);
    ASSERT_NE(dropped, 0u);
    RECT field, box;
    GetWindowRect(list, &field);
    GetWindowRect(dropped, &box);
    EXPECT_EQ(box.top, field.bottom);
    // The window's height is three rows and a one-pixel border above and below. With a height of
    // 50 a row is 16, and the point in the next line is 1 + 32 + 8 = 41, the middle of the third
    // row.
    int rowHeight = (box.bottom - box.top - 2) / 3;
    LPARAM third = MAKELPARAM(5, 1 + rowHeight * 2 + rowHeight / 2);
    // These go straight to the list window, so the point counts from its own corner and not from
    // the screen's. The pick is complete with the button's release.
    SendMessageW(dropped, WM_LBUTTONDOWN, 0, third);
    SendMessageW(dropped, WM_LBUTTONUP, 0, third);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0), 0);
    // Compares the order as well as the set: the selection changes and is confirmed before the
    // list reports that it closed. An extra notice would fail the test too.
    EXPECT_EQ(heard_.Codes(1028),
              (std::vector<int>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_FALSE(IsWindow(dropped));
    // Escape while dropped closes without a pick.
    heard_.commands.clear();
    // F4 opens the list from the keyboard, which gives the same CBN_DROPDOWN as the message did.
    // Escape then has to report a cancel in place of the change and the confirmation.
    SendMessageW(list, WM_KEYDOWN, 0x73 /* F4 */, 0);
    SendMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(heard_.Codes(1028), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // The pick made before, item 2, survives the cancelled drop.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(ControlsTest, ButtonsOwnerDrawnWithIconsAndInRadioGroups) {
    HWND drawn = Make(u"Button", BS_OWNERDRAW, 1114, 0, 0, 30, 30);
    // Paints at once. No message loop runs in this test, so without this the draw request might
    // not have come by the time it is checked.
    UpdateWindow(drawn);
    ASSERT_FALSE(heard_.draws.empty());
    // The parent keeps a copy of each request, as the structure behind lParam lasts only for the
    // message. The last copy is read because a button may ask to be drawn more than once.
    EXPECT_EQ(heard_.draws.back().CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(heard_.draws.back().CtlID, 1114u);
    EXPECT_EQ(heard_.draws.back().hwndItem, drawn);
    EXPECT_EQ(heard_.draws.back().rcItem.right, 30);
    // BM_CLICK acts as a press and release by the user, so an owner-drawn button notifies its
    // parent like an ordinary one.
    SendMessageW(drawn, BM_CLICK, 0, 0);
    EXPECT_EQ(heard_.Count(1114, BN_CLICKED), 1);

    HWND iconButton = Make(u"Button", BS_PUSHBUTTON | BS_ICON, 1013, 40, 0, 40, 40);
    HICON icon = LoadIconW(module_, MAKEINTRESOURCEW(IDI_CORNER));
    EXPECT_EQ(SendMessageW(iconButton, BM_SETIMAGE, IMAGE_ICON, icon), 0);
    // Setting an image answers the one it replaces: 0 for the first, then the icon when it is
    // taken off again below. Reading the image back changes nothing.
    EXPECT_EQ(SendMessageW(iconButton, BM_GETIMAGE, IMAGE_ICON, 0), static_cast<LRESULT>(icon));
    EXPECT_EQ(SendMessageW(iconButton, BM_SETIMAGE, IMAGE_ICON, 0), static_cast<LRESULT>(icon));

    // Two groups of automatic radio buttons: a click checks one and unchecks its group only.
    HWND a1 = Make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 1, 0, 50, 50, 12);
    HWND a2 = Make(u"Button", BS_AUTORADIOBUTTON, 2, 0, 62, 50, 12);
    // WS_GROUP on this button ends the first group and begins the second. Creation order decides
    // the membership, so a button made between these would join the group before it.
    HWND b1 = Make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 3, 0, 74, 50, 12);
    HWND b2 = Make(u"Button", BS_AUTORADIOBUTTON, 4, 0, 86, 50, 12);
    const struct {
        HWND click;
        // The check marks expected after the click. The rows build on one another: b2 leaves a1
        // checked, a2 then unchecks a1 but not b2, and b1 at last unchecks b2 but not a2.
        UINT a1, a2, b1, b2;
    } clicks[] = {{a1, 1, 0, 0, 0}, {b2, 1, 0, 0, 1}, {a2, 0, 1, 0, 1}, {b1, 0, 1, 1, 0}};
    for (const auto& c : clicks) {
        SendMessageW(c.click, BM_CLICK, 0, 0);
        EXPECT_EQ(SendMessageW(a1, BM_GETCHECK, 0, 0), c.a1);
        EXPECT_EQ(SendMessageW(a2, BM_GETCHECK, 0, 0), c.a2);
        EXPECT_EQ(SendMessageW(b1, BM_GETCHECK, 0, 0), c.b1);
        EXPECT_EQ(SendMessageW(b2, BM_GETCHECK, 0, 0), c.b2);
    }
}

// By command the search goes down into the pop-ups; by position it counts the items of this menu
// alone. Texts are cut at 63 characters.
std::u16string MenuText(HMENU menu, UINT id, UINT flags = MF_BYCOMMAND) {
    char16_t buffer[64] = {};
    GetMenuStringW(menu, id, buffer, 64, flags);
    return buffer;
}

TEST_F(ControlsTest, MenusFromTemplatesChangeTheirItems) {
    HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(IDM_MAIN));
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, 0u);
    EXPECT_NE(GetSubMenu(menu, 1), 0u);
    // The menu has three titles, so position 3 is one past the last and has no pop-up.
    EXPECT_EQ(GetSubMenu(menu, 3), 0u);
    EXPECT_EQ(GetMenuItemCount(file), 2);
    EXPECT_EQ(GetMenuState(file, 0, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuItemID(file, 1), static_cast<UINT>(ID_EXIT));
    EXPECT_EQ(GetMenuItemID(menu, 0), 0xFFFFFFFFu);  // a pop-up
    EXPECT_EQ(MenuText(menu, ID_EXIT), u"E&xit");    // found through the pop-ups
    EXPECT_EQ(MenuText(menu, 1, MF_BYPOSITION), u"F&unctions");
    EXPECT_EQ(GetMenuState(menu, ID_DIAGNOSTICS, MF_BYCOMMAND) & MF_GRAYED,
              static_cast<UINT>(MF_GRAYED));
    // For an item that opens a pop-up, the state holds the flags in the low byte and the number of
    // items in the high one; shifting by 8 leaves the number.
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) >> 8, 2u);  // a pop-up's item count

    // Enabling and checking answer the state before; -1 for an item that is not there.
    const struct {
        UINT id;
        UINT flags;
        // The state that the call replaces. ID_EXIT begins enabled, so its first row answers 0 and
        // greys it, and the second row finds it greyed. The two must stay in this order.
        BOOL before;
    } enables[] = {{ID_EXIT, MF_GRAYED, 0},
                   {ID_EXIT, MF_ENABLED, MF_GRAYED},
                   {ID_DIAGNOSTICS, MF_ENABLED, MF_GRAYED},
                   {4242, MF_GRAYED, -1}};
    for (const auto& e : enables)
        EXPECT_EQ(EnableMenuItem(menu, e.id, MF_BYCOMMAND | e.flags), e.before) << e.id;
    EXPECT_EQ(CheckMenuItem(menu, ID_HISTORY, MF_CHECKED), 0u);
    EXPECT_EQ(CheckMenuItem(menu, ID_HISTORY, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    // The call answers an unsigned value, so the -1 for a missing item shows as all bits set.
    EXPECT_EQ(CheckMenuItem(menu, 4242, MF_CHECKED), 0xFFFFFFFFu);

    // The tray menu's way: the first item the default, another item relabelled.
    HMENU tray = LoadMenuA(module_, MAKEINTRESOURCEA(IDM_TRAY));
    HMENU popup = GetSubMenu(tray, 0);
    // The TRUE means that 0 is a position. The query below passes FALSE and so gets the item's
    // command id instead.
    EXPECT_TRUE(SetMenuDefaultItem(popup, 0, TRUE));
    EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), static_cast<UINT>(ID_OPEN));
    EXPECT_TRUE(
        ModifyMenuA(popup, ID_OPEN, MF_BYCOMMAND | MF_STRING, ID_OPEN, "Open Corvex Dialer"));
    EXPECT_EQ(MenuText(popup, ID_OPEN), u"Open Corvex Dialer");
    EXPECT_TRUE(DestroyMenu(tray));
    EXPECT_FALSE(IsMenu(popup));  // the pop-ups go with their menu
    EXPECT_FALSE(DestroyMenu(tray));

    // Built by hand: "Nine" goes in before "Ten", giving Nine, Ten, separator. Taking out command
    // 10 leaves two items, the separator counted.
    HMENU built = CreatePopupMenu();
    EXPECT_TRUE(AppendMenuW(built, MF_STRING, 10, u"&Ten"));
    EXPECT_TRUE(AppendMenuW(built, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(InsertMenuW(built, 0, MF_BYPOSITION | MF_STRING, 9, u"&Nine"));
    EXPECT_EQ(GetMenuItemID(built, 0), 9u);
    EXPECT_TRUE(DeleteMenu(built, 10, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(built), 2);
    EXPECT_TRUE(DestroyMenu(built));

    // The window's menu and its system menu. The bar belongs to the frame: the window grows by
    // it and keeps its client area, which begins below it.
    HWND framed = testing_support::MakeWindow(u"ControlsFramed", DefWindowProcW, u"Framed",
                                              WS_CAPTION | WS_SYSMENU, 400, 300);
    ASSERT_NE(framed, 0u);
    EXPECT_EQ(GetMenu(framed), 0u);
    RECT before, after, clientBefore, clientAfter;
    // The client area's own corner; ClientToScreen turns it into its place on the screen once the
    // menu bar is there.
    POINT origin{0, 0};
    GetWindowRect(framed, &before);
    GetClientRect(framed, &clientBefore);
    EXPECT_TRUE(SetMenu(framed, menu));
    EXPECT_EQ(GetMenu(framed), menu);
    GetWindowRect(framed, &after);
    GetClientRect(framed, &clientAfter);
    ClientToScreen(framed, &origin);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(clientAfter.bottom, clientBefore.bottom);
    // One pixel above the client area is the lowest line of the menu bar. The hit test takes
    // screen coordinates, hence the converted corner.
    EXPECT_EQ(SendMessageW(framed, WM_NCHITTEST, 0, MAKELPARAM(origin.x + 5, origin.y - 1)),
              HTMENU);
    HMENU system = GetSystemMenu(framed, FALSE);
    ASSERT_NE(system, 0u);
    // Asking again must give the same handle, not a fresh copy, or the greying of SC_CLOSE below
    // would be lost to the next caller.
    EXPECT_EQ(GetSystemMenu(framed, FALSE), system);
    EXPECT_EQ(EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), 0);
    EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED,
              static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(MenuText(system, SC_CLOSE), u"&Close\tAlt+F4");
    // The window takes its menus with it.
    DestroyWindow(framed);
    // The menu set on the window is destroyed with it, so this test has no DestroyMenu for it.
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_FALSE(IsMenu(system));
}

TEST_F(ControlsTest, ScriptedPopupPicksArriveAsCommandsAndAreRecorded) {
    // One line for each of the five pop-ups tracked below, in the same order: a pick, a cancel, a
    // greyed item, a pick that is posted, and an id the menu does not have.
    SetAnswers("32806\nCANCEL\n32804\nMENU 32775\n4242\n");
    HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(IDM_TRAY));
    HMENU popup = GetSubMenu(menu, 0);
    EnableMenuItem(popup, ID_DIAGNOSTICS, MF_GRAYED);  // not in this menu: no effect
    // Added greyed so that the third answer names an item that is there but cannot be picked,
    // unlike 4242, which is not there at all.
    AppendMenuW(popup, MF_STRING | MF_GRAYED, ID_DIAGNOSTICS, u"&Diagnostics");
    const struct {
        UINT flags;
        // With TPM_RETURNCMD the answer is the picked command, or 0 for none. Without it the
        // answer tells only that the call worked, and the command goes to the parent window's
        // queue.
        BOOL answer;
    } picks[] = {{TPM_RETURNCMD | TPM_RIGHTBUTTON, ID_CONNECTIONS},
                 {TPM_RETURNCMD, 0},
                 {TPM_RETURNCMD, 0},  // greyed: picks nothing
                 {TPM_RIGHTBUTTON, TRUE},
                 {TPM_RETURNCMD, 0}};  // no such command
    for (const auto& p : picks)
        EXPECT_EQ(TrackPopupMenu(popup, p.flags, 100, 100, 0, parent_, nullptr), p.answer);
    // Only the pick without TPM_RETURNCMD was posted.
    MSG m;
    std::vector<int> commands;
    while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) {
        // Collected from the queue before dispatching, which shows that the command was posted and
        // not sent directly to the parent.
        if (m.message == WM_COMMAND) commands.push_back(LOWORD(m.wParam));
        DispatchMessageW(&m);
    }
    EXPECT_EQ(commands, (std::vector<int>{ID_TRAY_EXIT}));
    std::string log = UiLog();
    EXPECT_NE(log.find("id=32806 text=\"Connections...\""), std::string::npos) << log;
    EXPECT_NE(log.find("id=32775 text=\"Exit\""), std::string::npos) << log;
    size_t lines = 0;
    // Counts the log's entries by their opening words. Each of the five pop-ups must leave one,
    // the cancelled and fruitless ones too; the greyed id must not appear as picked.
    for (size_t at = log.find("Menu pid="); at != std::string::npos;
         at = log.find("Menu pid=", at + 1))
        ++lines;
    EXPECT_EQ(lines, 5u);
    EXPECT_EQ(log.find("id=32804"), std::string::npos);
    DestroyMenu(menu);
}

// ---- One dialog with every control, on the display

INT_PTR CALLBACK ShowcaseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// What the dialog does on WM_APP. The test sets it before the dialog opens and clears it
// afterwards, because the function refers to the test's local variables.
std::function<void(HWND, int)> g_step;

INT_PTR CALLBACK ShowcaseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer;
    switch (msg) {
        case WM_INITDIALOG:
            // Posted, not sent: the first step runs from the message loop after this
            // initialisation has returned.
            PostMessageW(hwnd, WM_APP, 0, 0);
            return TRUE;
        case WM_APP:
            if (g_step) g_step(hwnd, static_cast<int>(wp));
            return TRUE;
        default:
            if (Record(msg, wp, lp, answer)) {
                // A dialog procedure's return value says only whether it handled the message. The
                // real answer, such as the refusal of UDN_DELTAPOS, has to be left in
                // DWLP_MSGRESULT.
                SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
                return TRUE;
            }
            return FALSE;
    }
}

void Fill(HWND d, HMODULE module) {
    for (const char16_t* t : {u"Office", u"Home", u"Travel"})
        SendDlgItemMessageW(d, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendDlgItemMessageW(d, IDC_COMBO, CB_SETCURSEL, 0, 0);
    for (const char16_t* t : {u"TAB", u",", u";"})
        SendDlgItemMessageW(d, IDC_DROPLIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendDlgItemMessageW(d, IDC_DROPLIST, CB_SETCURSEL, 0, 0);
    HWND list = GetDlgItem(d, IDC_LIST);
    // Holds a single image. The items below ask for an image but leave its index at zero, which is
    // this icon.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR8, 1, 1);
    ImageList_AddIcon(images, LoadIconW(module, MAKEINTRESOURCEW(IDI_CORNER)));
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, images);
    const char16_t* heads[] = {u"Test", u"Result"};
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<LPWSTR>(heads[c]);
        // The later click on the header, at x = 200, counts on this width: the first column ends
        // at 150, so the click falls in the second.
        col.cx = 150;
        SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
    const char16_t* tests[] = {u"Port Presence", u"Device Presence", u"Signal Status"};
    for (int i = 0; i < 3; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        item.pszText = const_cast<LPWSTR>(tests[i]);
        item.lParam = i;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        LVITEMW sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<LPWSTR>(u"Passed");
        // Sets the second column of row i, so the row has to be inserted first.
        SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub));
    }
    SendDlgItemMessageW(d, IDC_PROGRESS, PBM_SETPOS, 60, 0);
    // The position is the low word. The test's click on the spin control expects one step from 20
    // to 19.
    SendDlgItemMessageW(d, IDC_SPIN, UDM_SETPOS, 0, MAKELPARAM(20, 0));
    SetDlgItemTextW(d, IDC_SECRET, u"1234");
    SetDlgItemTextW(d, IDC_NOTES, u"Manufacturer: Corvex\r\nModel: 5");
    SendDlgItemMessageW(d, IDC_ICONBUTTON, BM_SETIMAGE, IMAGE_ICON,
                        LoadIconW(module, MAKEINTRESOURCEW(IDI_CORNER)));
}

// Also used for window handles, which are plain numbers in this host.
std::string Num(int v) {
    return std::to_string(v);
}

// The centre of a window on the screen, moved by dx, dy.
std::vector<std::string> ClickAt(HWND hwnd, int dx = 0, int dy = 0, bool fromLeft = false) {
    // Builds the command's words without running it. By default dx and dy count from the window's
    // centre; with fromLeft they count from its top left corner. For a window from 100 to 300
    // across, dx = 20 gives x = 220 by default and 120 with fromLeft.
    RECT r{};
    GetWindowRect(hwnd, &r);
    int x = fromLeft ? r.left + dx : (r.left + r.right) / 2 + dx;
    int y = fromLeft ? r.top + dy : (r.top + r.bottom) / 2 + dy;
    return {"xdotool", "mousemove", Num(x), Num(y), "click", "1"};
}

// The display's mouse and keys on every kind of control, then a photograph of the dialog.
TEST_F(ControlsTest, EveryControlTakesTheDisplaysMouseAndKeys) {
    // The menu stages need a pop-up that really opens and waits for the mouse, so no scripted
    // answers may be left over.
    unsetenv("HOST_ANSWERS");
    // A value of 0 for colours means that no photograph has been tried yet. A failed one sets -1,
    // which still ends the waiting stage and then fails the check on the number of colours.
    int colours = 0, width = 0, height = 0;
    // Each stage has an action, a condition that shows it took effect, and a description. They
    // build on one another: a later one relies on the selection or the open window left by the one
    // before.
    std::vector<Stage> stages;
    stages.push_back({[&](HWND d) {
                          // Away from the corner where the other tests' windows sit on the
                          // shared display.
                          SetWindowPos(d, HWND_TOPMOST, 640, 380, 0, 0, SWP_NOSIZE);
                          Fill(d, module_);
                      },
                      [](HWND) { return true; }, "the dialog is filled", true});
    auto combo = [](HWND d) { return GetDlgItem(d, IDC_DROPLIST); };
    stages.push_back({[&](HWND d) {
                          RECT r;
                          GetWindowRect(combo(d), &r);
                          // Eight pixels in from the right edge, at half height, is the drop-down
                          // arrow.
                          RunProcess({"xdotool", "mousemove", Num(r.right - 8),
                                      Num((r.top + r.bottom) / 2), "click", "1"});
                      },
                      [&](HWND) { return heard_.Count(IDC_DROPLIST, CBN_DROPDOWN) == 1; },
                      "the drop-down list opens"});
    stages.push_back({[&](HWND d) {
                          HWND dropped = FindWindowW(u"ComboLBox", nullptr);
                          RECT r;
                          GetWindowRect(dropped, &r);
                          // The same reckoning as for a list driven by messages, but from the
                          // list's place on the screen, since the mouse is moved in screen
                          // coordinates.
                          int row = (r.bottom - r.top - 2) / 3;
                          (void)d;
                          RunProcess({"xdotool", "mousemove", Num(r.left + 10),
                                      Num(r.top + 1 + row * 2 + row / 2), "click", "1"});
                      },
                      [&](HWND d) {
                          return heard_.Count(IDC_DROPLIST, CBN_CLOSEUP) == 1 &&
                                 SendMessageW(combo(d), CB_GETCURSEL, 0, 0) == 2;
                      },
                      "a pick in the list selects its third item"});
    stages.push_back({[&](HWND d) {
                          RECT r;
                          GetWindowRect(combo(d), &r);
                          // Opens the list once more, this time by a click near the left end of
                          // the field. Escape must close it before Up is pressed; Up then moves
                          // the selection from 2 to 1 in the closed box.
                          RunProcess({"xdotool", "mousemove", Num(r.left + 10),
                                      Num((r.top + r.bottom) / 2), "click", "1"});
                          RunProcess({"xdotool", "key", "--window", Num(d), "Escape"});
                          RunProcess({"xdotool", "key", "--window", Num(d), "Up"});
                      },
                      [&](HWND d) {
                          // The cancel notice proves that the list really was open when Escape
                          // came; the selection alone would not show it.
                          return SendMessageW(combo(d), CB_GETCURSEL, 0, 0) == 1 &&
                                 heard_.Count(IDC_DROPLIST, CBN_SELENDCANCEL) == 1;
                      },
                      "Escape closes the list, Up selects the item above"});
    stages.push_back(
        {[&](HWND d) {
             RECT row{};
             HWND list = GetDlgItem(d, IDC_LIST);
             // The rectangle's left field is also an input that names the part wanted. Left at
             // zero, it asks for the bounds of the whole row.
             SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
             RunProcess(ClickAt(list, row.left + 30, (row.top + row.bottom) / 2, true));
             // 200 across is inside the second column and 6 down is in the header, so the notice
             // carries column 1.
             RunProcess(ClickAt(list, 200, 6, true));
         },
         [&](HWND d) {
             bool selected =
                 SendDlgItemMessageW(d, IDC_LIST, LVM_GETNEXTITEM, -1, LVNI_SELECTED) == 1;
             bool column = false;
             // Clicks on rows are recorded in the same list, so the header's notice is searched
             // for among them.
             for (const auto& n : heard_.listNotices)
                 column |= n.hdr.code == LVN_COLUMNCLICK && n.iSubItem == 1;
             return selected && column;
         },
         "a row is selected and a header clicked"});
    // Three pixels above the centre is in the upper of the two arrows.
    stages.push_back({[&](HWND d) { RunProcess(ClickAt(GetDlgItem(d, IDC_SPIN), 0, -3)); },
                      [&](HWND d) {
                          // The notice carries the proposed step, and the position changes because
                          // the record does not refuse it. The position is in the low word of the
                          // answer.
                          return !heard_.deltas.empty() && heard_.deltas[0].iDelta == -1 &&
                                 LOWORD(SendDlgItemMessageW(d, IDC_SPIN, UDM_GETPOS, 0, 0)) == 19;
                      },
                      "the up arrow steps towards 0"});
    // The menu bar, above the client area: "F&unctions" is the second title; its first item is
    // Call History.
    stages.push_back({[&](HWND d) {
                          // The first title's width is measured to find the second. This uses the
                          // font of the screen's device context, so the point is right as long as
                          // the menu bar's text is as wide. With "File" 20 wide, x is 2 + 20 + 12
                          // + 10 = 44; y = -5 lies above the client area, in the bar.
                          HDC dc = GetDC(0);
                          SIZE file{};
                          GetTextExtentPoint32W(dc, u"File", 4, &file);
                          ReleaseDC(0, dc);
                          POINT at{2 + file.cx + 12 + 10, -5};
                          ClientToScreen(d, &at);
                          RunProcess({"xdotool", "mousemove", Num(at.x), Num(at.y), "click", "1"});
                      },
                      [&](HWND) { return FindWindowW(u"#32768", nullptr) != 0; },
                      "a title opens its pop-up"});
    stages.push_back({[&](HWND) {
                          HWND popup = FindWindowW(u"#32768", nullptr);
                          // The second item is greyed: a click on it does nothing.
                          RunProcess(ClickAt(popup, 20, 2 + 19 + 9, true));
                          // Rows are taken as 19 high below a 2 pixel edge: 11 is in the first
                          // item and 30, clicked before, in the second. The greyed item comes
                          // first because this click closes the pop-up, and the earlier one must
                          // leave it open.
                          RunProcess(ClickAt(popup, 20, 2 + 9, true));
                      },
                      [&](HWND) { return heard_.Count(ID_HISTORY, 0) == 1; },
                      "an item of the pop-up gives its command"});
    stages.push_back({[&](HWND d) {
                          std::string path = (Device() / "controls.png").string();
                          if (!host::SaveWindowPng(d, path.c_str(), &width, &height, &colours))
                              colours = -1;
                      },
                      // The photograph reads the dialog's own pictures: taken on its thread.
                      [&](HWND) { return colours != 0; }, "the photograph", true});
    StageDriver driver(std::move(stages), std::chrono::seconds(20));
    // Has to be in place before the dialog opens, as its first WM_APP is posted during
    // initialisation. The number sent along is not used.
    g_step = [&](HWND d, int) { driver.Step(d); };
    INT_PTR result = DialogBoxParamW(module_, MAKEINTRESOURCEW(IDD_CONTROLS), 0, ShowcaseProc, 0);
    // Waits for the driver before the function it is called through is cleared and the variables
    // its stages refer to go away.
    driver.Join();
    g_step = nullptr;
    EXPECT_EQ(result, 1);
    // The description of a stage that did not come about would show here, so a failure names the
    // step.
    EXPECT_EQ(driver.Stuck(), "");
    // The click on the greyed item gave no command, while the one on Call History is in the log,
    // as scripted picks are.
    EXPECT_EQ(heard_.Count(ID_DIAGNOSTICS, 0), 0);
    EXPECT_NE(UiLog().find("id=32803 text=\"Call History\""), std::string::npos) << UiLog();
    // Not blank: the controls' greys, whites, blue highlights, text and the icons.
    EXPECT_GT(colours, 10);
    EXPECT_GT(width, 300);
    EXPECT_GT(height, 300);
}

}  // namespace
