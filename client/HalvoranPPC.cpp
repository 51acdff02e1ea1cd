// The handheld client's program entry: start-up in its fixed order, the message loop, and the
// shut-down.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ClientSettings.h"
#include "ConnectStateChange.h"
#include "HvProxy.h"
#include "NetMonitor.h"
#include "PlatformDll.h"
#include "ServerDiscovery.h"
#include "Shell.h"
#include "SvrConnectionMgr.h"
#include "TraceLog.h"
#include "TransportDll.h"
#include "host/process.h"
#include "host/text.h"
#include "host/win32.h"

namespace {

constexpr WCHAR kInstanceMutex[] = u"HALVORAN_MUTEX";
constexpr WCHAR kLoggedInEvent[] = u"QuarLoggedIn";
constexpr WCHAR kNoMutexText[] =
    u"Error: Cannot create system resource, please reset your device then try again.";
constexpr char kProxyAddress[] = "127.0.0.1";
constexpr DWORD kProxyPort = 8000;
constexpr UINT kStartDirectoryString = 2;
constexpr int kTransportNameChars = 260;

// SetPlatformStringLoader takes a plain function, so this one forwards to the member of
// g_PlatformDll.
int LoadPlatformString(UINT id, LPWSTR buffer, int chars) {
    return g_PlatformDll.Plat_LoadString(id, buffer, chars);
}

// 0 for the first instance, 1 when this one must end.
int PrevInstance(BOOL fWakeUp) {
    CTraceScope trace(u"PrevInstance");
    g_hInstanceMutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);
    if (g_hInstanceMutex == 0) {
        trace.Error(u"CreateMutex failed (%u)", GetLastError());
        MessageBoxW(0, kNoMutexText, u"Halvoran", MB_OK);
        return 1;
    }
    // CreateMutexW also succeeds when the mutex exists and shows it only through the last error,
    // so no other call may come between the two.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // A handle kept here would keep the mutex alive after the first instance had closed its
        // own.
        CloseHandle(g_hInstanceMutex);
        g_hInstanceMutex = 0;
        trace.Info(u"another instance runs: %s", fWakeUp ? u"WM_WAKEUP" : u"WM_SETTINGS");
        // The running instance is reached by broadcast, as its window is not known here. The
        // message numbers are registered ones, so RegisterClientMessages must have run in both
        // processes.
        SendNotifyMessageW(HWND_BROADCAST, fWakeUp ? WM_WAKEUP : WM_SETTINGS, 0, 0);
        return 1;
    }
    return 0;
}

void CreateClientEvents() {
    // Both events are manual-reset and start unset. An auto-reset shutdown event would be used up
    // by the first wait, such as the poll in ShuttingDown, and later waiters would miss it. The
    // logged-in event has a name so that other processes can open it.
    g_hLoggedInEvent = CreateEventW(nullptr, TRUE, FALSE, kLoggedInEvent);
    g_hShutdownEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Takes the first name to be had: the configured one, then a discovered one, then the default. The
// last two are stored in the settings, where WinMain reads the name for the platform library.
void ResolveServerName() {
    CTraceScope trace(u"ResolveServerName");
    WCHAR configured[PLAT_SERVER_CHARS] = {};
    if (g_ClientSettings.GetServerName(configured, PLAT_SERVER_CHARS) && configured[0] != 0) return;

    HCURSOR previous = SetCursor(LoadCursorW(0, IDC_WAIT));
    char* found = DiscoverServer();
    if (found != nullptr && found[0] != 0) {
        trace.Info(u"discovered server %hs", found);
        g_ClientSettings.SetServerNameA(found);
    } else {
        WCHAR fallback[PLAT_SERVER_CHARS] = {};
        g_ClientSettings.GetDefaultServerName(fallback, PLAT_SERVER_CHARS);
        char name[PLAT_SERVER_CHARS] = {};
        // With length -1 the terminator is converted and counted too, so a result above 0 means a
        // complete, terminated name.
        if (fallback[0] != 0 && WideCharToMultiByte(CP_ACP, 0, fallback, -1, name, sizeof(name),
                                                    nullptr, nullptr) > 0) {
            trace.Info(u"default server %s", fallback);
            g_ClientSettings.SetServerNameA(name);
        } else {
            trace.Error(u"no server name");
            // The failure is only recorded; start-up goes on without a server name.
            g_ShellError.SetFailure(SHELL_NO_SERVER_NAME, SHELL_NO_SYSTEM_ERROR);
        }
    }
    // The text from DiscoverServer belongs to this function. It may be null here, which free
    // accepts.
    std::free(found);
    SetCursor(previous);
}

// "file://" + directory + page into a field of PAGE_URL_CHARS; a URL that does not fit leaves
// the field empty rather than cut.
bool MakePageUrl(WCHAR* field, LPCWSTR directory, LPCWSTR page) {
    if (swprintf(field, PAGE_URL_CHARS, u"file://%s%s", directory, page) < 0) {
        field[0] = 0;
        return false;
    }
    return true;
}

void BuildPageUrls() {
    CTraceScope trace(u"BuildPageUrls");
    WCHAR directory[MAX_PATH] = {};
    // Without the start directory neither page is built, so the greeting page stays unset as well.
    if (g_PlatformDll.Plat_LoadString(kStartDirectoryString, directory, MAX_PATH) == 0) {
        g_dwLastResult = SHELL_NO_START_DIRECTORY;
        return;
    }
    if (!MakePageUrl(g_szStartPage, directory, u"\\default.htm"))
        trace.Error(u"start page does not fit");

    WCHAR own[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(g_hInstance, own, MAX_PATH);
    // A length of MAX_PATH means that the path was cut, and it is not used. Otherwise the name
    // after the last backslash is dropped: "\Apps\client.exe" becomes "\Apps", where the greeting
    // page is expected.
    WCHAR* slash = length > 0 && length < MAX_PATH ? wcsrchr(own, u'\\') : nullptr;
    if (slash != nullptr) {
        *slash = 0;
    } else {
        // Emptied first, so that no part of an unusable path remains if GetProgramsDir supplies
        // nothing.
        own[0] = 0;
        g_ClientSettings.GetProgramsDir(own, MAX_PATH);
    }
    if (!MakePageUrl(g_szGreetPage, own, u"\\hvgreet.htm"))
        trace.Error(u"greeting page does not fit");
    trace.Info(u"start page %s; greeting page %s", g_szStartPage, g_szGreetPage);
}

void ShutDownClient() {
    CTraceScope trace(u"ShutDown");
    g_fShutdown = 1;
    trace.Info(u"restore browser proxy");
    // Comes while the local proxy still runs: the browser must be off it before it stops
    // listening.
    g_ClientSettings.RestoreBrowserProxy();
    // Must precede the two waits below, as the threads end only on this event; from here on
    // ProcessConnectState also ignores requests.
    SetEvent(g_hShutdownEvent);
    // The login and monitor threads end on the event; they are waited for here, while what
    // they use still exists.
    DeleteNetMonitor();
    g_SvrConnectionMgr.Stop();
    trace.Info(u"stop brand");
    g_PlatformDll.Plat_StopBrand();
    if (g_hInstanceMutex != 0) {
        CloseHandle(g_hInstanceMutex);
        g_hInstanceMutex = 0;
    }
    // Closed only after the threads have ended, and set to 0 because ClearBits and
    // ProcessConnectState test the handle before using it.
    if (g_hLoggedInEvent != 0) {
        CloseHandle(g_hLoggedInEvent);
        g_hLoggedInEvent = 0;
    }
    trace.Info(u"shut down proxy");
    // The proxy goes last, when no login or monitor thread is left. g_pProxy can't be null here,
    // since WinMain returns before the message loop when it could not be created.
    g_pProxy->ShutDown();
    delete g_pProxy;
    g_pProxy = nullptr;
}

}  // namespace

// The whole command line must match, case included: "install" sets fInstall, while "Install" or
// "install upgrade" sets no flag.
CmdLineFlags ProcessCmdLine(LPCWSTR pszCmdLine) {
    CmdLineFlags flags = {};
    if (pszCmdLine == nullptr) return flags;
    flags.fInstall = wcscmp(pszCmdLine, u"install") == 0;
    flags.fUpgrade = wcscmp(pszCmdLine, u"upgrade") == 0;
    flags.fWakeUp = wcscmp(pszCmdLine, u"WakeUpNotification") == 0;
    return flags;
}

// Windows gives the same number to the same name in every process, which lets a second instance
// address the first. The loop stops at the first failure and leaves the remaining variables as
// they were.
BOOL RegisterClientMessages() {
    static const struct {
        UINT* message;
        LPCWSTR name;
    } kMessages[] = {
        {&WM_SETTINGS, u"WM_SETTINGS"},
        {&WM_LOSTFOREGROUND, u"WM_LOSTFOREGROUND"},
        {&WM_SERVERMESSAGE, u"WM_SERVERMESSAGE"},
        {&WM_WAKEUP, u"WM_WAKEUP"},
        {&WM_LOGIN, u"WM_LOGIN"},
        {&WM_NETCONNECTED, u"WM_NETCONNECTED"},
        {&WM_CONFIG_FILE, u"WM_CONFIG_FILE"},
        {&WM_UPDATE_SETTINGS, u"WM_UPDATE_SETTINGS"},
    };
    for (const auto& entry : kMessages) {
        *entry.message = RegisterWindowMessageW(entry.name);
        if (*entry.message == 0) return FALSE;
    }
    return TRUE;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow) {
    g_hInstance = hInstance;
    // Has to come before PrevInstance, which broadcasts two of these messages, and before the main
    // window that receives them.
    RegisterClientMessages();
    LogOpen();
    CTraceScope trace(u"WinMain");
    trace.Info(u"command line \"%s\"", lpCmdLine != nullptr ? lpCmdLine : u"");

    const CmdLineFlags flags = ProcessCmdLine(lpCmdLine);
    if (PrevInstance(flags.fWakeUp)) return 0;
    // A wake-up is meant for a client that already runs; PrevInstance has passed it on if there
    // was one.
    if (flags.fWakeUp) {
        trace.Info(u"Launched by Power On and no previous instance, exit!!");
        return 0;
    }
    CreateClientEvents();

    // Up to the creation of the proxy a failure may simply return: the browser's setting is
    // untouched and neither the login thread nor the monitor has been started.
    if (!g_ProxyTransport.Init(u"")) return 0;
    WCHAR transport[kTransportNameChars] = {};
    g_ClientSettings.GetTransportName(transport, kTransportNameChars);
    if (!g_HVTransport.Init(transport)) return 0;

    if (g_PlatformDll.LoadPlatform() != 0) return 0;

    // Created before the platform library and the settings are initialised, because both are given
    // its handle.
    g_hWndMain = CreateMainWindow(hInstance, nCmdShow);
    // Ctrl-C and SIGTERM close the main window, so that the client ends in its own order.
    host::PostOnTerminateSignal(g_hWndMain, WM_CLOSE);
    g_PlatformDll.Plat_Init(hInstance, WM_LOGIN, WM_LOSTFOREGROUND, GetClientStatus, g_hWndMain);

    // Both callbacks are in place before Init, so that they are available from its first step.
    g_ClientSettings.SetPlatformStringLoader(LoadPlatformString);
    g_ClientSettings.SetChangeNotifier(NotifySettingsChange);
    if (g_ClientSettings.Init(hInstance, g_hWndMain, WM_UPDATE_SETTINGS) != 0) {
        CResultError pair = g_ClientSettings.GetResultPair();
        g_ShellError.SetFailure(pair.GetResult(), pair.GetError());
    }
    ResolveServerName();

    gConnectState.fetch_or(TCONN_IE_PROXY);
    // Set directly and not through ProcessConnectState, which would send a login message and start
    // the monitor before the proxy exists.
    if (g_ClientSettings.GetEnableOptimization() != 0) gConnectState.fetch_or(TCONN_OPTIMIZE);

    BuildPageUrls();
    PlatSettings settings = {};
    settings.dwOptimize = (gConnectState.load() & TCONN_OPTIMIZE) != 0;
    // Reads the name that ResolveServerName may just have stored, so it must stay after that call.
    g_ClientSettings.GetServerName(settings.szServer, PLAT_SERVER_CHARS);
    g_PlatformDll.Plat_SetSettings(&settings);
    g_PlatformDll.Plat_StartBrand(&g_uBrandMessage);

    g_pProxy = new (std::nothrow) HvProxy(kProxyAddress, kProxyPort);
    if (g_pProxy == nullptr) return 0;
    g_pProxy->InitProxy();
    // Follows InitProxy, so that the browser is not sent to a port where nobody listens yet.
    SetBrowserProxy(TRUE);
    SetProxyServer(g_pProxy, FALSE);
    // The login thread and its request are needed only once the message loop runs (a login
    // starts from a message): made after the proxy, they do not hold its listening up.
    g_SvrConnectionMgr.Init(hInstance, g_hWndMain, WM_SERVERMESSAGE, g_hShutdownEvent);

    if (flags.fInstall || flags.fUpgrade) g_PlatformDll.Plat_Navigate(g_szGreetPage);
    if (gConnectState.load() & TCONN_OPTIMIZE) {
        g_NetMonitorContext = {g_hWndMain, WM_NETCONNECTED};
        StartNetMonitor(NMCallback, &g_NetMonitorContext);
    }
    // Posted rather than sent: it is handled once the loop below runs, with start-up complete.
    PostMessageW(g_hWndMain, WM_CONFIG_FILE, 0, 0);

    MSG msg = {};
    while (GetMessageW(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    trace.Info(u"Out of message pump.");
    host::PostOnTerminateSignal(0, 0);
    ShutDownClient();
    // After the loop msg holds WM_QUIT, whose wParam is the exit code.
    return static_cast<int>(msg.wParam);
}

// The platform's command line is the arguments only, in one text, quoted as its run-time
// splits them again.
int main(int argc, char** argv) {
    std::u16string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += u' ';
        int chars = MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, nullptr, 0);
        // The count includes the terminator: "install" gives 8, so the string gets 7 characters
        // and the second call writes its final zero over the string's own. An argument that can't
        // be converted becomes an empty one and keeps its place.
        std::u16string arg(chars > 0 ? chars - 1 : 0, u'\0');
        if (chars > 1) MultiByteToWideChar(CP_UTF8, 0, argv[i], -1, arg.data(), chars);
        commandLine += host::QuoteArgument(arg);
    }
    return WinMain(GetModuleHandleW(nullptr), 0, commandLine.data(), SW_SHOW);
}
