// The "Edit" control, on one line or, with ES_MULTILINE, on many: typing, Backspace and Delete
// at the caret or over the selection, the arrows (Shift extends the selection), a length limit
// (EM_LIMITTEXT), password and read-only fields, digits only (ES_NUMBER), and the notifications
// EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE and EN_CHANGE (after typing and after WM_SETTEXT),
// EN_MAXTEXT when typing meets the limit.
//
// Many lines: "\r\n", or a lone "\n", ends a line; lines wrap between words at the field's width
// unless ES_AUTOHSCROLL or WS_HSCROLL; in a dialog Enter breaks the line only with
// ES_WANTRETURN (else it is the default button's); WS_VSCROLL draws a scroll bar inside the
// field. The lines are only a view: the text keeps its breaks exactly as they were set.
//
// The text is the control's own: a password field's never becomes the window's title, which
// other programs on the display could read.
#include <climits>
#include <cstring>
#include <string_view>

#include "user/controls/controls.h"
#include "user/display.h"

namespace host::win {
namespace {

constexpr size_t kNoLimit = 0x7FFFFFFE;
constexpr int kWheelLines = 3;  // lines scrolled per notch of the mouse wheel

// A line of the view: its first character, its length without the break, and the first
// character of the next line (start + length where the line wraps).
struct Line {
    size_t start = 0, length = 0, next = 0;
};

struct EditState {
    HFONT font = 0;
    std::u16string text;
    size_t caret = 0;   // the moving end of the selection
    size_t anchor = 0;  // its other end
    size_t limit = kNoLimit;
    char16_t passwordChar = u'*';
    bool focused = false;
    // Many lines: the view, laid out again when the text, the width or the font has changed.
    std::vector<Line> lines;
    bool stale = true;
    int laidWidth = -1;
    HFONT laidFont = 0;
    int firstLine = 0;  // the line shown at the top
    int goalX = -1;     // where Up and Down aim while they repeat; -1: from the caret
    size_t SelStart() const { return std::min(caret, anchor); }
    size_t SelEnd() const { return std::max(caret, anchor); }
};

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

bool Multi(HWND hwnd) {
    return (StyleOf(hwnd) & ES_MULTILINE) != 0;
}

std::u16string Shown(HWND hwnd, const EditState& s) {
    if (StyleOf(hwnd) & ES_PASSWORD) return std::u16string(s.text.size(), s.passwordChar);
    return s.text;
}

// Control characters (a lone "\r", a tab) take the room of a space, in measures and drawing.
std::u16string Printable(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c < 0x20) c = u' ';
    return out;
}

// Widths of text in the field's font, on a DC that draws nowhere.
class Measure {
public:
    explicit Measure(HFONT font) : dc_(GetDC(0)), old_(font != 0 ? SelectObject(dc_, font) : 0) {}
    ~Measure() {
        if (old_ != 0) SelectObject(dc_, old_);
        ReleaseDC(0, dc_);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    int Width(std::u16string_view s) {
        if (s.empty()) return 0;
        std::u16string shown = Printable(s);
        SIZE size{};
        GetTextExtentPoint32W(dc_, shown.c_str(), static_cast<int>(shown.size()), &size);
        return size.cx;
    }
    // The most leading characters of s that fit in width, at least one (s not empty). Long
    // paragraphs are measured in growing pieces rather than whole, once per wrapped line.
    size_t Fit(std::u16string_view s, int width) {
        size_t window = std::min<size_t>(s.size(), 128);
        while (window < s.size() && Width(s.substr(0, window)) <= width)
            window = std::min(s.size(), window * 2);
        size_t lo = 1, hi = window;
        while (lo < hi) {
            size_t mid = (lo + hi + 1) / 2;
            if (Width(s.substr(0, mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
    // The character boundary of s nearest to x pixels from its start.
    size_t Nearest(std::u16string_view s, int x) {
        if (x <= 0 || s.empty()) return 0;
        size_t n = Width(s.substr(0, 1)) <= x ? Fit(s, x) : 0;
        if (n < s.size() && Width(s.substr(0, n + 1)) - x < x - Width(s.substr(0, n))) ++n;
        return n;
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Splits [start, end) of text, one line ended by a break (next: after the break), into lines
// no wider than width, breaking after the last blank that fits, or within a word that does not
// fit alone. Blanks at a break stay at the end of the upper line, as wide as they are.
void Wrap(std::u16string_view text, size_t start, size_t end, size_t next, int width, Measure* m,
          std::vector<Line>& lines) {
    size_t pos = start;
    while (m != nullptr && pos < end) {
        std::u16string_view rest = text.substr(pos, end - pos);
        size_t fit = m->Fit(rest, width);
        if (fit == rest.size()) break;
        size_t cut = pos + fit;
        if (text[cut] == u' ') {
            while (cut < end && text[cut] == u' ') ++cut;
        } else {
            size_t blank = text.find_last_of(u' ', cut - 1);
            if (blank != std::u16string_view::npos && blank >= pos) cut = blank + 1;
        }
        if (cut >= end) break;
        lines.push_back({pos, cut - pos, cut});
        pos = cut;
    }
    lines.push_back({pos, end - pos, next});
}

// The lines of text: m is null when lines do not wrap.
std::vector<Line> Layout(std::u16string_view text, int width, Measure* m) {
    std::vector<Line> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find(u'\n', start);
        size_t end = nl == std::u16string_view::npos ? text.size() : nl;
        size_t next = nl == std::u16string_view::npos ? text.size() : nl + 1;
        if (end > start && end < text.size() && text[end - 1] == u'\r') --end;
        Wrap(text, start, end, next, width, m, lines);
        if (nl == std::u16string_view::npos) return lines;
        start = next;
    }
}

// Where the parts of the field are: the text, the scroll bar, the rows of text that fit.
struct Frame {
    RECT text{};
    RECT bar{};
    bool hasBar = false;
    int lineHeight = 1;
    int rows = 1;
};

Frame FrameOf(HWND hwnd, const EditState& s) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = StyleOf(hwnd);
    bool border = (style & WS_BORDER) || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    RECT inner = rc;
    if (border) inner = {rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    Frame f;
    f.hasBar = (style & ES_MULTILINE) && (style & WS_VSCROLL);
    if (f.hasBar) {
        f.bar = {std::max(inner.left, inner.right - kScrollBarWidth), inner.top, inner.right,
                 inner.bottom};
        inner.right = f.bar.left;
    }
    f.text = {inner.left + 1, inner.top, inner.right - 1, inner.bottom};
    f.lineHeight = LineHeight(s.font);
    f.rows = std::max(1, static_cast<int>(f.text.bottom - f.text.top) / f.lineHeight);
    return f;
}

const std::vector<Line>& Lines(HWND hwnd, EditState& s) {
    DWORD style = StyleOf(hwnd);
    if (!(style & ES_MULTILINE)) {
        s.lines.assign(1, Line{0, s.text.size(), s.text.size()});
        return s.lines;
    }
    bool wrap = !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
    Frame f = FrameOf(hwnd, s);
    int width = wrap ? std::max(1, static_cast<int>(f.text.right - f.text.left)) : INT_MAX;
    if (!s.stale && width == s.laidWidth && s.font == s.laidFont) return s.lines;
    Measure m(s.font);
    s.lines = Layout(s.text, width, wrap ? &m : nullptr);
    s.stale = false;
    s.laidWidth = width;
    s.laidFont = s.font;
    return s.lines;
}

// The line that holds index: the end of a wrapped line is the start of the next.
int LineOf(const std::vector<Line>& lines, size_t index) {
    auto after = std::upper_bound(lines.begin(), lines.end(), index,
                                  [](size_t i, const Line& l) { return i < l.start; });
    return std::max(0, static_cast<int>(after - lines.begin()) - 1);
}

std::u16string_view TextOfLine(const EditState& s, const Line& l) {
    return std::u16string_view(s.text).substr(l.start, l.length);
}

// Where a line starts across the text's width, by the field's alignment.
int OffsetOf(HWND hwnd, Measure& m, const Frame& f, std::u16string_view line) {
    DWORD style = StyleOf(hwnd);
    if (!(style & (ES_CENTER | ES_RIGHT))) return 0;
    int room = static_cast<int>(f.text.right - f.text.left) - m.Width(line);
    return (style & ES_CENTER) ? room / 2 : room;
}

int LastFirstLine(HWND hwnd, EditState& s) {
    return std::max(0, static_cast<int>(Lines(hwnd, s).size()) - FrameOf(hwnd, s).rows);
}

// Shows line first at the top, as far as there are lines below to fill the field.
bool ScrollTo(HWND hwnd, EditState& s, int first) {
    first = std::clamp(first, 0, LastFirstLine(hwnd, s));
    if (first == s.firstLine) return false;
    s.firstLine = first;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

void KeepCaretInView(HWND hwnd, EditState& s) {
    if (!Multi(hwnd)) return;
    int line = LineOf(Lines(hwnd, s), s.caret);
    int rows = FrameOf(hwnd, s).rows;
    int first = std::clamp(s.firstLine, line - rows + 1, line);
    ScrollTo(hwnd, s, first);
}

ScrollBarParts BarOf(const Frame& f, int count, int first) {
    return ScrollBarLayout(f.bar, true, count, f.rows, first);
}

// Keeps the window's title in step, for what other programs read, except for passwords.
void Changed(HWND hwnd, EditState& s, bool notify) {
    s.stale = true;
    if (!(StyleOf(hwnd) & ES_PASSWORD))
        DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify) {
        NotifyParent(hwnd, EN_UPDATE);
        NotifyParent(hwnd, EN_CHANGE);
    }
}

// Puts what into [from, to), the caret after it.
void Replace(HWND hwnd, EditState& s, size_t from, size_t to, std::u16string_view what) {
    s.text.replace(from, to - from, what);
    s.caret = s.anchor = from + what.size();
    s.goalX = -1;
    Changed(hwnd, s, true);
    if (Multi(hwnd)) {
        ScrollTo(hwnd, s, s.firstLine);  // fewer lines may be left
        KeepCaretInView(hwnd, s);
    }
}

// Replaces the selection, within the limit: typing refuses what does not fit whole, a
// replacement by message keeps what fits.
void ReplaceSelection(HWND hwnd, EditState& s, std::u16string_view what, bool typed) {
    size_t kept = s.text.size() - (s.SelEnd() - s.SelStart());
    size_t room = kept >= s.limit ? 0 : s.limit - kept;
    if (what.size() > room) {
        NotifyParent(hwnd, EN_MAXTEXT);
        if (typed) return;
        what = what.substr(0, room);
    }
    Replace(hwnd, s, s.SelStart(), s.SelEnd(), what);
}

// The caret's neighbours: a "\r\n" is stepped over whole.
size_t Before(const EditState& s, size_t i) {
    if (i == 0) return 0;
    --i;
    if (i > 0 && s.text[i] == u'\n' && s.text[i - 1] == u'\r') --i;
    return i;
}

size_t After(const EditState& s, size_t i) {
    if (i >= s.text.size()) return s.text.size();
    if (s.text[i] == u'\r' && i + 1 < s.text.size() && s.text[i + 1] == u'\n') return i + 2;
    return i + 1;
}

// Never between the two characters of a "\r\n".
size_t Snap(const EditState& s, size_t i) {
    i = std::min(i, s.text.size());
    if (i > 0 && i < s.text.size() && s.text[i] == u'\n' && s.text[i - 1] == u'\r') --i;
    return i;
}

// The character index at a point of the field.
size_t HitTest(HWND hwnd, EditState& s, int x, int y) {
    const auto& lines = Lines(hwnd, s);
    Frame f = FrameOf(hwnd, s);
    int dy = y - static_cast<int>(f.text.top);
    int row = dy < 0 ? -1 : dy / f.lineHeight;
    int index = std::clamp(s.firstLine + row, 0, static_cast<int>(lines.size()) - 1);
    const Line& l = lines[index];
    Measure m(s.font);
    std::u16string_view text = TextOfLine(s, l);
    size_t n = m.Nearest(text, x - static_cast<int>(f.text.left) - OffsetOf(hwnd, m, f, text));
    // The end of a wrapped line is the start of the next one: stay on this one.
    if (n == l.length && l.next == l.start + l.length && l.length > 0 &&
        static_cast<size_t>(index) + 1 < lines.size())
        --n;
    return l.start + n;
}

// The caret delta lines up or down, as near as can be to where the moves began.
size_t LineStep(HWND hwnd, EditState& s, int delta) {
    const auto& lines = Lines(hwnd, s);
    Frame f = FrameOf(hwnd, s);
    Measure m(s.font);
    int line = LineOf(lines, s.caret);
    const Line& from = lines[line];
    if (s.goalX < 0) {
        std::u16string_view text = TextOfLine(s, from);
        s.goalX = OffsetOf(hwnd, m, f, text) +
                  m.Width(std::u16string_view(s.text).substr(from.start, s.caret - from.start));
    }
    int target = std::clamp(line + delta, 0, static_cast<int>(lines.size()) - 1);
    const Line& to = lines[target];
    std::u16string_view text = TextOfLine(s, to);
    size_t n = m.Nearest(text, s.goalX - OffsetOf(hwnd, m, f, text));
    if (n == to.length && to.next == to.start + to.length && to.length > 0 &&
        static_cast<size_t>(target) + 1 < lines.size())
        --n;
    return to.start + n;
}

void MoveCaret(HWND hwnd, EditState& s, size_t to, bool extend) {
    s.caret = to;
    if (!extend) s.anchor = to;
    KeepCaretInView(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void PaintBar(HDC dc, const Frame& f, int count, int first) {
    PaintScrollBar(dc, BarOf(f, count, first));
}

// The rows in view, each drawn in up to three runs: before, in and after the selection.
void PaintLines(HWND hwnd, HDC dc, EditState& s, const Frame& f) {
    const auto& lines = Lines(hwnd, s);
    s.firstLine = std::clamp(s.firstLine, 0, LastFirstLine(hwnd, s));
    Measure m(s.font);
    size_t selStart = s.SelStart(), selEnd = s.SelEnd();
    bool showSel = s.focused && selStart != selEnd;
    int caretLine = LineOf(lines, s.caret);
    for (int row = 0; row < f.rows; ++row) {
        int index = s.firstLine + row;
        if (index >= static_cast<int>(lines.size())) break;
        const Line& l = lines[index];
        std::u16string_view text = TextOfLine(s, l);
        int x = static_cast<int>(f.text.left) + OffsetOf(hwnd, m, f, text);
        int y = static_cast<int>(f.text.top) + row * f.lineHeight;
        size_t a = l.length, b = l.length;
        if (showSel && selStart < l.start + l.length && selEnd > l.start) {
            a = std::max(selStart, l.start) - l.start;
            b = std::min(selEnd, l.start + l.length) - l.start;
        }
        std::u16string before = Printable(text.substr(0, a));
        TextOutW(dc, x, y, before.c_str(), static_cast<int>(before.size()));
        if (b > a) {
            int x0 = x + m.Width(text.substr(0, a)), x1 = x + m.Width(text.substr(0, b));
            RECT band{x0, y, x1, y + f.lineHeight};
            FillColour(dc, band, COLOR_HIGHLIGHT);
            COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            COLORREF oldBack = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
            std::u16string in = Printable(text.substr(a, b - a));
            TextOutW(dc, x0, y, in.c_str(), static_cast<int>(in.size()));
            SetTextColor(dc, oldText);
            SetBkColor(dc, oldBack);
            std::u16string rest = Printable(text.substr(b));
            TextOutW(dc, x1, y, rest.c_str(), static_cast<int>(rest.size()));
        }
        if (s.focused && index == caretLine) {
            int cx = x + m.Width(text.substr(0, s.caret - l.start));
            RECT caret{cx, y, cx + 1, y + f.lineHeight};
            FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }
}

// One line, centred in the field's height.
void PaintSingle(HWND hwnd, HDC dc, EditState& s, const Frame& f) {
    DWORD style = StyleOf(hwnd);
    RECT text = f.text;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    format |= (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    std::u16string shown = Shown(hwnd, s);
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &text, format);
    if (!s.focused) return;
    SIZE all{}, before{};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &all);
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(s.caret), &before);
    int width = text.right - text.left;
    int left = text.left;
    if (style & ES_CENTER) left += (width - all.cx) / 2;
    if (style & ES_RIGHT) left = text.right - all.cx;
    int top = text.top + (text.bottom - text.top - before.cy) / 2;
    if (s.SelStart() != s.SelEnd()) {
        SIZE a{}, b{};
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(s.SelStart()), &a);
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(s.SelEnd()), &b);
        RECT band{left + a.cx, std::max(top, text.top), left + b.cx,
                  std::min(top + before.cy, text.bottom)};
        FillColour(dc, band, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        TextOutW(dc, band.left, top, shown.c_str() + s.SelStart(),
                 static_cast<int>(s.SelEnd() - s.SelStart()));
    }
    RECT caret{left + before.cx, std::max(top, text.top), left + before.cx + 1,
               std::min(top + before.cy, text.bottom)};
    FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
}

void Paint(HWND hwnd, EditState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    // Read-only and disabled fields ask for the colours of statics, as the platform does.
    HBRUSH brush = ControlColours(
        hwnd, dc, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &rc, brush);
    if ((style & WS_BORDER) || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        DrawEdge3d(dc, rc, false);
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ old = s.font != 0 ? SelectObject(dc, s.font) : 0;
    Frame f = FrameOf(hwnd, s);
    if (style & ES_MULTILINE) {
        PaintLines(hwnd, dc, s, f);
        if (f.hasBar) PaintBar(dc, f, static_cast<int>(Lines(hwnd, s).size()), s.firstLine);
    } else {
        PaintSingle(hwnd, dc, s, f);
    }
    if (old != 0) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void Type(HWND hwnd, EditState& s, char16_t c) {
    DWORD style = StyleOf(hwnd);
    bool multi = (style & ES_MULTILINE) != 0;
    bool edits = c == 0x08 || c >= 0x20 || (c == u'\r' && multi);
    if (!edits) return;
    if (style & ES_READONLY) {
        MessageBeep(0);
        return;
    }
    if (c == 0x08) {
        if (s.SelStart() != s.SelEnd())
            Replace(hwnd, s, s.SelStart(), s.SelEnd(), u"");
        else if (s.caret > 0)
            Replace(hwnd, s, Before(s, s.caret), s.caret, u"");
        return;
    }
    if (c == u'\r') {
        ReplaceSelection(hwnd, s, u"\r\n", true);
        return;
    }
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(hwnd, s, std::u16string_view(&c, 1), true);
}

void Key(HWND hwnd, EditState& s, WPARAM vk, LPARAM lp) {
    const bool shift = (lp & kKeyShift) != 0, control = (lp & kKeyControl) != 0;
    const bool multi = Multi(hwnd);
    if (vk == VK_DELETE) {
        if (StyleOf(hwnd) & ES_READONLY) return;
        if (s.SelStart() != s.SelEnd())
            Replace(hwnd, s, s.SelStart(), s.SelEnd(), u"");
        else if (s.caret < s.text.size())
            Replace(hwnd, s, s.caret, After(s, s.caret), u"");
        return;
    }
    size_t to = s.caret;
    bool vertical = false;
    const Line* line = nullptr;
    if (multi) line = &Lines(hwnd, s)[LineOf(Lines(hwnd, s), s.caret)];
    switch (vk) {
        case VK_LEFT:
            to = Before(s, s.caret);
            break;
        case VK_RIGHT:
            to = After(s, s.caret);
            break;
        case VK_HOME:
            to = control || !multi ? 0 : line->start;
            break;
        case VK_END:
            to = control || !multi ? s.text.size() : line->start + line->length;
            break;
        case VK_UP:
        case VK_DOWN:
            if (!multi) return;
            to = LineStep(hwnd, s, vk == VK_UP ? -1 : 1);
            vertical = true;
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            if (!multi) return;
            // A page: the view moves by its rows, and the caret with it.
            int rows = FrameOf(hwnd, s).rows * (vk == VK_PRIOR ? -1 : 1);
            to = LineStep(hwnd, s, rows);
            ScrollTo(hwnd, s, s.firstLine + rows);
            vertical = true;
            break;
        }
        default:
            return;
    }
    if (!vertical) s.goalX = -1;
    MoveCaret(hwnd, s, to, shift);
}

// The scroll bar's answer to a press: a line at the arrows, a page on the track.
void PressBar(HWND hwnd, EditState& s, const Frame& f, int x, int y) {
    int code = ScrollBarCode(BarOf(f, static_cast<int>(Lines(hwnd, s).size()), s.firstLine), x, y);
    if (code >= 0) SendMessageW(hwnd, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
}

// WM_VSCROLL's and EM_SCROLL's codes; false for one that is not a scroll.
bool Scroll(HWND hwnd, EditState& s, WPARAM wp) {
    int rows = FrameOf(hwnd, s).rows;
    int first = s.firstLine;
    switch (LOWORD(wp)) {
        case SB_LINEUP:
            first -= 1;
            break;
        case SB_LINEDOWN:
            first += 1;
            break;
        case SB_PAGEUP:
            first -= rows;
            break;
        case SB_PAGEDOWN:
            first += rows;
            break;
        case SB_TOP:
            first = 0;
            break;
        case SB_BOTTOM:
            first = INT_MAX;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            first = static_cast<short>(HIWORD(wp));
            break;
        default:
            return false;
    }
    ScrollTo(hwnd, s, first);
    return true;
}

LRESULT GetSelection(const EditState& s, WPARAM wp, LPARAM lp) {
    if (wp != 0) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(s.SelStart());
    if (lp != 0) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(s.SelEnd());
    if (s.SelEnd() > 0xFFFF) return -1;
    return MAKELONG(s.SelStart(), s.SelEnd());
}

void SetSelection(HWND hwnd, EditState& s, WPARAM wp, LPARAM lp) {
    auto start = static_cast<int>(wp), end = static_cast<int>(lp);
    if (start < 0) {
        s.anchor = s.caret;  // -1 drops the selection, the caret stays
    } else {
        size_t size = s.text.size();
        s.anchor = Snap(s, static_cast<size_t>(start));
        s.caret = end < 0 ? size : Snap(s, static_cast<size_t>(end));
    }
    s.goalX = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// EM_GETLINE: the line's characters into the buffer whose first word gives its size; no
// terminator.
LRESULT CopyLine(HWND hwnd, EditState& s, WPARAM line, LPARAM lp) {
    auto* out = reinterpret_cast<char16_t*>(lp);
    if (out == nullptr) return 0;
    size_t room = static_cast<WORD>(out[0]);
    const auto& lines = Lines(hwnd, s);
    if (Multi(hwnd) && line >= lines.size()) return 0;
    const Line& l = lines[Multi(hwnd) ? line : 0];
    size_t n = std::min(l.length, room);
    std::copy_n(s.text.begin() + static_cast<std::ptrdiff_t>(l.start), n, out);
    return static_cast<LRESULT>(n);
}

// EM_LINELENGTH: the length of the line holding a character; for -1, what is not selected of
// the lines the selection touches.
LRESULT LineLength(HWND hwnd, EditState& s, WPARAM wp) {
    const auto& lines = Lines(hwnd, s);
    if (static_cast<int>(wp) < 0) {
        const Line& first = lines[LineOf(lines, s.SelStart())];
        const Line& last = lines[LineOf(lines, s.SelEnd())];
        size_t lead = s.SelStart() - first.start;
        size_t lastEnd = last.start + last.length;
        size_t trail = lastEnd > s.SelEnd() ? lastEnd - s.SelEnd() : 0;
        if (s.SelStart() == s.SelEnd()) return static_cast<LRESULT>(first.length);
        return static_cast<LRESULT>(lead + trail);
    }
    if (wp > s.text.size()) return 0;
    return static_cast<LRESULT>(lines[LineOf(lines, wp)].length);
}

LRESULT MultiLineMessage(HWND hwnd, EditState& s, UINT msg, WPARAM wp, LPARAM lp) {
    const bool multi = Multi(hwnd);
    switch (msg) {
        case EM_GETLINECOUNT:
            return static_cast<LRESULT>(Lines(hwnd, s).size());
        case EM_LINEINDEX: {
            const auto& lines = Lines(hwnd, s);
            int line = static_cast<int>(wp) < 0 ? LineOf(lines, s.caret) : static_cast<int>(wp);
            if (line >= static_cast<int>(lines.size())) return -1;
            return static_cast<LRESULT>(lines[line].start);
        }
        case EM_LINEFROMCHAR: {
            size_t index = static_cast<int>(wp) < 0 ? s.SelStart() : std::min(wp, s.text.size());
            return LineOf(Lines(hwnd, s), index);
        }
        case EM_LINELENGTH:
            return LineLength(hwnd, s, wp);
        case EM_GETLINE:
            return CopyLine(hwnd, s, wp, lp);
        case EM_GETFIRSTVISIBLELINE:
            return multi ? s.firstLine : 0;
        case EM_LINESCROLL:
            if (!multi) return FALSE;
            ScrollTo(hwnd, s, s.firstLine + static_cast<int>(lp));
            return TRUE;
        case EM_SCROLL: {
            int before = s.firstLine;
            if (!multi || wp > SB_PAGEDOWN || !Scroll(hwnd, s, wp)) return FALSE;
            return MAKELONG(static_cast<WORD>(s.firstLine - before), TRUE);
        }
        case EM_SCROLLCARET:
            KeepCaretInView(hwnd, s);
            return TRUE;
        case WM_VSCROLL:
            if (multi) Scroll(hwnd, s, wp);
            return 0;
        case WM_MOUSEWHEEL:
            if (!multi) return DefWindowProcW(hwnd, msg, wp, lp);
            ScrollTo(hwnd, s, s.firstLine - GET_WHEEL_DELTA_WPARAM(wp) * kWheelLines / WHEEL_DELTA);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* s = StateOf<EditState>(hwnd);
    if (s == nullptr && msg != WM_CREATE) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT common;
    if (s != nullptr && CommonMessage(hwnd, msg, wp, lp, s->font, common)) return common;
    switch (msg) {
        case WM_CREATE: {
            s = AttachState<EditState>(hwnd);
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            if (cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName) &&
                cs->lpszName[0] != 0xFFFF)
                s->text = cs->lpszName;
            // One line shows its end, many their beginning.
            s->caret = s->anchor = Multi(hwnd) ? 0 : s->text.size();
            if (StyleOf(hwnd) & ES_PASSWORD)
                DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
            return 0;
        }
        case WM_NCDESTROY:
            DetachState<EditState>(hwnd);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_PAINT:
            Paint(hwnd, *s);
            return 0;
        case WM_SETTEXT:
            s->text = lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"";
            s->caret = s->anchor = Multi(hwnd) ? 0 : s->text.size();
            s->firstLine = 0;
            s->goalX = -1;
            Changed(hwnd, *s, true);
            return TRUE;
        case WM_GETTEXT: {
            int max = static_cast<int>(wp);
            auto* out = reinterpret_cast<LPWSTR>(lp);
            if (out == nullptr || max <= 0) return 0;
            int n = std::min(static_cast<int>(s->text.size()), max - 1);
            std::copy_n(s->text.begin(), n, out);
            out[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(s->text.size());
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Enter is the field's own, not the default button's, only when it breaks lines.
            const auto* m = reinterpret_cast<const MSG*>(lp);
            DWORD style = StyleOf(hwnd);
            if (m != nullptr && (style & ES_MULTILINE) && (style & ES_WANTRETURN) &&
                ((m->message == WM_KEYDOWN && m->wParam == VK_RETURN) ||
                 (m->message == WM_CHAR && m->wParam == u'\r')))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = msg == WM_SETFOCUS;
            InvalidateRect(hwnd, nullptr, TRUE);
            NotifyParent(hwnd, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(hwnd);
            if (Multi(hwnd)) {
                Frame f = FrameOf(hwnd, *s);
                int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
                if (f.hasBar && PointIn(f.bar, x, y)) {
                    PressBar(hwnd, *s, f, x, y);
                } else {
                    s->goalX = -1;
                    MoveCaret(hwnd, *s, HitTest(hwnd, *s, x, y), false);
                }
            }
            return 0;
        case WM_CHAR:
            Type(hwnd, *s, static_cast<char16_t>(wp));
            return 0;
        case WM_KEYDOWN:
            Key(hwnd, *s, wp, lp);
            return 0;
        case EM_LIMITTEXT:
            s->limit = wp == 0 ? kNoLimit : static_cast<size_t>(wp);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        case EM_SETREADONLY: {
            DWORD style = StyleOf(hwnd);
            style = wp ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_SETPASSWORDCHAR:
            s->passwordChar = static_cast<char16_t>(wp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case EM_GETSEL:
            return GetSelection(*s, wp, lp);
        case EM_SETSEL:
            SetSelection(hwnd, *s, wp, lp);
            return 0;
        case EM_REPLACESEL:
            ReplaceSelection(hwnd, *s, lp != 0 ? reinterpret_cast<LPCWSTR>(lp) : u"", false);
            return 0;
        default:
            return MultiLineMessage(hwnd, *s, msg, wp, lp);
    }
}

}  // namespace

void RegisterEditClass() {
    RegisterControl(u"Edit", EditProc);
}

}  // namespace host::win
