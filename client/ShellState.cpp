// The client shell's process-wide state, shared by the program's main thread and the pieces of
// its library (the network monitor, the local proxy and its relays).
#include <atomic>

#include "Shell.h"
#include "host/sync.h"

HINSTANCE g_hInstance = 0;
HWND g_hWndMain = 0;
UINT WM_SETTINGS = 0;
UINT WM_LOSTFOREGROUND = 0;
UINT WM_SERVERMESSAGE = 0;
UINT WM_WAKEUP = 0;
UINT WM_LOGIN = 0;
UINT WM_NETCONNECTED = 0;
UINT WM_CONFIG_FILE = 0;
UINT WM_UPDATE_SETTINGS = 0;
UINT g_uBrandMessage = 0;
HANDLE g_hInstanceMutex = 0;
HANDLE g_hLoggedInEvent = 0;
HANDLE g_hShutdownEvent = 0;
std::atomic<int> g_fShutdown{0};
std::atomic<int> g_fStopLogin{0};
CRITICAL_SECTION g_csStopLogin;
DWORD g_pLoginSocket = static_cast<DWORD>(-1);
HvProxy* g_pProxy = nullptr;
CResultError g_ShellError;
std::atomic<DWORD> g_dwLastResult{0};
WCHAR g_szStartPage[PAGE_URL_CHARS] = {};
WCHAR g_szGreetPage[PAGE_URL_CHARS] = {};

namespace {

// Set up before the program's main function runs, like the trace log's lock.
struct StopLoginLock {
    StopLoginLock() { InitializeCriticalSection(&g_csStopLogin); }
    ~StopLoginLock() { DeleteCriticalSection(&g_csStopLogin); }
} g_stopLoginLock;

}  // namespace
