// The dialog manager: dialogs from templates, the default dialog procedure, keyboard
// navigation, the modal loop, and the calls that address controls by id.
//
// Templates are read in the platform's layouts (DLGTEMPLATE and DLGTEMPLATEEX, as the resource
// generator writes them). The dialog class is "#32770"; its window keeps the message result,
// the dialog procedure and the user's value in its extra bytes, the rest in a table here.
#include <atomic>
#include <cstdio>
#include <unordered_map>

#include "host/clock.h"
#include "host/menu.h"
#include "user/controls/controls.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/template_reader.h"
#include "user/window_table.h"
#include "util/codepage.h"

namespace host::win {
namespace {

// ---- Templates

struct ItemTemplate {
    // Both kinds of template fill the same fields, so Create does not need to know which layout
    // was read.
    DWORD style = 0, exStyle = 0;
    // In dialog units and signed; Create turns them into pixels once the dialog's font is known.
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::u16string cls;
    std::u16string text;  // 0xFFFF and the number for a resource number
    // Creation data for the control. Create passes it as the creation parameter, or null when it
    // is empty.
    std::vector<uint8_t> data;
};

struct DialogTemplate {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string caption;
    std::u16string menu;  // 0xFFFF and the number for a resource number
    bool hasFont = false;
    // A plain template with a font gives just size and face, so weight and italic keep these
    // defaults.
    WORD pointSize = 8, weight = FW_NORMAL;
    bool italic = false;
    std::u16string face;
    std::vector<ItemTemplate> items;
};

// Turns a class number into its class name: the pair 0xFFFF, 0x81 gives "Edit". A string of
// another shape is already a name and comes back as it is; an unknown number gives an empty name.
std::u16string AtomClass(const std::u16string& cls) {
    if (cls.size() != 2 || cls[0] != 0xFFFF) return cls;
    switch (cls[1]) {
        case 0x80:
            return u"Button";
        case 0x81:
            return u"Edit";
        case 0x82:
            return u"Static";
        case 0x83:
            return u"ListBox";
        case 0x84:
            return u"ScrollBar";
        case 0x85:
            return u"ComboBox";
        default:
            return u"";
    }
}

// Reads the fields strictly in the order they are stored, since each read moves the reader on; a
// field left out or swapped shifts all that follow. On false, `t` may be partly filled and must
// not be used.
bool ParseTemplate(const uint8_t* data, size_t size, DialogTemplate& t) {
    Reader r(data, size);
    // The extended layout starts with the words 1 and 0xFFFF, where the plain one has its style.
    // The size test comes first so that the four bytes can be looked at.
    bool extended = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
    if (extended) {
        r.Word();
        r.Word();
        r.Dword();  // help id
        t.exStyle = r.Dword();
        t.style = r.Dword();
    } else {
        // The plain layout has the style before the extended style, the other way round from the
        // extended layout. The items below differ in the same way.
        t.style = r.Dword();
        t.exStyle = r.Dword();
    }
    WORD count = r.Word();
    t.x = static_cast<short>(r.Word());
    t.y = static_cast<short>(r.Word());
    t.cx = static_cast<short>(r.Word());
    t.cy = static_cast<short>(r.Word());
    t.menu = r.TextOrNumber();
    r.TextOrNumber();  // window class: always the dialog class here
    t.caption = r.TextOrNumber();
    if (t.style & (DS_SETFONT | 0x8 /* DS_FIXEDSYS */)) {
        t.hasFont = true;
        t.pointSize = r.Word();
        // The extended layout puts weight, italic and character set between the point size and the
        // face; the plain one goes straight on to the face.
        if (extended) {
            t.weight = r.Word();
            t.italic = r.Byte() != 0;
            r.Byte();  // character set
        }
        t.face = r.TextOrNumber();
    }
    // A failed read ends the loop, so a count larger than the data does not run on. The item being
    // read at that moment is still added, but the function then returns false.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        // Items start on four-byte boundaries, while the strings and data before them can end in
        // between.
        r.Align4();
        ItemTemplate item;
        if (extended) {
            r.Dword();  // help id
            item.exStyle = r.Dword();
            item.style = r.Dword();
        } else {
            item.style = r.Dword();
            item.exStyle = r.Dword();
        }
        item.x = static_cast<short>(r.Word());
        item.y = static_cast<short>(r.Word());
        item.cx = static_cast<short>(r.Word());
        item.cy = static_cast<short>(r.Word());
        item.id = extended ? r.Dword() : r.Word();
        item.cls = AtomClass(r.TextOrNumber());
        item.text = r.TextOrNumber();
        WORD extra = r.Word();
        // The plain count includes its own two bytes, the extended one does not: a count of 6
        // means 4 bytes of data in a plain template and 6 in an extended one.
        if (extra > 0) item.data = r.Bytes(extended ? extra : extra - 2);
        t.items.push_back(std::move(item));
    }
    return r.ok();
}

// A template in memory comes without its size: its own counts end it.
constexpr size_t kUnboundedTemplate = SIZE_MAX / 2;

// Dialog units of a font: a quarter of its average character width across, an eighth of its
// height down, rounded to the nearest pixel.
struct DialogUnits {
    explicit DialogUnits(HFONT font) {
        HDC measure = GetDC(0);
        SelectObject(measure, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(measure, &tm);
        ReleaseDC(0, measure);
        // At least 1, so that metrics left at zero do not shrink every control to nothing.
        baseX = std::max<int>(tm.tmAveCharWidth, 1);
        baseY = std::max<int>(tm.tmHeight, 1);
    }
    // With a base of 6, 7 units give (42 + 2) / 4 = 11 pixels, for an exact 10.5. Down, with a
    // base of 13, 14 units give (182 + 4) / 8 = 23, for 22.75.
    int X(int v) const { return (v * baseX + 2) / 4; }
    int Y(int v) const { return (v * baseY + 4) / 8; }
    int baseX, baseY;
};

// ---- Dialog state

struct Dialog {
    // Called by DialogWndProc before the default handling; when null, messages go straight to
    // DefDialog.
    DLGPROC proc = nullptr;
    HFONT font = 0;
    // True for a font that Create made from the template; it is deleted on WM_NCDESTROY. The stock
    // font is not the dialog's to delete.
    bool ownFont = false;
    bool unicode = true;
    bool modal = false;
    // Set by EndDialog and on WM_NCDESTROY; it is what stops the loop in RunModal.
    std::atomic<bool> ended{false};
    // What RunModal returns. It stays 0 when the dialog goes away without EndDialog.
    INT_PTR result = 0;
    // The id given by DM_SETDEFID. While it is 0, the default button is found by asking the
    // controls.
    WORD defId = 0;
    // The control to give the focus back to when the dialog is active again. It may be gone by
    // then, so FocusFirst checks it before use.
    HWND savedFocus = 0;
};

// The lock covers the map alone, not the fields of the dialogs in it.
struct Dialogs {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<Dialog>> byWindow;
};

// Allocated once and not freed, so the table can still be used while static objects are destroyed
// at exit.
Dialogs& D() {
    static auto* dialogs = new Dialogs;
    return *dialogs;
}

// Returns a shared pointer so that the state outlives its table entry: a procedure may destroy its
// window while DialogWndProc is still working with it. Null for a window that is not a dialog, or
// is no longer one.
std::shared_ptr<Dialog> DialogOf(HWND hwnd) {
    std::lock_guard<std::mutex> guard(D().lock);
    auto it = D().byWindow.find(hwnd);
    return it == D().byWindow.end() ? nullptr : it->second;
}

// The dialog's controls in tab order (creation order).
std::vector<HWND> Controls(HWND dlg) {
    std::vector<HWND> children = QueryChildren(dlg);
    std::reverse(children.begin(), children.end());
    return children;
}

// The controls that Tab visits: a visible child with WS_EX_CONTROLPARENT (a page of a property
// sheet) stands for its own controls, in its place; a hidden one holds none.
void AddTabOrder(HWND parent, std::vector<HWND>& out) {
    for (HWND c : Controls(parent)) {
        auto w = LocalWindow(c);
        if (w && (w->exStyle & WS_EX_CONTROLPARENT)) {
            if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) AddTabOrder(c, out);
        } else {
            // A window without a local record also lands here; Tabbable turns it down later.
            out.push_back(c);
        }
    }
}

bool Tabbable(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    return w && !w->destroyed && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) &&
           !(w->style & WS_DISABLED);
}

// The next (or previous) tab stop after `from`, wrapping around; the first one for from 0.
HWND NextTabStop(HWND dlg, HWND from, bool previous) {
    std::vector<HWND> controls;
    AddTabOrder(dlg, controls);
    // The control in that order that holds `from`.
    while (from != 0 && from != dlg &&
           std::find(controls.begin(), controls.end(), from) == controls.end()) {
        // The focus may be in a window inside a control, so this climbs from parent to parent
        // until it meets a listed one. If none is met, `from` ends as 0, the dialog or a window
        // without a record, and the search starts from an end of the list.
        auto w = LocalWindow(from);
        if (!w) break;
        from = w->parent;
    }
    size_t n = controls.size();
    if (n == 0) return 0;
    // `n` is no valid index and stands for "not found".
    size_t start = n;
    for (size_t i = 0; i < n; ++i)
        if (controls[i] == from) start = i;
    // With four controls, next from index 3 gives (3 + 1) % 4 = 0, and previous from 0 gives (0 +
    // 4 - 1) % 4 = 3. The last step comes back to the start, so a lone tab stop finds itself.
    // Without a start, the walk begins at index 0, or at n - 1 when going back.
    for (size_t step = 1; step <= n; ++step) {
        size_t i;
        if (start == n) {
            i = previous ? n - step : step - 1;
        } else {
            i = previous ? (start + n - step) % n : (start + step) % n;
        }
        if (Tabbable(controls[i])) return controls[i];
    }
    return 0;
}

// An id set by DM_SETDEFID decides even if no control has it, and the result is then 0. Otherwise
// the dialog's direct children are asked in creation order and the first that calls itself the
// default wins.
HWND DefaultButton(HWND dlg, const Dialog& d) {
    if (d.defId != 0) return GetDlgItem(dlg, d.defId);
    for (HWND c : Controls(dlg))
        if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return c;
    return 0;
}

// Goes back to the remembered control if it still exists inside this dialog, otherwise to the
// first tab stop. With neither, the focus stays where it is.
void FocusFirst(HWND dlg, Dialog& d) {
    HWND target = d.savedFocus != 0 && IsWithin(dlg, d.savedFocus) && IsWindow(d.savedFocus)
                      ? d.savedFocus
                      : NextTabStop(dlg, 0, false);
    if (target != 0) SetFocus(target);
}

// The handling for messages the dialog procedure did not take. DialogWndProc comes here after
// asking the procedure, DefDlgProcW without asking it.
LRESULT DefDialog(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, Dialog& d) {
    switch (msg) {
        case WM_ERASEBKGND: {
            HDC dc = static_cast<HDC>(wp);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            // Sent to the dialog itself, so that its procedure can pick the brush and change the
            // colours set just above. If it does not, the message comes back to the case below and
            // yields the standard brush.
            auto brush = static_cast<HBRUSH>(
                SendMessageW(hwnd, WM_CTLCOLORDLG, wp, static_cast<LPARAM>(hwnd)));
            if (brush == 0) brush = GetSysColorBrush(COLOR_BTNFACE);
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(dc, &rc, brush);
            return 1;
        }
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
            SetTextColor(static_cast<HDC>(wp), GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(static_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
            return GetSysColorBrush(COLOR_BTNFACE);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            SetTextColor(static_cast<HDC>(wp), GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(static_cast<HDC>(wp), GetSysColor(COLOR_WINDOW));
            return GetSysColorBrush(COLOR_WINDOW);
        case WM_CLOSE: {
            // Closing becomes a Cancel command, and it is up to the procedure to end the dialog. A
            // disabled Cancel button blocks closing; a dialog without one still gets the command,
            // with a zero control.
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            if (cancel == 0 || IsWindowEnabled(cancel))
                PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             static_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) {
                FocusFirst(hwnd, d);
            } else {
                HWND focus = GetFocus();
                // The dialog's own window is not remembered: restoring it would bring WM_SETFOCUS
                // and FocusFirst round again.
                if (focus != 0 && IsWithin(hwnd, focus) && focus != hwnd) d.savedFocus = focus;
            }
            return 0;
        case WM_SETFOCUS:
            FocusFirst(hwnd, d);
            return 0;
        case DM_GETDEFID: {
            HWND button = DefaultButton(hwnd, d);
            // The id goes in the low word and DC_HASDEFID in the high word, which is how
            // IsDialogMessageW takes it apart. A set id is reported without checking that such a
            // control exists.
            if (d.defId != 0) return MAKELONG(d.defId, DC_HASDEFID);
            return button != 0 ? MAKELONG(GetDlgCtrlID(button), DC_HASDEFID) : 0;
        }
        case DM_SETDEFID: {
            // The old default button becomes a plain one, the new one the default.
            HWND old = DefaultButton(hwnd, d);
            // The old button has to be looked up before defId changes below, since DefaultButton
            // reads it. Each control is asked for its code first, so that BM_SETSTYLE reaches only
            // push buttons.
            HWND next = GetDlgItem(hwnd, static_cast<int>(wp));
            if (old != 0 && old != next &&
                (SendMessageW(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
                SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            if (next != 0 && (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
                SendMessageW(next, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            d.defId = static_cast<WORD>(wp);
            return TRUE;
        }
        case WM_NEXTDLGCTL: {
            // A nonzero low word of lParam means that wParam is the control itself; otherwise
            // wParam is the direction, nonzero for the previous tab stop.
            HWND target =
                LOWORD(lp) ? static_cast<HWND>(wp) : NextTabStop(hwnd, GetFocus(), wp != 0);
            if (target != 0) SetFocus(target);
            return 0;
        }
        case WM_GETFONT:
            return d.font;
        default:
            return d.unicode ? DefWindowProcW(hwnd, msg, wp, lp)
                             : DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// Messages whose answer is the dialog procedure's own return value.
bool AnswersDirectly(UINT msg) {
    // The colour messages have consecutive numbers, so the range takes in those for edit, list
    // box, button, dialog and scroll bar as well.
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG ||
           msg == 0x0039 /* WM_COMPAREITEM */ || msg == 0x002E /* WM_VKEYTOITEM */ ||
           msg == 0x002F /* WM_CHARTOITEM */ || msg == 0x0037 /* WM_QUERYDRAGICON */;
}

// Asks the dialog procedure first and turns to DefDialog when it returns 0. Messages sent while
// CreateWindowExW is still running find no entry in the table and get the plain window handling,
// so the procedure does not see them.
LRESULT CALLBACK DialogWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto d = DialogOf(hwnd);
    if (!d) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        {
            // The entry goes before the procedure hears of the end, so calls it makes for this
            // window no longer find a dialog. The inner block frees the lock first, because the
            // procedure may call back into functions that take it.
            std::lock_guard<std::mutex> guard(D().lock);
            D().byWindow.erase(hwnd);
        }
        if (d->proc != nullptr) d->proc(hwnd, msg, wp, lp);
        if (d->ownFont) DeleteObject(d->font);
        // Lets the modal loop stop when the window was destroyed without EndDialog.
        d->ended = true;
        return 0;
    }
    INT_PTR r = d->proc != nullptr ? d->proc(hwnd, msg, wp, lp) : 0;
    // Nonzero means handled. For most messages the real answer is then what the procedure stored
    // in DWLP_MSGRESULT.
    if (r != 0) return AnswersDirectly(msg) ? r : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
    return DefDialog(hwnd, msg, wp, lp, *d);
}

HINSTANCE RegisterDialogClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = DialogWndProc;
        // DWLP_USER is the offset of the last slot, so this reaches to the end of it.
        wc.cbWndExtra = DWLP_USER + sizeof(LONG_PTR);
        wc.hInstance = kHostModule;
        wc.lpszClassName = u"#32770";
        wc.hCursor = LoadCursorW(0, IDC_ARROW);
        RegisterClassW(&wc);
    });
    return kHostModule;
}

// ---- Creation

HWND TopLevelOf(HWND hwnd) {
    // Climbs until a window has no parent. A window without a local record is returned as it is.
    for (auto w = LocalWindow(hwnd); w && w->parent != 0; w = LocalWindow(hwnd)) hwnd = w->parent;
    return hwnd;
}

// The template `name` of the module, or false with the error set.
bool FindTemplate(HINSTANCE module, LPCWSTR name, const uint8_t** data, size_t* size) {
    HRSRC r = FindResourceW(module, name, MAKEINTRESOURCEW(5));
    if (r == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    *data = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    *size = SizeofResource(module, r);
    return *data != nullptr;
}

// Builds the dialog in a fixed order: template, font, window, table entry, controls,
// WM_INITDIALOG, and then showing it. Returns 0 on failure, or if the procedure destroyed the
// dialog meanwhile; `out` is set only on success.
HWND Create(HINSTANCE module, const uint8_t* data, size_t size, HWND owner, DLGPROC proc,
            LPARAM param, bool unicode, bool modal, std::shared_ptr<Dialog>* out) {
    DialogTemplate t;
    if (data == nullptr || !ParseTemplate(data, size, t)) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    RegisterDialogClass();
    auto d = std::make_shared<Dialog>();
    d->proc = proc;
    d->unicode = unicode;
    d->modal = modal;
    // The template's font, in pixels at 96 dots per inch; its base units size everything.
    if (t.hasFont) {
        LOGFONTW lf{};
        // Rounded to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The minus sign asks
        // for a character height rather than a cell height.
        lf.lfHeight = -static_cast<LONG>((t.pointSize * 96 + 36) / 72);
        lf.lfWeight = t.weight;
        lf.lfItalic = t.italic ? 1 : 0;
        // A longer face name is cut; the zeroed structure supplies the terminator.
        std::copy_n(t.face.begin(), std::min<size_t>(t.face.size(), LF_FACESIZE - 1),
                    lf.lfFaceName);
        d->font = CreateFontIndirectW(&lf);
        d->ownFont = true;
    } else {
        d->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    }
    const DialogUnits units(d->font);
    auto px = [&](int v) { return units.X(v); };
    auto py = [&](int v) { return units.Y(v); };

    // The template gives the client area; a frame, if the style asks for one, goes around it.
    DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    RECT outer{0, 0, px(t.cx), py(t.cy)};
    AdjustWindowRectEx(&outer, t.style, FALSE, exStyle);
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    int x = px(t.x), y = py(t.y);
    bool child = (t.style & WS_CHILD) != 0;
    if (!child) {
        // These values stand if the desktop's rectangle cannot be read.
        RECT screen{0, 0, 240, 320};
        GetClientRect(GetDesktopWindow(), &screen);
        RECT ownerRect{};
        // Centres on the screen, not on the owner: a width of 200 on a screen of 240 gives x = 20.
        // Without the style, the template's position counts from the owner's corner.
        if (t.style & DS_CENTER) {
            x = (screen.right - width) / 2;
            y = (screen.bottom - height) / 2;
        } else if (owner != 0 && GetWindowRect(owner, &ownerRect)) {
            x += ownerRect.left;
            y += ownerRect.top;
        }
        // Keeps the top left corner on the screen, for instance when the dialog is larger than the
        // screen and centring gives a negative position.
        x = std::max(0, x);
        y = std::max(0, y);
    }
    // Created hidden, so that the user does not see it being filled; WS_VISIBLE is honoured at the
    // end.
    HWND dlg = CreateWindowExW(exStyle, u"#32770", t.caption.c_str(),
                               t.style & ~static_cast<DWORD>(WS_VISIBLE), x, y, width, height,
                               owner, 0, module, nullptr);
    if (dlg == 0) return 0;
    {
        std::lock_guard<std::mutex> guard(D().lock);
        // From here on messages reach the dialog procedure, so this must come before WM_SETFONT
        // and the creation of the controls, whose messages it may want.
        D().byWindow[dlg] = d;
    }
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (auto w = LocalWindow(dlg); w && !unicode) w->unicode = false;
    SendMessageW(dlg, WM_SETFONT, d->font, FALSE);
    for (const auto& item : t.items) {
        // Made in template order, which becomes the tab order. The item's data lives only as long
        // as `t`, so a control has to read it during creation.
        HWND control = CreateWindowExW(
            item.exStyle, item.cls.c_str(), item.text.c_str(), item.style, px(item.x), py(item.y),
            px(item.cx), py(item.cy), dlg, static_cast<HMENU>(item.id), module,
            item.data.empty() ? nullptr : const_cast<uint8_t*>(item.data.data()));
        if (control == 0) {
            fprintf(stderr, "host: dialog control %u of class \"%s\" could not be made\n", item.id,
                    host::WideToUtf8(item.cls).c_str());
            // Kept across DestroyWindow, which can change the last error. Destroying the dialog
            // also removes its table entry and its font, through WM_NCDESTROY.
            DWORD error = GetLastError();
            DestroyWindow(dlg);
            SetLastError(error);
            return 0;
        }
        SendMessageW(control, WM_SETFONT, d->font, FALSE);
    }
    if (!t.menu.empty()) {
        // The template's menu becomes the dialog's bar; the controls move down below it.
        LPCWSTR menuName = t.menu[0] == 0xFFFF ? MAKEINTRESOURCEW(t.menu[1]) : t.menu.c_str();
        if (HMENU menu = LoadMenuW(module, menuName)) SetMenu(dlg, menu);
    }
    HWND first = NextTabStop(dlg, 0, false);
    // The procedure gets the first tab stop in wParam. Nonzero asks for the focus to be set here;
    // zero means it has dealt with the focus itself. It may also have destroyed the dialog, hence
    // the checks.
    if (SendMessageW(dlg, WM_INITDIALOG, first, param) != 0 && IsWindow(dlg)) {
        // The first tab stop as it is now: the procedure may have hidden or disabled some.
        first = NextTabStop(dlg, 0, false);
        if (first != 0) SetFocus(first);
    }
    if (!IsWindow(dlg)) return 0;
    // The control the dialog starts on keeps the keys when the dialog is first activated.
    if (HWND focus = GetFocus(); focus != 0 && focus != dlg && IsWithin(dlg, focus))
        d->savedFocus = focus;
    // A modeless dialog without WS_VISIBLE stays hidden until its caller shows it; RunModal shows
    // a modal one in either case.
    if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
    if (out != nullptr) *out = d;
    return dlg;
}

// Creates the dialog and runs a message loop until it has ended, then destroys it. Returns -1 if
// it could not be created, otherwise the result given to EndDialog.
INT_PTR RunModal(HINSTANCE module, const uint8_t* data, size_t size, HWND parent, DLGPROC proc,
                 LPARAM param, bool unicode) {
    // The parent may be a control or a page; the whole top-level window around it has to be
    // disabled.
    HWND owner = parent != 0 ? TopLevelOf(parent) : 0;
    std::shared_ptr<Dialog> d;
    HWND dlg = Create(module, data, size, owner, proc, param, unicode, true, &d);
    if (dlg == 0) return -1;
    // Remembered so that an owner that was already disabled, say by another modal dialog, is not
    // enabled at the end.
    bool ownerWasEnabled = owner != 0 && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    // The procedure may have called EndDialog during WM_INITDIALOG; then neither this nor the loop
    // runs.
    if (!d->ended) ShowWindow(dlg, SW_SHOWNORMAL);
    while (!d->ended && IsWindow(dlg)) {
        MSG m;
        if (!NextMessage(&m, INFINITE)) continue;
        if (m.message == WM_QUIT) {
            // The quit belongs to the thread's own loop.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // Messages for other windows of the thread get FALSE here and are dispatched in the usual
        // way, so those windows go on working.
        if (!IsDialogMessageW(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    // Comes before the dialog is destroyed, so that the owner can take the activation; a disabled
    // window would be passed over for another one.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    // Must be asked while the dialog still exists.
    bool wasForeground = GetForegroundWindow() == dlg;
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (wasForeground && owner != 0 && IsWindow(owner)) SetForegroundWindow(owner);
    // The table entry is gone by now, but `d` still holds the state.
    return d->result;
}

}  // namespace

// Remembers the control that loses the focus to a window outside its dialog, so that FocusFirst
// can return to it. Moves within the same dialog, and windows of other threads, are left alone.
void DialogFocusLeaves(HWND control, HWND next) {
    auto w = LocalWindow(control);
    if (!w || w->tid != GetCurrentThreadId()) return;
    const HWND top = TopLevelOf(control);
    if (top == control || (next != 0 && IsWithin(top, next))) return;
    if (auto d = DialogOf(top)) d->savedFocus = control;
}

}  // namespace host::win

using namespace host::win;

HOSTAPI INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR name, HWND parent, DLGPROC proc,
                                LPARAM param) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!FindTemplate(module, name, &data, &size)) return -1;
    return RunModal(module, data, size, parent, proc, param, true);
}

HOSTAPI INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc,
                                LPARAM param) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // The name is widened for the lookup. The false passed below marks the dialog as ANSI, which
    // sends its unhandled messages to DefWindowProcA.
    if (!FindTemplate(module, host::WideArg::NameOrAtom(name), &data, &size)) return -1;
    return RunModal(module, data, size, parent, proc, param, false);
}

HOSTAPI INT_PTR DialogBoxIndirectParamW(HINSTANCE module, LPCDLGTEMPLATEW dialog, HWND parent,
                                        DLGPROC proc, LPARAM param) {
    // A null template is caught in Create, and the call returns -1.
    return RunModal(module, reinterpret_cast<const uint8_t*>(dialog), kUnboundedTemplate, parent,
                    proc, param, true);
}

HOSTAPI HWND CreateDialogParamW(HINSTANCE module, LPCWSTR name, HWND parent, DLGPROC proc,
                                LPARAM param) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!FindTemplate(module, name, &data, &size)) return 0;
    // The parent is passed on as it is, not its top-level window, because a WS_CHILD dialog has to
    // sit inside exactly that window. The owner is not disabled either.
    return Create(module, data, size, parent, proc, param, true, false, nullptr);
}

HOSTAPI HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc,
                                LPARAM param) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!FindTemplate(module, host::WideArg::NameOrAtom(name), &data, &size)) return 0;
    return Create(module, data, size, parent, proc, param, false, false, nullptr);
}

HOSTAPI HWND CreateDialogIndirectParamW(HINSTANCE module, LPCDLGTEMPLATEW dialog, HWND parent,
                                        DLGPROC proc, LPARAM param) {
    return Create(module, reinterpret_cast<const uint8_t*>(dialog), kUnboundedTemplate, parent,
                  proc, param, true, false, nullptr);
}

HOSTAPI HWND CreateDialogIndirectParamA(HINSTANCE module, LPCDLGTEMPLATEA dialog, HWND parent,
                                        DLGPROC proc, LPARAM param) {
    return Create(module, reinterpret_cast<const uint8_t*>(dialog), kUnboundedTemplate, parent,
                  proc, param, false, false, nullptr);
}

HOSTAPI BOOL MapDialogRect(HWND dlg, LPRECT rect) {
    auto d = DialogOf(dlg);
    if (!d || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Measured from the dialog's own font, so the result matches the scale Create used for the
    // controls.
    const DialogUnits units(d->font);
    *rect = {units.X(rect->left), units.Y(rect->top), units.X(rect->right), units.Y(rect->bottom)};
    return TRUE;
}

HOSTAPI BOOL EndDialog(HWND dlg, INT_PTR result) {
    auto d = DialogOf(dlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Stored before `ended`, because the modal loop may read the result as soon as it sees the
    // flag. The window is not destroyed here, and a modeless dialog stays on the screen until its
    // owner destroys it.
    d->result = result;
    d->ended = true;
    if (d->modal) {
        // Hidden at once; the modal loop wakes, enables the owner and destroys the dialog.
        ShowWindow(dlg, SW_HIDE);
        PostMessageW(dlg, WM_NULL, 0, 0);
    }
    return TRUE;
}

// Goes past the dialog procedure, so a procedure can call this for a message it is handling
// without being called again for it.
HOSTAPI LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto d = DialogOf(dlg);
    if (!d) return DefWindowProcW(dlg, msg, wp, lp);
    return DefDialog(dlg, msg, wp, lp, *d);
}

// TRUE means the message is finished: it was used for navigation or dispatched here, and the
// caller must not dispatch it again. FALSE leaves a message that is not for this dialog to the
// caller.
HOSTAPI BOOL IsDialogMessageW(HWND dlg, LPMSG msg) {
    if (msg == nullptr || !DialogOf(dlg) || !IsWithin(dlg, msg->hwnd)) return FALSE;
    HWND focus = GetFocus();
    if (focus != 0 && !IsWithin(dlg, focus)) focus = 0;
    // The range also takes in WM_KEYUP, which lies between the two.
    const bool key = msg->message >= WM_KEYDOWN && msg->message <= WM_CHAR;
    if (key) {
        // The focused control says which keys it wants, and gets the message so that it can decide
        // by key. Without a focus the code is 0, and navigation takes the keys.
        LRESULT code = focus != 0 ? SendMessageW(focus, WM_GETDLGCODE, msg->wParam,
                                                 reinterpret_cast<LPARAM>(msg))
                                  : 0;
        if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
            switch (msg->wParam) {
                case VK_TAB:
                    // Leaves the switch, so the key is delivered to the control like any other.
                    if (code & DLGC_WANTTAB) break;
                    {
                        // Shift travels in bit 25 of the key's lParam, as the display gives it.
                        HWND next = NextTabStop(dlg, focus, (msg->lParam & (1L << 25)) != 0);
                        if (next != 0) SetFocus(next);
                    }
                    return TRUE;
                case VK_RETURN: {
                    // Used when the focus is not on a push button and the dialog names no default.
                    WORD id = IDOK;
                    // A focused push button is pressed; it tells its own parent, which is a
                    // page of the dialog when the button is on one.
                    HWND target = dlg;
                    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                        id = static_cast<WORD>(GetDlgCtrlID(focus));
                        target = GetParent(focus);
                    } else {
                        LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
                        if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
                    }
                    HWND button = GetDlgItem(target, id);
                    // A disabled button swallows the key without a command. With no such button
                    // the command is still sent, so a dialog without an OK button can react to
                    // Enter.
                    if (button == 0 || IsWindowEnabled(button))
                        SendMessageW(target, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                     static_cast<LPARAM>(button));
                    return TRUE;
                }
                case VK_ESCAPE: {
                    HWND cancel = GetDlgItem(dlg, IDCANCEL);
                    if (cancel == 0 || IsWindowEnabled(cancel))
                        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                     static_cast<LPARAM>(cancel));
                    return TRUE;
                }
                default:
                    break;
            }
        }
        // The characters that belong to the keys handled above. Passed on, they would reach the
        // control as text after the navigation is done.
        if (msg->message == WM_CHAR && !(code & DLGC_WANTALLKEYS) &&
            (msg->wParam == u'\r' || msg->wParam == 0x1B ||
             (msg->wParam == u'\t' && !(code & DLGC_WANTTAB))))
            return TRUE;
        if (msg->hwnd == dlg && focus != 0) {
            // Keys reach the dialog's window on the display; they belong to the focus.
            MSG m = *msg;
            // Changed in a copy, so that the caller's message keeps its window.
            m.hwnd = focus;
            TranslateMessage(&m);
            DispatchMessageW(&m);
            return TRUE;
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

// Looks at direct children only, not at controls inside pages. Of several with the same id, the
// first created is returned.
HOSTAPI HWND GetDlgItem(HWND dlg, int id) {
    for (HWND c : Controls(dlg)) {
        auto w = LocalWindow(c);
        if (w && !w->destroyed && static_cast<int>(w->id) == id) return c;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return 0;
}

HOSTAPI int GetDlgCtrlID(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    // A top-level window has no control id. As 0 can also be a real id, the last error tells the
    // two apart.
    if (!w || w->parent == 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(w->id);
}

HOSTAPI BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dlg, id);
    return item != 0 ? SetWindowTextW(item, text) : FALSE;
}

HOSTAPI BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
    HWND item = GetDlgItem(dlg, id);
    return item != 0 ? SetWindowTextA(item, text) : FALSE;
}

HOSTAPI UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int max) {
    HWND item = GetDlgItem(dlg, id);
    if (item == 0) {
        // Leaves the caller an empty string rather than an untouched buffer, if there is room for
        // one.
        if (text != nullptr && max > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, text, max));
}

HOSTAPI UINT GetDlgItemTextA(HWND dlg, int id, LPSTR text, int max) {
    HWND item = GetDlgItem(dlg, id);
    if (item == 0) {
        if (text != nullptr && max > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, text, max));
}

HOSTAPI BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND item = GetDlgItem(dlg, id);
    if (item == 0) return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    // Says that the control was found, not that it took the new state.
    return TRUE;
}

HOSTAPI UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    // 0 stands both for unchecked and for a missing control.
    return item != 0 ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

HOSTAPI LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND item = GetDlgItem(dlg, id);
    // A missing control gives 0, which a caller cannot tell from a control that answered 0 except
    // through the last error set by GetDlgItem.
    return item != 0 ? SendMessageW(item, msg, wp, lp) : 0;
}
