// Windows, window classes, messages, timers and message boxes.
//
// Windows are X11 windows on $DISPLAY, so they are real across processes: an HWND is the X
// window id. Each window carries X properties: its class (_HOST_CLASS), its title (_NET_WM_NAME
// and WM_NAME, UTF-8), its owning process and thread (_HOST_OWNER), and the id of its device
// (_HOST_DEVICE, a hash of the canonical device root), so that FindWindow, EnumWindows and
// broadcasts see only the windows of the caller's device even when devices share one display.
//
// Messages between processes travel over a Unix socket per process (abstract name "hvwin-PID",
// addressed from the window's _HOST_OWNER): sends, posts, WM_COPYDATA and WM_SETTEXT bytes and
// replies. A process's listener thread hands them to the owning thread's queue, which serves
// sent messages inside GetMessage, PeekMessage, MsgWaitForMultipleObjects, modal loops (message
// boxes) and its own SendMessage. Cross-process posts carry numbers only.
//
// Registered messages: the device keeps one table, run/winmsg.tab, one case-folded name per
// line; a name's number is 0xC000 plus its line index, so every process of the device gets the
// same dense, stable numbers.
//
// Windows created by a thread are destroyed (without calling their procedures) when the thread
// ends; sends to them fail at once from then on.
//
// Message boxes. With HOST_ANSWERS naming a file, MessageBox takes its answer from that file:
// one answer per line, consumed in order by every process of the device (the position is kept
// in run/answers.pos). Blank lines and lines starting with '#' are skipped. A line is
//     OK | CANCEL | ABORT | RETRY | IGNORE | YES | NO | DEFAULT | a number
// (also IDOK, IDYES, ...), answered at once without showing anything, or
//     AFTER <ms> <answer>
// which shows the box as a real window that serves messages until <ms> milliseconds of the host
// clock have passed (with a virtual clock: until the test advances it), then answers. DEFAULT,
// an unknown word and the end of the file all give the default button. Without HOST_ANSWERS
// the box waits for a person: Enter gives the default button, Escape gives Cancel (or the only
// button). Every box is appended to run/ui.log as one line:
//     MessageBox pid=P tid=T owner=0xH caption="..." text="..." style=0xS answer=N
// and MessageBeep as: MessageBeep pid=P tid=T type=0xS
#pragma once

#include <string>

#include "modules.h"
#include "winerror.h"
#include "wintypes.h"

typedef WORD ATOM;
typedef uint32_t HMENU;
typedef uint32_t HICON;
typedef uint32_t HCURSOR;
typedef uint32_t HBRUSH;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

// Holds a pointer, so it grows on a 64-bit build; nothing reads it as raw bytes.
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW;

// Holds a pointer (grows on a 64-bit build). Across processes the bytes are copied into the
// receiver and valid only during the call.
typedef struct tagCOPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_APPWINDOW 0x00040000L
// Windows CE: an "OK" button in the caption, which sends WM_COMMAND IDOK.
#define WS_EX_CAPTIONOKBTN 0x80000000L

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define CW_USEDEFAULT ((int)0x80000000)

#define HWND_DESKTOP ((HWND)0)
#define HWND_BROADCAST ((HWND)0xFFFF)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)0xFFFFFFFFu)
#define HWND_NOTOPMOST ((HWND)0xFFFFFFFEu)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_USERDATA GWL_USERDATA
#define GWLP_ID GWL_ID

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_WININICHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
// WM_SETICON and WM_GETICON: which of the window's icons.
#define ICON_SMALL 0
#define ICON_BIG 1
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCACTIVATE 0x0086
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MOUSEWHEEL 0x020A
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))
#define WM_HIBERNATE 0x03FF
#define WM_USER 0x0400
#define WM_APP 0x8000

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTMENU 5
#define HTBORDER 18
#define HTCLOSE 20
#define HTMINBUTTON 8
#define SC_MINIMIZE 0xF020
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_MENU 0x12
#define VK_DELETE 0x2E
#define VK_APPS 0x5D
#define VK_F1 0x70
#define VK_F10 0x79
// The punctuation keys of a US keyboard.
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Classes and windows.
HOSTAPI ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
HOSTAPI ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
HOSTAPI BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
HOSTAPI BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
HOSTAPI HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                             DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                             HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
HOSTAPI HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                             DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                             HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
#define CreateWindowW(c, t, s, x, y, w, h, p, m, i, l) \
    CreateWindowExW(0, c, t, s, x, y, w, h, p, m, i, l)
#define CreateWindowA(c, t, s, x, y, w, h, p, m, i, l) \
    CreateWindowExA(0, c, t, s, x, y, w, h, p, m, i, l)
// A window of another thread or process is destroyed by its own thread, as if it had called
// DestroyWindow itself; the call returns once that is done.
HOSTAPI BOOL DestroyWindow(HWND hWnd);
HOSTAPI LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HOSTAPI LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HOSTAPI LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                LPARAM lParam);
HOSTAPI LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                LPARAM lParam);
HOSTAPI LONG GetWindowLongW(HWND hWnd, int nIndex);
HOSTAPI LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
HOSTAPI LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
HOSTAPI LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
#define GetWindowLongA GetWindowLongW
#define SetWindowLongA SetWindowLongW
#define GetWindowLongPtrA GetWindowLongPtrW
#define SetWindowLongPtrA SetWindowLongPtrW

HOSTAPI int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
HOSTAPI int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
HOSTAPI int GetWindowTextLengthW(HWND hWnd);
HOSTAPI BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
HOSTAPI BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
HOSTAPI int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
HOSTAPI int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
HOSTAPI DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
HOSTAPI BOOL IsWindow(HWND hWnd);
HOSTAPI BOOL IsWindowVisible(HWND hWnd);
HOSTAPI BOOL IsWindowEnabled(HWND hWnd);
HOSTAPI BOOL EnableWindow(HWND hWnd, BOOL bEnable);
HOSTAPI BOOL ShowWindow(HWND hWnd, int nCmdShow);
HOSTAPI BOOL UpdateWindow(HWND hWnd);
HOSTAPI BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                          UINT uFlags);
HOSTAPI BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
HOSTAPI HWND GetWindow(HWND hWnd, UINT uCmd);
HOSTAPI HWND GetParent(HWND hWnd);
HOSTAPI BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
HOSTAPI BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
HOSTAPI BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
HOSTAPI BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// Returns the horizontal shift in the low word and the vertical one in the high word.
HOSTAPI int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
// Grows a client rectangle to the window rectangle of a top-level window of that style. Only
// windows with a caption have a frame here, child windows never do, and a menu bar is part of
// the client area (bMenu adds nothing).
HOSTAPI BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
HOSTAPI BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
HOSTAPI HWND GetForegroundWindow(void);
HOSTAPI BOOL SetForegroundWindow(HWND hWnd);
// The pop-up of this process owned by the window (directly or through other owned pop-ups) that
// was active last and is still shown; the window itself when there is none.
HOSTAPI HWND GetLastActivePopup(HWND hWnd);
HOSTAPI HWND GetDesktopWindow(void);
HOSTAPI HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
HOSTAPI HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
// Top-level windows of the caller's device, topmost first.
HOSTAPI BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);

// Messages.
HOSTAPI BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
HOSTAPI BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                          UINT wRemoveMsg);
HOSTAPI BOOL TranslateMessage(const MSG* lpMsg);
HOSTAPI LRESULT DispatchMessageW(const MSG* lpMsg);
#define GetMessageA GetMessageW
#define PeekMessageA PeekMessageW
#define DispatchMessageA DispatchMessageW
HOSTAPI void PostQuitMessage(int nExitCode);
HOSTAPI BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HOSTAPI BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HOSTAPI BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
#define PostThreadMessageA PostThreadMessageW
HOSTAPI LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HOSTAPI LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
HOSTAPI BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
#define SendNotifyMessageA SendNotifyMessageW
HOSTAPI LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                    UINT uTimeout, DWORD_PTR* lpdwResult);
#define SendMessageTimeoutA SendMessageTimeoutW
HOSTAPI BOOL InSendMessage(void);
HOSTAPI UINT RegisterWindowMessageW(LPCWSTR lpString);
HOSTAPI UINT RegisterWindowMessageA(LPCSTR lpString);
// The objects plus the thread's queue: WAIT_OBJECT_0 + nCount when a message of dwWakeMask
// (sent messages are always served first) is there.
HOSTAPI DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                        DWORD dwMilliseconds, DWORD dwWakeMask);
HOSTAPI DWORD GetQueueStatus(UINT flags);

// Mouse presses from the display. A second press of the same button on the same window within
// GetDoubleClickTime milliseconds of the first (by the display's clock) and within 2 pixels of
// it either way comes as WM_LBUTTONDBLCLK (WM_RBUTTONDBLCLK) to a window whose class has
// CS_DBLCLKS, and as a press again to other windows; a third press starts over.
HOSTAPI UINT GetDoubleClickTime(void);

// Timers on the host clock (virtual in tests: they fire as the clock is advanced).
//
// SetTimer and RegisterWindowMessage can fail on the platform when it runs short of timers or
// atoms; here they fail only when a test asks, through the device registry, so that every
// process of the device sees the request and a test can make it while a program runs. Under
// HKEY_LOCAL_MACHINE "Host\Failures", the REG_SZ value "SetTimer" lists timer ids (decimal,
// separated by commas; "*" for every timer) whose SetTimer returns 0 with
// ERROR_NO_SYSTEM_RESOURCES, and "RegisterWindowMessage" lists message names (case ignored,
// separated by commas; "*" for every name) whose registration returns 0 with
// ERROR_NOT_ENOUGH_MEMORY. The values are read at every call.
HOSTAPI UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
HOSTAPI BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Message boxes (see the top of this file for HOST_ANSWERS and run/ui.log).
HOSTAPI int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
HOSTAPI int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
HOSTAPI BOOL MessageBeep(UINT uType);

// ---- Help and context menus from the keyboard and the mouse
//
// F1 gives WM_HELP, sent to the window that has the keys (the focus, when it lies within the
// top-level window the key came to) with a HELPINFO of that window (HELPINFO_WINDOW, its id,
// context 0, the pointer's place on the screen). Shift+F10 and the menu key give WM_CONTEXTMENU
// to the same window, with wParam that window and lParam -1 (both coordinates -1); a right
// button let go over a window gives it WM_CONTEXTMENU from DefWindowProc, with wParam the window
// and lParam the pointer's place on the screen. Both come from TranslateMessage, as the key's
// character does, so a loop that translates its keys gets them. DefWindowProc passes WM_HELP and
// WM_CONTEXTMENU on from a child to its parent, and WM_HELP from an owned top-level window to
// its owner.

#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

// dwContextId is pointer-sized: the record grows on a 64-bit build (32 bytes, 28 on Win32).
typedef struct tagHELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;

// The pointer's place on the screen; FALSE (ERROR_NOT_READY) without a display.
HOSTAPI BOOL GetCursorPos(LPPOINT lpPoint);
// Whether the window is minimized (WS_MINIMIZE): hidden with ShowWindow(SW_MINIMIZE) or
// SC_MINIMIZE until it is restored.
HOSTAPI BOOL IsIconic(HWND hWnd);
// Whether the window is maximized (WS_MAXIMIZE): made with that style, or shown with
// SW_SHOWMAXIMIZED, which fills the screen with it, until SW_RESTORE or SW_SHOWNORMAL puts it
// back where it was.
HOSTAPI BOOL IsZoomed(HWND hWnd);

// ---- The cursor and termination signals

typedef uint32_t HCURSOR;

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_HAND MAKEINTRESOURCEW(32649)

// With hInstance 0 a system cursor (an IDC_ value), whose handle is its number; otherwise the
// module's cursor resource of that name, at 32 x 32 if it has that size (as LoadIcon chooses).
// Anything else gives 0 with ERROR_RESOURCE_NAME_NOT_FOUND (ERROR_INVALID_DATA for an image
// that cannot be read).
HOSTAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
HOSTAPI HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
// A new handle showing the same cursor, which lives until DestroyCursor of it whatever becomes
// of the original; 0 for what is no cursor. DrawIcon draws a resource cursor's picture.
HOSTAPI HCURSOR CopyCursor(HCURSOR hCursor);
// Frees a cursor loaded from a module or copied; a system cursor is shared and stays (TRUE).
HOSTAPI BOOL DestroyCursor(HCURSOR hCursor);
// Makes the cursor the process's current one and returns the previous (initially the arrow).
// The display keeps its own pointer; the choice is recorded for the program and for tests
// (host::CurrentCursor).
HOSTAPI HCURSOR SetCursor(HCURSOR hCursor);

#define OBJID_MENU ((LONG)0xFFFFFFFD)

namespace host {

HOSTCPP HCURSOR CurrentCursor();

// What the control `id` of a window (of any process of the device) shows, for tools and tests
// (hostctl ctl): UTF-8 lines of "name: value", in this order:
//     class: CLASS
//     text: TEXT                   "(password)" for a password field, whose text never leaves
//     state: enabled visible checked indeterminate read-only focused   (those that hold)
//     icon: ID | bitmap: ID        a button's image or a static's picture: the resource it was
//                                  loaded from (its number or name), "none", "(not a resource)"
//     item N: TEXT [(selected)]    a combo box's items, a tab control's tabs in their order
//     column N: HEADING (width W)  a list view's columns, then its items:
//     item N: TEXT | SUB... (image I) [(selected)]
//     rect: LEFT TOP RIGHT BOTTOM  in the window's client area
// The id OBJID_MENU describes the window's menu bar (which lies above the client area, so its
// rectangle's top is negative):
//     class: menu bar
//     text: TITLE TITLE...         the titles without their mnemonic marks
//     item N: TITLE (rect L T R B) each title as the menu gives it, and where it stands
//     rect: LEFT TOP RIGHT BOTTOM
// The window's own thread reads it, with the control's messages. False when the window or the
// control does not exist or its process does not answer.
HOSTCPP bool DescribeControl(HWND window, int id, std::string& text);

// Ctrl-C (SIGINT) and SIGTERM as a window message: from this call on, each of the two signals
// posts `message` (wParam 0, lParam 0) to `window` instead of ending the process, so that the
// program ends in its own order. The handler only writes to a pipe; a watcher thread posts.
// A later call names another window (0 restores the signals' default action). Programs
// started afterwards get the default action, as exec always gives them.
HOSTCPP void PostOnTerminateSignal(HWND window, UINT message);

}  // namespace host
