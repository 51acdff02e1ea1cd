// What a control shows, as text for tools and tests (hostctl ctl): its class, text, states,
// image, items (a combo box's, a list view's, a tab control's tabs, a command bar's buttons) and
// place; or a window's menu bar. It is read on the
// thread that owns the control, with the control's own messages; a window of another process is
// described by that process (remote.cpp), so nothing but the finished text crosses.
#include <string>

#include "gdi/internal.h"
#include "host/commctrl.h"
#include "host/dialog.h"
#include "user/controls/controls.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::win {
namespace {

std::u16string Number(long long n) {
    return Utf8ToWide(std::to_string(n));
}

std::u16string ClassOf(HWND hwnd) {
    // The zeroed buffer leaves an empty name if the call fails; a class name longer than 63
    // characters is cut to fit.
    char16_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// The resource an image handle was loaded from, or "none".
std::u16string ImageName(HGDIOBJ image) {
    if (image == 0) return u"none";
    std::u16string name = gdi::ResourceNameOf(image);
    // An image without a resource name still gets a text of its own, so it can't be mistaken for
    // "none", which means the control holds no image.
    return name.empty() ? u"(not a resource)" : name;
}

// Asks the combo box for its count and selection once, then writes a line for each item. With
// nothing selected CB_GETCURSEL gives -1, which equals no index, so no line is marked.
void ComboItems(HWND combo, std::u16string& out) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // The length excludes the terminating zero, hence the extra character: a length of 5 makes
        // a buffer of 6. An error comes back as -1 and is raised to 0 first, as it would otherwise
        // turn into a huge size or an empty buffer.
        std::u16string item(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(item.data()));
        // Going through c_str() ends the text at its first zero, so the buffer's terminator
        // doesn't land in the middle of the output.
        out += u"item " + Number(i) + u": " + std::u16string(item.c_str()) +
               (i == selected ? u" (selected)" : u"") + u"\n";
    }
}

// A tab control's tabs, in their order.
void TabItems(HWND tab, std::u16string& out) {
    const LRESULT count = SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0);
    const LRESULT selected = SendMessageW(tab, TCM_GETCURSEL, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Declared inside the loop so that each tab starts from an empty text, and a failed
        // request can't repeat the previous tab's.
        char16_t text[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        out += u"item " + Number(i) + u": " + text + (i == selected ? u" (selected)" : u"") + u"\n";
    }
}

// The message takes the item's index in WPARAM and the column from iSubItem in the structure;
// sub-item 0 is the item's own text. A text beyond 511 characters is cut.
std::u16string ItemText(HWND list, int item, int subItem) {
    char16_t buffer[512] = {};
    LVITEMW i{};
    i.iSubItem = subItem;
    i.pszText = buffer;
    i.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i));
    return buffer;
}

void ListViewItems(HWND list, std::u16string& out) {
    int columns = 0;
    // The columns are counted by asking for one after another until the list refuses. The index
    // that failed is then the count, and it bounds the sub-items read for each row below.
    for (;; ++columns) {
        char16_t heading[256] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.pszText = heading;
        c.cchTextMax = 256;
        if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(columns),
                          reinterpret_cast<LPARAM>(&c)))
            break;
        out += u"column " + Number(columns) + u": " + heading + u" (width " + Number(c.cx) + u")\n";
    }
    const LRESULT count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE | LVIF_STATE;
        item.iItem = i;
        // A list view reports only the state bits named here, so without this mask no row would
        // show as selected.
        item.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        std::u16string line = u"item " + Number(i) + u": " + ItemText(list, i, 0);
        for (int sub = 1; sub < columns; ++sub) line += u" | " + ItemText(list, i, sub);
        line += u" (image " + Number(item.iImage) + u")";
        if (item.state & LVIS_SELECTED) line += u" (selected)";
        out += line + u"\n";
    }
    // An empty list has no rows in view; going on would print a range ending at -1.
    if (count == 0) return;
    // The rows wholly in view.
    const auto top = SendMessageW(list, LVM_GETTOPINDEX, 0, 0);
    const auto rows = SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0);
    // The range includes both ends and stops at the last item: with 8 items, top 3 and 10 rows to
    // a page, min(8, 13) - 1 gives "items 3 to 7".
    out += u"in view: items " + Number(top) + u" to " +
           Number(std::min<LRESULT>(count, top + rows) - 1) + u"\n";
}

// A command bar's buttons in their order, separators left out: each one's command, and where a
// shown one stands (in the parent's client area, as the control's own rectangle) or "hidden".
void BarButtons(HWND bar, HWND parent, std::u16string& out) {
    const LRESULT count = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        TBBUTTON button{};
        // A button that can't be read is passed over just like a separator. The lines are labelled
        // by command and not by index, so these gaps don't show.
        if (!SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(&button)) ||
            (button.fsStyle & TBSTYLE_SEP))
            continue;
        out += u"button " + Number(button.idCommand) + u": ";
        RECT r{};
        if (SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&r))) {
            // The rectangle is handed over as its two corner points, hence the count of 2.
            MapWindowPoints(bar, parent, reinterpret_cast<POINT*>(&r), 2);
            out += u"rect " + Number(r.left) + u" " + Number(r.top) + u" " + Number(r.right) +
                   u" " + Number(r.bottom) + u"\n";
        } else {
            out += u"hidden\n";
        }
    }
}

}  // namespace

// Must run on the thread that owns the control, which DescribeControl sees to. The description
// replaces what out held; if the parent has no child with this id, the result is false and out is
// left as it was.
bool DescribeLocalControl(HWND parent, int id, std::u16string& out) {
    // The menu bar is no child window, so its reserved id is handled before GetDlgItem could look
    // for a control.
    if (id == static_cast<int>(OBJID_MENU)) return DescribeMenuBar(parent, out);
    HWND control = GetDlgItem(parent, id);
    if (control == 0) return false;
    const std::u16string cls = ClassOf(control);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    // Class names are compared without regard to case, as the platform treats them. The style
    // tests below depend on this check, since the same low style bits mean different things in
    // different classes.
    auto is = [&](const char16_t* name) { return EqualNoCase(cls, name); };
    out = u"class: " + cls + u"\n";
    // A password field's text is never shown.
    const bool password = is(u"Edit") && (style & ES_PASSWORD);
    // TextOf isn't even called for a password field, so its content never enters the description.
    out += u"text: " + (password ? std::u16string(u"(password)") : TextOf(control)) + u"\n";
    std::u16string states;
    // Joins the names of the states that hold with single spaces, as in "enabled visible checked".
    auto state = [&](bool on, const char16_t* name) {
        if (on) states += (states.empty() ? u"" : u" ") + std::u16string(name);
    };
    state(IsWindowEnabled(control), u"enabled");
    state(IsWindowVisible(control), u"visible");
    if (is(u"Button")) {
        const DWORD type = style & BS_TYPEMASK;
        const LRESULT check = SendMessageW(control, BM_GETCHECK, 0, 0);
        // Push buttons, owner-drawn buttons and group boxes carry no check mark, so neither check
        // state is reported for them.
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW &&
            type != BS_GROUPBOX) {
            state(check == BST_CHECKED, u"checked");
            state(check == BST_INDETERMINATE, u"indeterminate");
        }
    }
    state(is(u"Edit") && (style & ES_READONLY), u"read-only");
    HWND focus = GetFocus();
    // GetFocus knows only the calling thread's focus, another reason to be on the control's own
    // thread.
    state(focus != 0 && IsWithin(control, focus), u"focused");
    out += u"state: " + states + u"\n";
    if (is(u"Button") && (style & (BS_ICON | BS_BITMAP))) {
        // If both style bits are set, the icon is the one asked for and named.
        const bool icon = (style & BS_ICON) != 0;
        const auto image = static_cast<HGDIOBJ>(
            SendMessageW(control, BM_GETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, 0));
        out += (icon ? u"icon: " : u"bitmap: ") + ImageName(image) + u"\n";
    }
    // The type is a single value in the low bits and not a set of flags, so it is masked out and
    // compared whole.
    if (is(u"Static") && ((style & 0x1F) == SS_ICON || (style & 0x1F) == SS_BITMAP)) {
        const bool icon = (style & 0x1F) == SS_ICON;
        const auto image =
            static_cast<HGDIOBJ>(icon ? SendMessageW(control, STM_GETICON, 0, 0)
                                      : SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
        out += (icon ? u"icon: " : u"bitmap: ") + ImageName(image) + u"\n";
    }
    if (is(u"ComboBox")) ComboItems(control, out);
    if (is(WC_LISTVIEWW)) ListViewItems(control, out);
    if (is(WC_TABCONTROLW)) TabItems(control, out);
    if (is(u"CommandBar")) BarButtons(control, parent, out);
    RECT r{};
    // This gives screen coordinates; mapping from window 0, the screen, turns them into the
    // parent's client area.
    GetWindowRect(control, &r);
    MapWindowPoints(0, parent, reinterpret_cast<POINT*>(&r), 2);
    out += u"rect: " + Number(r.left) + u" " + Number(r.top) + u" " + Number(r.right) + u" " +
           Number(r.bottom) + u"\n";
    return true;
}

}  // namespace host::win

namespace host {

// Chooses where the description is made: directly on the owning thread, by a message to another
// thread of this process, or by a request to the process that owns the window. The caller's text
// changes only on success.
bool DescribeControl(HWND window, int id, std::string& text) {
    using namespace host::win;
    std::u16string out;
    bool ok = false;
    if (auto w = LocalWindow(window)) {
        if (Mine(w)) {
            ok = DescribeLocalControl(window, id, out);
        } else {
            auto sent = SentMessage::Of(window, 0, static_cast<WPARAM>(id), 0);
            sent->kind = SentMessage::Kind::Describe;
            // The order matters: waiting makes sense only once the request is queued, and result
            // and text are read only after the wait has succeeded. A negative result means the
            // description failed.
            ok = QueueSent(w->tid, sent) && WaitSent(sent, INFINITE, 0) && sent->result >= 0;
            if (ok) out = sent->text;
        }
    } else if (ForeignWindowExists(window)) {
        ok = RemoteDescribe(ReadWindowInfo(window, false).pid, window, id, out);
    }
    if (ok) text = WideToUtf8(out);
    return ok;
}

}  // namespace host
