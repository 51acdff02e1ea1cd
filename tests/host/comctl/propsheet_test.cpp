// Property sheets driven by their messages and keys, as the control panel's sheet is: the tabs
// and their titles, pages made when first shown, what each page hears on a change of tab, OK,
// Apply, Cancel, Escape and Help, and the pages' say over leaving and applying.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/commctrl.h"
#include "support/process.h"

namespace {

// What the pages heard ("Server:SETACTIVE"), what they answer, and the test's steps, run on
// the sheet's thread while it is up (WM_APP to the first page, wParam = step).
struct Script {
    std::vector<std::string> heard;
    bool refuseLeave[2] = {false, false};
    LRESULT applyAnswer[2] = {PSNRET_NOERROR, PSNRET_NOERROR};
    LPARAM initParam[2] = {0, 0};
    std::function<void(HWND sheet, int step)> step;
    HWND first = 0;
    std::u16string applied;  // the first page's field when it applied
    int purges = 0;          // clicks of the first page's button
    std::vector<HWND> made;  // a sheet of many pages: each page's window, by its record's value
};
Script* g_script = nullptr;

const char* Name(int page) {
    return page == 0 ? "Server" : "Proxy";
}

std::string Code(UINT code) {
    switch (code) {
        case PSN_SETACTIVE:
            return "SETACTIVE";
        case PSN_KILLACTIVE:
            return "KILLACTIVE";
        case PSN_APPLY:
            return "APPLY";
        case PSN_RESET:
            return "RESET";
        case PSN_HELP:
            return "HELP";
        default:
            return "?";
    }
}

template <class Record>
INT_PTR PageProc(int page, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Script& s = *g_script;
    switch (msg) {
        case WM_INITDIALOG:
            s.heard.push_back(std::string(Name(page)) + ":INIT");
            s.initParam[page] = reinterpret_cast<const Record*>(lp)->lParam;
            if (page == 0) {
                s.first = hwnd;
                PostMessageW(hwnd, WM_APP, 0, 0);
            } else {
                // The page names its tab itself, as the control panel's pages do.
                HWND tab = PropSheet_GetTabControl(GetParent(hwnd));
                TCITEMA item{};
                item.mask = TCIF_TEXT;
                item.pszText = const_cast<LPSTR>("Proxy settings");
                SendMessageA(tab, TCM_SETITEMA, 1, reinterpret_cast<LPARAM>(&item));
            }
            return TRUE;
        case WM_APP:
            if (s.step) s.step(GetParent(hwnd), static_cast<int>(wp));
            return TRUE;
        case WM_COMMAND:
            // Commands, not the notifications of the page's own controls.
            if (lp == 0)
                s.heard.push_back(std::string(Name(page)) + ":COMMAND " +
                                  std::to_string(LOWORD(wp)));
            if (LOWORD(wp) == IDC_PAGE_BUTTON && HIWORD(wp) == BN_CLICKED) ++s.purges;
            return TRUE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
            std::string line = std::string(Name(page)) + ":" + Code(n->hdr.code);
            if (n->hdr.code == PSN_APPLY) line += n->lParam ? " closing" : "";
            s.heard.push_back(line);
            LRESULT answer = 0;
            if (n->hdr.code == PSN_KILLACTIVE) answer = s.refuseLeave[page];
            if (n->hdr.code == PSN_APPLY) answer = s.applyAnswer[page];
            if (n->hdr.code == PSN_APPLY && page == 0) {
                WCHAR text[32] = {};
                GetDlgItemTextW(hwnd, IDC_PAGE_EDIT, text, 32);
                s.applied = text;
            }
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK ServerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return PageProc<PROPSHEETPAGEW>(0, h, m, w, l);
}
INT_PTR CALLBACK ProxyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return PageProc<PROPSHEETPAGEW>(1, h, m, w, l);
}
INT_PTR CALLBACK ServerProcA(HWND h, UINT m, WPARAM w, LPARAM l) {
    return PageProc<PROPSHEETPAGEA>(0, h, m, w, l);
}
INT_PTR CALLBACK ProxyProcA(HWND h, UINT m, WPARAM w, LPARAM l) {
    return PageProc<PROPSHEETPAGEA>(1, h, m, w, l);
}

// A page of a sheet of many, all made from one template: it says which it is, and the first
// runs the test's steps.
INT_PTR CALLBACK ManyPageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Script& s = *g_script;
    if (msg == WM_INITDIALOG) {
        const auto index = static_cast<size_t>(reinterpret_cast<const PROPSHEETPAGEW*>(lp)->lParam);
        if (s.made.size() <= index) s.made.resize(index + 1);
        s.made[index] = hwnd;
        if (index == 0) {
            s.first = hwnd;
            PostMessageW(hwnd, WM_APP, 0, 0);
        }
        return TRUE;
    }
    if (msg == WM_APP && s.step) {
        s.step(GetParent(hwnd), static_cast<int>(wp));
        return TRUE;
    }
    return FALSE;
}

// The titles of a sheet whose tabs take several rows.
const char16_t* const kManyTitles[] = {u"Dial-up",  u"Server", u"About",    u"Diagnostics",
                                       u"Mail",     u"Status", u"Proxy",    u"Configuration",
                                       u"Security", u"Trace",  u"Data Log", u"Network Log"};

std::u16string TabText(HWND sheet, int index) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMW, index,
                 reinterpret_cast<LPARAM>(&item));
    return text;
}

int Selected(HWND sheet) {
    return static_cast<int>(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0));
}

// A key as the display gives it to the sheet's window; handled by the modal loop.
void PostKey(HWND sheet, WPARAM key) {
    PostMessageW(sheet, WM_KEYDOWN, key, 0);
}

class PropertySheetTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_script = &script_;
    }
    void TearDown() override {
        g_script = nullptr;
        DlgTestModuleTest::TearDown();
    }

    INT_PTR Run(DWORD flags, UINT start = 0) {
        PROPSHEETPAGEW pages[2] = {};
        const std::pair<UINT, DLGPROC> made[2] = {{IDD_PAGE_SERVER, ServerProc},
                                                  {IDD_PAGE_PROXY, ProxyProc}};
        for (int i = 0; i < 2; ++i) {
            pages[i].dwSize = sizeof pages[i];
            pages[i].hInstance = module_;
            pages[i].pszTemplate = MAKEINTRESOURCEW(made[i].first);
            pages[i].pfnDlgProc = made[i].second;
            pages[i].lParam = 100 + i;
        }
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE | flags;
        header.pszCaption = u"Settings";
        header.nPages = 2;
        header.nStartPage = start;
        header.ppsp = pages;
        return PropertySheetW(&header);
    }
    // A sheet of the first `count` pages titled in kManyTitles, all of one template.
    INT_PTR RunMany(size_t count) {
        std::vector<PROPSHEETPAGEW> pages(count);
        for (size_t i = 0; i < count; ++i) {
            pages[i].dwSize = sizeof pages[i];
            pages[i].dwFlags = PSP_USETITLE;
            pages[i].hInstance = module_;
            pages[i].pszTemplate = MAKEINTRESOURCEW(IDD_PAGE_SERVER);
            pages[i].pszTitle = kManyTitles[i];
            pages[i].pfnDlgProc = ManyPageProc;
            pages[i].lParam = static_cast<LPARAM>(i);
        }
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE;
        header.pszCaption = u"Settings";
        header.nPages = static_cast<UINT>(count);
        header.ppsp = pages.data();
        return PropertySheetW(&header);
    }
    // Posts the next step behind whatever was posted before it.
    void Next(int step) { PostMessageW(script_.first, WM_APP, step, 0); }
    // The closing key is on its way: step `step` looks again until the sheet ends. Should the
    // key be lost, the sheet ends here at the deadline rather than waiting for ever, and `lost`
    // says so.
    void AwaitClosingKey(HWND sheet, int step, std::chrono::steady_clock::time_point deadline,
                         bool& lost) {
        if (std::chrono::steady_clock::now() >= deadline) {
            lost = true;
            PropSheet_PressButton(sheet, PSBTN_CANCEL);
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Next(step);
    }
    std::vector<std::string> Heard() {
        auto heard = script_.heard;
        script_.heard.clear();
        return heard;
    }

    Script script_;
};

using Lines = std::vector<std::string>;

TEST_F(PropertySheetTest, TabsPagesAndWhatThePagesHearUpToOk) {
    bool ran = false;
    script_.step = [&](HWND sheet, int step) {
        if (step != 0) return;
        ran = true;
        EXPECT_EQ(Heard(), (Lines{"Server:INIT", "Server:SETACTIVE"}));
        char16_t caption[32] = {};
        GetWindowTextW(sheet, caption, 32);
        EXPECT_EQ(std::u16string(caption), u"Settings");
        // Apply dropped, Help shown; the second page's tab shows its template's caption.
        EXPECT_EQ(GetDlgItem(sheet, IDC_PROPSHEET_APPLY), 0u);
        EXPECT_NE(GetDlgItem(sheet, IDHELP), 0u);
        EXPECT_EQ(TabText(sheet, 0), u"Server");
        EXPECT_EQ(TabText(sheet, 1), u"Proxy");
        HWND server = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_EQ(server, script_.first);
        EXPECT_EQ(GetParent(server), sheet);
        const LONG style = GetWindowLongW(server, GWL_STYLE);
        EXPECT_EQ(style & (WS_CHILD | DS_CONTROL | WS_CAPTION | WS_DISABLED),
                  WS_CHILD | DS_CONTROL);
        EXPECT_TRUE(GetWindowLongW(server, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
        EXPECT_TRUE(IsWindowVisible(server));

        // The user chooses the second tab: the first page is asked, the second made and shown.
        HWND tab = PropSheet_GetTabControl(sheet);
        SendMessageW(tab, WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(Heard(), (Lines{"Server:KILLACTIVE", "Proxy:INIT", "Proxy:SETACTIVE"}));
        EXPECT_EQ(TabText(sheet, 1), u"Proxy settings");
        HWND proxy = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_NE(proxy, server);
        EXPECT_TRUE(IsWindowVisible(proxy));
        EXPECT_FALSE(IsWindowVisible(server));
        EXPECT_EQ(script_.initParam[1], 101);

        // A page that refuses to be left keeps its tab, for the user and for PSM_SETCURSEL.
        script_.refuseLeave[1] = true;
        SendMessageW(tab, WM_KEYDOWN, VK_LEFT, 0);
        EXPECT_FALSE(PropSheet_SetCurSel(sheet, nullptr, 0));
        EXPECT_EQ(Selected(sheet), 1);
        EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), proxy);
        EXPECT_EQ(Heard(), (Lines{"Proxy:KILLACTIVE", "Proxy:KILLACTIVE"}));

        // Help only tells the shown page; commands the sheet has no button for go to it too.
        SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
        SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(1003, 0), 0);
        EXPECT_EQ(Heard(), (Lines{"Proxy:HELP", "Proxy:COMMAND 1003"}));
        EXPECT_TRUE(IsWindowVisible(sheet));

        // OK while the page refuses to be left stays; then every page made applies.
        SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0);
        EXPECT_TRUE(IsWindowVisible(sheet));
        EXPECT_EQ(Heard(), (Lines{"Proxy:KILLACTIVE"}));
        script_.refuseLeave[1] = false;
        SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(Run(PSH_NOAPPLYNOW | PSH_HASHELP), IDOK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Heard(), (Lines{"Proxy:KILLACTIVE", "Server:APPLY closing", "Proxy:APPLY closing"}));
    EXPECT_EQ(script_.initParam[0], 100);
}

// Cancel, Escape and the close box end the sheet with IDCANCEL and reset the pages made; no
// page is asked to be left or to apply.
TEST_F(PropertySheetTest, CancelEscapeAndTheCloseBoxResetThePagesMade) {
    const std::function<void(HWND)> ways[] = {
        [](HWND sheet) { SendMessageW(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0); },
        [](HWND sheet) { PostKey(sheet, VK_ESCAPE); },
        [](HWND sheet) { PostMessageW(sheet, WM_CLOSE, 0, 0); },
    };
    for (size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        script_ = {};
        script_.step = [&](HWND sheet, int step) {
            if (step != 0) return;
            EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
            EXPECT_EQ(Heard(), (Lines{"Server:INIT", "Server:SETACTIVE", "Server:KILLACTIVE",
                                      "Proxy:INIT", "Proxy:SETACTIVE"}));
            ways[way](sheet);
        };
        EXPECT_EQ(Run(0), IDCANCEL);
        EXPECT_EQ(Heard(), (Lines{"Server:RESET", "Proxy:RESET"}));
    }
}

// Tab and Shift-Tab run over the tabs, the shown page's controls and the enabled buttons;
// Enter on a field is OK. PSM_CHANGED makes Apply available; Apply keeps the sheet open.
TEST_F(PropertySheetTest, KeysApplyAndEnter) {
    std::vector<int> focusIds;
    bool applyWasOff = false, applyWasOn = false, applyOffAgain = false;
    script_.step = [&](HWND sheet, int step) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (step < 7) {
            // Six Tabs from the tab control, then one Shift-Tab (bit 25 of the key's lParam).
            focusIds.push_back(GetDlgCtrlID(GetFocus()));
            PostMessageW(sheet, WM_KEYDOWN, VK_TAB, step == 6 ? 1L << 25 : 0);
            Next(step + 1);
            return;
        }
        switch (step) {
            case 7:
                focusIds.push_back(GetDlgCtrlID(GetFocus()));
                applyWasOff = !IsWindowEnabled(GetDlgItem(sheet, IDC_PROPSHEET_APPLY));
                PropSheet_Changed(sheet, page);
                applyWasOn = IsWindowEnabled(GetDlgItem(sheet, IDC_PROPSHEET_APPLY));
                Heard();
                SendMessageW(GetDlgItem(sheet, IDC_PROPSHEET_APPLY), BM_CLICK, 0, 0);
                applyOffAgain = !IsWindowEnabled(GetDlgItem(sheet, IDC_PROPSHEET_APPLY));
                EXPECT_EQ(Heard(), (Lines{"Server:KILLACTIVE", "Server:APPLY"}));
                EXPECT_TRUE(IsWindowVisible(sheet));
                SetFocus(GetDlgItem(page, IDC_PAGE_EDIT));
                PostKey(sheet, VK_RETURN);
                return;
            default:
                return;
        }
    };
    EXPECT_EQ(Run(0), IDOK);
    // From the tab control: the field, the button, OK, Cancel (Apply is off), the tab control
    // again, the field; Shift-Tab goes back to the tab control.
    EXPECT_EQ(focusIds,
              (std::vector<int>{IDC_PROPSHEET_TAB, IDC_PAGE_EDIT, IDC_PAGE_BUTTON, IDOK, IDCANCEL,
                                IDC_PROPSHEET_TAB, IDC_PAGE_EDIT, IDC_PROPSHEET_TAB}));
    EXPECT_TRUE(applyWasOff);
    EXPECT_TRUE(applyWasOn);
    EXPECT_TRUE(applyOffAgain);
    EXPECT_EQ(Heard(), (Lines{"Server:KILLACTIVE", "Server:APPLY closing"}));
}

// The 8-bit form with page handles: the start page, the page's record at its initialisation,
// and a page whose apply fails, which is shown and keeps the sheet open.
TEST_F(PropertySheetTest, EightBitFormWithPageHandles) {
    PROPSHEETPAGEA records[2] = {};
    const std::pair<UINT, DLGPROC> made[2] = {{IDD_PAGE_SERVER, ServerProcA},
                                              {IDD_PAGE_PROXY, ProxyProcA}};
    HPROPSHEETPAGE handles[2];
    for (int i = 0; i < 2; ++i) {
        records[i].dwSize = sizeof records[i];
        records[i].dwFlags = i == 0 ? PSP_USETITLE : 0;
        records[i].hInstance = module_;
        records[i].pszTemplate = MAKEINTRESOURCEA(made[i].first);
        records[i].pszTitle = "Serveur";
        records[i].pfnDlgProc = made[i].second;
        records[i].lParam = 7 + i;
        handles[i] = CreatePropertySheetPageA(&records[i]);
        ASSERT_NE(handles[i], nullptr);
    }
    script_.applyAnswer[0] = PSNRET_INVALID;
    bool ran = false;
    script_.step = [&](HWND sheet, int step) {
        if (step == 0) {
            EXPECT_EQ(TabText(sheet, 0), u"Serveur");
            EXPECT_TRUE(PropSheet_SetCurSel(sheet, handles[1], 0));
            EXPECT_EQ(Selected(sheet), 1);
            Heard();
            PropSheet_PressButton(sheet, PSBTN_OK);
            Next(1);
        } else if (step == 1) {
            ran = true;
            // The first page refused: it is shown again and the sheet stays.
            EXPECT_EQ(Heard(),
                      (Lines{"Proxy:KILLACTIVE", "Server:APPLY closing", "Server:SETACTIVE"}));
            EXPECT_EQ(Selected(sheet), 0);
            script_.applyAnswer[0] = PSNRET_NOERROR;
            PostKey(sheet, VK_RETURN);
        }
    };
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.pszCaption = "Settings";
    header.nPages = 2;
    header.nStartPage = 0;
    header.phpage = handles;
    EXPECT_EQ(PropertySheetA(&header), IDOK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(script_.initParam[0], 7);
    EXPECT_EQ(script_.initParam[1], 8);

    // A header without pages makes no sheet.
    header.nPages = 0;
    EXPECT_EQ(PropertySheetA(&header), -1);
}

// The display's own keys (xdotool): Tab from the tabs into the page's field, typing, then
// Enter (OK) or Escape (Cancel).
TEST_F(PropertySheetTest, KeysFromTheDisplay) {
    const struct {
        const char* key;
        INT_PTR result;
        const char* last;
    } cases[] = {{"Return", IDOK, "Server:APPLY closing"}, {"Escape", IDCANCEL, "Server:RESET"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        script_ = {};
        std::thread driver, closer;
        std::u16string typed;
        bool keyLost = false;
        std::atomic<bool> typingEnded = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        script_.step = [&](HWND sheet, int step) {
            if (step == 2) return AwaitClosingKey(sheet, 2, deadline, keyLost);
            HWND field = GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), IDC_PAGE_EDIT);
            if (step == 0) {
                SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_PROPSHEET_TAB);
                driver = std::thread([sheet, &typingEnded] {
                    testing_support::RunProcess(
                        {"xdotool", "key", "--window", std::to_string(sheet), "Tab"});
                    testing_support::RunProcess(
                        {"xdotool", "type", "--window", std::to_string(sheet), "ab"});
                    typingEnded = true;
                });
                Next(1);
                return;
            }
            // The display's events arrive on their own; look again until they are in. The
            // closing key waits for xdotool to have let go of "b" as well: it sends a key's
            // release to the window with the display's focus only while that is still the
            // sheet, so a release that came after the sheet closed would leave "b" held down on
            // the display, which then takes no press of it in the next case.
            char16_t text[16] = {};
            GetWindowTextW(field, text, 16);
            typed = text;
            if ((typed != u"ab" || !typingEnded) && std::chrono::steady_clock::now() < deadline) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
                Next(1);
                return;
            }
            EXPECT_EQ(GetFocus(), field);
            closer = std::thread([sheet, key = std::string(c.key)] {
                testing_support::RunProcess(
                    {"xdotool", "key", "--window", std::to_string(sheet), key});
            });
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            Next(2);
        };
        EXPECT_EQ(Run(0), c.result);
        EXPECT_FALSE(keyLost) << "the sheet never saw " << c.key;
        driver.join();
        if (closer.joinable()) closer.join();
        EXPECT_EQ(typed, u"ab");
        const auto heard = Heard();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), c.last);
        if (c.result == IDOK) {
            EXPECT_EQ(script_.applied, u"ab");
        }
    }
}

// Ctrl with Tab, Shift+Tab, Page Down and Page Up, pressed on the display with the keys in a
// page's field, show the page after or before, round the ends.
TEST_F(PropertySheetTest, CtrlKeysChangePagesFromTheDisplay) {
    const struct {
        const char* key;
        size_t page;  // shown after it
    } keys[] = {{"ctrl+Tab", 1},       {"ctrl+Next", 2},  {"ctrl+Tab", 0},
                {"ctrl+shift+Tab", 2}, {"ctrl+Prior", 1}, {"ctrl+Prior", 0}};
    std::thread driver;
    size_t done = 0;
    std::vector<size_t> shown;  // the page after each key, as far as the keys went
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto press = [&](HWND sheet, const char* key) {
        if (driver.joinable()) driver.join();
        driver = std::thread([sheet, key = std::string(key)] {
            testing_support::RunProcess({"xdotool", "key", "--window", std::to_string(sheet), key});
        });
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    };
    script_.step = [&](HWND sheet, int step) {
        if (step == 0) {
            SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetFocus(GetDlgItem(script_.made[0], IDC_PAGE_EDIT));
            press(sheet, keys[0].key);
            Next(1);
            return;
        }
        HWND current = PropSheet_GetCurrentPageHwnd(sheet);
        const auto at = std::find(script_.made.begin(), script_.made.end(), current);
        const size_t page = static_cast<size_t>(at - script_.made.begin());
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (page != keys[done].page && !late) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Next(1);
            return;
        }
        shown.push_back(page);
        if (late || ++done == std::size(keys)) {
            PropSheet_PressButton(sheet, PSBTN_CANCEL);
            return;
        }
        press(sheet, keys[done].key);
        Next(1);
    };
    EXPECT_EQ(RunMany(3), IDCANCEL);
    if (driver.joinable()) driver.join();
    std::vector<size_t> expected;
    for (const auto& k : keys) expected.push_back(k.page);
    EXPECT_EQ(shown, expected);
}

// The display's own pointer (xdotool) on the controls of a page shown again after a change of
// tab, through the group box that frames them: the button takes its click, a click in the field
// gives it the keys, and Enter there is OK.
TEST_F(PropertySheetTest, MouseThroughAGroupBoxFromTheDisplay) {
    std::thread driver, closer;
    std::u16string typed;
    bool keyLost = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    script_.step = [&](HWND sheet, int step) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (step == 2) return AwaitClosingKey(sheet, 2, deadline, keyLost);
        if (step == 0) {
            SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 1));
            EXPECT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
            page = PropSheet_GetCurrentPageHwnd(sheet);
            auto middle = [](HWND control) {
                RECT r{};
                GetWindowRect(control, &r);
                return std::vector<std::string>{"mousemove", std::to_string((r.left + r.right) / 2),
                                                std::to_string((r.top + r.bottom) / 2), "click",
                                                "1"};
            };
            const auto button = middle(GetDlgItem(page, IDC_PAGE_BUTTON));
            const auto field = middle(GetDlgItem(page, IDC_PAGE_EDIT));
            driver = std::thread([sheet, button, field] {
                for (const auto* at : {&button, &field}) {
                    std::vector<std::string> argv{"xdotool"};
                    argv.insert(argv.end(), at->begin(), at->end());
                    testing_support::RunProcess(argv);
                }
                testing_support::RunProcess(
                    {"xdotool", "type", "--window", std::to_string(sheet), "ab"});
            });
            Next(1);
            return;
        }
        // The display's events arrive on their own; look again until they are in.
        char16_t text[16] = {};
        GetWindowTextW(GetDlgItem(page, IDC_PAGE_EDIT), text, 16);
        typed = text;
        if ((typed != u"ab" || script_.purges == 0) &&
            std::chrono::steady_clock::now() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Next(1);
            return;
        }
        EXPECT_EQ(GetFocus(), GetDlgItem(page, IDC_PAGE_EDIT));
        closer = std::thread([sheet] {
            testing_support::RunProcess(
                {"xdotool", "key", "--window", std::to_string(sheet), "Return"});
        });
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Next(2);
    };
    const INT_PTR result = Run(0);
    driver.join();
    if (closer.joinable()) closer.join();
    EXPECT_FALSE(keyLost);
    EXPECT_EQ(script_.purges, 1);
    EXPECT_EQ(typed, u"ab");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(script_.applied, u"ab");
}

// Tabs that do not fit the sheet's width wrap into more rows; the sheet grows by them, so a
// page is as large below several rows as below one, and the buttons as far below it.
TEST_F(PropertySheetTest, TabsThatDoNotFitWrapAndThePagesKeepTheirSize) {
    struct Seen {
        int rows = 0;
        RECT tabs{}, page{}, ok{}, sheet{};  // on the screen
        std::vector<RECT> items;             // in the tab control
    };
    auto seeSheet = [&](size_t count) {
        Seen seen;
        script_ = {};
        script_.step = [&](HWND sheet, int) {
            HWND tab = PropSheet_GetTabControl(sheet);
            seen.rows = static_cast<int>(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0));
            GetWindowRect(tab, &seen.tabs);
            GetWindowRect(PropSheet_GetCurrentPageHwnd(sheet), &seen.page);
            GetWindowRect(GetDlgItem(sheet, IDOK), &seen.ok);
            GetClientRect(sheet, &seen.sheet);
            MapWindowPoints(sheet, 0, reinterpret_cast<POINT*>(&seen.sheet), 2);
            for (size_t i = 0; i < count; ++i) {
                RECT r{};
                EXPECT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
                seen.items.push_back(r);
            }
            PropSheet_PressButton(sheet, PSBTN_CANCEL);
        };
        EXPECT_EQ(RunMany(count), IDCANCEL);
        return seen;
    };
    const Seen two = seeSheet(2);
    const Seen many = seeSheet(std::size(kManyTitles));
    EXPECT_EQ(two.rows, 1);
    ASSERT_GT(many.rows, 1);
    for (const Seen* seen : {&two, &many}) {
        SCOPED_TRACE(seen->rows);
        const int width = seen->tabs.right - seen->tabs.left;
        for (const RECT& r : seen->items) {
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, width);
            EXPECT_LE(seen->tabs.top + r.bottom, seen->page.top);
        }
        EXPECT_LE(seen->tabs.bottom, seen->page.top);
        EXPECT_LE(seen->ok.bottom, seen->sheet.bottom);
    }
    EXPECT_EQ(many.page.bottom - many.page.top, two.page.bottom - two.page.top);
    EXPECT_EQ(many.page.right - many.page.left, two.page.right - two.page.left);
    EXPECT_EQ(many.ok.top - many.page.bottom, two.ok.top - two.page.bottom);
    EXPECT_EQ(many.sheet.bottom - many.ok.bottom, two.sheet.bottom - two.ok.bottom);
}

// The display's own pointer (xdotool) on every tab of a sheet whose tabs take several rows, each
// where it lies at the time (the rows turn round as the selection moves between them): each
// click selects its tab and shows its page.
TEST_F(PropertySheetTest, EveryWrappedTabFromTheDisplay) {
    const int count = static_cast<int>(std::size(kManyTitles));
    std::vector<int> order;  // from the last tab to the first, which is shown at the start
    for (int i = count - 1; i >= 0; --i) order.push_back(i);
    std::vector<int> selected, shown;
    int rows = 0;
    size_t at = 0;
    bool pressed = false;
    std::thread clicker;
    auto deadline = std::chrono::steady_clock::now();
    script_.step = [&](HWND sheet, int) {
        HWND tab = PropSheet_GetTabControl(sheet);
        if (!pressed) {
            if (at == 0) {
                SetWindowPos(sheet, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
                rows = static_cast<int>(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0));
            }
            RECT r{};
            SendMessageW(tab, TCM_GETITEMRECT, order[at], reinterpret_cast<LPARAM>(&r));
            MapWindowPoints(tab, 0, reinterpret_cast<POINT*>(&r), 2);
            if (clicker.joinable()) clicker.join();
            clicker = std::thread([x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2] {
                testing_support::RunProcess(
                    {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
            });
            pressed = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            Next(1);
            return;
        }
        // The display's click arrives on its own; look again until the page changes.
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        const int now = Selected(sheet);
        if ((now != order[at] || !IsWindowVisible(page)) &&
            std::chrono::steady_clock::now() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Next(1);
            return;
        }
        selected.push_back(now);
        const auto made = std::find(script_.made.begin(), script_.made.end(), page);
        shown.push_back(made == script_.made.end() ? -1
                                                   : static_cast<int>(made - script_.made.begin()));
        pressed = false;
        if (++at == order.size()) {
            PropSheet_PressButton(sheet, PSBTN_CANCEL);
        } else {
            Next(1);
        }
    };
    EXPECT_EQ(RunMany(count), IDCANCEL);
    if (clicker.joinable()) clicker.join();
    EXPECT_GT(rows, 1);
    EXPECT_EQ(selected, order);
    EXPECT_EQ(shown, order);
}

}  // namespace
