// The dialer's start-up and shut-down, and what the application object offers the rest of
// the dialer: settings, logs, resources, the engine and the help call.
#include "dialer/app/DialerApp.h"

#include <iterator>
#include <new>

#include "DialerRoot.h"
#include "dialer/app/StatusDialog.h"
#include "dialer/core/Resources.h"
#include "dialer/engine/RasEngine.h"
#include "host/htmlhelp.h"

namespace {

#ifndef DIALER_CE
// The failure message of a missing resource library. It cannot come from the library, which
// holds it as strings 240 and 177, so the program carries its own copy.
constexpr TCHAR kResourcesCorrupt[] =
    _T("The resources in this application are corrupt or have been tampered with, please ")
    _T("re-install the application to correct this.");
constexpr TCHAR kResourcesCorruptCaption[] = _T("Corvex Dialer");
#endif

}  // namespace

// The last field picks the side: true sends OpenLog and BindWriter to m_callWriter, false to
// m_alertWriter. The string id before it is the text shown when the store cannot be opened.
const CDialerApp::LogFile CDialerApp::kCallLog = {kCallLogFile, kCallLogTag, IDS_NO_ACTIVITY_LOG,
                                                  true};
const CDialerApp::LogFile CDialerApp::kAlertLog = {kAlertLogFile, kAlertLogTag, IDS_NO_ALERT_LOG,
                                                   false};

CDialerApp::CDialerApp() = default;

// Runs after a failed start too, so each release has to cope with a step that was never reached:
// the engine pointer may be null and the library handle 0.
CDialerApp::~CDialerApp() {
    m_connections.LockDevices(nullptr);
#ifdef DIALER_CE
    // The Windows CE program's run ends with its main window: the engine and the mutex are
    // still held.
    delete m_pEngine;
    m_pEngine = nullptr;
    m_mutex.Release();
#endif
    if (m_hResources != 0) FreeLibrary(m_hResources);
    m_hResources = 0;
}

BEGIN_MESSAGE_MAP(CDialerApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

#ifdef DIALER_CE

bool CDialerApp::IsKeptSetting(int row) {
    // OpenSettings skips each row not listed here, so on Windows CE such a row is never opened and
    // cannot fail the start, even if its table entry says required.
    switch (row) {
        case SETTING_ALERT_LOG:
        case SETTING_CALL_LOG:
        case SETTING_DISABLE_PRECALL:
        case SETTING_EXPORT_SEPARATOR:
        case SETTING_NO_INSTALL_WARN:
            return true;
        default:
            return false;
    }
}

// A failed step ends the program: the destructor lets go of what the steps before it took.
BOOL CDialerApp::InitInstance() {
    if (!OpenResourcesAndSettings(kCeInstanceMutexName)) return FALSE;
    m_version.dwOSVersionInfoSize = sizeof m_version;
    GetVersionEx(&m_version);
    m_pEngine = new (std::nothrow) CRasEngine;
    if (m_pEngine == nullptr) {
        ShowStartupMessage(IDS_RESOURCES_CORRUPT, IDS_DIALER, MB_OK);
        return FALSE;
    }
    m_pEngine->Bind();
    if (m_connections.Load(m_hResources, m_pEngine, &m_callWriter) == 0) {
        ShowStartupMessage(IDS_NO_CONNECTION_MANAGER, IDS_DIALER, MB_OK);
        return FALSE;
    }
    // The window's result is the start-up's result: on FALSE MFC leaves without running its
    // message loop.
    return CreateMainWindow();
}

BOOL CDialerApp::CreateMainWindow() {
    return FALSE;
}

#else

// The whole run happens inside DoModal. The answer is FALSE on every path, so MFC does not start a
// message loop after the dialog has closed.
BOOL CDialerApp::InitInstance() {
    Enable3dControls();
    if (!OpenResourcesAndSettings(kDialerMutexName)) return FALSE;

    m_pEngine = new (std::nothrow) CRasEngine;
    if (m_pEngine == nullptr) {
        ShowStartupMessage(IDS_RESOURCES_CORRUPT, IDS_DIALER, MB_OK);
    } else {
        // Unbound is no failure here: the engine binds again when it finds itself unbound.
        m_pEngine->Bind();
        if (m_connections.Load(m_hResources, m_pEngine, &m_callWriter) == 0) {
            ShowStartupMessage(IDS_NO_CONNECTION_MANAGER, IDS_DIALER, MB_OK);
        } else {
            CStatusDialog status;
            // The dialog lives on the stack, so the pointer MFC keeps to it must be cleared before
            // this block ends.
            m_pMainWnd = &status;
            status.DoModal();
            m_pMainWnd = nullptr;
        }
    }
    // Reached by the failure branches as well; deleting a null engine does nothing. The mutex goes
    // last, so another instance cannot start while this engine still exists.
    delete m_pEngine;
    m_pEngine = nullptr;
    m_mutex.Release();
    return FALSE;
}

#endif

// The order matters: the library comes first because the later messages are loaded from it, and
// the mutex comes before settings and logs so that a second instance opens neither. A log that
// fails to open does not stop the start.
BOOL CDialerApp::OpenResourcesAndSettings(LPCTSTR mutexName) {
    if (!LoadResourceLibrary()) return FALSE;
    if (!m_mutex.Create(mutexName)) {
        ShowStartupMessage(IDS_ANOTHER_INSTANCE, IDS_CANNOT_START_ANOTHER, MB_OK);
        return FALSE;
    }
    if (!OpenSettings()) {
        ShowStartupMessage(IDS_PERMANENT_VARIABLE, IDS_PERMANENT_VARIABLES, MB_OK);
        // The desktop InitInstance returns at once on FALSE and never reaches its own Release, so
        // the mutex is let go here.
        m_mutex.Release();
        return FALSE;
    }
    OpenLogs();
    return TRUE;
}

BOOL CDialerApp::LoadResourceLibrary() {
    HINSTANCE library = LoadLibrary(kResourceLibrary);
    if (library == 0) {
#ifdef DIALER_CE
        // The Windows CE program's message is in its own strings.
        TCHAR text[256] = {};
        TCHAR caption[256] = {};
        // m_hResources is still 0 at this point, so ShowStartupMessage cannot serve.
        LoadString(AfxGetInstanceHandle(), IDS_OWN_NO_RESOURCES, text,
                   static_cast<int>(std::size(text)));
        LoadString(AfxGetInstanceHandle(), IDS_OWN_DIALER, caption,
                   static_cast<int>(std::size(caption)));
        MessageBox(0, text, caption, MB_OK);
#else
        MessageBox(0, kResourcesCorrupt, kResourcesCorruptCaption, MB_OK);
#endif
        return FALSE;
    }
    m_hResources = library;
    // From here MFC looks up dialog templates and strings in the library, so this has to precede
    // the first dialog.
    AfxSetResourceHandle(library);
    return TRUE;
}

// Needs the library loaded, since the root is built from it. A failed row does not end the loop:
// the remaining rows are still opened, and only a failed required row turns the answer to FALSE.
BOOL CDialerApp::OpenSettings() {
    m_root = BuildDialerRoot(m_hResources);
    BOOL ok = TRUE;
    for (int row = 0; row < SETTING_COUNT; ++row) {
#ifdef DIALER_CE
        if (!IsKeptSetting(row)) continue;
#endif
        const DialerSettingRow& r = kDialerSettings[row];
        tstring path = m_root + r.keySuffix;
        BOOL opened = r.type == REG_SZ
                          ? m_settings[row].OpenString(r.hive, path.c_str(), r.name, r.defaultText,
                                                       r.create, FALSE)
                          : m_settings[row].OpenDword(r.hive, path.c_str(), r.name, r.defaultNumber,
                                                      r.create, FALSE);
        if (!opened && r.required) ok = FALSE;
    }
    return ok;
}

void CDialerApp::OpenLogs() {
    // The cast makes the number signed: a stored 0xFFFFFFFF reads as -1 and turns the log off,
    // just as 0 does.
    int calls = static_cast<int>(m_settings[SETTING_CALL_LOG].GetDword());
    if (calls > 0) {
        OpenLog(kCallLog, calls);
    } else {
        BindWriter(kCallLog, nullptr);
    }
    int alerts = static_cast<int>(m_settings[SETTING_ALERT_LOG].GetDword());
    if (alerts > 0) {
        OpenLog(kAlertLog, alerts);
    } else {
        BindWriter(kAlertLog, nullptr);
    }
}

BOOL CDialerApp::OpenLog(const LogFile& log, int capacity) {
    // The record length comes from the writer that will fill the store, so the two agree on the
    // size of a record.
    int32_t length = log.call ? m_callWriter.GetRecordLength() : m_alertWriter.GetRecordLength();
    CLogStore& store = StoreOf(log);
    // Open answers 0 on success. After a failure the writer is left without a store and the dialer
    // runs on without this log.
    if (store.Open(log.file, log.tag, kLogRecordVersion, length, capacity) != 0) {
        ShowStartupMessage(log.failureText, IDS_LOG_CREATION_ERROR, MB_OK);
        BindWriter(log, nullptr);
        return FALSE;
    }
    BindWriter(log, &store);
    return TRUE;
}

void CDialerApp::BindWriter(const LogFile& log, CLogStore* store) {
    if (log.call) {
        m_callWriter.Bind(store);
    } else {
        m_alertWriter.SetStore(store);
    }
}

// Changes the running log only; the setting that OpenLogs reads is not written here. With an open
// log, 200 resizes it and 0 closes it and answers 1. With a closed log, 0 changes nothing and
// answers 0, while 200 opens it and answers 1 whatever the resize returns.
int CDialerApp::SetLogCapacity(const LogFile& log, int n) {
    CLogStore& store = StoreOf(log);
    if (store.IsOpen()) {
        if (n >= 1) return store.Resize(n);
        store.Close();
        BindWriter(log, nullptr);
        return 1;
    }
    if (n <= 0) return 0;
    if (!OpenLog(log, n)) return 0;
    // An existing file opens with its own capacity.
    store.Resize(n);
    return 1;
}

int CDialerApp::SetCallLogCapacity(int n) {
    return SetLogCapacity(kCallLog, n);
}

int CDialerApp::SetAlertLogCapacity(int n) {
    return SetLogCapacity(kAlertLog, n);
}

// A stored value above 2 gives a space.
TCHAR CDialerApp::GetExportSeparator() const {
    switch (m_settings[SETTING_EXPORT_SEPARATOR].GetDword()) {
        case 0:
            return _T('\t');
        case 1:
            return _T(',');
        case 2:
            return _T(';');
        default:
            return _T(' ');
    }
}

// The converted name is a temporary that lasts until the call returns. The answer is 1 even if no
// help window opened.
int CDialerApp::ShowHelp(HWND owner, UINT topic) {
    // The help viewer takes 8-bit names only.
    HtmlHelpA(owner, ToAnsi(kHelpFile).c_str(), HH_HELP_CONTEXT, topic);
    return 1;
}

// Usable only once LoadResourceLibrary has succeeded. Texts are cut at 255 characters, and a
// missing string shows as empty because the buffers start zeroed.
int CDialerApp::ShowStartupMessage(UINT textId, UINT captionId, UINT style) {
    TCHAR text[256] = {};
    TCHAR caption[256] = {};
    LoadString(m_hResources, textId, text, static_cast<int>(std::size(text)));
    LoadString(m_hResources, captionId, caption, static_cast<int>(std::size(caption)));
    MessageBox(0, text, caption, style);
    return 0;
}
