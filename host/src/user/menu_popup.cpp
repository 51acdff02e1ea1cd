// Pop-up menus: their labels, their windows, and the modal loop that tracks a pop-up and the
// pop-ups its items open (cascades) until a pick or a close; TrackPopupMenu.
//
// The pop-ups open under the tracking loop form a stack, the menu first opened at the bottom.
// The pointer resting on, or pressing, an item with a sub-menu opens that sub-menu beside it
// (closing any other the same pop-up had open); keys work the top of the stack: Right and
// Enter open the selected item's sub-menu, Left and Escape close the top pop-up, and on the
// menu first opened Left and Right move to the neighbouring titles of the bar it came from.
#include <optional>
#include <sstream>

#include "host/sync.h"
#include "user/controls/controls.h"
#include "user/display.h"
#include "user/menu_internal.h"
#include "user/queue.h"
#include "user/uilog.h"

namespace host::win {
namespace {

constexpr int kItemPadding = 20;
constexpr int kSeparatorHeight = 8;
// A sub-menu overlaps its parent pop-up by this much, and stands this much above the item that
// opened it, so that its first item lines up with that item.
constexpr int kCascadeOverlap = 3, kCascadeRise = 2;

int ItemHeight(const MenuItem& item) {
    return (item.flags & MF_SEPARATOR) ? kSeparatorHeight : LineHeight(0) + 6;
}

bool Greyed(const MenuItem& item) {
    return (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
}

// A command that can be picked.
bool Pickable(const MenuItem& item) {
    return !(item.flags & (MF_SEPARATOR | MF_POPUP)) && !Greyed(item);
}

// An item whose sub-menu can be opened.
bool Opens(const MenuItem& item) {
    return (item.flags & MF_POPUP) && !Greyed(item) && item.sub != 0;
}

struct Level {
    HMENU menu = 0;
    std::vector<MenuItem> items;  // a copy, taken when the pop-up opens
    HWND window = 0;
    int hot = -1;
    int opener = -1;  // the item of the pop-up below that opened this one
};

class Tracker {
public:
    Tracker(HWND owner, const BarTrack* bar) : owner_(owner), bar_(bar) {}
    ~Tracker() { CloseFrom(0); }
    MenuOutcome Run(HMENU menu, POINT at, bool keyboard);

    // What the pop-ups' windows pass on: the pointer moved over, pressed or let go at a point
    // of the pop-up, and its picture.
    void Pointer(HWND popup, UINT msg, int y);
    void Paint(HWND popup);

private:
    bool Open(HMENU menu, POINT at, int opener, bool keyboard);
    void OpenSub(size_t level, bool keyboard);
    void CloseFrom(size_t level);
    int LevelOf(HWND popup) const;
    int ItemAt(const Level& level, int y) const;
    int ItemTop(const Level& level, int item) const;
    void Select(size_t level, int item);
    void Move(int delta);
    void Key(WPARAM vk);
    bool PressOutside(const MSG& m);
    void Pick(const MenuItem& item) {
        outcome_.command = item.id;
        done_ = true;
    }

    HWND owner_;
    const BarTrack* bar_;
    std::vector<Level> levels_;
    bool done_ = false;
    MenuOutcome outcome_;
};

Tracker* TrackerOf(HWND popup) {
    return reinterpret_cast<Tracker*>(GetWindowLongPtrW(popup, GWL_USERDATA));
}

int Tracker::LevelOf(HWND popup) const {
    for (size_t i = 0; i < levels_.size(); ++i)
        if (levels_[i].window == popup) return static_cast<int>(i);
    return -1;
}

int Tracker::ItemAt(const Level& level, int y) const {
    int top = 2;
    for (size_t i = 0; i < level.items.size(); ++i) {
        const int h = ItemHeight(level.items[i]);
        if (y >= top && y < top + h) return static_cast<int>(i);
        top += h;
    }
    return -1;
}

int Tracker::ItemTop(const Level& level, int item) const {
    int top = 2;
    for (int i = 0; i < item && i < static_cast<int>(level.items.size()); ++i)
        top += ItemHeight(level.items[i]);
    return top;
}

bool Tracker::Open(HMENU menu, POINT at, int opener, bool keyboard) {
    Level level;
    level.menu = menu;
    level.opener = opener;
    level.items = ItemsOf(menu);
    if (level.items.empty()) return false;
    int width = 80, height = 4;
    for (const MenuItem& item : level.items) {
        width = std::max(width, LabelWidth(item.text) + 3 * kItemPadding + 6);
        height += ItemHeight(item);
    }
    // On the screen: a sub-menu that would run off the right edge opens left of its parent.
    int screenW, screenH;
    ScreenSize(screenW, screenH);
    if (at.x + width > screenW) {
        RECT parent{};
        if (!levels_.empty() && GetWindowRect(levels_.back().window, &parent)) {
            at.x = parent.left - width + kCascadeOverlap;
        } else {
            at.x = screenW - width;
        }
    }
    at.x = std::max<LONG>(at.x, 0);
    if (at.y + height > screenH) at.y = std::max(screenH - height, 0);
    level.window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"#32768", u"", WS_POPUP, at.x,
                                   at.y, width, height, owner_, 0, kHostModule, nullptr);
    if (level.window == 0) return false;
    SetWindowLongPtrW(level.window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    levels_.push_back(std::move(level));
    if (keyboard) Move(1);
    ShowWindow(levels_.back().window, SW_SHOWNA);
    return true;
}

// Opens the sub-menu of the selected item of a level, closing whatever stood above it.
void Tracker::OpenSub(size_t level, bool keyboard) {
    CloseFrom(level + 1);
    const Level& parent = levels_[level];
    if (parent.hot < 0) return;
    const MenuItem& item = parent.items[parent.hot];
    if (!Opens(item)) return;
    const int position = parent.hot;
    HMENU sub = item.sub;
    RECT r{};
    GetWindowRect(parent.window, &r);
    const POINT at{r.right - kCascadeOverlap, r.top + ItemTop(parent, position) - kCascadeRise};
    if (owner_ != 0) SendMessageW(owner_, WM_INITMENUPOPUP, sub, MAKELPARAM(position, FALSE));
    Open(sub, at, position, keyboard);
}

void Tracker::CloseFrom(size_t level) {
    while (levels_.size() > level) {
        HWND window = levels_.back().window;
        levels_.pop_back();
        SetWindowLongPtrW(window, GWL_USERDATA, 0);
        DestroyWindow(window);
    }
}

void Tracker::Select(size_t level, int item) {
    if (levels_[level].hot == item) return;
    levels_[level].hot = item;
    InvalidateRect(levels_[level].window, nullptr, TRUE);
}

// Moves the selection of the top pop-up to the next item (delta 1) or the one before (-1),
// round its ends, over separators.
void Tracker::Move(int delta) {
    Level& top = levels_.back();
    const int n = static_cast<int>(top.items.size());
    const int from = top.hot < 0 ? (delta > 0 ? -1 : n) : top.hot;
    for (int step = 1; step <= n; ++step) {
        const int i = ((from + delta * step) % n + n) % n;
        if (!(top.items[i].flags & MF_SEPARATOR)) {
            Select(levels_.size() - 1, i);
            return;
        }
    }
}

void Tracker::Pointer(HWND popup, UINT msg, int y) {
    const int at = LevelOf(popup);
    if (at < 0) return;
    const auto level = static_cast<size_t>(at);
    const int i = ItemAt(levels_[level], y);
    if (i < 0 || (levels_[level].items[i].flags & MF_SEPARATOR)) return;
    const MenuItem item = levels_[level].items[i];
    if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP) {
        // The release picks (the display gives it to the window that had the press).
        if (Pickable(item)) Pick(item);
        return;
    }
    // Resting on or pressing an item selects it and shows its sub-menu, and no other.
    Select(level, i);
    const bool shown = levels_.size() > level + 1 && levels_[level + 1].opener == i;
    if (!shown) {
        CloseFrom(level + 1);
        if (Opens(item)) OpenSub(level, false);
    }
}

void Tracker::Key(WPARAM vk) {
    const size_t topLevel = levels_.size() - 1;
    const Level& top = levels_.back();
    // A copy: opening a sub-menu adds to the levels.
    const std::optional<MenuItem> hot =
        top.hot >= 0 ? std::optional<MenuItem>(top.items[top.hot]) : std::nullopt;
    switch (vk) {
        case VK_UP:
        case VK_DOWN:
            Move(vk == VK_UP ? -1 : 1);
            return;
        case VK_RIGHT:
            if (hot && Opens(*hot)) {
                OpenSub(topLevel, true);
            } else if (bar_ != nullptr) {
                outcome_.across = 1;
                done_ = true;
            }
            return;
        case VK_RETURN:
            if (hot && Opens(*hot)) OpenSub(topLevel, true);
            if (hot && Pickable(*hot)) Pick(*hot);
            return;
        case VK_LEFT:
        case VK_ESCAPE:
            if (topLevel > 0) {
                CloseFrom(topLevel);
            } else if (vk == VK_ESCAPE) {
                done_ = true;
            } else if (bar_ != nullptr) {
                outcome_.across = -1;
                done_ = true;
            }
            return;
        case VK_MENU:
            done_ = true;
            return;
        default:
            break;
    }
    // A letter picks the item it underlines, or opens its sub-menu.
    for (size_t i = 0; i < top.items.size(); ++i) {
        const MenuItem item = top.items[i];
        if (MnemonicOf(item.text) != static_cast<char16_t>(vk)) continue;
        Select(topLevel, static_cast<int>(i));
        if (Opens(item)) OpenSub(topLevel, true);
        if (Pickable(item)) Pick(item);
        return;
    }
}

// A press outside the pop-ups closes them and goes no further; one on another title of the bar
// they came from opens that title's instead. False for a press that is not outside.
bool Tracker::PressOutside(const MSG& m) {
    const bool nc = m.message == WM_NCLBUTTONDOWN;
    const bool press = nc || m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                       m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDBLCLK;
    if (!press || LevelOf(m.hwnd) >= 0) return false;
    done_ = true;
    if (bar_ != nullptr) {
        const POINT at = nc ? POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)} : m.pt;
        const int title = BarTitleAt(bar_->window, at);
        if (title >= 0 && title != bar_->title) outcome_.title = title;
    }
    return true;
}

MenuOutcome Tracker::Run(HMENU menu, POINT at, bool keyboard) {
    if (!Open(menu, at, -1, keyboard)) return outcome_;
    while (!done_ && !levels_.empty()) {
        MSG m;
        if (!NextMessage(&m, INFINITE)) continue;
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // The menu has the keyboard while it is up.
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            Key(m.wParam);
            continue;
        }
        if (m.message == WM_KEYUP || m.message == WM_CHAR || m.message == WM_SYSKEYUP ||
            m.message == WM_SYSCHAR || m.message == WM_NCLBUTTONUP)
            continue;
        if (PressOutside(m)) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return outcome_;
}

void Tracker::Paint(HWND popup) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(popup, &ps);
    const int at = LevelOf(popup);
    RECT rc;
    GetClientRect(popup, &rc);
    FillColour(dc, rc, COLOR_MENU);
    DrawEdge3d(dc, rc, true);
    SetBkMode(dc, TRANSPARENT);
    const Level* level = at >= 0 ? &levels_[static_cast<size_t>(at)] : nullptr;
    int top = 2;
    for (size_t i = 0; level != nullptr && i < level->items.size(); ++i) {
        const MenuItem& item = level->items[i];
        const int h = ItemHeight(item);
        const RECT row{3, top, rc.right - 3, top + h};
        top += h;
        if (item.flags & MF_SEPARATOR) {
            FillColour(dc, {row.left + 1, row.top + 3, row.right - 1, row.top + 4},
                       COLOR_BTNSHADOW);
            FillColour(dc, {row.left + 1, row.top + 4, row.right - 1, row.top + 5},
                       COLOR_BTNHIGHLIGHT);
            continue;
        }
        const bool hot = static_cast<int>(i) == level->hot;
        const bool grey = Greyed(item);
        if (hot) FillColour(dc, row, COLOR_HIGHLIGHT);
        const COLORREF colour = GetSysColor(grey  ? COLOR_GRAYTEXT
                                            : hot ? COLOR_HIGHLIGHTTEXT
                                                  : COLOR_MENUTEXT);
        SetTextColor(dc, colour);
        if (item.flags & MF_CHECKED) {
            RECT mark{row.left, row.top, row.left + kItemPadding, row.bottom};
            DrawTextW(dc, u"\u2713", -1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        RECT text{row.left + kItemPadding, row.top, row.right - kItemPadding, row.bottom};
        std::u16string label = item.text;
        const size_t tab = label.find(u'\t');
        if (tab != std::u16string::npos) {
            DrawTextW(dc, label.c_str() + tab + 1, -1, &text,
                      DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
            label.resize(tab);
        }
        DrawLabel(dc, label, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, colour);
        if (item.flags & MF_POPUP) {
            RECT arrow{row.right - kItemPadding, row.top, row.right, row.bottom};
            DrawArrowGlyph(dc, arrow, 3, !grey);
        }
    }
    EndPaint(popup, &ps);
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Tracker* tracker = TrackerOf(hwnd);
    if (tracker == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_PAINT:
            tracker->Paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            tracker->Pointer(hwnd, msg, GET_Y_LPARAM(lp));
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

std::u16string PlainLabel(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\t') break;
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// The place of the mnemonic in the label as drawn (its marks left out), or npos.
static size_t MnemonicAt(const std::u16string& text) {
    size_t shown = 0;
    for (size_t i = 0; i < text.size() && text[i] != u'\t'; ++i, ++shown) {
        if (text[i] != u'&' || i + 1 >= text.size()) continue;
        ++i;
        if (text[i] != u'&') return shown;  // "&&" is a plain "&"
    }
    return std::u16string::npos;
}

char16_t MnemonicOf(const std::u16string& text) {
    const size_t at = MnemonicAt(text);
    if (at == std::u16string::npos) return 0;
    const char16_t c = PlainLabel(text)[at];
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

static SIZE Extent(HDC dc, const std::u16string& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

int LabelWidth(const std::u16string& text) {
    HDC dc = GetDC(0);
    const SIZE size = Extent(dc, PlainLabel(text));
    ReleaseDC(0, dc);
    return size.cx;
}

void DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), -1, &r, format);
    const size_t at = MnemonicAt(text);
    if (at == std::u16string::npos) return;
    // The line under the mnemonic, one pixel below the text's base line, in the text's colour.
    const std::u16string plain = PlainLabel(text);
    const SIZE whole = Extent(dc, plain);
    const int before = Extent(dc, plain.substr(0, at)).cx;
    const int upTo = Extent(dc, plain.substr(0, at + 1)).cx;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    int left = r.left;
    if (format & DT_CENTER) left = r.left + (r.right - r.left - whole.cx) / 2;
    if (format & DT_RIGHT) left = r.right - whole.cx;
    const int top = (format & DT_VCENTER) ? r.top + (r.bottom - r.top - whole.cy) / 2 : r.top;
    const int y = top + metrics.tmAscent + 1;
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT line{left + before, y, left + upTo, y + 1};
    FillRect(dc, &line, brush);
    DeleteObject(brush);
}

MenuOutcome TrackMenu(HMENU menu, POINT at, HWND owner, bool keyboard, const BarTrack* bar) {
    Tracker tracker(owner, bar);
    return tracker.Run(menu, at, keyboard);
}

void RegisterMenuClasses() {
    WNDCLASSW wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = PopupProc;
    wc.hInstance = kHostModule;
    wc.lpszClassName = u"#32768";
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    RegisterClassW(&wc);
    RegisterBarClass();
}

}  // namespace host::win

using namespace host::win;

HOSTAPI BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd,
                            const RECT* rect) {
    (void)reserved;
    (void)rect;
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    long picked = 0;
    std::u16string text;
    bool present = false;
    std::optional<std::string> line = NextAnswerLine(present);
    if (present) {
        // The scripted pick: a command id, or "MENU <id>"; anything else picks nothing.
        std::istringstream words(line.value_or(""));
        std::string word;
        words >> word;
        if (word == "MENU" || word == "menu") words >> word;
        char* end = nullptr;
        long id = strtol(word.c_str(), &end, 10);
        if (!word.empty() && *end == 0 && id > 0 &&
            EnabledCommand(menu, static_cast<UINT_PTR>(id), text))
            picked = id;
    } else if (DisplayUp()) {
        if (hwnd != 0 && !(flags & TPM_NONOTIFY))
            SendMessageW(hwnd, WM_INITMENUPOPUP, menu, MAKELPARAM(0, FALSE));
        picked = static_cast<long>(TrackMenu(menu, POINT{x, y}, hwnd, false, nullptr).command);
        if (picked > 0 && !EnabledCommand(menu, static_cast<UINT_PTR>(picked), text)) picked = 0;
    } else {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    RecordPick(hwnd, menu, picked > 0 ? static_cast<UINT_PTR>(picked) : 0, picked > 0 ? text : u"");
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(picked);
    if (picked > 0 && hwnd != 0)
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(picked), 0), 0);
    return TRUE;
}
