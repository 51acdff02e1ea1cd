// The client shell: the process-wide state of the main thread, the registered messages, and
// the operations that the other pieces of the client call back into.
#pragma once

#include <atomic>

#include "ResultError.h"
#include "host/sync.h"
#include "host/wintypes.h"

class HvProxy;
struct PlatStatus;

// Result codes of the shell (family 0x2005).
inline constexpr DWORD SHELL_NO_SYSTEM_ERROR = 0x20050001;
inline constexpr DWORD SHELL_NO_START_DIRECTORY = 0x20050002;
inline constexpr DWORD SHELL_NO_BROWSER_WINDOW = 0x2005000A;
inline constexpr DWORD SHELL_NO_SERVER_NAME = 0x2005000C;

// Result codes of the version-resource reader (family 0x2008).
inline constexpr DWORD VERSION_NO_SYSTEM_ERROR = 0x20080001;
inline constexpr DWORD VERSION_NOT_FOUND = 0x20080002;
inline constexpr DWORD VERSION_NOT_LOADED = 0x20080004;
inline constexpr DWORD VERSION_INVALID = 0x20080005;

// The file that WM_CONFIG_FILE applies from the program directory, and the answer of the
// provisioning reader when there is no such file.
inline constexpr WCHAR CONFIG_FILE_NAME[] = u"client.ini";
inline constexpr DWORD CONFIG_FILE_MISSING = 0x200F0006;

inline constexpr int PAGE_URL_CHARS = 128;  // terminator included

extern HINSTANCE g_hInstance;
extern HWND g_hWndMain;

// Registered in this order; 0 when the registration failed.
extern UINT WM_SETTINGS;
extern UINT WM_LOSTFOREGROUND;
extern UINT WM_SERVERMESSAGE;
extern UINT WM_WAKEUP;
extern UINT WM_LOGIN;
extern UINT WM_NETCONNECTED;
extern UINT WM_CONFIG_FILE;
extern UINT WM_UPDATE_SETTINGS;
// Written by Plat_StartBrand.
extern UINT g_uBrandMessage;

extern HANDLE g_hInstanceMutex;
extern HANDLE g_hLoggedInEvent;
extern HANDLE g_hShutdownEvent;
// 1 once the message loop has ended; read by the relay threads.
extern std::atomic<int> g_fShutdown;
// Written under g_csStopLogin, read without it.
extern std::atomic<int> g_fStopLogin;
extern CRITICAL_SECTION g_csStopLogin;
extern DWORD g_pLoginSocket;
extern HvProxy* g_pProxy;
extern CResultError g_ShellError;
// Read by the platform library's status callback on its own thread.
extern std::atomic<DWORD> g_dwLastResult;
extern WCHAR g_szStartPage[PAGE_URL_CHARS];
extern WCHAR g_szGreetPage[PAGE_URL_CHARS];

struct CmdLineFlags {
    BOOL fInstall;
    BOOL fUpgrade;
    BOOL fWakeUp;
};

CmdLineFlags ProcessCmdLine(LPCWSTR pszCmdLine);
BOOL RegisterClientMessages();
void SetStopLogin(int value);

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
HWND CreateMainWindow(HINSTANCE hInstance, int nCmdShow);
void DoServerConnect(WPARAM wParam, LPARAM lParam);
void HandleNotify(HINSTANCE hInstance);
void GetClientStatus(PlatStatus* pStatus, void* pOpaque);
void SendSettingsLogin(BOOL fStop);
void ShowErrorBox(const CResultError& pair);
int ClientMessageBox(LPCWSTR pszText, LPCWSTR pszCaption);
void OpenSettingsDialog();
void ApplyDialogSettings();
void StartUpdateCheck();

// The FileVersion of a module's version resource. 0 with both outputs written, or the failure
// code (also in `pair`); a block without fixed version information is a failure too, and the
// outputs are then left alone, so callers start them at 0.
DWORD GetFileVersion(HMODULE hModule, DWORD* pdwVersionMS, DWORD* pdwVersionLS, CResultError& pair);
