// Menus as objects: the table of menus and their items, menu templates (RT_MENU), the calls
// that build, change and read menus, the system menu, and the record of every pick in
// run/ui.log. What the programs see is described in host/menu.h; the pop-ups are tracked in
// menu_popup.cpp and the bars drawn in menu_bar.cpp.
#include <unistd.h>

#include <cstdio>

#include "host/sync.h"
#include "user/controls/controls.h"
#include "user/menu_internal.h"
#include "user/template_reader.h"
#include "user/uilog.h"
#include "util/codepage.h"

namespace host::win {

// The one table of menus for the process, built on first use and never deleted, so code that runs
// during process exit can still reach it. Its lock is a plain std::mutex, which a thread must not
// take twice: functions here that lock for themselves (AddMenu, ItemsOf, DestroyMenu, RedrawBarOf)
// have to be called with the lock free.
Menus& M() {
    static auto* menus = new Menus;
    return *menus;
}

// Handles come from a counter and are not taken from destroyed menus, so a stale handle finds
// nothing instead of a newer menu.
HMENU AddMenu(bool popup) {
    auto m = std::make_shared<Menu>();
    m->popup = popup;
    std::lock_guard<std::mutex> guard(M().lock);
    HMENU h = M().next++;
    M().byHandle[h] = std::move(m);
    return h;
}

// The table owns the menu, so the pointer is good only while the caller keeps the lock and the
// handle stays in the table.
Menu* FindMenu(HMENU h) {
    auto it = M().byHandle.find(h);
    return it == M().byHandle.end() ? nullptr : it->second.get();
}

// By position only the given menu is looked at. By command the search goes depth first in item
// order, so with duplicate ids the first one met wins. The result points into the owner's item
// vector: inserting or erasing there, or letting go of the lock, ends its use.
MenuItem* LocateItem(HMENU h, UINT item, UINT flags, Menu** owner, int* pos, int depth) {
    Menu* m = FindMenu(h);
    // A program can make a menu its own pop-up, directly or through others; the depth limit ends
    // the recursion then.
    if (m == nullptr || depth > 16) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner != nullptr) *owner = m;
        if (pos != nullptr) *pos = static_cast<int>(item);
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        // Pop-ups and separators are passed over as matches, so they can be reached by position
        // only. A separator's id of 0 therefore does not answer a search for command 0.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner != nullptr) *owner = m;
            if (pos != nullptr) *pos = static_cast<int>(i);
            return &it;
        }
        if (it.flags & MF_POPUP) {
            if (MenuItem* found = LocateItem(it.sub, item, flags, owner, pos, depth + 1))
                return found;
        }
    }
    return nullptr;
}

// Hands out a copy, so callers can measure, paint or send messages without the lock. Changes made
// to the menu afterwards do not show in it.
std::vector<MenuItem> ItemsOf(HMENU menu) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = FindMenu(menu);
    return m != nullptr ? m->items : std::vector<MenuItem>{};
}

// Only the fixed part goes through the bounded buffer; the label is joined on afterwards, so a
// long one is not cut by the buffer's size.
void RecordPick(HWND owner, HMENU menu, UINT_PTR id, const std::u16string& text) {
    char head[160];
    snprintf(head, sizeof head, "Menu pid=%d tid=%u owner=0x%08X menu=0x%08X id=%u text=", getpid(),
             GetCurrentThreadId(), owner, menu, static_cast<unsigned>(id));
    AppendUiLog(head + Quote(PlainLabel(text)));
}

// Looks the command up afresh, so a pick whose item was greyed or removed while the pop-up was
// open is refused. Only the item's own flags count, not those of the pop-up that holds it. On
// false, text is left as it was.
bool EnabledCommand(HMENU menu, UINT_PTR id, std::u16string& text) {
    std::lock_guard<std::mutex> guard(M().lock);
    MenuItem* item = LocateItem(menu, static_cast<UINT>(id), MF_BYCOMMAND);
    if (item == nullptr || (item->flags & (MF_GRAYED | MF_DISABLED))) return false;
    text = item->text;
    return true;
}

namespace {

// Call under the lock, since it looks up the pop-up. Flags outside the mask, such as
// MF_BYPOSITION, are dropped, so what callers pass to address an item is not stored with it.
MenuItem MakeItem(UINT flags, UINT_PTR id, const std::u16string& text) {
    MenuItem item;
    item.flags =
        flags & (kMenuStateBits | MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK);
    // With MF_POPUP the id argument carries the pop-up's handle: it goes to sub, and id stays 0.
    // The menu it names is marked as a pop-up however it was created.
    if (flags & MF_POPUP) {
        item.sub = static_cast<HMENU>(id);
        if (Menu* sub = FindMenu(item.sub)) sub->popup = true;
    } else {
        item.id = id;
    }
    if (!(flags & MF_SEPARATOR)) item.text = text;
    return item;
}

// Destroys the menu and the pop-ups below it; the caller holds the lock. An unknown handle is
// ignored, so a pop-up named by two items is simply destroyed the first time.
void DestroyLocked(HMENU h, int depth) {
    Menu* m = FindMenu(h);
    if (m == nullptr || depth > 16) return;
    // The handles are gathered first because erasing the table's entry can free the menu and its
    // items. Erasing before going down also means a menu that contains itself is not visited
    // again.
    std::vector<HMENU> subs;
    for (const auto& item : m->items)
        if (item.flags & MF_POPUP) subs.push_back(item.sub);
    M().byHandle.erase(h);
    for (HMENU sub : subs) DestroyLocked(sub, depth + 1);
}

// ---- Templates

// Reads one level of items into the menu; false on a broken template.
bool ReadLevel(Reader& r, HMENU into, int depth) {
    if (depth > 16) return false;
    for (;;) {
        WORD flags = r.Word();
        if (!r.ok()) return false;
        // MF_END marks the last item of this level only; a nested level ends with its own. It is
        // stripped before the flags are used: in the Windows headers it shares its bit with
        // MF_HILITE, which MakeItem keeps, and a closing separator would otherwise not be seen as
        // having no flags.
        bool last = (flags & MF_END) != 0;
        flags &= ~static_cast<WORD>(MF_END);
        if (flags & MF_POPUP) {
            // A pop-up's entry has no id word: its text follows the flags at once, and then the
            // items of its own level.
            std::u16string text = r.TextOrNumber();
            HMENU sub = AddMenu(true);
            // The lock is taken only for the push below, not across the recursion, because AddMenu
            // locks too.
            if (!ReadLevel(r, sub, depth + 1)) return false;
            std::lock_guard<std::mutex> guard(M().lock);
            if (Menu* m = FindMenu(into)) m->items.push_back(MakeItem(flags, sub, text));
        } else {
            WORD id = r.Word();
            std::u16string text = r.TextOrNumber();
            // A separator is an item with no flags, id or text.
            if (flags == 0 && id == 0 && text.empty()) flags = MF_SEPARATOR;
            std::lock_guard<std::mutex> guard(M().lock);
            if (Menu* m = FindMenu(into)) m->items.push_back(MakeItem(flags, id, text));
        }
        if (!r.ok()) return false;
        if (last) return true;
    }
}

// Goes through AppendMenuW, which takes the lock for each item, so the caller must not hold it.
void AddSystemItems(HMENU h) {
    AppendMenuW(h, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(h, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(h, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(h, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(h, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(h, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
}

// Appending ignores pos. Otherwise the new item goes in front of the one that pos names, or at the
// end when pos is 0xFFFFFFFF or names nothing.
BOOL Insert(HMENU menu, UINT pos, UINT flags, UINT_PTR id, const std::u16string& text,
            bool append) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = FindMenu(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItem item = MakeItem(flags, id, text);
    if (append) {
        m->items.push_back(std::move(item));
        return TRUE;
    }
    Menu* owner = m;
    int at = static_cast<int>(m->items.size());
    if (pos != 0xFFFFFFFFu) {
        int found = -1;
        // By command the item may sit in a nested pop-up, and owner then becomes that pop-up, so
        // the new item lands beside the one found. With commands 10 and 20 in the menu, inserting
        // at command 20 gives at = 1, between the two.
        if (LocateItem(menu, pos, flags & MF_BYPOSITION, &owner, &found) != nullptr) at = found;
    }
    owner->items.insert(
        owner->items.begin() + std::min<int>(at, static_cast<int>(owner->items.size())),
        std::move(item));
    return TRUE;
}

// For bitmap and owner-drawn items the text argument is a handle or the program's own value, not a
// string, so it must not be read as one.
std::u16string TextArg(UINT flags, const void* text, bool wide) {
    if ((flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) || text == nullptr) return u"";
    if (wide) return static_cast<LPCWSTR>(text);
    return AnsiToWide(static_cast<LPCSTR>(text));
}

}  // namespace

// Destroys the window's bar menu and system menu with their pop-ups, then forgets its band and
// pressed title. A menu found in both tables does no harm: the second DestroyLocked no longer
// finds it.
void DropMenusOf(HWND hwnd) {
    std::lock_guard<std::mutex> guard(M().lock);
    for (auto* table : {&M().bars, &M().system}) {
        auto it = table->find(hwnd);
        if (it == table->end()) continue;
        DestroyLocked(it->second, 0);
        table->erase(it);
    }
    M().barViews.erase(hwnd);
    M().barHot.erase(hwnd);
}

// The close box follows the system menu's Close item. A window whose system menu has not been
// asked for has no entry and counts as enabled, and so does a menu without that item.
bool CloseBoxWorks(HWND hwnd) {
    std::lock_guard<std::mutex> guard(M().lock);
    auto it = M().system.find(hwnd);
    if (it == M().system.end()) return true;
    MenuItem* close = LocateItem(it->second, SC_CLOSE, MF_BYCOMMAND);
    return close == nullptr || !(close->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace host::win

using namespace host::win;

HOSTAPI HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
    HRSRC r = FindResourceW(module, name, MAKEINTRESOURCEW(4));
    if (r == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    DWORD size = SizeofResource(module, r);
    // Four bytes are the two header words read below.
    if (data == nullptr || size < 4) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    Reader reader(data, size);
    reader.Word();  // version
    WORD header = reader.Word();
    // The second word gives the number of further header bytes, which are skipped to reach the
    // first item.
    reader.Bytes(header);
    HMENU menu = AddMenu(false);
    if (!ReadLevel(reader, menu, 0)) {
        // Also destroys the pop-ups already attached to the menu.
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return menu;
}

HOSTAPI HMENU LoadMenuA(HINSTANCE module, LPCSTR name) {
    return LoadMenuW(module, host::WideArg::NameOrAtom(name));
}

HOSTAPI HMENU CreatePopupMenu(void) {
    return AddMenu(true);
}

HOSTAPI BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(M().lock);
    // DestroyLocked passes over an unknown handle silently, so the error has to be raised here.
    if (FindMenu(menu) == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    DestroyLocked(menu, 0);
    return TRUE;
}

HOSTAPI BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::mutex> guard(M().lock);
    return FindMenu(menu) != nullptr;
}

HOSTAPI BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    BOOL ok = Insert(menu, 0, flags, id, TextArg(flags, text, true), true);
    // Insert has let go of the lock by now, which RedrawBarOf needs because it takes the lock
    // itself. The same order holds in the other calls that redraw.
    if (ok) RedrawBarOf(menu);
    return ok;
}

HOSTAPI BOOL InsertMenuW(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCWSTR text) {
    BOOL ok = Insert(menu, pos, flags, id, TextArg(flags, text, true), false);
    if (ok) RedrawBarOf(menu);
    return ok;
}

// Replaces the whole item, so state not given again in flags is lost: a checked item modified
// without MF_CHECKED ends up unchecked.
static BOOL Modify(HMENU menu, UINT pos, UINT flags, UINT_PTR id, const std::u16string& text) {
    {
        std::lock_guard<std::mutex> guard(M().lock);
        MenuItem* item = LocateItem(menu, pos, flags & MF_BYPOSITION);
        if (item == nullptr) return FALSE;
        *item = MakeItem(flags, id, text);
    }
    RedrawBarOf(menu);
    return TRUE;
}

HOSTAPI BOOL ModifyMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text) {
    return Modify(menu, pos, flags, id, TextArg(flags, text, false));
}

// Takes the item out and destroys the pop-up it opened, if any.
static BOOL Remove(HMENU menu, UINT pos, UINT flags) {
    HMENU sub = 0;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        Menu* owner = nullptr;
        int at = -1;
        MenuItem* item = LocateItem(menu, pos, flags & MF_BYPOSITION, &owner, &at);
        if (item == nullptr) return FALSE;
        if (item->flags & MF_POPUP) sub = item->sub;
        owner->items.erase(owner->items.begin() + at);
        // Keeps the default on the same item: with the default at 3, removing item 1 moves it to
        // 2, and removing item 3 itself leaves none (-1).
        if (owner->defaultPos == at) owner->defaultPos = -1;
        if (owner->defaultPos > at) --owner->defaultPos;
    }
    // Done after the block because DestroyMenu takes the lock itself.
    if (sub != 0) DestroyMenu(sub);
    RedrawBarOf(menu);
    return TRUE;
}

HOSTAPI BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags) {
    return Remove(menu, pos, flags);
}

HOSTAPI HMENU GetSubMenu(HMENU menu, int pos) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = FindMenu(menu);
    if (m == nullptr || pos < 0 || pos >= static_cast<int>(m->items.size())) return 0;
    const MenuItem& item = m->items[pos];
    return (item.flags & MF_POPUP) ? item.sub : 0;
}

// Separators count as items here.
HOSTAPI int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = FindMenu(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

HOSTAPI UINT GetMenuItemID(HMENU menu, int pos) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = FindMenu(menu);
    if (m == nullptr || pos < 0 || pos >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
    const MenuItem& item = m->items[pos];
    // A pop-up has no command of its own, so it gives the same answer as a bad position.
    if (item.flags & MF_POPUP) return 0xFFFFFFFFu;
    return static_cast<UINT>(item.id);
}

HOSTAPI UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    std::lock_guard<std::mutex> guard(M().lock);
    MenuItem* item = LocateItem(menu, id, flags & MF_BYPOSITION);
    if (item == nullptr) return 0xFFFFFFFFu;
    // An enabled, unchecked item gives 0, so failure needs the separate value 0xFFFFFFFF.
    UINT state = item->flags & (kMenuStateBits | MF_SEPARATOR | MF_POPUP);
    if (item->flags & MF_POPUP) {
        Menu* sub = FindMenu(item->sub);
        // A pop-up's count of items goes in the high byte of the low word.
        state |= static_cast<UINT>(sub != nullptr ? sub->items.size() : 0) << 8;
    }
    return state;
}

// Without a buffer the answer is the full length, not counting the closing null. With one, the
// text is cut to fit: "&Close" with max 4 copies "&Cl" and a null, and returns 3.
HOSTAPI int GetMenuStringW(HMENU menu, UINT id, LPWSTR out, int max, UINT flags) {
    std::lock_guard<std::mutex> guard(M().lock);
    MenuItem* item = LocateItem(menu, id, flags & MF_BYPOSITION);
    if (item == nullptr) return 0;
    if (out == nullptr || max <= 0) return static_cast<int>(item->text.size());
    int n = std::min(static_cast<int>(item->text.size()), max - 1);
    std::copy_n(item->text.begin(), n, out);
    out[n] = 0;
    return n;
}

HOSTAPI int GetMenuStringA(HMENU menu, UINT id, LPSTR out, int max, UINT flags) {
    std::u16string text;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        MenuItem* item = LocateItem(menu, id, flags & MF_BYPOSITION);
        if (item == nullptr) return 0;
        text = item->text;
    }
    // Converted from a copy, outside the lock. Lengths and the cut are counted in bytes of the
    // converted text, which can differ from the number of UTF-16 units.
    std::string narrow = host::WideToAnsi(text);
    if (out == nullptr || max <= 0) return static_cast<int>(narrow.size());
    int n = std::min(static_cast<int>(narrow.size()), max - 1);
    std::copy_n(narrow.begin(), n, out);
    out[n] = 0;
    return n;
}

// Returns the earlier grey and disabled bits, so 0 means the item was enabled, and -1 that there
// is no such item.
HOSTAPI BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    UINT old;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        MenuItem* item = LocateItem(menu, id, enable & MF_BYPOSITION);
        if (item == nullptr) return -1;
        old = item->flags & (MF_GRAYED | MF_DISABLED);
        item->flags = (item->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) |
                      (enable & (MF_GRAYED | MF_DISABLED));
    }
    // Titles on a bar are painted grey by these bits, and the caption's close box follows the
    // system menu's Close item, so both may need drawing again.
    RedrawBarOf(menu);
    return static_cast<BOOL>(old);
}

// Returns the earlier check bit, or 0xFFFFFFFF when there is no such item. No redraw follows,
// since a bar's titles are painted without check marks.
HOSTAPI DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    std::lock_guard<std::mutex> guard(M().lock);
    MenuItem* item = LocateItem(menu, id, check & MF_BYPOSITION);
    if (item == nullptr) return 0xFFFFFFFFu;
    DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

HOSTAPI BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPos) {
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = FindMenu(menu);
    if (m == nullptr) return FALSE;
    // The old default is cleared before the new one is looked up, so a call that fails leaves the
    // menu with no default. Item 0xFFFFFFFF asks for just that and succeeds.
    for (auto& it : m->items) it.flags &= ~static_cast<UINT>(MF_DEFAULT);
    m->defaultPos = -1;
    if (item == 0xFFFFFFFFu) return TRUE;
    Menu* owner = nullptr;
    int pos = -1;
    MenuItem* target = LocateItem(menu, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &pos);
    // The search by command also goes into pop-ups, but defaultPos is an index into this menu's
    // own items, so a match further down is refused.
    if (target == nullptr || owner != m) return FALSE;
    target->flags |= MF_DEFAULT;
    m->defaultPos = pos;
    return TRUE;
}

HOSTAPI UINT GetMenuDefaultItem(HMENU menu, UINT byPos, UINT flags) {
    (void)flags;
    std::lock_guard<std::mutex> guard(M().lock);
    Menu* m = FindMenu(menu);
    if (m == nullptr || m->defaultPos < 0) return 0xFFFFFFFFu;
    if (byPos) return static_cast<UINT>(m->defaultPos);
    return static_cast<UINT>(m->items[m->defaultPos].id);
}

// The menu is built on the first request and kept for the window. With revert it is destroyed and
// 0 is returned; the next call without revert builds a fresh one.
HOSTAPI HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!IsWindow(hwnd)) return 0;
    HMENU existing = 0;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        auto it = M().system.find(hwnd);
        if (it != M().system.end()) existing = it->second;
        if (revert && existing != 0) {
            DestroyLocked(existing, 0);
            M().system.erase(hwnd);
        }
    }
    if (revert) return 0;
    if (existing != 0) return existing;
    HMENU h = AddMenu(true);
    // The menu is filled before it is entered in the system table, so RedrawBarOf finds no window
    // for it and the appends do not redraw the caption.
    AddSystemItems(h);
    std::lock_guard<std::mutex> guard(M().lock);
    M().system[hwnd] = h;
    FindMenu(h)->window = hwnd;
    return h;
}
