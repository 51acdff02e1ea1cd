// The common controls driven by their messages as the system's dialogs drive them, and read
// back: the list view's columns, items, sort callback and selection notices, image lists, the
// progress bar's clamps, the up-down control's deltas, tool tips.
#include <string>

#include "../modules/dlgtest_ids.h"
#include "../user/controls_fixture.h"
#include "host/win32.h"

namespace {

class CommonControlsTest : public ControlsFixture {};

// Item data through the callback: ascending by data, or descending when lParamSort is -1.
int CALLBACK ByData(LPARAM a, LPARAM b, LPARAM sign) {
    return static_cast<int>((a - b) * sign);
}

std::u16string RowText(HWND list, int i, int sub) {
    char16_t buffer[32] = {};
    LVITEMW item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = 32;
    SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

TEST_F(CommonControlsTest, ListViewColumnsItemsSortingAndSelection) {
    HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | WS_BORDER, 1058, 0, 0, 300, 200);
    ASSERT_NE(list, 0u);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<LPWSTR>(u"Date/Time");
    col.cx = 100;
    EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)), 0);
    LVCOLUMNA colA{};
    colA.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    colA.pszText = const_cast<LPSTR>("Received (kB)");
    colA.cx = 80;
    colA.fmt = LVCFMT_RIGHT;
    EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&colA)), 1);
    EXPECT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(90, 0)));
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 90);
    char16_t name[32] = {};
    LVCOLUMNW read{};
    read.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    read.pszText = name;
    read.cchTextMax = 32;
    EXPECT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(std::u16string(name), u"Received (kB)");
    EXPECT_EQ(read.fmt, LVCFMT_RIGHT);

    // Each row goes in at the top, as the log viewers add their records.
    const struct {
        const char16_t* when;
        const char* size;
        LPARAM data;
    } rows[] = {{u"first", "10", 30}, {u"second", "20", 10}, {u"third", "30", 20}};
    for (const auto& r : rows) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.pszText = const_cast<LPWSTR>(r.when);
        item.lParam = r.data;
        EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
        LVITEMA sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<LPSTR>(r.size);
        EXPECT_TRUE(SendMessageA(list, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&sub)));
    }
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(RowText(list, 0, 0), u"third");
    EXPECT_EQ(RowText(list, 2, 1), u"10");

    // Sorting by item data, both ways.
    const struct {
        LPARAM sign;
        std::vector<std::u16string> order;
    } sorts[] = {{1, {u"second", u"third", u"first"}}, {-1, {u"first", u"third", u"second"}}};
    for (const auto& s : sorts) {
        EXPECT_TRUE(SendMessageW(list, LVM_SORTITEMS, s.sign, reinterpret_cast<LPARAM>(&ByData)));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(RowText(list, i, 0), s.order[i]) << "sign " << s.sign;
    }
    LVITEMW data{};
    data.mask = LVIF_PARAM;
    data.iItem = 0;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(data.lParam, 30);

    // Single selection: selecting another item takes it from the first, and the parent hears
    // of both, the loser first.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state)));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 2);
    heard_.listNotices.clear();
    EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 1, LVNI_SELECTED), -1);
    ASSERT_EQ(heard_.listNotices.size(), 2u);
    const NMLISTVIEW& lost = heard_.listNotices[0];
    const NMLISTVIEW& won = heard_.listNotices[1];
    EXPECT_EQ(lost.hdr.code, LVN_ITEMCHANGED);
    EXPECT_EQ(lost.hdr.idFrom, 1058u);
    EXPECT_EQ(lost.iItem, 2);
    EXPECT_EQ(lost.uOldState & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));
    EXPECT_EQ(lost.uNewState & LVIS_SELECTED, 0u);
    EXPECT_EQ(won.iItem, 1);
    EXPECT_EQ(won.uNewState & LVIS_SELECTED, static_cast<UINT>(LVIS_SELECTED));
    EXPECT_EQ(won.lParam, 20);
    EXPECT_EQ(won.uChanged, static_cast<UINT>(LVIF_STATE));

    // The mouse: the header of column 1 is a column click; a row is a selection and a click.
    heard_.listNotices.clear();
    SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(150, 6));
    ASSERT_EQ(heard_.listNotices.size(), 1u);
    EXPECT_EQ(heard_.listNotices[0].hdr.code, LVN_COLUMNCLICK);
    EXPECT_EQ(heard_.listNotices[0].iSubItem, 1);
    RECT row0{};
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row0)));
    heard_.listNotices.clear();
    SendMessageW(list, WM_LBUTTONDOWN, 0, MAKELPARAM(20, (row0.top + row0.bottom) / 2));
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 0);
    ASSERT_FALSE(heard_.listNotices.empty());
    EXPECT_EQ(heard_.listNotices.back().hdr.code, static_cast<UINT>(NM_CLICK));
    EXPECT_EQ(heard_.listNotices.back().iItem, 0);

    EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 0, 0));
    EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 5, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), -1);
}

TEST_F(CommonControlsTest, ImageListsHoldIconsAtTheirSizeAndDrawTheirMasks) {
    HICON icon = LoadIconW(module_, MAKEINTRESOURCEW(IDI_CORNER));
    ASSERT_NE(icon, 0u);
    // The test icon is 16 x 16: the 16-pixel list holds it as it is, the 32-pixel one doubled.
    HIMAGELIST large = ImageList_Create(32, 32, ILC_MASK | ILC_COLOR8, 4, 1);
    HIMAGELIST small = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR8, 4, 1);
    ASSERT_NE(large, 0u);
    ASSERT_NE(small, 0u);
    EXPECT_EQ(ImageList_AddIcon(large, icon), 0);
    EXPECT_EQ(ImageList_AddIcon(large, icon), 1);
    EXPECT_EQ(ImageList_AddIcon(small, icon), 0);
    EXPECT_EQ(ImageList_ReplaceIcon(large, 1, icon), 1);
    EXPECT_EQ(ImageList_ReplaceIcon(large, 5, icon), -1);
    EXPECT_EQ(ImageList_AddIcon(large, 0), -1);
    EXPECT_EQ(ImageList_GetImageCount(large), 2);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(large, &cx, &cy));
    EXPECT_EQ(cx, 32);

    // Drawn over a window: the 16-pixel image is the icon itself, mask and all.
    HWND canvas = Make(u"Static", 0, 900, 0, 0, 120, 40);
    HDC dc = GetDC(canvas);
    RECT all{0, 0, 120, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(ImageList_Draw(small, 0, dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(DrawIcon(dc, 20, 0, icon));
    EXPECT_TRUE(ImageList_Draw(large, 0, dc, 40, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(large, 2, dc, 0, 0, ILD_NORMAL));
    int differ = 0, drawn = 0, blank = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            COLORREF p = GetPixel(dc, x, y);
            differ += p != GetPixel(dc, 20 + x, y);
            drawn += p != RGB(255, 255, 255);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(drawn, 0);
    // The large image is the icon doubled: each pixel four times.
    int doubledDiffer = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            COLORREF p = GetPixel(dc, 40 + x, y);
            doubledDiffer += p != GetPixel(dc, x / 2, y / 2);
            blank += p == RGB(255, 255, 255);
        }
    EXPECT_EQ(doubledDiffer, 0);
    EXPECT_EQ(blank, (256 - drawn) * 4);  // the mask's holes show the window
    ReleaseDC(canvas, dc);

    // A list view keeps its lists; LVM_SETIMAGELIST gives back the one it replaces.
    HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SHAREIMAGELISTS, 1070);
    EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, small), 0);
    EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, large), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0), static_cast<LRESULT>(small));
    EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0), static_cast<LRESULT>(small));
    DestroyWindow(list);
    EXPECT_TRUE(ImageList_Destroy(large));
    EXPECT_TRUE(ImageList_Destroy(small));
    EXPECT_FALSE(ImageList_Destroy(small));
}

// A bitmap cut into images of the list's width, the mask colour's pixels transparent. The test
// glyph is 4 x 4: black round a yellow 2 x 2 middle, so a 2 x 2 list gets two images from its
// top half, each with one yellow pixel.
TEST_F(CommonControlsTest, MaskedBitmapsAreCutIntoImagesWithTheMaskColourTransparent) {
    HBITMAP glyph = LoadBitmapA(module_, MAKEINTRESOURCEA(IDB_GLYPH));
    ASSERT_NE(glyph, 0u);
    HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK | ILC_COLOR24, 2, 1);
    HIMAGELIST wide = ImageList_Create(8, 8, ILC_MASK | ILC_COLOR24, 2, 1);
    ASSERT_NE(list, 0u);
    ASSERT_NE(wide, 0u);
    EXPECT_EQ(ImageList_AddMasked(list, glyph, RGB(0, 0, 0)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    // The answer is the first new index.
    EXPECT_EQ(ImageList_AddMasked(list, glyph, RGB(0, 0, 0)), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    // Refused: a bitmap narrower than one image, no list, something other than a bitmap.
    EXPECT_EQ(ImageList_AddMasked(wide, glyph, RGB(0, 0, 0)), -1);
    EXPECT_EQ(ImageList_GetImageCount(wide), 0);
    EXPECT_EQ(ImageList_AddMasked(0x4C7FFFFFu, glyph, RGB(0, 0, 0)), -1);
    EXPECT_EQ(
        ImageList_AddMasked(list, static_cast<HBITMAP>(GetStockObject(WHITE_BRUSH)), RGB(0, 0, 0)),
        -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);

    HWND canvas = Make(u"Static", 0, 901, 0, 0, 40, 20);
    HDC dc = GetDC(canvas);
    RECT all{0, 0, 40, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Draw(list, 1, dc, 10, 0, ILD_NORMAL));
    const COLORREF white = RGB(255, 255, 255), yellow = RGB(255, 255, 0);
    const struct {
        int x, y;
        COLORREF colour;
    } expected[] = {{0, 0, white},  {1, 0, white},  {0, 1, white},   {1, 1, yellow},
                    {10, 0, white}, {11, 0, white}, {10, 1, yellow}, {11, 1, white}};
    for (const auto& e : expected) EXPECT_EQ(GetPixel(dc, e.x, e.y), e.colour) << e.x << "," << e.y;
    ReleaseDC(canvas, dc);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_TRUE(ImageList_Destroy(wide));
}

TEST_F(CommonControlsTest, ProgressBarClampsAndStepsRoundItsRange) {
    HWND bar = Make(PROGRESS_CLASSW, 0, 1016);
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100)), MAKELONG(0, 100));
    const struct {
        UINT msg;
        WPARAM wp;
        LRESULT answer;  // the position before
        int after;
    } steps[] = {{PBM_SETPOS, 150, 0, 100}, {PBM_SETPOS, static_cast<WPARAM>(-5), 100, 0},
                 {PBM_DELTAPOS, 40, 0, 40}, {PBM_DELTAPOS, 70, 40, 100},
                 {PBM_SETPOS, 0, 100, 0},   {PBM_SETSTEP, 30, 10, 0},
                 {PBM_STEPIT, 0, 0, 30},    {PBM_STEPIT, 0, 30, 60},
                 {PBM_STEPIT, 0, 60, 90},   {PBM_STEPIT, 0, 90, 20}};
    for (const auto& s : steps) {
        EXPECT_EQ(SendMessageW(bar, s.msg, s.wp, 0), s.answer) << "message " << s.msg;
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), s.after) << "message " << s.msg;
    }
    // A narrower range pulls the position in.
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 10));
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10);
}

TEST_F(CommonControlsTest, UpDownReportsDeltasWithTheDefaultRangeUpsideDown) {
    HWND edit = Make(u"Edit", ES_NUMBER, 1094, 10, 10, 60, 20);
    HWND spin =
        Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, 1093, 0, 0, 16, 20);
    ASSERT_NE(spin, 0u);
    EXPECT_EQ(static_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), edit);
    RECT e, s;
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    EXPECT_EQ(e.right - e.left, 44);  // the buddy gave up the control's width
    EXPECT_EQ(s.left, e.right);
    // The default range: 100 at the bottom, 0 at the top.
    EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
    SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(50, 0));
    EXPECT_EQ(TextOf(edit), u"50");
    const LPARAM up = MAKELPARAM(4, 2), down = MAKELPARAM(4, 18);
    const struct {
        LPARAM where;
        bool refuse;
        int delta;
        int pos;
    } presses[] = {
        {up, false, -1, 49}, {up, false, -1, 48}, {down, false, 1, 49}, {up, true, -1, 49}};
    for (const auto& p : presses) {
        heard_.refuseDelta = p.refuse;
        heard_.deltas.clear();
        SendMessageW(spin, WM_LBUTTONDOWN, 0, p.where);
        SendMessageW(spin, WM_LBUTTONUP, 0, p.where);
        ASSERT_EQ(heard_.deltas.size(), 1u);
        EXPECT_EQ(heard_.deltas[0].iDelta, p.delta);
        EXPECT_EQ(heard_.deltas[0].hdr.code, UDN_DELTAPOS);
        EXPECT_EQ(heard_.deltas[0].hdr.idFrom, 1093u);
        EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), p.pos);
    }
    heard_.refuseDelta = false;
    EXPECT_EQ(heard_.scrolls, (std::vector<int>{49, 48, 49}));
    // A range set the usual way round makes up +1.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
    heard_.deltas.clear();
    SendMessageW(spin, WM_LBUTTONDOWN, 0, up);
    ASSERT_EQ(heard_.deltas.size(), 1u);
    EXPECT_EQ(heard_.deltas[0].iDelta, 1);
    EXPECT_EQ(TextOf(edit), u"50");
    // The buddy's own text is read back; a text that is no number sets the error word.
    SetWindowTextW(edit, u"77");
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), MAKELONG(77, 0));
    SetWindowTextW(edit, u"x");
    EXPECT_EQ(HIWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 1);
    UDACCEL accel{0, 5};
    EXPECT_TRUE(SendMessageW(spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel)));
}

// With UDS_ARROWKEYS, Up and Down pressed in the buddy step as the arrows do (and reach the
// parent the same way); without it, and for other keys, the buddy keeps its keys.
TEST_F(CommonControlsTest, UpDownTakesItsBuddysArrowKeys) {
    const struct {
        DWORD style;
        WPARAM key;
        size_t deltas;
        const char16_t* text;
    } kCases[] = {
        {UDS_ARROWKEYS, VK_UP, 1, u"11"},
        {UDS_ARROWKEYS, VK_DOWN, 1, u"9"},
        {UDS_ARROWKEYS, VK_HOME, 0, u"10"},
        {0, VK_UP, 0, u"10"},
        {0, VK_DOWN, 0, u"10"},
    };
    int id = 1100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.key);
        HWND edit = Make(u"Edit", ES_NUMBER, ++id, 10, 10, 60, 20);
        HWND spin = Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | c.style,
                         ++id, 0, 0, 16, 20);
        ASSERT_NE(spin, 0u);
        SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
        SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(10, 0));
        heard_.deltas.clear();
        SendMessageW(edit, WM_KEYDOWN, c.key, 1);
        EXPECT_EQ(heard_.deltas.size(), c.deltas);
        if (!heard_.deltas.empty()) {
            EXPECT_EQ(heard_.deltas[0].hdr.idFrom, static_cast<UINT>(id));
        }
        EXPECT_EQ(TextOf(edit), c.text);
        DestroyWindow(spin);
        // The buddy outlives its control: its keys are its own again.
        heard_.deltas.clear();
        SendMessageW(edit, WM_KEYDOWN, VK_UP, 1);
        EXPECT_TRUE(heard_.deltas.empty());
        DestroyWindow(edit);
    }
}

TEST_F(CommonControlsTest, ToolTipsKeepTheirToolsTexts) {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&init));
    INITCOMMONCONTROLSEX wrong{4, ICC_WIN95_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&wrong));
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 10, 10,
                               parent_, 0, 0, nullptr);
    ASSERT_NE(tip, 0u);
    HWND button = Make(u"Button", 0, 1111);
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = parent_;
    info.uId = button;
    info.lpszText = const_cast<LPWSTR>(u"Connect now");
    EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    TOOLINFOA infoA{};
    infoA.cbSize = sizeof infoA;
    infoA.hwnd = parent_;
    infoA.uId = 7;
    infoA.lpszText = const_cast<LPSTR>("Bytes in");
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&infoA)));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    char16_t text[80] = {};
    info.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::u16string(text), u"Connect now");
    info.uId = 7;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::u16string(text), u"Bytes in");
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    DestroyWindow(tip);
}

}  // namespace
