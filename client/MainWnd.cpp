// The client's invisible main window: what it does with each message, the handling of login
// results and server messages, the settings dialog, and the error box.
#include <cstdlib>

#include "ClientSettings.h"
#include "ConnectStateChange.h"
#include "CritSecLock.h"
#include "NetMonitor.h"
#include "PlatformDll.h"
#include "ServerMsg.h"
#include "Shell.h"
#include "SvrConnectionMgr.h"
#include "TraceLog.h"
#include "Updater.h"
#include "host/system.h"
#include "host/win32.h"

namespace {

constexpr WCHAR kMainWindowName[] = u"Halvoran";

// Login response codes that reach the main thread.
constexpr BYTE kLoginOk = 0;
constexpr BYTE kLoginServerError = 2;
constexpr BYTE kLoginAuthFailed = 13;
constexpr BYTE kLoginAuthExpired = 14;
constexpr BYTE kLoginNoAnswer = 15;
// The payload kind that names a page to open.
constexpr BYTE kPayloadUrl = 3;
// No address of the server answered the check.
constexpr DWORD kNoServerAddressAnswered = 0x200D0018;

constexpr int kStringChars = 260;
constexpr int kUrlChars = 2084;
constexpr UINT kOemInfoBytes = 520;

bool IsOptimizing() {
    return (gConnectState.load() & TCONN_OPTIMIZE) != 0;
}

void FillPlatSettings(PlatSettings& settings) {
    settings = {};
    settings.dwOptimize = IsOptimizing() ? 1 : 0;
    g_ClientSettings.GetServerName(settings.szServer, PLAT_SERVER_CHARS);
}

// A missing file is no failure. Other failures are traced and kept in g_ShellError, without a box.
void ApplyConfigFile() {
    CTraceScope trace(u"ApplyConfigFile");
    DWORD result = g_ClientSettings.ApplyConfigFile(CONFIG_FILE_NAME);
    if (result == 0 || result == CONFIG_FILE_MISSING) return;
    CResultError pair = g_ClientSettings.GetResultPair();
    trace.Error(u"client.ini not applied: result 0x%x, error 0x%x", result, pair.GetError());
    g_ShellError.SetFailure(result, pair.GetError());
}

// "%s&PS=%d": the partner number as the settings hold it.
void AppendPartnerId(CTlvItem& item) {
    DWORD partner = 0;
    g_ClientSettings.GetPartnerId(&partner);
    WCHAR url[kUrlChars];
    swprintf(url, kUrlChars, u"%s&PS=%d", item.m_pText, static_cast<int>(partner));
    // The text is built in a buffer of its own because the item's present text is an input to it:
    // "page?a=1" with partner 7 becomes "page?a=1&PS=7".
    item.SetTextW(url);
}

// "%s&DN=%s": the device's OEM text, as it stands.
void AppendDeviceName(CTlvItem& item) {
    WCHAR oem[kOemInfoBytes / sizeof(WCHAR)] = {};
    // The size goes in as bytes, 520 for 260 characters. A device that gives no OEM text leaves
    // the item as it was, without a DN part.
    if (!SystemParametersInfoW(SPI_GETOEMINFO, kOemInfoBytes, oem, 0)) return;
    WCHAR url[kUrlChars];
    swprintf(url, kUrlChars, u"%s&DN=%s", item.m_pText, oem);
    item.SetTextW(url);
}

// Owns the message and deletes it at the end, so a case must leave by break, not return. Failures
// take the server state down before the box opens, since a message box runs its own message loop
// and other messages may be handled while it is up.
void OnLoginResult(CServerMsg* msg) {
    CTraceScope trace(u"DoServerConnect");
    trace.Info(u"response code %d, socket %u", msg->m_code, msg->m_socket);
    switch (msg->m_code) {
        case kLoginOk:
            g_pLoginSocket = msg->m_socket;
            ProcessConnectState(TRUE, TCONN_SERVER);
            // Keeps later link-up messages from setting TCONN_CONNECT until WM_LOGIN or, while
            // optimising, a wake-up or a lost link clears the flag.
            SetStopLogin(1);
            StartUpdateCheck();
            break;
        case kLoginServerError:
            ProcessConnectState(FALSE, TCONN_SERVER);
            g_ShellError.CopyResult(msg->m_result);
            ShowErrorBox(g_ShellError);
            if (g_ShellError.GetResult() == kNoServerAddressAnswered) {
                trace.Info(u"Set Optimize to FALSE");
                ProcessConnectState(FALSE, TCONN_OPTIMIZE);
            }
            break;
        case kLoginAuthFailed:
        case kLoginAuthExpired:
            ProcessConnectState(FALSE, TCONN_SERVER);
            g_ShellError.CopyResult(msg->m_result);
            ShowErrorBox(g_ShellError);
            if (msg->m_tlv.m_type == TLV_TYPE_URL && msg->m_tlv.m_pText != nullptr &&
                !IsOpenableServerUrl(msg->m_tlv.m_pText)) {
                trace.Error(u"URL from the server ignored: not a web address");
            } else if (msg->m_tlv.m_type == TLV_TYPE_URL && msg->m_tlv.m_pText != nullptr) {
                // The check above sees the server's own text; the suffixes are added after it, PS
                // before DN, and the completed text is what gets opened.
                AppendPartnerId(msg->m_tlv);
                AppendDeviceName(msg->m_tlv);
                trace.Info(u"URL: %s", msg->m_tlv.m_pText);
                g_PlatformDll.Plat_Navigate(msg->m_tlv.m_pText);
            }
            // This login was turned down, so a new link must not simply repeat it. The no-answer
            // case below leaves the flag alone.
            SetStopLogin(1);
            break;
        case kLoginNoAnswer:
            ProcessConnectState(FALSE, TCONN_SERVER);
            g_ShellError.CopyResult(msg->m_result);
            ShowErrorBox(g_ShellError);
            break;
        default:
            break;
    }
    delete msg;
}

// Owns the payload: both the data and the structure are released with free, so whoever posts one
// must allocate both with malloc or its kin. Kinds other than a page to open are just released.
void OnPayload(CPayloadMsg* payload) {
    CTraceScope trace(u"DoServerConnect");
    trace.Info(u"payload kind %d, %u bytes", payload->m_kind, payload->m_dataLength);
    if (payload->m_kind == kPayloadUrl && payload->m_pData != nullptr) {
        int bytes = static_cast<int>(payload->m_dataLength);
        // Given a length, MultiByteToWideChar adds no terminator of its own. One extra zeroed
        // character supplies it: 5 bytes get 6 characters.
        auto* url = static_cast<WCHAR*>(std::calloc(bytes + 1u, sizeof(WCHAR)));
        if (url != nullptr) {
            MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(payload->m_pData), bytes, url,
                                bytes);
            if (IsOpenableServerUrl(url)) {
                trace.Info(u"URL: %s", url);
                g_PlatformDll.Plat_Navigate(url);
            } else {
                trace.Error(u"URL from the server ignored: not a web address");
            }
            std::free(url);
        }
    }
    std::free(payload->m_pData);
    std::free(payload);
}

}  // namespace

void SetStopLogin(int value) {
    CCritSecLock lock(g_csStopLogin);
    g_fStopLogin = value;
}

HWND CreateMainWindow(HINSTANCE hInstance, int nCmdShow) {
    CTraceScope trace(u"CreateMainWindow");
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kMainWindowName;
    // A failed registration is traced but does not end the start; if the class is really missing,
    // CreateWindowExW fails and 0 is returned.
    if (RegisterClassW(&wc) == 0) trace.Error(u"RegisterClass failed (%u)", GetLastError());
    HWND hWnd = CreateWindowExW(g_PlatformDll.Plat_GetPlatExStyle(), kMainWindowName,
                                kMainWindowName, WS_VISIBLE, 0, 0, 1, 1, 0, 0, hInstance, nullptr);
    if (hWnd == 0) {
        trace.Error(u"CreateWindowEx failed (%u)", GetLastError());
        return 0;
    }
    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);
    return hWnd;
}

// Registered messages have numbers from 0xC000 up that are known only at run time, so they are
// compared one by one instead of in the switch. A new one must be tested before the DefWindowProcW
// call that ends that block.
LRESULT CALLBACK MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The registered messages first; one whose registration failed is 0 and matches nothing.
    if (uMsg >= 0xC000) {
        if (uMsg == WM_SETTINGS) {
            g_PlatformDll.Plat_UpdateBrand(gConnectState.load());
            OpenSettingsDialog();
            return 1;
        }
        if (uMsg == WM_LOSTFOREGROUND) {
            if (g_PlatformDll.Plat_IsActive()) {
                // Losing the foreground counts as leaving the dialog: what was chosen so far is
                // applied.
                g_PlatformDll.Plat_Close(1);
                ApplyDialogSettings();
            }
            return 1;
        }
        if (uMsg == WM_SERVERMESSAGE) {
            DoServerConnect(wParam, lParam);
            return 1;
        }
        if (uMsg == WM_WAKEUP) {
            HandleNotify(g_hInstance);
            // The old connection state goes down before the monitor is set to evaluate, so that
            // the next link-up is a fresh start; clearing the stop flag lets that link-up through.
            ProcessConnectState(FALSE, TCONN_CONNECT);
            if (IsOptimizing()) {
                if (CNetMonitor* monitor = GetNetMonitor()) SetEvaluate(monitor, TRUE);
                SetStopLogin(0);
            }
            return 1;
        }
        if (uMsg == WM_LOGIN) {
            SetStopLogin(0);
            ProcessConnectState(lParam == 1, TCONN_FAKE_CONNECT);
            return 1;
        }
        if (uMsg == WM_NETCONNECTED) {
            if (lParam != 1) {
                // A link that went down ends the login whatever stopped logging in, and the
                // next link the monitor finds may start one again, as after a wake-up.
                ProcessConnectState(FALSE, TCONN_CONNECT);
                if (IsOptimizing()) {
                    if (CNetMonitor* monitor = GetNetMonitor()) SetEvaluate(monitor, TRUE);
                    SetStopLogin(0);
                }
            } else if (!g_fStopLogin) {
                ProcessConnectState(TRUE, TCONN_CONNECT);
            }
            return 1;
        }
        if (uMsg == WM_CONFIG_FILE) {
            ApplyConfigFile();
            return 1;
        }
        if (uMsg == WM_UPDATE_SETTINGS) return 1;
        if (uMsg == g_uBrandMessage) {
            // Posted, not called: the dialog then opens on a later turn of the message loop, after
            // this message has been answered.
            PostMessageW(hWnd, WM_SETTINGS, 0, 0);
            return 1;
        }
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    switch (uMsg) {
        case WM_CREATE:
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 1;
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 1;
        case WM_SETTINGCHANGE:
        case WM_HIBERNATE:
            return 1;
        case WM_COMMAND:
            // Win32 puts 1 in the high word for an accelerator key. Sending WM_CLOSE runs
            // DestroyWindow and with it WM_DESTROY, which posts the quit, before this call
            // returns.
            if (HIWORD(wParam) == 1) {
                SendMessageW(hWnd, WM_CLOSE, 0, 0);
                return 1;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// wParam tells what lParam is: 0 a CServerMsg, 1 a CPayloadMsg, 2 nothing, as just the server
// state goes down. For 0 and 1 ownership passes here, so the sender must not touch the object
// again. Other values are ignored and nothing is freed.
void DoServerConnect(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
        case 0:
            OnLoginResult(reinterpret_cast<CServerMsg*>(lParam));
            break;
        case 1:
            OnPayload(reinterpret_cast<CPayloadMsg*>(lParam));
            break;
        case 2:
            ProcessConnectState(FALSE, TCONN_SERVER);
            break;
        default:
            break;
    }
}

void HandleNotify(HINSTANCE hInstance) {
    CTraceScope trace(u"HandleNotify");
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(hInstance, path, MAX_PATH);
    DWORD result = CeHandleAppNotifications(path) ? 0 : GetLastError();
    trace.Info(u"result: %d", result);
}

void GetClientStatus(PlatStatus* pStatus, void*) {
    pStatus->dwLastResult = g_dwLastResult;
    pStatus->dwConnectState = gConnectState.load();
    pStatus->dwLoginRunning = g_SvrConnectionMgr.IsLoginRunning();
}

// Without an open dialog nothing is sent. The message is posted, so the caller does not wait for
// the dialog.
void SendSettingsLogin(BOOL fStop) {
    if (g_PlatformDll.Plat_IsActive() == 1) {
        PostMessageW(g_PlatformDll.Plat_DlgWindow(), WM_LOGIN, fStop, 0);
    }
}

void OpenSettingsDialog() {
    CTraceScope trace(u"OpenSettingsDialog");
    // One dialog at a time: a second request brings the open one to the front.
    if (g_PlatformDll.Plat_IsActive()) {
        SetForegroundWindow(g_PlatformDll.Plat_DlgWindow());
        return;
    }
    PlatSettings settings;
    FillPlatSettings(settings);
    g_PlatformDll.Plat_DoDialog(&settings);
    // Told to end while the dialog was up (Ctrl-C, WM_CLOSE): the main window is gone and the
    // quit ended the dialog. What leaving the dialog does (opening the browser) is not wanted
    // by a client on its way out.
    if (!IsWindow(g_hWndMain)) {
        trace.Info(u"client ending; dialog settings not applied");
        return;
    }
    ApplyDialogSettings();
}

// Acts on the difference between the dialog's choice and the state in force, so an unchanged
// choice neither stores a setting nor disturbs the connection state.
void ApplyDialogSettings() {
    CTraceScope trace(u"ApplyDialogSettings");
    PlatSettings settings = {};
    g_PlatformDll.Plat_GetSettings(&settings);
    BOOL optimize = settings.dwOptimize != 0;
    if (optimize != IsOptimizing()) {
        g_ClientSettings.SetOptimization(optimize);
        ProcessConnectState(optimize, TCONN_OPTIMIZE);
    }
    if (settings.dwEndCode == PLAT_END_WELCOME) {
        // The state is asked again here because the lines above may just have changed it.
        g_PlatformDll.Plat_Navigate(IsOptimizing() ? g_szGreetPage : g_szStartPage);
    } else {
        g_PlatformDll.Plat_PostProcessSettings();
    }
}

void StartUpdateCheck() {
    CTraceScope trace(u"StartUpdateCheck");
    DWORD versionMS = 0;
    DWORD versionLS = 0;
    CResultError pair;
    if (DWORD result = GetFileVersion(g_hInstance, &versionMS, &versionLS, pair)) {
        g_dwLastResult = result;
        return;
    }
    WCHAR version[32];
    swprintf(version, 32, u"%d.%d.%d.%d", HIWORD(versionMS), LOWORD(versionMS), HIWORD(versionLS),
             LOWORD(versionLS));
    WCHAR server[PLAT_SERVER_CHARS] = {};
    g_ClientSettings.GetServerName(server, PLAT_SERVER_CHARS);
    CheckForUpdate(u"Quar", version, server, FALSE);
}

// Nothing is shown when the error half is 0, even with a result set. The first match in the chain
// wins, so the order matters: two results are tested first, then two errors, and result 0x200D0026
// last.
void ShowErrorBox(const CResultError& pair) {
    if (pair.GetError() == 0) return;
    const DWORD result = pair.GetResult();
    const DWORD error = pair.GetError();
    UINT textId = 4;
    UINT captionId = 11;
    if (result == 0x200D0025) {
        textId = 12;
    } else if (result == 0x200D0018) {
        textId = 13;
    } else if (error == 10049) {
        textId = 14;
    } else if (error == 0x2002000E) {
        textId = 26;
    } else if (result == 0x200D0026) {
        textId = 28;
    } else {
        // Unlisted pairs keep text 4, the template that takes the numbers; caption id 0 means that
        // the plain "Error" set below stays.
        captionId = 0;
    }
    WCHAR text[kStringChars];
    WCHAR caption[kStringChars] = u"Error";
    WCHAR format[kStringChars];
    bool loaded =
        g_PlatformDll.Plat_LoadString(textId, format, kStringChars) > 0 &&
        (captionId == 0 || g_PlatformDll.Plat_LoadString(captionId, caption, kStringChars) > 0);
    if (!loaded) {
        wcscpy(text, u"Could not load error string template.");
        wcscpy(caption, u"Error");
    } else if (textId == 4) {
        swprintf(text, kStringChars, format, result, error, error);
    } else {
        // Copied without formatting, so a percent sign in these texts stays as it is. Both buffers
        // have the same length, so the copy fits.
        wcscpy(text, format);
    }
    ClientMessageBox(text, caption);
}

// During shutdown no box is opened and 0 is returned, so a client on its way out is not held up.
// Otherwise g_dwLastResult is overwritten with whether a browser window was found, so a caller
// that needs the earlier value must read it first.
int ClientMessageBox(LPCWSTR pszText, LPCWSTR pszCaption) {
    if (g_hShutdownEvent != 0 && WaitForSingleObject(g_hShutdownEvent, 0) == WAIT_OBJECT_0) {
        return 0;
    }
    HWND owner = g_PlatformDll.Plat_FindIE();
    g_dwLastResult = owner != 0 ? 0 : SHELL_NO_BROWSER_WINDOW;
    if (owner == 0) owner = GetForegroundWindow();
    if (owner == 0) owner = GetDesktopWindow();
    return MessageBoxW(owner, pszText, pszCaption != nullptr ? pszCaption : u"Error", MB_OK);
}
