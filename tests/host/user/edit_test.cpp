// Edit fields of many lines, as the device information, diagnostics and licence dialogs fill
// them: lines by "\r\n" or "\n" and by wrapping, the line messages, the selection across lines,
// read-only fields, Enter in a dialog, scrolling by message, key, wheel and scroll bar, and
// the second line drawn below the first; then the display's own keys, wheel and mouse.
#include <chrono>
#include <functional>
#include <string>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "commands_heard.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/pixels.h"
#include "support/process.h"
#include "support/stages.h"
#include "support/top_window.h"

namespace {

using testing_support::RunProcess;
using testing_support::Stage;
using testing_support::StageDriver;

// Shift and Ctrl, as the display's keys carry them.
constexpr LPARAM kShift = 1L << 25, kControl = 1L << 26;

// What the parent window or the dialog heard; what the dialog does at each WM_APP.
struct Heard {
    std::vector<std::pair<int, int>> commands;  // id, code
    std::vector<UINT> colours;                  // WM_CTLCOLOR* asked
    std::function<void(HWND)> step;
    int Count(int id, int code) const { return CountCommands(commands, id, code); }
};
Heard* g_heard = nullptr;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_heard != nullptr && msg == WM_COMMAND)
        g_heard->commands.push_back({LOWORD(wp), HIWORD(wp)});
    if (g_heard != nullptr && (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC))
        g_heard->colours.push_back(msg);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

INT_PTR CALLBACK NotesProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            PostMessageW(hwnd, WM_APP, 0, 0);
            return TRUE;
        case WM_APP:
            g_heard->step(hwnd);
            return TRUE;
        case WM_COMMAND:
            g_heard->commands.push_back({LOWORD(wp), HIWORD(wp)});
            return TRUE;
        default:
            return FALSE;
    }
}

class EditTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_heard = &heard_;
        // Hidden: the display is shared with tests that click on their own windows.
        parent_ = testing_support::MakeWindow(u"EditParent", ParentProc, u"Parent", 0, 400, 300);
        ASSERT_NE(parent_, 0u);
    }
    void TearDown() override {
        if (parent_ != 0) DestroyWindow(parent_);
        g_heard = nullptr;
        DlgTestModuleTest::TearDown();
    }
    // The dialog with the fields of many lines.
    INT_PTR RunNotes() {
        return DialogBoxParamW(module_, MAKEINTRESOURCEW(IDD_NOTES), 0, NotesProc, 0);
    }
    // A field of many lines, height rows of text high (no border: the text starts at 1, 0).
    HWND Make(DWORD style, const char16_t* text, int width = 300, int rows = 4) {
        return CreateWindowExW(0, u"Edit", text, WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, 0, 0,
                               width, rows * LineHeight() + 1, parent_, static_cast<HMENU>(7), 0,
                               nullptr);
    }
    static int LineHeight() {
        HDC dc = GetDC(0);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        ReleaseDC(0, dc);
        return tm.tmHeight;
    }
    static int Width(const std::u16string& s) {
        HDC dc = GetDC(0);
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        ReleaseDC(0, dc);
        return size.cx;
    }

    HWND parent_ = 0;
    Heard heard_;
};

LRESULT Send(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    return SendMessageW(h, msg, wp, lp);
}

std::u16string Text(HWND h) {
    std::u16string t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
    return t;
}

std::u16string GetLine(HWND h, int line, WORD room = 200) {
    std::u16string buffer(std::max<WORD>(room, 1), u'\0');
    buffer[0] = room;
    LRESULT n = Send(h, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::pair<DWORD, DWORD> Selection(HWND h) {
    DWORD start = 99, end = 99;
    LRESULT both =
        Send(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(LOWORD(both), start);
    EXPECT_EQ(HIWORD(both), end);
    return {start, end};
}

TEST_F(EditTest, LinesByBreaksWithTheirIndexesLengthsAndTexts) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
        std::vector<int> starts;
    };
    const Case cases[] = {
        {u"", {u""}, {0}},
        {u"one", {u"one"}, {0}},
        {u"one\r\ntwo\r\nthree", {u"one", u"two", u"three"}, {0, 5, 10}},
        {u"one\ntwo", {u"one", u"two"}, {0, 4}},
        {u"one\r\n", {u"one", u""}, {0, 5}},
        {u"\r\n\r\n", {u"", u"", u""}, {0, 2, 4}},
        {u"a\r\n\nb\r", {u"a", u"", u"b\r"}, {0, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        HWND e = Make(ES_AUTOHSCROLL, c.text);
        ASSERT_NE(e, 0u);
        EXPECT_EQ(Text(e), c.text);  // the breaks as they were set
        ASSERT_EQ(Send(e, EM_GETLINECOUNT), static_cast<LRESULT>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(Send(e, EM_LINEINDEX, i), c.starts[i]);
            EXPECT_EQ(Send(e, EM_LINELENGTH, c.starts[i]), static_cast<LRESULT>(c.lines[i].size()));
            EXPECT_EQ(Send(e, EM_LINEFROMCHAR, c.starts[i]), static_cast<LRESULT>(i));
            EXPECT_EQ(GetLine(e, static_cast<int>(i)), c.lines[i]);
        }
        EXPECT_EQ(Send(e, EM_LINEINDEX, c.lines.size()), -1);
        EXPECT_EQ(GetLine(e, static_cast<int>(c.lines.size())), u"");
        DestroyWindow(e);
    }
    // EM_GETLINE fills no more than the buffer's first word allows.
    HWND e = Make(0, u"several words\r\nx");
    EXPECT_EQ(GetLine(e, 0, 4), u"seve");
    // The 8-bit forms: the same line in bytes, the text with its breaks.
    char narrow[32] = {};
    *reinterpret_cast<WORD*>(narrow) = sizeof narrow;
    EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(narrow)), 1);
    EXPECT_EQ(narrow[0], 'x');
    GetWindowTextA(e, narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "several words\r\nx");
}

TEST_F(EditTest, LongLinesWrapBetweenWordsUnlessTheFieldScrollsSideways) {
    const std::u16string text = u"alpha beta gamma delta";
    // Room for "alpha beta gamma " and a little more, not for "delta".
    int width = Width(u"alpha beta gamma ") + 2 + 3;
    HWND e = Make(0, text.c_str(), width);
    ASSERT_EQ(Send(e, EM_GETLINECOUNT), 2);
    EXPECT_EQ(GetLine(e, 0), u"alpha beta gamma ");  // the blank stays above
    EXPECT_EQ(GetLine(e, 1), u"delta");
    EXPECT_EQ(Send(e, EM_LINEINDEX, 1), 17);
    EXPECT_EQ(Send(e, EM_LINEFROMCHAR, 17), 1);  // the end of a wrapped line starts the next
    EXPECT_EQ(Text(e), text);                    // wrapping adds no breaks
    // A word wider than the field is cut where it must be.
    std::u16string word = u"abcdefghijklmnopqrstuvwxyz0123456789";
    SetWindowTextW(e, word.c_str());
    LRESULT count = Send(e, EM_GETLINECOUNT);
    EXPECT_GT(count, 1);
    std::u16string joined;
    for (int i = 0; i < count; ++i) {
        std::u16string line = GetLine(e, i);
        EXPECT_FALSE(line.empty());
        EXPECT_LE(Width(line), width - 2);
        joined += line;
    }
    EXPECT_EQ(joined, word);
    DestroyWindow(e);
    // ES_AUTOHSCROLL (and WS_HSCROLL) keep each line whole.
    for (DWORD style : {static_cast<DWORD>(ES_AUTOHSCROLL), static_cast<DWORD>(WS_HSCROLL)}) {
        e = Make(style, text.c_str(), width);
        EXPECT_EQ(Send(e, EM_GETLINECOUNT), 1);
        DestroyWindow(e);
    }
    // The lines follow the field's width.
    e = Make(0, text.c_str(), width);
    SetWindowPos(e, 0, 0, 0, Width(text) + 20, 4 * LineHeight(), SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Send(e, EM_GETLINECOUNT), 1);
    DestroyWindow(e);
}

TEST_F(EditTest, SelectionAndEditingAcrossLines) {
    HWND e = Make(ES_AUTOHSCROLL, u"one\r\ntwo\r\nthree");
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{0}, DWORD{0}));  // many lines start at the top
    Send(e, EM_SETSEL, 2, 7);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{2}, DWORD{7}));
    EXPECT_EQ(Send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 0);
    // Unselected: "on" before it, "o" after it on the lines it touches.
    EXPECT_EQ(Send(e, EM_LINELENGTH, static_cast<WPARAM>(-1)), 3);
    heard_.commands.clear();
    Send(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"X\r\nY"));
    EXPECT_EQ(Text(e), u"onX\r\nYo\r\nthree");
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{6}, DWORD{6}));
    EXPECT_EQ(heard_.Count(7, EN_CHANGE), 1);
    // An end before the start, and -1 for the end of the text.
    Send(e, EM_SETSEL, 5, 0);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{0}, DWORD{5}));
    Send(e, EM_SETSEL, 5, static_cast<LPARAM>(-1));
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{5}, DWORD{14}));
    // Typing replaces the selection; Backspace takes a whole "\r\n".
    Send(e, WM_CHAR, u'Z');
    EXPECT_EQ(Text(e), u"onX\r\nZ");
    Send(e, EM_SETSEL, 5, 5);
    Send(e, WM_CHAR, 8);
    EXPECT_EQ(Text(e), u"onXZ");
    EXPECT_EQ(Send(e, EM_GETLINECOUNT), 1);
    // Enter breaks the line with "\r\n"; Delete before a break takes it whole.
    Send(e, EM_SETSEL, 2, 2);
    Send(e, WM_CHAR, u'\r');
    EXPECT_EQ(Text(e), u"on\r\nXZ");
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{4}, DWORD{4}));
    Send(e, EM_SETSEL, 2, 2);
    Send(e, WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(Text(e), u"onXZ");
    // The limit counts a break as its two characters.
    Send(e, EM_LIMITTEXT, 5);
    Send(e, WM_CHAR, u'\r');
    EXPECT_EQ(Text(e), u"onXZ");
    EXPECT_EQ(heard_.Count(7, EN_MAXTEXT), 1);
    DestroyWindow(e);
}

TEST_F(EditTest, ArrowsHomeEndAndShiftMoveTheCaretByLines) {
    HWND e = Make(ES_AUTOHSCROLL, u"aaaa\r\naa\r\naaaa");
    Send(e, EM_SETSEL, 3, 3);
    Send(e, WM_KEYDOWN, VK_DOWN);  // a shorter line: its end
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{8}, DWORD{8}));
    Send(e, WM_KEYDOWN, VK_DOWN);  // back to the column where the moves began
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{13}, DWORD{13}));
    Send(e, WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{10}, DWORD{10}));
    Send(e, WM_KEYDOWN, VK_LEFT);  // over the break, whole
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{8}, DWORD{8}));
    Send(e, WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{10}, DWORD{10}));
    Send(e, WM_KEYDOWN, VK_UP, kShift);
    Send(e, WM_KEYDOWN, VK_END, kShift);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{8}, DWORD{10}));
    Send(e, WM_KEYDOWN, VK_HOME, kControl | kShift);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{0}, DWORD{10}));
    Send(e, WM_KEYDOWN, VK_END, kControl);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{14}, DWORD{14}));
    DestroyWindow(e);
}

TEST_F(EditTest, ReadOnlyRefusesEditsButNotTheCaretAndAsksStaticColours) {
    HWND e = Make(ES_READONLY, u"first\r\nfirst");
    heard_.commands.clear();
    Send(e, WM_CHAR, u'x');
    Send(e, WM_CHAR, 8);
    Send(e, WM_CHAR, u'\r');
    Send(e, WM_KEYDOWN, VK_DELETE);
    Send(e, EM_SETSEL, 0, 2);
    EXPECT_EQ(Text(e), u"first\r\nfirst");
    EXPECT_EQ(heard_.Count(7, EN_CHANGE), 0);
    Send(e, WM_KEYDOWN, VK_DOWN, kShift);
    EXPECT_EQ(Selection(e), std::make_pair(DWORD{0}, DWORD{9}));
    heard_.colours.clear();
    InvalidateRect(e, nullptr, TRUE);
    UpdateWindow(e);
    ASSERT_FALSE(heard_.colours.empty());
    EXPECT_EQ(heard_.colours.back(), static_cast<UINT>(WM_CTLCOLORSTATIC));
    // Writable again: typing works and the field asks for an edit's colours.
    Send(e, EM_SETREADONLY, FALSE);
    Send(e, WM_CHAR, u'x');
    EXPECT_EQ(Text(e), u"xrst");
    heard_.colours.clear();
    InvalidateRect(e, nullptr, TRUE);
    UpdateWindow(e);
    ASSERT_FALSE(heard_.colours.empty());
    EXPECT_EQ(heard_.colours.back(), static_cast<UINT>(WM_CTLCOLOREDIT));
    DestroyWindow(e);
}

TEST_F(EditTest, ScrollingByMessagesKeysWheelAndTheScrollBar) {
    std::u16string text;
    for (int i = 1; i <= 20; ++i) text += u"line " + std::u16string(1, u'a' + i) + u"\r\n";
    text += u"end";  // 21 lines
    const int rows = 4, last = 21 - rows;
    HWND e = Make(WS_VSCROLL | ES_AUTOHSCROLL, text.c_str(), 200, rows);
    auto first = [&] { return static_cast<int>(Send(e, EM_GETFIRSTVISIBLELINE)); };
    EXPECT_EQ(first(), 0);
    EXPECT_EQ(Send(e, EM_LINESCROLL, 0, 3), TRUE);
    EXPECT_EQ(first(), 3);
    EXPECT_EQ(Send(e, EM_SCROLL, SB_PAGEDOWN), MAKELONG(rows, TRUE));
    EXPECT_EQ(first(), 3 + rows);
    EXPECT_EQ(Send(e, EM_SCROLL, SB_LINEUP), MAKELONG(static_cast<WORD>(-1), TRUE));
    EXPECT_EQ(Send(e, EM_SCROLL, SB_TOP), FALSE);  // not one of EM_SCROLL's
    Send(e, WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(first(), last);  // the last line at the bottom, no further
    Send(e, EM_LINESCROLL, 0, 100);
    EXPECT_EQ(first(), last);
    Send(e, EM_LINESCROLL, 0, -100);
    EXPECT_EQ(first(), 0);
    Send(e, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 9));
    EXPECT_EQ(first(), 9);
    Send(e, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA));
    EXPECT_EQ(first(), 12);
    Send(e, WM_MOUSEWHEEL, MAKEWPARAM(0, 2 * WHEEL_DELTA));
    EXPECT_EQ(first(), 6);
    // The caret brought into view; scrolling alone leaves it where it is.
    Send(e, EM_SETSEL, 0, 0);
    EXPECT_EQ(first(), 6);
    EXPECT_EQ(Send(e, EM_SCROLLCARET), TRUE);
    EXPECT_EQ(first(), 0);
    // Keys: the view follows the caret.
    Send(e, WM_KEYDOWN, VK_END, kControl);
    EXPECT_EQ(first(), last);
    Send(e, WM_KEYDOWN, VK_HOME, kControl);
    EXPECT_EQ(first(), 0);
    Send(e, WM_KEYDOWN, VK_NEXT);
    EXPECT_EQ(first(), rows);
    EXPECT_EQ(Send(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), rows);
    for (int i = 0; i < rows; ++i) Send(e, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(first(), rows + 1);
    Send(e, WM_KEYDOWN, VK_PRIOR);
    EXPECT_EQ(first(), 1);
    // The scroll bar inside the field's right edge: arrows by lines, the track by pages.
    RECT rc;
    GetClientRect(e, &rc);
    auto press = [&](int x, int y) {
        Send(e, WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
        Send(e, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    press(rc.right - 8, rc.bottom - 3);
    EXPECT_EQ(first(), 2);
    press(rc.right - 8, 3);
    EXPECT_EQ(first(), 1);
    press(rc.right - 8, rc.bottom - 18);  // the track below the thumb
    EXPECT_EQ(first(), 1 + rows);
    // Text that fits leaves nothing to scroll.
    SetWindowTextW(e, u"short\r\ntext");
    EXPECT_EQ(first(), 0);
    Send(e, EM_LINESCROLL, 0, 5);
    EXPECT_EQ(first(), 0);
    // One line does not scroll by lines at all.
    HWND single =
        CreateWindowExW(0, u"Edit", u"one", WS_CHILD, 0, 0, 50, 20, parent_, 0, 0, nullptr);
    EXPECT_EQ(Send(single, EM_LINESCROLL, 0, 1), FALSE);
    EXPECT_EQ(Send(single, EM_GETLINECOUNT), 1);
    DestroyWindow(single);
    DestroyWindow(e);
}

// Dark pixels in the band of rows [top, bottom) of the field.
int DarkIn(HDC dc, int top, int bottom, int width) {
    return testing_support::CountPixels(dc, RECT{0, top, width, bottom}, [](COLORREF p) {
        return GetRValue(p) + GetGValue(p) + GetBValue(p) < 300;
    });
}

TEST_F(EditTest, TheSecondLineIsDrawnBelowTheFirst) {
    const int h = LineHeight();
    int bands[2][3] = {};
    const char16_t* texts[2] = {u"MMMM\r\nMMMM", u"MMMM"};
    for (int t = 0; t < 2; ++t) {
        HWND e = Make(0, texts[t], 120, 3);
        InvalidateRect(e, nullptr, TRUE);
        UpdateWindow(e);
        HDC dc = GetDC(e);
        for (int band = 0; band < 3; ++band)
            bands[t][band] = DarkIn(dc, band * h, (band + 1) * h, 120);
        ReleaseDC(e, dc);
        DestroyWindow(e);
    }
    // Two lines: the first row and the second hold text, the third none.
    EXPECT_GT(bands[0][0], 10);
    EXPECT_GT(bands[0][1], 10);
    EXPECT_EQ(bands[0][2], 0);
    // One line: only the first row.
    EXPECT_GT(bands[1][0], 10);
    EXPECT_EQ(bands[1][1], 0);
}

// ---- In a dialog ----

std::u16string ManyLines(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i)
        text += u"Signal Strength: " + std::u16string(1, u'A' + i) + u"\r\n";
    return text + u"Last";
}

// Enter is the field's with ES_WANTRETURN, else the default button's.
TEST_F(EditTest, EnterBreaksTheLineOnlyWhereTheFieldWantsIt) {
    int n = 0;
    heard_.step = [&](HWND d) {
        HWND log = GetDlgItem(d, IDC_LOG), memo = GetDlgItem(d, IDC_MEMO);
        switch (n++) {
            case 0:
                EXPECT_EQ(GetFocus(), log);  // the first tab stop
                for (WPARAM c : {u'a', u'b'}) PostMessageW(d, WM_CHAR, c, 0);
                PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0);
                PostMessageW(d, WM_CHAR, u'\r', 0);
                PostMessageW(d, WM_CHAR, u'c', 0);
                PostMessageW(d, WM_APP, 1, 0);
                break;
            case 1:
                EXPECT_EQ(Text(log), u"ab\r\nc");
                EXPECT_EQ(heard_.Count(IDOK, BN_CLICKED), 0);
                SetFocus(memo);
                PostMessageW(d, WM_CHAR, u'm', 0);
                PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0);
                PostMessageW(d, WM_CHAR, u'\r', 0);
                PostMessageW(d, WM_APP, 2, 0);
                break;
            default:
                EXPECT_EQ(Text(memo), u"m");
                EXPECT_EQ(heard_.Count(IDOK, BN_CLICKED), 1);
                EndDialog(d, 1);
                break;
        }
    };
    EXPECT_EQ(RunNotes(), 1);
}

std::string Num(long v) {
    return std::to_string(v);
}

// The display's own keys, wheel and mouse on the fields: the read-only one scrolls and selects
// but takes no typing; the other breaks its line at Enter.
TEST_F(EditTest, KeysWheelAndClicksFromTheDisplay) {
    auto reader = [](HWND d) { return GetDlgItem(d, IDC_READER); };
    auto first = [&](HWND d) {
        return static_cast<int>(SendMessageW(reader(d), EM_GETFIRSTVISIBLELINE, 0, 0));
    };
    // Keys go to the field's own window, which never holds the display's focus: so they are
    // sent to it directly, and still reach it when another test's window takes the focus. The
    // display gives them to the dialog, which passes them on to its focus.
    auto key = [](HWND field, const char* k) {
        RunProcess({"xdotool", "key", "--window", Num(static_cast<long>(field)), k});
    };
    auto type = [](HWND field, const char* text) {
        RunProcess({"xdotool", "type", "--window", Num(static_cast<long>(field)), text});
    };
    auto clickAt = [](HWND field, int dx, int dy, const char* button = "1") {
        RECT r{};
        GetWindowRect(field, &r);
        RunProcess({"xdotool", "mousemove", Num(r.left + dx), Num(r.top + dy), "click", button});
    };
    int rows = 0, total = 0, scrolledTo = -1;
    std::u16string readerText, logText;
    std::vector<Stage> stages;
    stages.push_back({[&](HWND d) {
                          // Away from the corner where the other tests' windows sit on the
                          // shared display.
                          SetWindowPos(d, HWND_TOPMOST, 600, 360, 0, 0, SWP_NOSIZE);
                          SetDlgItemTextW(d, IDC_READER, ManyLines(24).c_str());
                          total = static_cast<int>(SendMessageW(reader(d), EM_GETLINECOUNT, 0, 0));
                          RECT r{};
                          GetClientRect(reader(d), &r);
                          HFONT font = static_cast<HFONT>(SendMessageW(d, WM_GETFONT, 0, 0));
                          HDC dc = GetDC(0);
                          HGDIOBJ old = SelectObject(dc, font);
                          TEXTMETRICW tm{};
                          GetTextMetricsW(dc, &tm);
                          SelectObject(dc, old);
                          ReleaseDC(0, dc);
                          rows = (r.bottom - 4) / tm.tmHeight;  // inside the 2-pixel border
                      },
                      [](HWND) { return true; }, "the reader is filled", true});
    // A key sent to a window can overtake a click on the display: each click is a stage.
    stages.push_back({[&](HWND d) { clickAt(reader(d), 10, 6); },
                      [&](HWND d) { return GetFocus() == reader(d); },
                      "a click gives the read-only field the focus"});
    stages.push_back({[&](HWND d) { key(reader(d), "ctrl+End"); },
                      [&](HWND d) { return first(d) > 0 && first(d) == total - rows; },
                      "Ctrl+End shows the last line"});
    stages.push_back({[&](HWND d) { key(reader(d), "Prior"); },
                      [&](HWND d) { return first(d) == total - 2 * rows; },
                      "Page Up goes back a page"});
    stages.push_back({[&](HWND d) {
                          key(reader(d), "x");
                          key(reader(d), "BackSpace");
                          key(reader(d), "Return");
                          key(reader(d), "shift+Up");
                      },
                      [&](HWND d) {
                          DWORD start = 0, end = 0;
                          SendMessageW(reader(d), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                       reinterpret_cast<LPARAM>(&end));
                          scrolledTo = first(d);
                          return start < end && heard_.Count(IDOK, BN_CLICKED) == 1;
                      },
                      "Shift+Up selects in the read-only field, Enter is the default button's"});
    stages.push_back({[&](HWND d) { clickAt(reader(d), 40, 12, "4"); },
                      [&](HWND d) { return first(d) == scrolledTo - 3; },
                      "the wheel scrolls three lines up"});
    stages.push_back({[&](HWND d) {
                          RECT r{};
                          GetClientRect(reader(d), &r);
                          clickAt(reader(d), r.right - 6, r.bottom - 6);
                      },
                      [&](HWND d) { return first(d) == scrolledTo - 2; },
                      "the scroll bar's down arrow scrolls a line down"});
    stages.push_back({[&](HWND d) { clickAt(GetDlgItem(d, IDC_LOG), 10, 6); },
                      [&](HWND d) { return GetFocus() == GetDlgItem(d, IDC_LOG); },
                      "a click gives the other field the focus"});
    stages.push_back({[&](HWND d) {
                          HWND log = GetDlgItem(d, IDC_LOG);
                          type(log, "a.b");
                          key(log, "Return");
                          type(log, "c-d,e/f;");
                      },
                      [&](HWND d) {
                          readerText = Text(reader(d));
                          logText = Text(GetDlgItem(d, IDC_LOG));
                          return logText == u"a.b\r\nc-d,e/f;";
                      },
                      "Enter breaks the line of the field that wants it; punctuation is typed"});
    StageDriver driver(std::move(stages), std::chrono::seconds(20));
    heard_.step = [&](HWND d) { driver.Step(d); };
    EXPECT_EQ(RunNotes(), 1);
    driver.Join();
    EXPECT_EQ(driver.Stuck(), "") << testing::PrintToString(logText);
    EXPECT_EQ(total, 25);
    EXPECT_GT(rows, 1);
    EXPECT_EQ(heard_.Count(IDOK, BN_CLICKED), 1);  // from the read-only field only
    EXPECT_EQ(readerText, ManyLines(24));          // typing did not reach it
}

}  // namespace
