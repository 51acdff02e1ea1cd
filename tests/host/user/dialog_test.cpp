// Dialogs from templates, driven by their messages the way the system's dialogs are: layout in
// dialog units, the initial focus, controls addressed by id, keyboard navigation, colours asked
// of the dialog, the modal loop and its owner.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "commands_heard.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/pixels.h"
#include "support/process.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;

// What a test dialog's procedure saw, and what it does at each step (WM_APP, wParam = step).
struct Script {
    HWND dlg = 0;
    int initFocusId = -1;
    LPARAM initParam = 0;
    std::vector<std::pair<int, int>> commands;  // control id, notification
    std::vector<int> activations;
    std::vector<POINT> presses;      // WM_LBUTTONDOWN on the dialog
    std::vector<POINT> releases;     // WM_LBUTTONUP on the dialog
    std::vector<int> staticColours;  // ids of controls that asked WM_CTLCOLORSTATIC
    std::function<void(HWND, int)> step;
    std::function<void(HWND, int, int)> command;
    std::function<INT_PTR(HDC, HWND)> colour;
    int Count(int id, int code) const { return CountCommands(commands, id, code); }
};
Script* g_script = nullptr;

INT_PTR CALLBACK ScriptProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Script& s = *g_script;
    switch (msg) {
        case WM_INITDIALOG:
            s.dlg = hwnd;
            s.initFocusId = wp != 0 ? GetDlgCtrlID(static_cast<HWND>(wp)) : 0;
            s.initParam = lp;
            PostMessageW(hwnd, WM_APP, 0, 0);
            return TRUE;
        case WM_APP:
            if (s.step) s.step(hwnd, static_cast<int>(wp));
            return TRUE;
        case WM_COMMAND:
            s.commands.push_back({LOWORD(wp), HIWORD(wp)});
            if (s.command) s.command(hwnd, LOWORD(wp), HIWORD(wp));
            return TRUE;
        case WM_ACTIVATE:
            s.activations.push_back(LOWORD(wp));
            return FALSE;
        case WM_LBUTTONDOWN:
            s.presses.push_back({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return FALSE;
        case WM_LBUTTONUP:
            s.releases.push_back({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return FALSE;
        case WM_CTLCOLORSTATIC:
            s.staticColours.push_back(GetDlgCtrlID(static_cast<HWND>(lp)));
            return s.colour ? s.colour(static_cast<HDC>(wp), static_cast<HWND>(lp)) : FALSE;
        default:
            return FALSE;
    }
}

// The owner window: answers WM_USER + 5 with three times wParam and WM_COPYDATA with 77.
std::vector<UINT> g_ownerPosts;
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 5) return static_cast<LRESULT>(wp) * 3;
    if (msg == WM_USER + 6) g_ownerPosts.push_back(msg);
    if (msg == WM_COPYDATA) return 77;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class DialogTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetAnswers("");
        g_script = &script_;
        g_ownerPosts.clear();
    }
    void TearDown() override {
        g_script = nullptr;
        DlgTestModuleTest::TearDown();
    }
    HWND Owner() {
        return testing_support::MakeWindow(u"DialogOwner", OwnerProc, u"Owner", WS_VISIBLE, 100,
                                           100);
    }
    INT_PTR Run(int id, HWND owner, LPARAM param = 0) {
        return DialogBoxParamW(module_, MAKEINTRESOURCEW(id), owner, ScriptProc, param);
    }
    // The dialog font's base units.
    static void BaseUnits(HWND dlg, int& x, int& y) {
        HDC dc = GetDC(0);
        SelectObject(dc, static_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        ReleaseDC(0, dc);
        x = tm.tmAveCharWidth;
        y = tm.tmHeight;
    }

    Script script_;
};

RECT Rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

std::u16string ItemText(HWND dlg, int id) {
    char16_t buffer[64];
    GetDlgItemTextW(dlg, id, buffer, 64);
    return buffer;
}

TEST_F(DialogTest, TemplateLayoutFocusControlsAndEnterInAModalDialog) {
    SetProfile("Device", "ScreenWidth", "480");
    SetProfile("Device", "ScreenHeight", "640");
    HWND owner = Owner();
    bool ownerDisabled = false;
    script_.step = [&](HWND d, int) {
        ownerDisabled = !IsWindowEnabled(owner);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_OPTIMISE));
        // Dialog units through the font's base units, as the platform computes them.
        int bx, by;
        BaseUnits(d, bx, by);
        // DejaVu Sans standing in for "MS Sans Serif" 8 has its base units.
        EXPECT_EQ(bx, 6);
        EXPECT_EQ(by, 13);
        RECT client;
        GetClientRect(d, &client);
        EXPECT_EQ(client.right, (161 * bx + 2) / 4);
        EXPECT_EQ(client.bottom, (175 * by + 4) / 8);
        RECT dr = Rect(d), tag = Rect(GetDlgItem(d, IDC_TAGLINE));
        EXPECT_EQ(tag.left - dr.left, (8 * bx + 2) / 4);
        EXPECT_EQ(tag.top - dr.top, (35 * by + 4) / 8);
        EXPECT_EQ(tag.right - tag.left, (144 * bx + 2) / 4);
        RECT screen;
        GetClientRect(GetDesktopWindow(), &screen);
        EXPECT_EQ(screen.right, 480);
        EXPECT_EQ(dr.left, (screen.right - client.right) / 2);  // DS_CENTER
        EXPECT_EQ(dr.top, (screen.bottom - client.bottom) / 2);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_QUIT)));
        EXPECT_TRUE(IsWindowVisible(d));

        // A check box that does not tick itself reports the click and stays as it was.
        SendDlgItemMessageW(d, IDC_OPTIMISE, BM_CLICK, 0, 0);
        EXPECT_EQ(script_.Count(IDC_OPTIMISE, BN_CLICKED), 1);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_OPTIMISE), 0u);
        CheckDlgButton(d, IDC_OPTIMISE, BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_OPTIMISE), 1u);

        HWND start = GetDlgItem(d, IDC_START);
        EnableWindow(start, FALSE);
        SendMessageW(start, BM_CLICK, 0, 0);
        EXPECT_EQ(script_.Count(IDC_START, BN_CLICKED), 0);
        EnableWindow(start, TRUE);
        SendMessageW(start, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
        SendMessageW(start, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        EXPECT_EQ(script_.Count(IDC_START, BN_CLICKED), 1);
        EXPECT_EQ(GetFocus(), start);  // a pressed button takes the focus

        EXPECT_TRUE(SetDlgItemTextW(d, IDC_START, u"Stop"));
        EXPECT_EQ(ItemText(d, IDC_START), u"Stop");
        EXPECT_TRUE(SetDlgItemTextW(d, IDC_SERVER, u""));
        EXPECT_EQ(ItemText(d, IDC_SERVER), u"");
        EXPECT_EQ(GetDlgItem(d, 4242), 0u);

        // Enter with no default button and the focus on a check box gives IDOK; the focus goes
        // back to the box first so that Enter is not the focused button's.
        SetFocus(GetDlgItem(d, IDC_OPTIMISE));
        PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0);
    };
    script_.command = [](HWND d, int id, int) {
        if (id == IDOK) EndDialog(d, 7);
    };
    EXPECT_EQ(Run(IDD_PANEL, owner, 1234), 7);
    EXPECT_EQ(script_.initParam, 1234);
    EXPECT_EQ(script_.initFocusId, IDC_OPTIMISE);  // the first visible tab stop
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(script_.dlg));
    ASSERT_FALSE(script_.activations.empty());
    EXPECT_EQ(script_.activations.front(), WA_ACTIVE);
    DestroyWindow(owner);
}

TEST_F(DialogTest, TypingTabbingClicksAndTheDefaultAndCancelKeys) {
    HWND name = 0, password = 0, autoBox = 0;
    auto post = [](HWND d, UINT msg, WPARAM wp, LPARAM lp = 0) { PostMessageW(d, msg, wp, lp); };
    script_.step = [&](HWND d, int n) {
        switch (n) {
            case 0:
                name = GetDlgItem(d, IDC_NAME);
                password = GetDlgItem(d, IDC_PASSWORD);
                autoBox = GetDlgItem(d, IDC_AUTO);
                EXPECT_EQ(GetFocus(), name);
                EXPECT_EQ(script_.Count(IDC_NAME, EN_SETFOCUS), 1);
                // Keys come to the dialog's window and go to the focus.
                for (WPARAM c : {u'a', u'b', char16_t{8}, u'c'}) post(d, WM_CHAR, c);
                post(d, WM_APP, 1);
                break;
            case 1:
                EXPECT_EQ(ItemText(d, IDC_NAME), u"ac");
                EXPECT_EQ(script_.Count(IDC_NAME, EN_CHANGE), 4);
                SendDlgItemMessageW(d, IDC_NAME, EM_LIMITTEXT, 3, 0);
                post(d, WM_CHAR, u'x');
                post(d, WM_CHAR, u'y');
                post(d, WM_KEYDOWN, VK_TAB);
                post(d, WM_CHAR, u'p');
                post(d, WM_CHAR, u'w');
                post(d, WM_APP, 2);
                break;
            case 2:
                EXPECT_EQ(ItemText(d, IDC_NAME), u"acx");
                EXPECT_EQ(script_.Count(IDC_NAME, EN_MAXTEXT), 1);
                EXPECT_EQ(script_.Count(IDC_NAME, EN_KILLFOCUS), 1);
                EXPECT_EQ(GetFocus(), password);
                EXPECT_EQ(ItemText(d, IDC_PASSWORD), u"pw");
                // Shift-Tab goes back; two Tabs reach the check box; Space ticks it.
                post(d, WM_KEYDOWN, VK_TAB, 1L << 25);
                post(d, WM_APP, 3);
                break;
            case 3:
                EXPECT_EQ(GetFocus(), name);
                post(d, WM_KEYDOWN, VK_TAB);
                post(d, WM_KEYDOWN, VK_TAB);
                post(d, WM_KEYDOWN, VK_SPACE);
                post(d, WM_KEYUP, VK_SPACE);
                post(d, WM_APP, 4);
                break;
            case 4: {
                EXPECT_EQ(GetFocus(), autoBox);
                EXPECT_EQ(IsDlgButtonChecked(d, IDC_AUTO), 1u);
                EXPECT_EQ(script_.Count(IDC_AUTO, BN_CLICKED), 1);
                // A static with SS_NOTIFY reports presses; a plain one passes them to the dialog.
                SendDlgItemMessageW(d, IDC_LINK, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
                EXPECT_EQ(script_.Count(IDC_LINK, STN_CLICKED), 1);
                SendDlgItemMessageW(d, IDC_PLAIN, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 3));
                SendDlgItemMessageW(d, IDC_PLAIN, WM_LBUTTONUP, 0, MAKELPARAM(4, 5));
                SendDlgItemMessageW(d, IDC_LINK, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
                EXPECT_EQ(script_.Count(IDC_PLAIN, STN_CLICKED), 0);
                // Enter away from a push button is the default button's.
                post(d, WM_KEYDOWN, VK_RETURN);
                post(d, WM_APP, 5);
                break;
            }
            case 5: {
                // The press in the dialog's client coordinates.
                POINT origin{0, 0};
                ClientToScreen(d, &origin);
                RECT plain = Rect(GetDlgItem(d, IDC_PLAIN));
                ASSERT_EQ(script_.presses.size(), 1u);
                EXPECT_EQ(script_.presses[0].x, plain.left - origin.x + 2);
                EXPECT_EQ(script_.presses[0].y, plain.top - origin.y + 3);
                // Its release as well; the clickable static keeps its own.
                EXPECT_EQ(script_.releases.size(), 1u);
                if (!script_.releases.empty()) {
                    EXPECT_EQ(script_.releases[0].x, plain.left - origin.x + 4);
                    EXPECT_EQ(script_.releases[0].y, plain.top - origin.y + 5);
                }
                EXPECT_EQ(script_.Count(IDOK, BN_CLICKED), 1);
                post(d, WM_KEYDOWN, VK_ESCAPE);
                break;
            }
            default:
                break;
        }
    };
    script_.command = [](HWND d, int id, int) {
        if (id == IDCANCEL) EndDialog(d, IDCANCEL);
    };
    EXPECT_EQ(Run(IDD_FORM, 0), IDCANCEL);
    EXPECT_EQ(script_.Count(IDCANCEL, BN_CLICKED), 1);
}

TEST_F(DialogTest, ControlsAskTheDialogForTheirColoursWhenPainting) {
    COLORREF tagBack = 0, tagTextFound = 0, serverBack = 0, dialogBack = 0;
    COLORREF bannerLeft = 0, bannerRight = 0, noticeBack = 0;
    bool noticeTextFound = false;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HWND tagline = 0, notice = 0;
    script_.colour = [&](HDC dc, HWND control) -> INT_PTR {
        if (control == notice) {
            // Text only: the dialog shows behind it.
            SetTextColor(dc, RGB(0, 0, 255));
            SetBkMode(dc, TRANSPARENT);
            return static_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
        }
        if (control != tagline) return FALSE;
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkColor(dc, RGB(255, 255, 255));
        return static_cast<INT_PTR>(white);
    };
    script_.step = [&](HWND d, int) {
        tagline = GetDlgItem(d, IDC_TAGLINE);
        for (HWND c = GetWindow(d, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
            char text[16] = {};
            GetWindowTextA(c, text, sizeof text);
            if (std::string(text) == "Notice") notice = c;  // a static without an id of its own
        }
        HWND server = GetDlgItem(d, IDC_SERVER), banner = GetDlgItem(d, IDC_BANNER);
        for (HWND w : {d, tagline, server, banner, GetDlgItem(d, IDC_WELCOME), notice}) {
            InvalidateRect(w, nullptr, TRUE);
            UpdateWindow(w);
        }
        HDC dc = GetDC(tagline);
        tagBack = GetPixel(dc, 0, 0);
        RECT r;
        GetClientRect(tagline, &r);
        tagTextFound =
            testing_support::CountPixels(dc, r, [](COLORREF p) { return p == RGB(0, 0, 255); }) > 0;
        ReleaseDC(tagline, dc);
        dc = GetDC(server);
        serverBack = GetPixel(dc, 0, 0);
        ReleaseDC(server, dc);
        dc = GetDC(d);
        RECT client;
        GetClientRect(d, &client);
        dialogBack = GetPixel(dc, 1, client.bottom - 2);
        ReleaseDC(d, dc);
        // The 24 x 6 banner is centred in its static: red left half, blue right half.
        GetClientRect(banner, &r);
        dc = GetDC(banner);
        bannerLeft = GetPixel(dc, r.right / 2 - 6, r.bottom / 2);
        bannerRight = GetPixel(dc, r.right / 2 + 6, r.bottom / 2);
        ReleaseDC(banner, dc);
        GetClientRect(notice, &r);
        dc = GetDC(notice);
        noticeBack = GetPixel(dc, r.right - 1, r.bottom - 1);
        noticeTextFound =
            testing_support::CountPixels(dc, r, [](COLORREF p) { return p == RGB(0, 0, 255); }) > 0;
        ReleaseDC(notice, dc);
        EndDialog(d, 1);
    };
    EXPECT_EQ(Run(IDD_PANEL, 0), 1);
    EXPECT_EQ(tagBack, RGB(255, 255, 255));
    EXPECT_TRUE(tagTextFound);
    EXPECT_EQ(serverBack, RGB(192, 192, 192));
    EXPECT_EQ(dialogBack, RGB(192, 192, 192));
    EXPECT_EQ(bannerLeft, RGB(255, 0, 0));
    EXPECT_EQ(bannerRight, RGB(0, 0, 255));
    EXPECT_EQ(noticeBack, RGB(192, 192, 192));
    EXPECT_TRUE(noticeTextFound);
    // A read-only edit field asks for the colours of a static.
    EXPECT_NE(std::find(script_.staticColours.begin(), script_.staticColours.end(), IDC_WELCOME),
              script_.staticColours.end());
}

TEST_F(DialogTest, ModalLoopServesSendsAndPostsOfOtherThreadsAndProcesses) {
    HWND owner = Owner();
    LRESULT threadAnswer = 0;
    std::string peerLine;
    std::thread helper;
    script_.step = [&](HWND d, int n) {
        if (n == 0) {
            helper = std::thread([&, d] {
                threadAnswer = SendMessageW(owner, WM_USER + 5, 4, 0);
                PostMessageW(owner, WM_USER + 6, 0, 0);
                auto r = RunProcess({(BinDir() / "win_peer").string(), "copydata",
                                     std::to_string(owner), "5", "414243"});
                peerLine = r.out;
                PostMessageW(d, WM_APP, 1, 0);
            });
        } else {
            EndDialog(d, 3);
        }
    };
    EXPECT_EQ(Run(IDD_FORM, owner), 3);
    helper.join();
    EXPECT_EQ(threadAnswer, 12);
    EXPECT_EQ(g_ownerPosts.size(), 1u);
    EXPECT_NE(peerLine.find("77"), std::string::npos) << peerLine;
    DestroyWindow(owner);
}

TEST_F(DialogTest, ActivationKeepsTheFocusOfTheDialog) {
    HWND other = 0;
    script_.step = [&](HWND d, int n) {
        if (n == 0) {
            SetFocus(GetDlgItem(d, IDC_PASSWORD));
            other = CreateWindowExW(0, u"Static", u"Other", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, 0,
                                    0, 0, nullptr);
            EXPECT_EQ(script_.activations.back(), WA_INACTIVE);
            SetForegroundWindow(d);
            EXPECT_EQ(script_.activations.back(), WA_ACTIVE);
            EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_PASSWORD));
            // SetFocus(NULL) takes the focus from every control.
            EXPECT_EQ(SetFocus(0), GetDlgItem(d, IDC_PASSWORD));
            EXPECT_EQ(GetFocus(), 0u);
            EXPECT_EQ(script_.Count(IDC_PASSWORD, EN_KILLFOCUS), 1);
            EndDialog(d, 5);
        }
    };
    EXPECT_EQ(Run(IDD_FORM, 0), 5);
    DestroyWindow(other);
}

TEST_F(DialogTest, FailuresModelessDialogsAndEightBitForms) {
    EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(999), 0, ScriptProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(Run(IDD_BROKEN, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    std::string narrow;
    std::u16string wide;
    script_.step = [&](HWND d, int) {
        EXPECT_TRUE(SetDlgItemTextA(d, IDC_NAME, "caf\xe9"));
        char buffer[16];
        GetDlgItemTextA(d, IDC_NAME, buffer, sizeof buffer);
        narrow = buffer;
        wide = ItemText(d, IDC_NAME);
        EndDialog(d, 9);
    };
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(IDD_FORM), 0, ScriptProc, 0), 9);
    EXPECT_EQ(narrow, "caf\xe9");
    EXPECT_EQ(wide, u"caf\u00e9");

    // Modeless: made hidden (no WS_VISIBLE in the template), navigated by IsDialogMessage.
    script_.step = nullptr;
    HWND d = CreateDialogParamA(module_, MAKEINTRESOURCEA(IDD_FORM), 0, ScriptProc, 42);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(script_.initParam, 42);
    EXPECT_FALSE(IsWindowVisible(d));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NAME));
    MSG m{d, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(d, &m));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_PASSWORD));
    MSG elsewhere{0, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_FALSE(IsDialogMessageW(d, &elsewhere));
    EXPECT_EQ(DefDlgProcW(d, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    EXPECT_TRUE(EndDialog(d, 1));  // modeless: it stays until destroyed
    EXPECT_TRUE(IsWindow(d));
    EXPECT_TRUE(DestroyWindow(d));
    HWND w = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_PANEL), 0, ScriptProc, 0);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(DestroyWindow(w));
}

// The display's own mouse and keys (xdotool): a click ticks the automatic box, typing fills
// the focused field.
TEST_F(DialogTest, MouseAndKeysFromTheDisplay) {
    std::thread driver;
    bool ticked = false;
    std::u16string typed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    script_.step = [&](HWND d, int n) {
        if (n == 0) {
            SetWindowPos(d, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            RECT box = Rect(GetDlgItem(d, IDC_AUTO));
            driver = std::thread([d, box] {
                RunProcess({"xdotool", "mousemove", std::to_string(box.left + 5),
                            std::to_string(box.top + 5), "click", "1"});
                RunProcess({"xdotool", "type", "--window", std::to_string(d), "hi"});
                PostMessageW(d, WM_APP, 1, 0);
            });
            return;
        }
        // The display's events arrive on their own; look again until they are in.
        ticked = IsDlgButtonChecked(d, IDC_AUTO) == BST_CHECKED;
        typed = ItemText(d, IDC_NAME);
        if ((!ticked || typed != u"hi") && std::chrono::steady_clock::now() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            PostMessageW(d, WM_APP, 1, 0);
            return;
        }
        EndDialog(d, 1);
    };
    // The click moves the focus to the box; typing goes to the name field, which had it before:
    // so the name field gets the focus back before typing is looked at.
    script_.command = [](HWND d, int id, int code) {
        if (id == IDC_AUTO && code == BN_CLICKED) SetFocus(GetDlgItem(d, IDC_NAME));
    };
    EXPECT_EQ(Run(IDD_FORM, 0), 1);
    driver.join();
    EXPECT_TRUE(ticked);
    EXPECT_EQ(typed, u"hi");
}

// Keys typed as a modal dialog opens, while the display still gives its keys to the owner that
// the dialog has just disabled, reach the control with the dialog's focus.
TEST_F(DialogTest, KeysTypedAsTheDialogOpensReachItsFocusFromTheDisplay) {
    const HWND owner = Owner();
    ASSERT_NE(owner, 0u);
    std::u16string typed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    script_.step = [&](HWND d, int step) {
        const HWND name = GetDlgItem(d, IDC_NAME);
        if (step == 0) {
            EXPECT_EQ(GetFocus(), name);
            EXPECT_FALSE(IsWindowEnabled(owner));
            // The display's keys go back to the owner, and two keys are typed there before the
            // dialog's thread looks at its queue again.
            RunProcess({"xdotool", "windowfocus", "--sync", std::to_string(owner)});
            EXPECT_TRUE(testing_support::HasTheDisplaysKeys(owner));
            RunProcess({"xdotool", "type", "ab"});
        }
        // The display's events arrive on their own; look again until they are in.
        char16_t text[16] = {};
        GetWindowTextW(name, text, 16);
        typed = text;
        if (typed != u"ab" && std::chrono::steady_clock::now() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            PostMessageW(d, WM_APP, 1, 0);
            return;
        }
        EndDialog(d, IDOK);
    };
    EXPECT_EQ(Run(IDD_FORM, owner), IDOK);
    EXPECT_EQ(typed, u"ab");
    DestroyWindow(owner);
}

// A dialog opened from a dialog, its owner, and closed by Escape from the display's keyboard:
// the owner is disabled meanwhile, then enabled and active with the focus on the control that
// had it, and takes the next Escape.
TEST_F(DialogTest, NestedDialogGivesBackTheFocusFromTheDisplay) {
    HWND outer = 0, inner = 0, password = 0;
    bool ownerDisabled = false, ownerEnabledAfter = false, ownerActiveAfter = false;
    HWND focusAfter = 0;
    std::vector<std::thread> keys;
    std::atomic<size_t> keysEnded = 0;
    // Escape from the display once `dialog` has the keys and the Escape before has been let go
    // (the inner dialog ends on the press, while its xdotool may still hold the key, and the
    // display takes no second press of a key held down); a dialog still up ten seconds later is
    // cancelled by a posted command, so that a failure ends.
    auto escapeWhenActive = [&](HWND dialog) {
        const size_t before = keys.size();
        keys.emplace_back([dialog, before, &keysEnded] {
            if (testing_support::WaitFor(
                    [&] {
                        return keysEnded == before && testing_support::HasTheDisplaysKeys(dialog);
                    },
                    10000))
                RunProcess({"xdotool", "key", "Escape"});
            ++keysEnded;
            if (!testing_support::WaitFor([&] { return !IsWindow(dialog); }, 10000))
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 1), 0);
        });
    };
    script_.step = [&](HWND d, int) {
        if (outer == 0) {
            outer = d;
            password = GetDlgItem(d, IDC_PASSWORD);
            SetFocus(password);
            EXPECT_EQ(Run(IDD_FORM, d), IDCANCEL);
            ownerEnabledAfter = IsWindowEnabled(d) != FALSE;
            ownerActiveAfter = GetForegroundWindow() == d;
            focusAfter = GetFocus();
            escapeWhenActive(d);
        } else {
            inner = d;
            ownerDisabled = !IsWindowEnabled(outer);
            escapeWhenActive(d);
        }
    };
    script_.command = [](HWND d, int id, int) {
        if (id == IDCANCEL) EndDialog(d, IDCANCEL);
    };
    EXPECT_EQ(Run(IDD_FORM, 0), IDCANCEL);
    for (std::thread& t : keys) t.join();
    EXPECT_NE(inner, 0u);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(ownerEnabledAfter);
    EXPECT_TRUE(ownerActiveAfter);
    EXPECT_NE(password, 0u);
    EXPECT_EQ(focusAfter, password);
    // Both were ended by the display's keys, none by the posted command.
    EXPECT_EQ(script_.Count(IDCANCEL, BN_CLICKED), 2);
}

}  // namespace
