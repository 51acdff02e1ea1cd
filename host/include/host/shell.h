// The shell: starting programs and shortcuts, special folders, the handheld's shell dialog
// calls, taskbar notification icons and the handling of an application's user notifications.
#pragma once

#include <string>
#include <vector>

#include "window.h"
#include "winerror.h"
#include "wintypes.h"

#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif
#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

// ---- Special folders

#define CSIDL_PERSONAL 0x0005

// CSIDL_PERSONAL is "\My Documents", created when fCreate asks for it. lpszPath holds at least
// MAX_PATH characters. Other folders fail (FALSE).
HOSTAPI BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate);
HOSTAPI BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate);

// ---- Starting programs and shortcuts

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

// hInstApp after a failure (above 32 means success).
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

typedef struct _SHELLEXECUTEINFOA {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;

// Opens lpFile with a verb ("open" when none is given). With "open", lpFile may be
//   - an installed program (a device path, see host/process.h), started through CreateProcess
//     with lpParameters as its ONE argument, exactly as given (none when it is null or empty);
//   - a shortcut, a file whose name ends in ".lnk" holding the handheld's shortcut text
//         <count>#<command>
//     where <command> is the target program, in double quotes when it holds blanks, optionally
//     followed by arguments of its own, and <count> the number of characters of <command>
//     (only the first line counts; a count larger than the text takes the whole line). The
//     target starts with the shortcut's own arguments split as a command line, then
//     lpParameters as one more argument. Text without "<digits>#" fails with ERROR_BAD_FORMAT.
// Documents (a file that is no program) and URLs ("scheme:...") open with the program their
// class associates with the verb in the registry: the text default value of
//     HKEY_CLASSES_ROOT\<scheme>\shell\<verb>\command                  for a URL,
//     HKEY_CLASSES_ROOT\<class>\shell\<verb>\command, where <class> is the default value of
//     HKEY_CLASSES_ROOT\.<extension>, else HKEY_CLASSES_ROOT\.<extension>\shell\<verb>\command
// for a document that exists. In that command line %1 (or %L) stands for lpFile and %* for
// lpParameters; without %1 the file follows as one argument, and without %* the parameters
// do; the line starts its program as CreateProcess does (quoted or not). Without such a
// command: ERROR_NO_ASSOCIATION. Verbs other than "open" apply to documents and URLs only.
// lpDirectory, when not empty, is the program's current directory (else its own folder); the
// show command and hwnd are accepted and recorded. No error box is shown, whatever fMask says.
// With SEE_MASK_NOCLOSEPROCESS, hProcess is a handle to the started process that a wait ends
// on once it ends (the caller closes it); else hProcess is 0. hInstApp is 33 on success, else
// the SE_ERR_ value of the failure; GetLastError gives the failure (2 for a missing file, 3
// for a missing folder, 193 for a ".exe" file that is no program). cbSize must be the record's size
// (ERROR_INVALID_PARAMETER otherwise). Every call is appended to run/ui.log as
//     ShellExecuteEx pid=P verb="..." file="..." parameters="..." directory="..." show=N
//         mask=0xM error=E process=C
// (one line; C is the started process's id, 0 after a failure).
HOSTAPI BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
HOSTAPI BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);
// ShellExecuteEx without a process handle: the result is 33 on success, else the SE_ERR_
// value (the last error is set as well). Recorded as "ShellExecute pid=P ..." with mask=0x0.
HOSTAPI HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpVerb, LPCWSTR lpFile, LPCWSTR lpParameters,
                                LPCWSTR lpDirectory, int nShow);
HOSTAPI HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpVerb, LPCSTR lpFile, LPCSTR lpParameters,
                                LPCSTR lpDirectory, int nShow);

// The program that opens lpFile (taken in lpDirectory when relative), by the associations
// above, into lpResult (MAX_PATH characters): a program opens itself. The result is 33 on
// success; SE_ERR_NOASSOC (31) when no program is associated; SE_ERR_FNF or SE_ERR_PNF when
// the file or its folder is not there (lpResult is then empty). Recorded in run/ui.log as
//     FindExecutable pid=P file="..." directory="..." result=N program="..."
HOSTAPI HINSTANCE FindExecutableW(LPCWSTR lpFile, LPCWSTR lpDirectory, LPWSTR lpResult);
HOSTAPI HINSTANCE FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult);

// ---- The handheld's shell dialog calls

#define SHIDIM_FLAGS 0x0001

#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010

#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001

typedef struct tagSHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;

// Makes a dialog (a window of the calling process) a handheld dialog. Under the Pocket PC
// profile (profile.ini [Device] Platform=PocketPC) the host shows the navigation bar above it:
// a top-level window of class "HostNavBar" owned by the dialog, across the top of the screen,
// 26 pixels high, whose title is the navigation-bar text (the dialog's title until
// SHSetNavBarText changes it) and which never takes the activation. With SHIDIF_DONEBUTTON it
// holds the Done button, a child button with id IDOK (1) at its right, whose click sends
// WM_COMMAND with IDOK (BN_CLICKED, the button's window) to the dialog. SHIDIF_SIZEDLG,
// SHIDIF_SIZEDLGFULLSCREEN and SHIDIF_FULLSCREENNOMENUBAR place the dialog below the bar across
// the screen, down to the menu bar (26 pixels from the bottom) or, for the last, to the
// bottom. SHIDIF_SIPDOWN lowers the input panel (there is none). Other profiles change
// nothing. A missing record or a window that is not one of this process's fails with
// ERROR_INVALID_PARAMETER or ERROR_INVALID_WINDOW_HANDLE. Recorded in run/ui.log as
//     SHInitDialog pid=P dialog=0xH mask=0xM flags=0xF result=1|0
HOSTAPI BOOL SHInitDialog(PSHINITDLGINFO pshidi);
// Shows or lowers the input panel; there is none here, so it only records
//     SHSipShowIM pid=P flags=0xF
// and succeeds.
HOSTAPI BOOL SHSipShowIM(DWORD dwFlag);
// Sets the navigation-bar text of hwndRequester's dialog (its HostNavBar window's title, when
// it has one). Always succeeds, and records
//     SHSetNavBarText pid=P window=0xH text="..."
HOSTAPI BOOL SHSetNavBarText(HWND hwndRequester, LPCWSTR pszText);

// ---- Taskbar notification icons

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

// Both records hold 32-bit handles only, so they keep the platform's sizes: 88 bytes for the
// 8-bit form, 152 for the wide one.
typedef struct _NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
} NOTIFYICONDATAA, *PNOTIFYICONDATAA;

typedef struct _NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[64];
} NOTIFYICONDATAW, *PNOTIFYICONDATAW;

// Adds, changes or removes the icon (hWnd, uID) of this process; uFlags tell which of the
// callback message, icon and tip the record carries. Adding an icon that exists, or changing
// or removing one that does not, fails (ERROR_INVALID_PARAMETER, as does a cbSize that is not
// the record's size).
// When a system tray runs on the display (the freedesktop System Tray protocol), an icon is a
// window of the calling thread, 16 x 16 unless the tray sizes it, docked into the tray and
// drawing the icon centred; an icon added while no tray runs is still added, and is docked by
// a later NIM_MODIFY once a tray runs. With NIF_MESSAGE, mouse buttons on the docked icon post
// the callback message to hWnd with wParam uID and lParam WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_RBUTTONDOWN or WM_RBUTTONUP; the calling thread must pump messages for that, as a window
// thread does. Removing the icon, or destroying hWnd when it is a window of this process,
// takes the icon out of the tray. Every call is appended to run/ui.log as
//     Shell_NotifyIcon pid=P message=add|modify|delete window=0xH id=N flags=0xF
//         callback=0xC icon=0xI tip="..." result=1|0 docked=0xD
// (one line; callback, icon and tip are the icon's after the call, docked is the icon's window
// in the tray or 0).
HOSTAPI BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData);
HOSTAPI BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData);

namespace host {

// A tray icon of the device as its program last set it, for tools and tests (hostctl tray):
// the icon is the resource it was loaded from (number or name; empty when none or not a
// resource), docked the icon's window in a running tray (0 when not docked).
struct TrayIconRecord {
    HWND owner = 0;
    UINT id = 0;
    UINT callback = 0;
    std::string icon;
    std::string tip;  // UTF-8
    HWND docked = 0;
};
// The icons of every process of the device (kept under run/tray/, one file an icon, as each
// call leaves it), of owners that still exist, by owner and id.
HOSTCPP std::vector<TrayIconRecord> DeviceTrayIcons();

}  // namespace host

// ---- User notifications

// A notification is kept in the device (run/notify/, one file each) from
// CeSetUserNotificationEx until CeClearUserNotification, whichever process of the device set
// it, and read by `hostctl notify list`; `hostctl wakeup` starts the program of every event
// notification for NOTIFICATION_EVENT_WAKEUP with its arguments, as a device waking does.

#define CNT_EVENT 1
#define CNT_TIME 2
#define CNT_PERIOD 3
#define CNT_CLASSICTIME 4

#define NOTIFICATION_EVENT_NONE 0
#define NOTIFICATION_EVENT_TIME_CHANGE 1
#define NOTIFICATION_EVENT_SYNC_END 2
#define NOTIFICATION_EVENT_DEVICE_CHANGE 7
#define NOTIFICATION_EVENT_RS232_DETECTED 9
#define NOTIFICATION_EVENT_RESTORE_END 10
#define NOTIFICATION_EVENT_WAKEUP 11
#define NOTIFICATION_EVENT_TZ_CHANGE 12

// What starts a notification. It holds two pointers, so it grows on a 64-bit build: the
// handheld's record is 52 bytes, and dwSize may say either.
typedef struct UserNotificationTrigger {
    DWORD dwSize;
    DWORD dwType;
    DWORD dwEvent;
    WCHAR* lpszApplication;
    WCHAR* lpszArguments;
    SYSTEMTIME stStartTime;
    SYSTEMTIME stEndTime;
} CE_NOTIFICATION_TRIGGER, *PCE_NOTIFICATION_TRIGGER;

// What the user is shown; event notifications that run a program show nothing, and the host
// keeps no other kind.
typedef struct UserNotificationType {
    DWORD ActionFlags;
    WCHAR* pwszDialogTitle;
    WCHAR* pwszDialogText;
    WCHAR* pwszSound;
    DWORD nMaxSound;
    DWORD dwReserved;
} CE_USER_NOTIFICATION, *PCE_USER_NOTIFICATION;

// Registers (hNotification 0) or replaces (a handle this call gave) a notification and
// returns its handle, a nonzero number that fits 32 bits and is never given again on the
// device. Only CNT_EVENT triggers are kept (others: ERROR_NOT_SUPPORTED); the trigger must
// name a program (lpszApplication, at most MAX_PATH - 1 characters) and its dwSize be 52 or
// the record's size (ERROR_INVALID_PARAMETER); the arguments may be null. pceun is not kept.
// An unknown hNotification fails with ERROR_INVALID_HANDLE. Failures return 0.
HOSTAPI HANDLE CeSetUserNotificationEx(HANDLE hNotification, CE_NOTIFICATION_TRIGGER* pcnt,
                                       CE_USER_NOTIFICATION* pceun);
// Removes the notification; FALSE with ERROR_INVALID_HANDLE when the device has none of that
// handle (also one cleared before).
HOSTAPI BOOL CeClearUserNotification(HANDLE hNotification);

namespace host {

// A notification of the device, as CeSetUserNotificationEx left it (texts in UTF-8).
struct UserNotificationRecord {
    DWORD handle = 0;
    DWORD type = 0;
    DWORD event = 0;
    std::string application;
    std::string arguments;
};
// Every notification of the device, by handle.
HOSTCPP std::vector<UserNotificationRecord> DeviceUserNotifications();

}  // namespace host

// Marks the user notifications registered for the program `pszAppName` (a device path) as
// handled. Nothing here is left for the program to show, so this always succeeds; the call is
// appended to run/notify.log as
//     CeHandleAppNotifications pid=P path="..."
HOSTAPI BOOL CeHandleAppNotifications(LPCWSTR pszAppName);
