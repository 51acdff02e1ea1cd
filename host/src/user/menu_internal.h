// What the menu sources share: the menu objects (menu_objects.cpp), the pop-ups and their
// tracking (menu_popup.cpp) and the menu bars (menu_bar.cpp).
//
// Menus are objects of the process, kept in a table by handle; every call takes the table's
// lock, and nothing holds it while a window procedure runs.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/gdi.h"
#include "host/menu.h"

namespace host::win {

constexpr UINT kMenuStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

struct MenuItem {
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR and the state bits
    UINT_PTR id = 0;
    HMENU sub = 0;
    std::u16string text;
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
    int defaultPos = -1;
    HWND window = 0;  // the window whose bar or system menu this is
};

struct Menus {
    std::mutex lock;
    std::unordered_map<HMENU, std::shared_ptr<Menu>> byHandle;
    std::unordered_map<HWND, HMENU> bars;     // window -> its menu bar's menu
    std::unordered_map<HWND, HWND> barViews;  // command bar -> the band that shows its menu
    std::unordered_map<HWND, int> barHot;     // window -> the bar's title shown pressed
    std::unordered_map<HWND, HMENU> system;   // window -> its system menu
    HMENU next = 0x4D000001u;
};
Menus& M();

// ---- The objects (menu_objects.cpp)

HMENU AddMenu(bool popup);
// Under the lock: the menu, or null.
Menu* FindMenu(HMENU h);
// Under the lock: the item by position or by command (searching the pop-ups too); its menu
// and position when asked.
MenuItem* LocateItem(HMENU h, UINT item, UINT flags, Menu** owner = nullptr, int* pos = nullptr,
                     int depth = 0);
// The items of a menu as they are now; empty when there is no such menu.
std::vector<MenuItem> ItemsOf(HMENU menu);
// The enabled command `id` of the menu (or its pop-ups), with its text; false when there is
// none.
bool EnabledCommand(HMENU menu, UINT_PTR id, std::u16string& text);
// Appends the pick (id 0 and no text: nothing was picked) to run/ui.log.
void RecordPick(HWND owner, HMENU menu, UINT_PTR id, const std::u16string& text);

// ---- Labels (menu_popup.cpp)

// The label without its mnemonic marks and shortcut text.
std::u16string PlainLabel(const std::u16string& text);
// The label's mnemonic, upper case ("&Sort" gives 'S'); 0 when it has none.
char16_t MnemonicOf(const std::u16string& text);
int LabelWidth(const std::u16string& text);
// Draws a label in the colour with DrawTextW's format and underlines its mnemonic.
void DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour);

// ---- Tracking (menu_popup.cpp)

// How a tracked menu ended: the command picked (0: none), or, for a bar's pop-up, a move to a
// neighbouring title (`across` -1 or +1) or a press on another title of the bar (`title`).
struct MenuOutcome {
    UINT_PTR command = 0;
    int across = 0;
    int title = -1;
};
// The menu bar whose pop-up is tracked: its window, its rectangle on the screen, and which
// title of it shows the pop-up.
struct BarTrack {
    HWND window = 0;
    RECT screen{};
    int title = -1;
};
// Shows the pop-up with its top-left corner at the screen point and tracks it (and the pop-ups
// its items open) until a pick or a close. `keyboard`: opened by a key, so its first item is
// selected. `bar`: the menu bar it drops from, null for a free pop-up.
MenuOutcome TrackMenu(HMENU menu, POINT at, HWND owner, bool keyboard, const BarTrack* bar);

// ---- Bars (menu_bar.cpp)

// The title of the window's bar at a point of the screen; -1 for none.
int BarTitleAt(HWND window, POINT screen);
// Draws the bar of `menu` across rc: its titles, `hot` shown pressed.
void PaintBarOn(HDC dc, RECT rc, HMENU menu, int hot);
// Shows a change of the menu on whatever bar shows it.
void RedrawBarOf(HMENU menu);
void RegisterBarClass();

}  // namespace host::win
