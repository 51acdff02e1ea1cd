// Property sheets: the sheet is a dialog made from a template built here (the tab control and
// the buttons), run by the dialog manager's modal loop, whose keyboard handling takes the
// shown page's controls into the sheet's tab order (the pages are WS_EX_CONTROLPARENT
// children). Each page is a child dialog made from a copy of its template whose frame styles
// are replaced by those of a control, the first time it is shown; it stays until the sheet
// ends, hidden while another is shown.
//
// Ctrl+Tab and Ctrl+Page Down show the next page, Ctrl+Shift+Tab and Ctrl+Page Up the one
// before, round the end, wherever the focus is in the sheet: the sheet takes these keys as they
// leave the queue, before the dialog manager sees a Tab.
//
// The tab control holds only the row of tabs; the sheet draws the page frame below it, so that
// no page lies under another window of the sheet.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comctl/comctl.h"
#include "host/commctrl.h"
#include "user/controls/controls.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/template_reader.h"
#include "util/codepage.h"
#include "util/dialog_template.h"

// A page as CreatePropertySheetPage makes it: the caller's record with the texts it points to
// copied, in the form it came in.
struct _PSP {
    std::vector<uint8_t> record;
    bool unicode = true;
    std::string narrowName, narrowTitle;
    std::u16string wideName, wideTitle;
};

namespace host::win {
namespace {

// Dialog units of the sheet's layout.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
constexpr int kTabRow = 14;  // the row of tabs, planned; the sheet measures it when made

template <class Record>
const Record& Fields(const _PSP& psp) {
    return *reinterpret_cast<const Record*>(psp.record.data());
}

template <class Record, class Char>
_PSP* MakePage(const Record* in, bool unicode) {
    if (in == nullptr || in->dwSize < sizeof(Record)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* psp = new _PSP;
    psp->unicode = unicode;
    psp->record.assign(reinterpret_cast<const uint8_t*>(in),
                       reinterpret_cast<const uint8_t*>(in) + in->dwSize);
    auto* copy = reinterpret_cast<Record*>(psp->record.data());
    auto keep = [](const Char* text, std::basic_string<Char>& store) -> const Char* {
        if (text == nullptr || IS_INTRESOURCE(text)) return text;
        store = text;
        return store.c_str();
    };
    if constexpr (std::is_same_v<Char, char>) {
        copy->pszTemplate = keep(in->pszTemplate, psp->narrowName);
        copy->pszTitle = keep(in->pszTitle, psp->narrowTitle);
    } else {
        copy->pszTemplate = keep(in->pszTemplate, psp->wideName);
        copy->pszTitle = keep(in->pszTitle, psp->wideTitle);
    }
    return psp;
}

// What the sheet needs of a page, whichever form it came in.
struct PageView {
    HINSTANCE module = 0;
    LPCWSTR name = nullptr;
    DLGPROC proc = nullptr;
    bool useTitle = false;
    std::u16string title;
};

PageView View(const _PSP& psp, WideArg* nameHolder) {
    PageView v;
    if (psp.unicode) {
        const auto& r = Fields<PROPSHEETPAGEW>(psp);
        v.module = r.hInstance;
        v.name = r.pszTemplate;
        v.proc = r.pfnDlgProc;
        v.useTitle =
            (r.dwFlags & PSP_USETITLE) && r.pszTitle != nullptr && !IS_INTRESOURCE(r.pszTitle);
        if (v.useTitle) v.title = r.pszTitle;
    } else {
        const auto& r = Fields<PROPSHEETPAGEA>(psp);
        v.module = r.hInstance;
        *nameHolder = WideArg::NameOrAtom(r.pszTemplate);
        v.name = *nameHolder;
        v.proc = r.pfnDlgProc;
        v.useTitle =
            (r.dwFlags & PSP_USETITLE) && r.pszTitle != nullptr && !IS_INTRESOURCE(r.pszTitle);
        if (v.useTitle) v.title = AnsiToWide(r.pszTitle);
    }
    return v;
}

struct Page {
    _PSP* psp = nullptr;
    std::vector<uint8_t> dialog;  // the template as a control
    std::u16string caption;
    int cx = 0, cy = 0;  // dialog units
    HWND hwnd = 0;
};

struct Sheet {
    DWORD flags = 0;
    HINSTANCE module = 0;
    std::u16string caption;
    int startPage = 0;
    std::u16string startTitle;  // PSH_USEPSTARTPAGE
    PFNPROPSHEETCALLBACK callback = nullptr;
    std::vector<Page> pages;
    bool ownsPages = false;
    HWND hwnd = 0, tab = 0;
    RECT frame{};  // the page frame, in the sheet's client area
    int current = -1;
    std::set<HWND> changed;
    INT_PTR result = IDCANCEL;
};

// Reads the page's template, and keeps a copy of it as the template of a control.
bool LoadPage(Page& page) {
    WideArg holder = WideArg::NameOrAtom(nullptr);
    const PageView v = View(*page.psp, &holder);
    HRSRC found = FindResourceW(v.module, v.name, MAKEINTRESOURCEW(5));
    if (found == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(v.module, found)));
    const DWORD size = SizeofResource(v.module, found);
    if (data == nullptr || size < 18) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    page.dialog.assign(data, data + size);
    const bool extended = data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
    const size_t styleAt = extended ? 12 : 0, exStyleAt = extended ? 8 : 4;
    DWORD style, exStyle;
    std::memcpy(&style, &page.dialog[styleAt], 4);
    std::memcpy(&exStyle, &page.dialog[exStyleAt], 4);
    style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                 DS_MODALFRAME | WS_VISIBLE | WS_DISABLED | DS_CENTER);
    style |= WS_CHILD | DS_CONTROL;
    exStyle |= WS_EX_CONTROLPARENT;
    exStyle &= ~static_cast<DWORD>(WS_EX_DLGMODALFRAME);
    std::memcpy(&page.dialog[styleAt], &style, 4);
    std::memcpy(&page.dialog[exStyleAt], &exStyle, 4);

    Reader r(data, size);
    if (extended) {
        r.Dword();
        r.Dword();  // help id
        r.Dword();
        r.Dword();
    } else {
        r.Dword();
        r.Dword();
    }
    r.Word();  // count
    r.Word();  // x
    r.Word();  // y
    page.cx = static_cast<short>(r.Word());
    page.cy = static_cast<short>(r.Word());
    r.TextOrNumber();  // menu
    r.TextOrNumber();  // class
    std::u16string caption = r.TextOrNumber();
    if (!r.ok()) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    page.caption = v.useTitle                                    ? v.title
                   : caption.size() == 2 && caption[0] == 0xFFFF ? u""
                                                                 : caption;
    return true;
}

// ---- The sheet's template

std::vector<uint8_t> SheetTemplate(const Sheet& s) {
    int cx = 0, cy = 0;
    for (const auto& page : s.pages) {
        cx = std::max(cx, page.cx);
        cy = std::max(cy, page.cy);
    }
    struct Button {
        WORD id;
        DWORD style;
        const char16_t* text;
    };
    std::vector<Button> buttons{{IDOK, BS_DEFPUSHBUTTON, u"OK"}, {IDCANCEL, 0, u"Cancel"}};
    if (!(s.flags & PSH_NOAPPLYNOW))
        buttons.push_back({IDC_PROPSHEET_APPLY, WS_DISABLED, u"&Apply"});
    if (s.flags & PSH_HASHELP) buttons.push_back({IDHELP, 0, u"Help"});
    const int row = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    const int tabWidth = std::max(cx + 4, row);
    const int tabHeight = kTabRow + cy + 4;
    const int buttonsTop = kMargin + tabHeight + kMargin;

    ByteWriter t;
    AddDialogHead(t, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                  WS_EX_CONTROLPARENT, static_cast<int>(1 + buttons.size()), tabWidth + 2 * kMargin,
                  buttonsTop + kButtonHeight + kMargin, s.caption);
    AddDialogItem(t, WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE, kMargin, kMargin, tabWidth,
                  tabHeight, IDC_PROPSHEET_TAB, WC_TABCONTROLW, u"");
    int x = kMargin + tabWidth - row;
    for (const auto& b : buttons) {
        AddDialogItem(t, b.style | WS_TABSTOP, x, buttonsTop, kButtonWidth, kButtonHeight, b.id,
                      u"Button", b.text);
        x += kButtonWidth + kButtonGap;
    }
    return std::move(t.bytes);
}

// ---- Running it

Sheet* SheetOf(HWND hwnd) {
    return reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, DWLP_USER));
}

// A dialog procedure's answer to a message that returns a value.
INT_PTR Answer(HWND hwnd, LRESULT value) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, value);
    return TRUE;
}

LRESULT Notify(const Sheet& s, HWND page, UINT code, LPARAM lp = 0) {
    if (page == 0) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s.hwnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lp;
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

HWND CurrentPage(const Sheet& s) {
    return s.current >= 0 ? s.pages[s.current].hwnd : 0;
}

// Makes the page's window if it has none yet, placed in the frame and after the tab control
// in the tab order; the focus stays where it was.
bool MakePageWindow(Sheet& s, Page& page) {
    if (page.hwnd != 0) return true;
    HWND focus = GetFocus();
    const auto record = reinterpret_cast<LPARAM>(page.psp->record.data());
    WideArg holder = WideArg::NameOrAtom(nullptr);
    const PageView v = View(*page.psp, &holder);
    const auto* dialog = reinterpret_cast<const DLGTEMPLATE*>(page.dialog.data());
    page.hwnd = page.psp->unicode
                    ? CreateDialogIndirectParamW(v.module, dialog, s.hwnd, v.proc, record)
                    : CreateDialogIndirectParamA(v.module, dialog, s.hwnd, v.proc, record);
    if (page.hwnd == 0) return false;
    const RECT& f = s.frame;
    // The page fills the frame, unless it chose its own height while it initialised (its
    // window is no longer as tall as its template says): that height stays.
    int height = f.bottom - f.top - 4;
    const std::vector<uint8_t>& t = page.dialog;
    const bool extended = t.size() >= 4 && t[2] == 0xFF && t[3] == 0xFF;
    const size_t cyAt = extended ? 24 : 16;
    if (t.size() >= cyAt + 2) {
        RECT templ{0, 0, 0, static_cast<LONG>(t[cyAt] | (t[cyAt + 1] << 8))};
        RECT own{};
        MapDialogRect(page.hwnd, &templ);
        GetClientRect(page.hwnd, &own);
        if (own.bottom != templ.bottom) height = own.bottom;
    }
    SetWindowPos(page.hwnd, s.tab, f.left + 2, f.top + 2, f.right - f.left - 4, height,
                 SWP_NOACTIVATE);
    if (focus != 0 && IsWindow(focus)) SetFocus(focus);
    return true;
}

// Shows page `index` in place of the current one.
bool ShowPage(Sheet& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
    Page& page = s.pages[index];
    if (!MakePageWindow(s, page)) return false;
    HWND old = CurrentPage(s);
    s.current = index;
    SendMessageW(s.tab, TCM_SETCURSEL, index, 0);
    Notify(s, page.hwnd, PSN_SETACTIVE);
    ShowWindow(page.hwnd, SW_SHOWNA);
    if (old != 0 && old != page.hwnd) {
        HWND focus = GetFocus();
        const bool focusLeaves = focus != 0 && IsWithin(old, focus);
        ShowWindow(old, SW_HIDE);
        if (focusLeaves) SetFocus(s.tab);
    }
    return true;
}

// The current page agrees to be left; true when it does.
bool LeaveCurrent(Sheet& s) {
    return Notify(s, CurrentPage(s), PSN_KILLACTIVE) == 0;
}

// Apply and OK: the current page is asked to be left, then every page made takes the changes.
// A page that refuses keeps the sheet open (and is shown, for PSNRET_INVALID).
bool ApplyAll(Sheet& s, bool closing) {
    if (!LeaveCurrent(s)) return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        HWND page = s.pages[i].hwnd;
        if (page == 0) continue;
        LRESULT r = Notify(s, page, PSN_APPLY, closing ? TRUE : FALSE);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID) ShowPage(s, static_cast<int>(i));
            return false;
        }
    }
    s.changed.clear();
    if (HWND apply = GetDlgItem(s.hwnd, IDC_PROPSHEET_APPLY)) EnableWindow(apply, FALSE);
    return true;
}

void OnCommand(Sheet& s, WPARAM wp, LPARAM lp) {
    switch (LOWORD(wp)) {
        case IDOK:
            if (ApplyAll(s, true)) {
                s.result = IDOK;
                EndDialog(s.hwnd, IDOK);
            }
            return;
        case IDCANCEL:
            for (const auto& page : s.pages) Notify(s, page.hwnd, PSN_RESET);
            s.result = IDCANCEL;
            EndDialog(s.hwnd, IDCANCEL);
            return;
        case IDC_PROPSHEET_APPLY:
            ApplyAll(s, false);
            return;
        case IDHELP:
            Notify(s, CurrentPage(s), PSN_HELP);
            return;
        default:
            // Commands the sheet has no button for are the shown page's.
            if (HWND page = CurrentPage(s)) SendMessageW(page, WM_COMMAND, wp, lp);
            return;
    }
}

int PageIndex(const Sheet& s, HWND page) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i].hwnd == page && page != 0) return static_cast<int>(i);
    return -1;
}

// Places the tab control over its rows and the page frame below them, from the planned layout.
// The plan has one row of tabs: when they wrap into more, the sheet grows by the rows added
// (still centred where it was) and the buttons move down, so the pages keep their size.
void Layout(Sheet& s) {
    RECT r{};
    GetWindowRect(s.tab, &r);
    MapWindowPoints(0, s.hwnd, reinterpret_cast<POINT*>(&r), 2);
    const auto rows = static_cast<int>(SendMessageW(s.tab, TCM_GETROWCOUNT, 0, 0));
    RECT first{};
    if (rows > 1 && SendMessageW(s.tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first))) {
        const int added = (rows - 1) * (first.bottom - first.top);
        for (HWND child = GetWindow(s.hwnd, GW_CHILD); child != 0;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (child == s.tab) continue;
            RECT c{};
            GetWindowRect(child, &c);
            MapWindowPoints(0, s.hwnd, reinterpret_cast<POINT*>(&c), 2);
            SetWindowPos(child, 0, c.left, c.top + added, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        RECT outer{};
        GetWindowRect(s.hwnd, &outer);
        SetWindowPos(s.hwnd, 0, outer.left, std::max<LONG>(0, outer.top - added / 2),
                     outer.right - outer.left, outer.bottom - outer.top + added,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        r.bottom += added;
    }
    RECT inner = r;
    SendMessageW(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
    // TCM_ADJUSTRECT leaves two pixels of frame above the page area.
    const int rowBottom = inner.top - 2;
    s.frame = {r.left, rowBottom, r.right, r.bottom};
    MoveWindow(s.tab, r.left, r.top, r.right - r.left, rowBottom - r.top, FALSE);
}

void Init(HWND hwnd, Sheet& s) {
    s.hwnd = hwnd;
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
    s.tab = GetDlgItem(hwnd, IDC_PROPSHEET_TAB);
    for (size_t i = 0; i < s.pages.size(); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(s.pages[i].caption.c_str());
        SendMessageW(s.tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    Layout(s);
    if (s.callback != nullptr) s.callback(hwnd, PSCB_INITIALIZED, 0);
    int start = s.startPage;
    if (s.flags & PSH_USEPSTARTPAGE) {
        start = 0;
        for (size_t i = 0; i < s.pages.size(); ++i)
            if (s.pages[i].caption == s.startTitle) start = static_cast<int>(i);
    }
    if (start < 0 || start >= static_cast<int>(s.pages.size())) start = 0;
    if (!ShowPage(s, start)) {
        s.result = -1;
        EndDialog(hwnd, -1);
    }
}

// Ctrl+Tab and its companions, pressed anywhere in the sheet: the page after or before the
// shown one, as a press on its tab would show it.
bool SheetKeys(HWND hwnd, const MSG& key) {
    if (!(key.lParam & kKeyControl)) return false;
    Sheet* s = SheetOf(hwnd);
    if (s == nullptr || s->pages.empty()) return false;
    int step = 0;
    if (key.wParam == VK_TAB) step = (key.lParam & kKeyShift) ? -1 : 1;
    if (key.wParam == VK_NEXT) step = 1;
    if (key.wParam == VK_PRIOR) step = -1;
    if (step == 0) return false;
    const int n = static_cast<int>(s->pages.size());
    SendMessageW(hwnd, PSM_SETCURSEL, static_cast<WPARAM>((s->current + step + n) % n), 0);
    return true;
}

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetKeyFilter(hwnd, SheetKeys);
        Init(hwnd, *reinterpret_cast<Sheet*>(lp));
        SetFocus(GetDlgItem(hwnd, IDC_PROPSHEET_TAB));
        return FALSE;
    }
    Sheet* sheet = SheetOf(hwnd);
    if (sheet == nullptr) return FALSE;
    Sheet& s = *sheet;
    switch (msg) {
        case WM_DESTROY:
            SetKeyFilter(hwnd, nullptr);
            return FALSE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            DrawEdge3d(dc, s.frame, true);
            EndPaint(hwnd, &ps);
            return TRUE;
        }
        case WM_COMMAND:
            OnCommand(s, wp, lp);
            return TRUE;
        case WM_NOTIFY: {
            const auto* head = reinterpret_cast<const NMHDR*>(lp);
            if (head == nullptr || head->hwndFrom != s.tab) return FALSE;
            if (head->code == TCN_SELCHANGING) return Answer(hwnd, LeaveCurrent(s) ? FALSE : TRUE);
            if (head->code == TCN_SELCHANGE) {
                const int chosen = static_cast<int>(SendMessageW(s.tab, TCM_GETCURSEL, 0, 0));
                if (!ShowPage(s, chosen)) SendMessageW(s.tab, TCM_SETCURSEL, s.current, 0);
            }
            return Answer(hwnd, 0);
        }
        case PSM_SETCURSEL: {
            int index = static_cast<int>(wp);
            if (lp != 0) {
                index = -1;
                for (size_t i = 0; i < s.pages.size(); ++i)
                    if (reinterpret_cast<LPARAM>(s.pages[i].psp) == lp) index = static_cast<int>(i);
            }
            if (index < 0 || index >= static_cast<int>(s.pages.size())) return Answer(hwnd, FALSE);
            if (index != s.current && !LeaveCurrent(s)) return Answer(hwnd, FALSE);
            return Answer(hwnd, ShowPage(s, index));
        }
        case PSM_CHANGED:
        case PSM_UNCHANGED: {
            HWND page = static_cast<HWND>(wp);
            if (PageIndex(s, page) < 0) return Answer(hwnd, 0);
            if (msg == PSM_CHANGED) {
                s.changed.insert(page);
            } else {
                s.changed.erase(page);
            }
            if (HWND apply = GetDlgItem(hwnd, IDC_PROPSHEET_APPLY))
                EnableWindow(apply, !s.changed.empty());
            return Answer(hwnd, 0);
        }
        case PSM_CANCELTOCLOSE:
            SetDlgItemTextW(hwnd, IDCANCEL, u"Close");
            return Answer(hwnd, 0);
        case PSM_QUERYSIBLINGS:
            for (const auto& page : s.pages) {
                if (page.hwnd == 0) continue;
                SetWindowLongPtrW(page.hwnd, DWLP_MSGRESULT, 0);
                if (LRESULT r = SendMessageW(page.hwnd, PSM_QUERYSIBLINGS, wp, lp))
                    return Answer(hwnd, r);
            }
            return Answer(hwnd, 0);
        case PSM_APPLY:
            return Answer(hwnd, ApplyAll(s, false));
        case PSM_SETTITLEA:
        case PSM_SETTITLEW:
            if (lp == 0 || IS_INTRESOURCE(lp)) return Answer(hwnd, 0);
            if (msg == PSM_SETTITLEA) {
                SetWindowTextA(hwnd, reinterpret_cast<LPCSTR>(lp));
            } else {
                SetWindowTextW(hwnd, reinterpret_cast<LPCWSTR>(lp));
            }
            return Answer(hwnd, 0);
        case PSM_PRESSBUTTON: {
            static constexpr std::pair<WPARAM, WORD> kButtons[] = {
                {PSBTN_OK, IDOK},
                {PSBTN_CANCEL, IDCANCEL},
                {PSBTN_APPLYNOW, IDC_PROPSHEET_APPLY},
                {PSBTN_HELP, IDHELP}};
            for (const auto& [button, id] : kButtons) {
                HWND control = GetDlgItem(hwnd, id);
                if (button == wp && control != 0 && IsWindowEnabled(control))
                    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                 static_cast<LPARAM>(control));
            }
            return Answer(hwnd, 0);
        }
        case PSM_GETTABCONTROL:
            return Answer(hwnd, static_cast<LRESULT>(s.tab));
        case PSM_GETCURRENTPAGEHWND:
            return Answer(hwnd, static_cast<LRESULT>(CurrentPage(s)));
        default:
            return FALSE;
    }
}

// The sheet of a header in either form: pages copied from records or taken from handles.
template <class Header, class PageRecord, class Char>
INT_PTR Run(const Header* h, bool unicode) {
    if (h == nullptr || h->dwSize < offsetof(Header, pfnCallback) || h->nPages == 0 ||
        (h->dwFlags & PSH_PROPSHEETPAGE ? h->ppsp == nullptr : h->phpage == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    Sheet s;
    s.flags = h->dwFlags;
    s.module = h->hInstance;
    s.ownsPages = (h->dwFlags & PSH_PROPSHEETPAGE) != 0;
    if (h->dwSize >= sizeof(Header) && (h->dwFlags & PSH_USECALLBACK)) s.callback = h->pfnCallback;
    if constexpr (std::is_same_v<Header, PROPSHEETHEADERA>) {
        if (h->pszCaption != nullptr && !IS_INTRESOURCE(h->pszCaption))
            s.caption = AnsiToWide(h->pszCaption);
        if ((h->dwFlags & PSH_USEPSTARTPAGE) && h->pStartPage != nullptr)
            s.startTitle = AnsiToWide(h->pStartPage);
    } else {
        if (h->pszCaption != nullptr && !IS_INTRESOURCE(h->pszCaption)) s.caption = h->pszCaption;
        if ((h->dwFlags & PSH_USEPSTARTPAGE) && h->pStartPage != nullptr)
            s.startTitle = h->pStartPage;
    }
    if (!(h->dwFlags & PSH_USEPSTARTPAGE)) s.startPage = static_cast<int>(h->nStartPage);
    const auto* next = reinterpret_cast<const uint8_t*>(h->ppsp);
    INT_PTR result = 0;
    for (UINT i = 0; i < h->nPages && result == 0; ++i) {
        Page page;
        if (s.ownsPages) {
            const auto* record = reinterpret_cast<const PageRecord*>(next);
            page.psp = MakePage<PageRecord, Char>(record, unicode);
            if (page.psp == nullptr) {
                SetLastError(ERROR_INVALID_PARAMETER);
                result = -1;
                break;
            }
            next += record->dwSize;
        } else {
            page.psp = h->phpage[i];
        }
        s.pages.push_back(page);
        if (page.psp == nullptr || !LoadPage(s.pages.back())) result = -1;
    }
    if (result == 0) {
        std::vector<uint8_t> dialog = SheetTemplate(s);
        const INT_PTR ended =
            DialogBoxIndirectParamW(s.module, reinterpret_cast<const DLGTEMPLATE*>(dialog.data()),
                                    h->hwndParent, SheetProc, reinterpret_cast<LPARAM>(&s));
        result = ended == -1 ? -1 : s.result;
    }
    // The sheet's pages are its own, whichever way they came.
    if (s.ownsPages) {
        for (auto& page : s.pages) delete page.psp;
    } else {
        for (UINT i = 0; i < h->nPages; ++i) delete h->phpage[i];
    }
    return result;
}

}  // namespace
}  // namespace host::win

using namespace host::win;

HOSTAPI HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA page) {
    return MakePage<PROPSHEETPAGEA, char>(page, false);
}

HOSTAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
    return MakePage<PROPSHEETPAGEW, char16_t>(page, true);
}

HOSTAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    if (page == nullptr) return FALSE;
    delete page;
    return TRUE;
}

HOSTAPI INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header) {
    return Run<PROPSHEETHEADERA, PROPSHEETPAGEA, char>(header, false);
}

HOSTAPI INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
    return Run<PROPSHEETHEADERW, PROPSHEETPAGEW, char16_t>(header, true);
}
