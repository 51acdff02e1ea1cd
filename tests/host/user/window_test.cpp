/*
 * Exercises windows, classes, messages, timers, message boxes and painting within one thread,
 * between threads and between processes. Most windows made here use LogProc, which records chosen
 * messages in g_log and doubles the wParam of WM_USER + 1, so a test can tell which thread ran the
 * procedure and that the result came back. The other process is win_peer, started with a role as
 * its first argument and answering in lines on its output, which a test must read in the order
 * they are written. Where time matters, a virtual clock is moved by hand, so timers and scripted
 * answers come due at exact points.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::RunProcess;

class WindowTest : public DeviceTest {
protected:
    // GTEST_SKIP returns from here, so without a display neither the device nor the answers are
    // set up.
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        SetAnswers("");
    }
    void Answers(const std::string& lines) { SetAnswers(lines); }
    // The program that plays the other process; its first argument picks the role, such as
    // "serve", "msgbox" or "paint".
    std::string Peer() const { return (BinDir() / "win_peer").string(); }
};

using testing_support::PumpUntil;

// Window and message in order of arrival. It has no lock and is carried from one test to the next,
// so a test clears it just before the part it checks.
std::vector<std::pair<HWND, UINT>> g_log;
// The thread that last ran LogProc for WM_USER + 1; after a send from elsewhere it must be the
// window's own thread.
std::atomic<DWORD> g_procThread{0};

// Logs creation, destruction and each message from WM_USER up, which takes in registered messages
// (0xC000 and above). WM_USER + 1 returns twice its wParam, 21 giving 42, a result DefWindowProcW
// would not give.
LRESULT CALLBACK LogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY || msg == WM_CREATE || msg >= WM_USER) g_log.push_back({hwnd, msg});
    if (msg == WM_USER + 1) {
        g_procThread = GetCurrentThreadId();
        return static_cast<LRESULT>(wp) * 2;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The result of RegisterClassW is ignored: a second window of the same class finds it registered
// already and uses that one. The procedure is always LogProc; a test that needs its own calls
// testing_support::MakeWindow. Returns 0 if the window cannot be made.
HWND MakeWindow(LPCWSTR cls, LPCWSTR title, DWORD style = WS_VISIBLE, HWND parent = 0, int w = 40,
                int h = 30) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = cls;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    return CreateWindowExW(0, cls, title, style, 0, 0, w, h, parent, 0, 0, nullptr);
}

TEST_F(WindowTest, ClassesWindowsChildrenAndDestruction) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = LogProc;
    wc.lpszClassName = u"Halvoran";
    ASSERT_NE(RegisterClassW(&wc), 0);
    // A second registration is refused and leaves the first in place, as the windows made below
    // show.
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

    g_log.clear();
    // The class was registered as "Halvoran"; class names are matched without regard to case.
    HWND top =
        CreateWindowExW(0, u"halvoran", u"Halvoran", WS_VISIBLE, 0, 0, 1, 1, 0, 0, 0, nullptr);
    ASSERT_NE(top, 0u);
    HWND kids[3];
    for (int i = 0; i < 3; ++i) {
        // For a child window the menu argument carries its id, so the third child answers 102 to
        // GWL_ID below.
        kids[i] = CreateWindowExW(0, u"Halvoran", u"kid", WS_CHILD | WS_VISIBLE, 10 * i, 0, 16, 16,
                                  top, static_cast<HMENU>(100 + i), 0, nullptr);
        ASSERT_NE(kids[i], 0u);
    }
    // Children in creation order, wherever they were put.
    EXPECT_EQ(GetWindow(top, GW_CHILD), kids[0]);
    EXPECT_EQ(GetWindow(kids[0], GW_HWNDNEXT), kids[1]);
    EXPECT_EQ(GetWindow(kids[1], GW_HWNDNEXT), kids[2]);
    EXPECT_EQ(GetWindow(kids[2], GW_HWNDNEXT), 0u);
    EXPECT_EQ(GetParent(kids[1]), top);
    EXPECT_EQ(GetWindowLongW(kids[2], GWL_ID), 102);

    WCHAR buffer[64];
    // The size counts the terminator: room for 5 gives 4 characters and a null, and the return
    // value is the length copied.
    EXPECT_EQ(GetClassNameW(top, buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"Halv");
    EXPECT_EQ(GetWindowTextW(top, buffer, 64), 8);
    EXPECT_EQ(std::u16string(buffer), u"Halvoran");
    // Byte 0xE9 is U+00E9 in code page 1252, so the text has four characters in both forms.
    EXPECT_TRUE(SetWindowTextA(top, "Caf\xe9"));
    char narrow[16];
    EXPECT_EQ(GetWindowTextA(top, narrow, sizeof narrow), 4);
    EXPECT_STREQ(narrow, "Caf\xe9");
    EXPECT_EQ(GetWindowTextW(top, buffer, 64), 4);
    EXPECT_EQ(buffer[3], u'\u00e9');

    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(top, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());
    RECT rc;
    EXPECT_TRUE(GetClientRect(kids[1], &rc));
    EXPECT_EQ(rc.right, 16);
    EXPECT_TRUE(IsWindowVisible(kids[1]));
    // Hiding the parent makes the child count as not visible, though the child itself was never
    // hidden.
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(kids[1]));

    // A class cannot go while windows of it exist; the same call succeeds once they are destroyed.
    EXPECT_FALSE(UnregisterClassW(u"Halvoran", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    // Drops the four WM_CREATE entries, so the log then holds one WM_DESTROY for the parent and
    // one for each of the three children.
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(top));
    // The parent hears of its end first, then its children.
    ASSERT_EQ(g_log.size(), 4u);
    EXPECT_EQ(g_log[0], std::make_pair(top, static_cast<UINT>(WM_DESTROY)));
    for (HWND h : {top, kids[0], kids[1], kids[2]}) EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(UnregisterClassW(u"Halvoran", 0));
}

// A window keeps the big and the small icon it is given, each answered with the one before.
TEST_F(WindowTest, WindowIconsAreKeptByKind) {
    HWND top = CreateWindowExW(0, u"Static", u"icons", WS_OVERLAPPED, 0, 0, 1, 1, 0, 0, 0, nullptr);
    ASSERT_NE(top, 0u);
    // Each row expects the icon last set for the same kind: setting the big icon to 43 answers 41,
    // not the 42 that was set for the small one in between. The icons are plain numbers, which are
    // only stored and given back. An icon of 0 takes the small one away and still answers 42.
    const struct {
        WPARAM kind;
        LPARAM icon;
        LRESULT before;
    } rows[] = {{ICON_BIG, 41, 0}, {ICON_SMALL, 42, 0}, {ICON_BIG, 43, 41}, {ICON_SMALL, 0, 42}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " " + std::to_string(row.icon));
        EXPECT_EQ(SendMessageW(top, WM_SETICON, row.kind, row.icon), row.before);
        EXPECT_EQ(SendMessageW(top, WM_GETICON, row.kind, 0), row.icon);
    }
    EXPECT_EQ(SendMessageW(top, WM_GETICON, ICON_BIG, 0), 43);
    // A kind that does not exist answers 0, not one of the icons kept.
    EXPECT_EQ(SendMessageW(top, WM_GETICON, 7, 0), 0);
    DestroyWindow(top);
}

// Covers the two ways to another thread's window: a post is queued and carries its pointer
// unchanged, while a send runs the procedure on the window's thread and waits for the result.
TEST_F(WindowTest, PostsKeepPointersInProcessAndSendsRunOnTheOwnerThread) {
    HWND hwnd = MakeWindow(u"Poster", u"poster");
    ASSERT_NE(hwnd, 0u);
    // Ownership goes with the message: the poster lets go of the string and whoever takes the
    // message deletes it, here through the received pointer.
    auto* heap = new std::string("from the login thread");
    std::thread poster([&] { PostMessageW(hwnd, WM_USER + 5, 7, reinterpret_cast<LPARAM>(heap)); });
    // Joined before looking, so the message is already queued and PeekMessageW need not wait.
    poster.join();
    MSG m;
    // PM_NOREMOVE leaves the message in the queue, so the next call finds it again; after
    // PM_REMOVE a third look finds nothing.
    ASSERT_TRUE(PeekMessageW(&m, hwnd, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageW(&m, hwnd, WM_USER + 5, WM_USER + 5, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    auto* received = reinterpret_cast<std::string*>(m.lParam);
    EXPECT_EQ(received, heap);
    EXPECT_EQ(*received, "from the login thread");
    delete received;
    EXPECT_FALSE(PeekMessageW(&m, hwnd, WM_USER + 5, WM_USER + 5, PM_REMOVE));

    // A send from another thread blocks until this thread serves it inside GetMessage.
    LRESULT result = 0;
    // The post comes after the send has returned, so WM_USER + 2 ends the loop below only when the
    // result is in. Joining before the loop would hang, because the send needs this thread to
    // serve it.
    std::thread sender([&] {
        result = SendMessageW(hwnd, WM_USER + 1, 21, 0);
        PostMessageW(hwnd, WM_USER + 2, 0, 0);
    });
    while (GetMessageW(&m, 0, 0, 0) && m.message != WM_USER + 2) DispatchMessageW(&m);
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(g_procThread.load(), GetCurrentThreadId());

    // WM_QUIT makes GetMessageW return 0, with the exit code in wParam.
    PostQuitMessage(2);
    EXPECT_FALSE(GetMessageW(&m, 0, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 2u);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, WindowsOfAnEndedThreadAreGoneAndSendsToThemFail) {
    // A window belongs to the thread that made it and ends with it. After the join the handle is a
    // number that no longer names a window.
    HWND hwnd = 0;
    std::thread t([&] { hwnd = MakeWindow(u"Short", u"short-lived"); });
    t.join();
    ASSERT_NE(hwnd, 0u);
    EXPECT_FALSE(IsWindow(hwnd));
    // LogProc would have answered 2, so 0 shows that it did not run.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 1, 0), 0);
    EXPECT_EQ(FindWindowW(u"Short", nullptr), 0u);
}

TEST_F(WindowTest, SendIsServedWhileTheOwnerSitsInAMessageBox) {
    host::UseVirtualClock(1000);
    // The answer is due 1000 ms on in virtual time, and nothing but the sender's AdvanceClock gets
    // there. The box therefore stays up until the send has been served.
    Answers("AFTER 1000 YES\n");
    HWND hwnd = MakeWindow(u"Owner", u"owner");
    ASSERT_NE(hwnd, 0u);
    LRESULT result = 0;
    HWND box = 0;
    // Runs beside the box, since MessageBoxW holds this thread until the answer. It looks for the
    // box up to 2000 times, 5 ms apart, about ten seconds, and then goes on regardless, so that
    // the clock still moves and the box can end.
    std::thread sender([&] {
        // The box is a real window on the display while it is up.
        for (int i = 0; i < 2000 && box == 0; ++i) {
            box = FindWindowW(nullptr, u"Status");
            if (box == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The send has to return before the clock moves; the other way round the box could be
        // gone, and with it the message loop that serves the send.
        result = SendMessageW(hwnd, WM_USER + 1, 50, 0);
        host::AdvanceClock(1000);
    });
    int answer = MessageBoxW(hwnd, u"Connecting...", u"Status", MB_YESNO | MB_ICONQUESTION);
    sender.join();
    EXPECT_NE(box, 0u);
    EXPECT_EQ(result, 100);
    EXPECT_EQ(g_procThread.load(), GetCurrentThreadId());
    EXPECT_EQ(answer, IDYES);
    EXPECT_FALSE(IsWindow(box));
    // Style 0x24 is MB_YESNO (4) with MB_ICONQUESTION (0x20), and answer 6 is IDYES.
    EXPECT_NE(UiLog().find("caption=\"Status\" text=\"Connecting...\" style=0x00000024 answer=6"),
              std::string::npos)
        << UiLog();
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, ScriptedAnswersAreConsumedInOrderAcrossProcesses) {
    // Comment lines and blank lines are no answers, so this holds three: NO, DEFAULT and IDCANCEL,
    // a name being accepted with or without its ID prefix. Each box uses up one line, whichever
    // process shows it.
    Answers("# answers\nNO\n\nDEFAULT\nIDCANCEL\n");
    struct Case {
        UINT type;
        int expected;
    } cases[] = {
        {MB_YESNO, IDNO},                         // NO
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},  // DEFAULT: the second button
    };
    for (const auto& c : cases) EXPECT_EQ(MessageBoxA(0, "text", "caption", c.type), c.expected);
    // The next line is another process's.
    auto r = RunProcess({Peer(), "msgbox", "Other", "from B", "1"});
    // IDCANCEL is 2, the third line of the script: the peer goes on where this process stopped.
    EXPECT_EQ(r.out, "answer 2\n");
    // The file has run out: the default button.
    EXPECT_EQ(MessageBoxW(0, u"last", u"End", MB_YESNO | MB_DEFBUTTON2), IDNO);
    MessageBeep(0x30);
    std::string log = UiLog();
    EXPECT_NE(log.find("caption=\"Other\" text=\"from B\" style=0x00000001 answer=2"),
              std::string::npos);
    // Style 0x104 is MB_YESNO (4) with MB_DEFBUTTON2 (0x100), and answer 7 is IDNO, the second
    // button.
    EXPECT_NE(log.find("caption=\"End\" text=\"last\" style=0x00000104 answer=7"),
              std::string::npos);
    EXPECT_NE(log.find("MessageBeep pid="), std::string::npos);
}

TEST_F(WindowTest, TimersFireAsTheVirtualClockMoves) {
    // The timer is set at 5000 with a period of 500, so it is due at 5500: 499 ms later nothing
    // has come, and one more millisecond brings the message.
    host::UseVirtualClock(5000);
    HWND hwnd = MakeWindow(u"Timed", u"timed");
    ValidateRect(hwnd, nullptr);  // nothing but the timer in the queue
    ASSERT_EQ(SetTimer(hwnd, 1001, 500, nullptr), 1001u);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    host::AdvanceClock(499);
    EXPECT_FALSE(PeekMessageW(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    host::AdvanceClock(1);
    ASSERT_TRUE(PeekMessageW(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.hwnd, hwnd);
    EXPECT_EQ(m.wParam, 1001u);
    // One period gives one message; the timer is not reported again until the next is over.
    EXPECT_FALSE(PeekMessageW(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));

    // A message wait wakes for the timer when the clock gets there.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Moves the clock from 5500 to 6000, the next due time, while this thread may already be
    // waiting without limit.
    std::thread advance([] { host::AdvanceClock(500); });
    // With one handle, WAIT_OBJECT_0 + 1 means that input arrived, not that the event was set.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT),
              WAIT_OBJECT_0 + 1);
    advance.join();
    EXPECT_TRUE(PeekMessageW(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    // The event resets itself: the first wait uses up the signal, so the second, with no time to
    // wait, times out.
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_TIMEOUT));

    EXPECT_TRUE(KillTimer(hwnd, 1001));
    // Ten periods pass, and the removed timer sends nothing.
    host::AdvanceClock(5000);
    EXPECT_FALSE(PeekMessageW(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    CloseHandle(event);
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, AnotherProcessFindsSendsCopyDataAndRegistersTheSameNumbers) {
    // The peer makes a window of this class and title and registers the two names. It first writes
    // its handle, then the numbers, and the lines have to be read in that order.
    ChildProcess a({Peer(), "serve", "Halvoran", "Halvoran A", "WM_SETTINGS", "RasDialEvent"});
    std::string line;
    ASSERT_TRUE(a.ReadLine(line));
    ASSERT_EQ(line.rfind("hwnd ", 0), 0u) << line;
    HWND remote = static_cast<HWND>(std::stoul(line.substr(5)));
    ASSERT_TRUE(a.ReadLine(line));
    // Spelled in another case than the peer's and once through the A form; the numbers must still
    // agree in both processes and lie from 0xC000 up.
    UINT settings = RegisterWindowMessageW(u"wm_settings");
    UINT rasDial = RegisterWindowMessageA("RASDIALEVENT");
    EXPECT_GE(settings, 0xC000u);
    EXPECT_EQ(line, "reg " + std::to_string(settings) + " " + std::to_string(rasDial));
    EXPECT_NE(settings, rasDial);

    // Found by class and title ignoring case; the process and thread are A's.
    EXPECT_EQ(FindWindowW(u"HALVORAN", u"halvoran a"), remote);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(remote, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(a.Pid()));
    EXPECT_TRUE(IsWindow(remote));
    WCHAR cls[16];
    EXPECT_EQ(GetClassNameW(remote, cls, 16), 8);

    // The exact bytes, with the receiver's result.
    const unsigned char bytes[] = {0x00, 0xFF, 'A', 0x0D, 0x0A, 0xE9, 0x00, 0x00, 0x7F};
    // The 3 is the sender's own number and the size is 9, the two figures in the peer's line.
    COPYDATASTRUCT cds{3, sizeof bytes, const_cast<unsigned char*>(bytes)};
    EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1009);
    ASSERT_TRUE(a.ReadLine(line));
    EXPECT_EQ(line, "copydata 3 9 00ff410d0ae900007f");

    EXPECT_TRUE(SetWindowTextW(remote, u"Renamed \u00e9"));
    ASSERT_TRUE(a.ReadLine(line));
    // The peer writes the new title in code page 1252, one byte for U+00E9, and its length is 9
    // characters.
    EXPECT_EQ(line, "settext Renamed \xe9");
    WCHAR title[32];
    EXPECT_EQ(GetWindowTextW(remote, title, 32), 9);

    // Not from another device, even on the same display.
    auto other = Device().string() + "-other";
    // A child process inherits the environment, so this one looks from a different device. The
    // variable is set back right after, before this test goes on to use its own device.
    setenv("HOST_DEVICE", other.c_str(), 1);
    auto r = RunProcess({Peer(), "find", "Halvoran", "Renamed \xc3\xa9"});
    setenv("HOST_DEVICE", Device().c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(other, ec);
    EXPECT_EQ(r.out, "found 0\n");

    // Destroying another process's window: its own thread destroys it, and it ends.
    EXPECT_TRUE(DestroyWindow(remote));
    // The peer ends by itself with code 0 once its window is gone; from then on the handle names
    // nothing and a send to it returns 0.
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_FALSE(IsWindow(remote));
    EXPECT_EQ(SendMessageW(remote, WM_USER, 0, 0), 0);
}

TEST_F(WindowTest, BroadcastFromAnotherProcessReachesOurWindow) {
    // The window has to exist before the peer broadcasts, and the log is cleared after its
    // creation.
    HWND hwnd = MakeWindow(u"Listener", u"listener");
    UINT wakeup = RegisterWindowMessageW(u"WM_WAKEUP");
    g_log.clear();
    auto r = RunProcess({Peer(), "broadcast", "wm_wakeup", "5", "6"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The peer registers the name in lower case and must get the same number as this process.
    EXPECT_EQ(r.out, "broadcast " + std::to_string(wakeup) + " 1\n");
    // The message reaches LogProc while PumpUntil serves this thread's queue. The whole log is
    // searched, so other logged messages do not matter.
    EXPECT_TRUE(PumpUntil([&] {
        for (auto& [h, msg] : g_log)
            if (h == hwnd && msg == wakeup) return true;
        return false;
    }));
    DestroyWindow(hwnd);
}

TEST_F(WindowTest, EnumWindowsListsTheDeviceTopmostFirst) {
    HWND first = MakeWindow(u"Enum", u"first");
    HWND second = MakeWindow(u"Enum", u"second");
    std::vector<HWND> seen;
    // The list travels through lParam because a lambda used as a callback cannot capture;
    // returning TRUE continues the enumeration.
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // A new window goes on top, so the later one comes first. The comparison is exact: another
    // top-level window on this device would fail it.
    EXPECT_EQ(seen, (std::vector<HWND>{second, first}));
    // Raised without moving or resizing, the first window now leads the order.
    SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(second, GW_HWNDFIRST), first);
    EXPECT_TRUE(SetForegroundWindow(second));
    EXPECT_EQ(GetForegroundWindow(), second);
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST_F(WindowTest, PaintingAndPixelsOfOurOwnAndAnotherProcessesWindow) {
    // Made 100 by 200, so the probes at x = 99 lie in the last column and x = 100 is outside.
    HWND hwnd = MakeWindow(u"Canvas", u"canvas", WS_VISIBLE, 0, 100, 200);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, 0u);
    RECT all{0, 0, 100, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    MoveToEx(dc, 0, 78, nullptr);
    // The end point is not drawn: the line covers x = 0 to 99 on row 78 and leaves rows 77 and 79
    // white.
    LineTo(dc, 100, 78);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    // FillRect leaves out the right and bottom edges, so 19,109 is the last green pixel and 20,110
    // is white.
    RECT block{10, 100, 20, 110};
    FillRect(dc, &block, green);
    DeleteObject(green);
    struct Probe {
        int x, y;
        COLORREF colour;
    } probes[] = {{0, 78, RGB(0, 0, 0)},        {99, 78, RGB(0, 0, 0)},
                  {50, 77, RGB(255, 255, 255)}, {50, 79, RGB(255, 255, 255)},
                  {10, 100, RGB(0, 160, 0)},    {19, 109, RGB(0, 160, 0)},
                  {20, 110, RGB(255, 255, 255)}};
    for (const auto& p : probes) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << p.x << "," << p.y;
    // A pixel outside the window gives CLR_INVALID, not a colour.
    EXPECT_EQ(GetPixel(dc, 100, 0), CLR_INVALID);
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);

    ChildProcess b({Peer(), "paint", "Toolbar", "toolbar"});
    std::string line;
    ASSERT_TRUE(b.ReadLine(line));
    HWND remote = static_cast<HWND>(std::stoul(line.substr(5)));
    ASSERT_TRUE(b.ReadLine(line));
    // Wait for this line before reading pixels; the handle is written before the painting is done.
    EXPECT_EQ(line, "painted");
    HDC remoteDc = GetDC(remote);
    ASSERT_NE(remoteDc, 0u);
    EXPECT_EQ(GetPixel(remoteDc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(remoteDc, 20, 20), RGB(255, 255, 255));
    ReleaseDC(remote, remoteDc);
    // Posted, so this thread does not wait for the peer's window; the peer's end is awaited next.
    PostMessageW(remote, WM_CLOSE, 0, 0);
    EXPECT_EQ(b.Wait(), 0);
}

// Holds -1 until InSendProc has handled its message, then 1 for a send from another thread and 0
// for a direct call.
std::atomic<int> g_inSend{-1};

// Answers 70 so that the caller can tell this branch from the default procedure, and takes note of
// InSendMessage while the message is being handled, the time for which it is meaningful.
LRESULT CALLBACK InSendProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER + 7) {
        g_inSend = InSendMessage() ? 1 : 0;
        return 70;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The A forms of the window calls take and give code page 1252 text and meet the W forms.
TEST_F(WindowTest, AFormsMeetTheWFormsOfAWindow) {
    // In code page 1252 byte 0x80 is U+20AC and 0x9F is U+0178. Neither equals its own byte value,
    // so merely widening the bytes would fail here.
    std::string cls = "A\x80\x9F";
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = cls.c_str();
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND hwnd =
        CreateWindowExA(0, cls.c_str(), "t\x80", WS_VISIBLE, 0, 0, 30, 20, 0, 0, 0, nullptr);
    ASSERT_NE(hwnd, 0u);
    char name[16];
    EXPECT_EQ(GetClassNameA(hwnd, name, sizeof name), 3);
    EXPECT_EQ(std::string(name), cls);
    WCHAR wide[16];
    GetClassNameW(hwnd, wide, 16);
    EXPECT_EQ(std::u16string(wide), u"A\u20AC\u0178");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 2);
    GetWindowTextW(hwnd, wide, 16);
    EXPECT_EQ(std::u16string(wide), u"t\u20AC");
    EXPECT_EQ(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x\x9F!")), TRUE);
    GetWindowTextW(hwnd, wide, 16);
    EXPECT_EQ(std::u16string(wide), u"x\u0178!");
    // The length counts characters and is the same through both forms: "x", U+0178 and "!" make 3.
    EXPECT_EQ(CallWindowProcA(DefWindowProcA, hwnd, WM_GETTEXTLENGTH, 0, 0), 3);
    EXPECT_EQ(CallWindowProcW(DefWindowProcW, hwnd, WM_GETTEXTLENGTH, 0, 0), 3);

    EXPECT_TRUE(PostMessageA(hwnd, WM_USER + 3, 5, 6));
    // The high word tells what is in the queue, the low word what was added since the last call; a
    // fresh post sets both. Once the message is taken, the status is 0.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE),
              static_cast<DWORD>(QS_POSTMESSAGE << 16 | QS_POSTMESSAGE));
    EXPECT_EQ(GetQueueStatus(QS_TIMER), 0u);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, hwnd, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.lParam, 6);
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), 0u);

    // Each set returns the value before it, 0 and then 77; the long and the pointer form use the
    // same slot.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 77);
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, 78), 77);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 78);

    // Position 5,6 and size 40 by 30 give a right edge of 45 and a bottom of 36.
    EXPECT_TRUE(MoveWindow(hwnd, 5, 6, 40, 30, TRUE));
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.top, 6);
    EXPECT_EQ(rc.right, 45);
    EXPECT_EQ(rc.bottom, 36);
    EXPECT_TRUE(InvalidateRect(hwnd, nullptr, TRUE));
    // A handle that names no window is refused.
    EXPECT_FALSE(InvalidateRect(0x7FFFFFF0u, nullptr, TRUE));

    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_FALSE(EnableWindow(hwnd, FALSE));  // it was enabled
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(EnableWindow(hwnd, TRUE));  // it was disabled
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassA(cls.c_str(), 0));
}

// Runs the same message twice, first called on the window's own thread and then sent from another,
// and compares what InSendMessage said each time.
TEST_F(WindowTest, InSendMessageTellsASendFromAnotherThread) {
    HWND hwnd = testing_support::MakeWindow(u"InSend", InSendProc, u"", 0, 1, 1);
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 0, 0), 70);
    EXPECT_EQ(g_inSend.load(), 0);  // a call on its own thread is no send
    DWORD_PTR result = 0;
    LRESULT ok = 0;
    std::thread sender([&] {
        // The return value says only that the send was served in time; the procedure's 70 comes
        // back through result. The limit of 10000 ms ends the wait if this thread never serves it.
        ok = SendMessageTimeoutW(hwnd, WM_USER + 7, 0, 0, SMTO_NORMAL, 10000, &result);
        // Posted after the send is over, so the loop below ends only when ok and result are set.
        PostMessageW(hwnd, WM_USER + 8, 0, 0);
    });
    MSG m;
    while (GetMessageW(&m, 0, 0, 0) && m.message != WM_USER + 8) DispatchMessageW(&m);
    sender.join();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(result, 70u);
    EXPECT_EQ(g_inSend.load(), 1);
    DestroyWindow(hwnd);
}

}  // namespace
