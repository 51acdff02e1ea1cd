// Message boxes: a real modal window on the display, or a scripted answer (HOST_ANSWERS), and
// in either case a line in run/ui.log. The format of both is described in host/window.h.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/clock.h"
#include "host/device.h"
#include "host/gdi.h"
#include "kernel/clock.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/uilog.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::win {
namespace {

// Answers message box calls and logs each one. ShowBox decodes the style bits into a Box, takes
// the next scripted answer, and calls RunBox only when the box has to appear on the display.
// RunBox creates the window, hands it a pointer to the Box and pumps messages until the answer
// becomes nonzero. BoxProc and PaintBox reach the same Box through the window's user data, so it
// must outlive the window. The position in the answers file is itself kept in a file under a lock,
// so that processes sharing a run directory take successive lines.
constexpr HINSTANCE kHostModule = 0xFFFFFFF0u;
constexpr int kButtonW = 75, kButtonH = 23, kGap = 8, kMargin = 12;

struct Box {
    std::u16string text;
    std::vector<int> buttons;  // answers, left to right
    // An index into buttons, not a button id; Tab and the arrow keys move it while the box is up.
    int defaultIndex = 0;
    int icon = 0;
    // Zero means not answered yet and keeps the modal loop running; storing a button id here ends
    // it.
    int answer = 0;
};

const char16_t* ButtonLabel(int id) {
    switch (id) {
        case IDOK:
            return u"OK";
        case IDCANCEL:
            return u"Cancel";
        case IDABORT:
            return u"&Abort";
        case IDRETRY:
            return u"&Retry";
        case IDIGNORE:
            return u"&Ignore";
        case IDYES:
            return u"&Yes";
        case IDNO:
            return u"&No";
        default:
            return u"";
    }
}

// Only the low four bits choose the button set. Plain MB_OK and values with no case of their own
// get a single OK button, so the result is never empty and can be indexed by a default button.
std::vector<int> ButtonsOf(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

// Escape's answer: Cancel when there is one, the only button of a one-button box, else none.
int EscapeAnswer(const std::vector<int>& buttons) {
    for (int b : buttons)
        if (b == IDCANCEL) return IDCANCEL;
    // Zero for a box such as Yes/No leaves the answer unset, so Escape or a close request does not
    // dismiss it.
    return buttons.size() == 1 ? buttons[0] : 0;
}

// The answer of the button whose label marks the letter key `vk` ("&Yes": Y), else 0.
int LetterAnswer(const std::vector<int>& buttons, WPARAM vk) {
    // Virtual key codes of letters equal their upper-case ASCII codes, which is why the key can be
    // compared directly with a label letter raised to upper case.
    if (vk < 'A' || vk > 'Z') return 0;
    for (int b : buttons) {
        std::u16string_view label = ButtonLabel(b);
        size_t mark = label.find(u'&');
        // OK and Cancel carry no mark, so no letter key chooses them.
        if (mark == label.npos || mark + 1 == label.size()) continue;
        char16_t letter = label[mark + 1];
        if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
        if (letter == vk) return b;
    }
    return 0;
}

}  // namespace

// Keeps a text of several lines on one log line: a line feed becomes backslash n, and quotes and
// backslashes get a backslash in front. Working on UTF-8 bytes is sound because the bytes of a
// multi-byte character are all above the ASCII range and never match an escaped one.
std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    for (char c : WideToUtf8(text)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void AppendUiLog(const std::string& line) {
    std::string path = (DeviceRunDir() / "ui.log").string();
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // Logging is best effort: if the file cannot be opened the line is dropped and the caller
    // carries on.
    if (fd < 0) return;
    std::string text = line + "\n";
    // One write per line, so that lines of several processes never interleave.
    ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

// Hands out the next usable line of the answers file and advances the stored position. `present`
// tells the two empty results apart: false means no script is in use, true means the script has
// run out or could not be read.
std::optional<std::string> NextAnswerLine(bool& present) {
    const char* file = std::getenv("HOST_ANSWERS");
    present = file != nullptr && *file != 0;
    if (!present) return std::nullopt;
    std::string posPath = (DeviceRunDir() / "answers.pos").string();
    int fd = open(posPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    // The lock covers both reading the position and writing it back; without it two processes
    // could take the same answer.
    flock(fd, LOCK_EX);
    char buffer[32] = {};
    ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    // An empty, newly created position file reads as 0, the first answer.
    long position = n > 0 ? strtol(buffer, nullptr, 10) : 0;
    std::ifstream in(file);
    std::string line;
    long index = 0;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        // The position counts usable lines, not file lines. With position 1 and the lines "#
        // start", "OK", blank, "NO", the comment and the blank are not counted, OK is index 0 and
        // is skipped, and NO is returned; the stored position becomes 2.
        if (index++ < position) continue;
        found = line.substr(b);
        break;
    }
    // The position moves only when a line was found, so lines appended to an exhausted file are
    // still picked up later.
    if (found) {
        std::string next = std::to_string(position + 1);
        if (ftruncate(fd, 0) == 0) {
            ssize_t w = pwrite(fd, next.data(), next.size(), 0);
            (void)w;
        }
    }
    flock(fd, LOCK_UN);
    close(fd);
    return found;
}

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// An answer word: the button it names, 0 for the default button.
int AnswerOf(const std::string& word) {
    std::string w = Upper(word);
    // Lets a script write either IDYES or YES.
    if (w.rfind("ID", 0) == 0) w = w.substr(2);
    static const std::pair<const char*, int> names[] = {
        {"OK", IDOK},         {"CANCEL", IDCANCEL}, {"ABORT", IDABORT}, {"RETRY", IDRETRY},
        {"IGNORE", IDIGNORE}, {"YES", IDYES},       {"NO", IDNO}};
    for (const auto& [name, id] : names)
        if (w == name) return id;
    char* end = nullptr;
    long n = strtol(word.c_str(), &end, 10);
    // A word that is no button name must be a whole decimal number: "6" gives 6, while "6x" or an
    // empty word gives 0 and so the default button.
    return end != word.c_str() && *end == 0 ? static_cast<int>(n) : 0;
}

struct Scripted {
    bool present = false;  // HOST_ANSWERS is set
    int answer = 0;        // 0: the default button
    bool show = false;     // AFTER: show the box for a while
    DWORD afterMs = 0;
};

// Parses one line in either of two forms. "NO" answers at once; "AFTER 500 NO" shows the box and
// answers No after 500 ms. When the script has no line left, `present` stays true with answer 0,
// so the box takes its default button without being shown.
Scripted NextScripted() {
    Scripted s;
    std::optional<std::string> line = NextAnswerLine(s.present);
    if (!line) return s;
    std::istringstream words(*line);
    std::string first;
    words >> first;
    if (Upper(first) == "AFTER") {
        std::string rest;
        words >> s.afterMs >> rest;
        s.show = true;
        s.answer = AnswerOf(rest);
    } else {
        s.answer = AnswerOf(first);
    }
    return s;
}

Box* BoxOf(HWND hwnd) {
    return reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
}

// Centres the row of buttons at the bottom of the client area. Two buttons take 2 * 75 + 8 = 158
// pixels, so in a client 200 wide they start at 21 and 104. Painting and hit testing both use
// this, which keeps clicks in line with what is drawn.
RECT ButtonRect(const Box& box, int index, const RECT& client) {
    int count = static_cast<int>(box.buttons.size());
    int total = count * kButtonW + (count - 1) * kGap;
    int left = (client.right - total) / 2 + index * (kButtonW + kGap);
    int top = client.bottom - kMargin - kButtonH;
    return {left, top, left + kButtonW, top + kButtonH};
}

void PaintBox(HWND hwnd, Box& box) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    int textLeft = kMargin;
    if (box.icon != 0) {
        // A round sign in the colour of its kind: red stop, blue question and information,
        // yellow warning.
        COLORREF colour = box.icon == 0x10   ? RGB(255, 0, 0)
                          : box.icon == 0x30 ? RGB(255, 255, 0)
                                             : RGB(0, 0, 255);
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ old = SelectObject(dc, brush);
        Rectangle(dc, kMargin, kMargin, kMargin + 32, kMargin + 32);
        // The brush has to be out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(brush);
        const char16_t* glyph = box.icon == 0x10   ? u"X"
                                : box.icon == 0x20 ? u"?"
                                : box.icon == 0x30 ? u"!"
                                                   : u"i";
        RECT r{kMargin, kMargin, kMargin + 32, kMargin + 32};
        SetTextColor(dc, box.icon == 0x30 ? RGB(0, 0, 0) : RGB(255, 255, 255));
        DrawTextW(dc, glyph, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        textLeft += 32 + kMargin;
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // These margins mirror the size RunBox computes, leaving the text the width it was measured
    // with; change one and the other must follow, or lines wrap differently and get cut off.
    RECT text{textLeft, kMargin, client.right - kMargin, client.bottom - kMargin * 2 - kButtonH};
    // DT_NOPREFIX shows an ampersand in the message as it is, while button labels are drawn
    // without the flag so that theirs underlines the letter.
    DrawTextW(dc, box.text.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX);
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        RECT b = ButtonRect(box, static_cast<int>(i), client);
        HGDIOBJ old = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
        Rectangle(dc, b.left, b.top, b.right, b.bottom);
        // A second frame one pixel inside the first marks the default button.
        if (static_cast<int>(i) == box.defaultIndex)
            Rectangle(dc, b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
        SelectObject(dc, old);
        DrawTextW(dc, ButtonLabel(box.buttons[i]), -1, &b, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(hwnd, &ps);
}

// Turns input into box->answer and never destroys the window; RunBox sees the answer after the
// dispatch and does the teardown.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Box* box = BoxOf(hwnd);
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        // The Box comes in as the creation parameter. Messages that arrive before this point find
        // no Box and go to the default procedure.
        SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 0;
    }
    if (box == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_PAINT:
            PaintBox(hwnd, *box);
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_SPACE) box->answer = box->buttons[box->defaultIndex];
            if (wp == VK_ESCAPE) box->answer = EscapeAnswer(box->buttons);
            if (int letter = LetterAnswer(box->buttons, wp)) box->answer = letter;
            if (wp == VK_TAB || wp == VK_RIGHT || wp == VK_LEFT) {
                int n = static_cast<int>(box->buttons.size());
                // Adding n - 1 steps back without going negative: with three buttons, Left from
                // index 0 gives (0 + 2) % 3 = 2, the last one.
                box->defaultIndex = (box->defaultIndex + (wp == VK_LEFT ? n - 1 : 1)) % n;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_LBUTTONUP: {
            RECT client;
            GetClientRect(hwnd, &client);
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            for (size_t i = 0; i < box->buttons.size(); ++i) {
                RECT b = ButtonRect(*box, static_cast<int>(i), client);
                // Right and bottom edges are exclusive, and a release in a gap between buttons
                // matches none and leaves the box open.
                if (p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom)
                    box->answer = box->buttons[i];
            }
            return 0;
        }
        case WM_CLOSE:
            box->answer = EscapeAnswer(box->buttons);
            // Returning here keeps the default handling from destroying the window while the modal
            // loop still uses it.
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// Disables the windows that take no input while the box is up: its owner, or, for a
// task-modal box without one, every top-level window of the thread but the box. Those it
// disabled, to enable again.
std::vector<HWND> KeptFromInput(HWND owner, UINT type, HWND box) {
    std::vector<HWND> windows;
    if (owner != 0) {
        windows.push_back(owner);
    } else if (type & MB_TASKMODAL) {
        for (const auto& w : LocalWindowsOfThread(GetCurrentThreadId()))
            if (w->parent == 0 && w->hwnd != box && !w->destroyed) windows.push_back(w->hwnd);
    }
    std::vector<HWND> disabled;
    for (HWND w : windows) {
        // A window that was already disabled is left out of the result, so closing this box does
        // not enable something that another box or the program itself had disabled.
        if (!IsWindowEnabled(w)) continue;
        EnableWindow(w, FALSE);
        disabled.push_back(w);
    }
    return disabled;
}

// Shows the box and runs its modal loop; untilMs: answer `scripted` after that long.
int RunBox(HWND owner, Box& box, const std::u16string& caption, UINT type, bool timed,
           DWORD untilMs, int scripted) {
    static std::once_flag registered;
    // The class is shared by all boxes in the process, and several threads may open their first
    // box at once.
    std::call_once(registered, [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BoxProc;
        wc.hInstance = kHostModule;
        wc.lpszClassName = u"HostMessageBox";
        wc.hCursor = LoadCursorW(0, IDC_ARROW);
        RegisterClassW(&wc);
    });
    // Size from the text, as the platform does: wide enough for the buttons, at most 400
    // pixels of text per line.
    RECT measure{0, 0, 400, 0};
    DrawTextW(0, box.text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    int iconW = box.icon != 0 ? 32 + kMargin : 0;
    // Each button brings a gap and the last gap is taken off: three buttons need 3 * 83 - 8 = 241
    // pixels.
    int buttonsW = static_cast<int>(box.buttons.size()) * (kButtonW + kGap) - kGap;
    int width = std::max(iconW + measure.right, buttonsW) + 2 * kMargin;
    int height = std::max<int>(measure.bottom, box.icon != 0 ? 32 : 0) + 3 * kMargin + kButtonH;
    // Used for centring when the desktop window gives no size.
    int screenW = 240, screenH = 320;
    RECT desk;
    if (GetClientRect(GetDesktopWindow(), &desk)) {
        screenW = desk.right;
        screenH = desk.bottom;
    }
    // The box's content fills the client area; the caption goes above it.
    const DWORD style = WS_POPUP | WS_CAPTION;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    RECT outer{0, 0, width, height};
    // Grows the wanted client size to the outer size that CreateWindowExW expects, so the caption
    // and frame do not eat into the content.
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    width = outer.right - outer.left;
    height = outer.bottom - outer.top;
    HWND hwnd = CreateWindowExW(
        exStyle, u"HostMessageBox", caption.c_str(), style, std::max(0, (screenW - width) / 2),
        std::max(0, (screenH - height) / 2), width, height, owner, 0, kHostModule, &box);
    if (hwnd == 0) return 0;
    // The window of this thread that was active gets the front back when a box without owner
    // ends.
    const HWND before = GetForegroundWindow();
    const std::vector<HWND> disabled = KeptFromInput(owner, type, hwnd);
    ShowWindow(hwnd, SW_SHOW);
    const uint64_t deadline = ClockNowMs() + untilMs;
    while (box.answer == 0) {
        DWORD wait = INFINITE;
        if (timed) {
            uint64_t now = ClockNowMs();
            if (now >= deadline) {
                // A timed box can still be answered by hand before the deadline. Without a
                // scripted button it takes the default one as it stands now, which the keys may
                // have moved.
                box.answer = scripted != 0 ? scripted : box.buttons[box.defaultIndex];
                break;
            }
            wait = static_cast<DWORD>(deadline - now);
        }
        MSG m;
        // No message came, so go round again to check the deadline.
        if (!NextMessage(&m, wait)) continue;
        if (m.message == WM_QUIT) {
            // Leave the quit for the thread's own loop, and give up the box.
            PostQuitMessage(static_cast<int>(m.wParam));
            box.answer = EscapeAnswer(box.buttons);
            if (box.answer == 0) box.answer = box.buttons[box.defaultIndex];
            break;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // The owner is enabled before the box is destroyed, since a disabled window cannot take over
    // activation and the front could pass to another window. Handlers run by the loop may have
    // destroyed some of these windows, hence the check.
    for (HWND w : disabled)
        if (IsWindow(w)) EnableWindow(w, TRUE);
    // Has to be read while the box still exists.
    const bool wasForeground = GetForegroundWindow() == hwnd;
    DestroyWindow(hwnd);
    if (owner != 0 && IsWindow(owner)) {
        SetForegroundWindow(owner);
    } else if (auto w = LocalWindow(before); owner == 0 && wasForeground && w && Mine(w)) {
        SetForegroundWindow(before);
    }
    return box.answer;
}

int ShowBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    Box box;
    box.text = text;
    box.buttons = ButtonsOf(type);
    // Bits 8 to 11 hold the default button. Style 0x124, for example, gives Yes and No from the 4,
    // the question sign from the 0x20 and index 1, No, from the 0x100. An index beyond the last
    // button falls back to the first.
    box.defaultIndex = static_cast<int>((type >> 8) & 0xF);
    if (box.defaultIndex >= static_cast<int>(box.buttons.size())) box.defaultIndex = 0;
    box.icon = static_cast<int>(type & 0xF0);
    const int defaultAnswer = box.buttons[box.defaultIndex];

    // Taken before the display is checked, so every box uses up one script line whether or not it
    // can be shown.
    Scripted s = NextScripted();
    int answer;
    if (s.present && !s.show) {
        answer = s.answer != 0 ? s.answer : defaultAnswer;
    } else if (!DisplayUp()) {
        // With neither an immediate scripted answer nor a display nobody can answer, so the call
        // fails with 0, which is no button's id.
        answer = 0;
        SetLastError(ERROR_NOT_READY);
    } else {
        answer = RunBox(owner, box, caption, type, s.present, s.afterMs, s.answer);
    }
    char head[128];
    snprintf(head, sizeof head, "MessageBox pid=%d tid=%u owner=0x%08X caption=", getpid(),
             GetCurrentThreadId(), owner);
    char tail[64];
    snprintf(tail, sizeof tail, " style=0x%08X answer=%d", type, answer);
    // Written once the answer is known, so a box still on the display has no line yet. Caption and
    // text are joined as strings because their length has no bound; only the fixed-size parts go
    // through the character buffers.
    AppendUiLog(head + Quote(caption) + " text=" + Quote(text) + tail);
    return answer;
}

}  // namespace

}  // namespace host::win

// A null caption becomes "Error", as on the platform, and a null text an empty message.
HOSTAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return host::win::ShowBox(owner, text != nullptr ? text : u"",
                              caption != nullptr ? caption : u"Error", type);
}

// Converts and goes through the wide version, so either call leaves exactly one log line.
HOSTAPI int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxW(owner, host::WideArg(text), host::WideArg(caption), type);
}

// Plays nothing: the log line is the whole effect, and the call reports success even if that line
// could not be written.
HOSTAPI BOOL MessageBeep(UINT type) {
    char line[128];
    snprintf(line, sizeof line, "MessageBeep pid=%d tid=%u type=0x%08X", getpid(),
             GetCurrentThreadId(), type);
    host::win::AppendUiLog(line);
    return TRUE;
}
