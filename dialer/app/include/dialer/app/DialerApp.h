// CDialerApp: the dialer's application object. It owns what lives for the whole run: the
// resource library, the single-instance mutex, the connection manager, the settings, the two
// logs with their writers and, inside InitInstance, the dial engine. InitInstance runs the
// status window modally and always answers FALSE, so the framework ends the process without a
// message loop of its own.
//
// The Windows CE build (DIALER_CE) keeps five of the settings, takes its own mutex and, once
// all is built, makes the main window (CreateMainWindow) and answers TRUE: the program then
// runs on the framework's message loop until that window is gone, and the engine and the
// mutex go with the application object.
#pragma once

#include <string>

#include "afx/afxwin.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialerSettings.h"
#include "dialer/core/InstanceMutex.h"
#include "dialer/core/LogStore.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/RegValue.h"
#include "dialer/engine/DialEngine.h"

inline constexpr TCHAR kDialerMutexName[] = _T("Mutex4TOLVDialer#3_010101!");
inline constexpr TCHAR kResourceLibrary[] = _T("DialRes001.dll");
#ifdef DIALER_CE
// The Windows CE dialer's logs have fixed paths, in the folder it is installed in: the same
// whatever the working directory. The folder is not made: without it the logs do not open.
inline constexpr TCHAR kCallLogFile[] = _T("\\Program Files\\Corvex Dialer\\call.log");
inline constexpr TCHAR kAlertLogFile[] = _T("\\Program Files\\Corvex Dialer\\alerts.log");
// The program's own strings, for when the resource library cannot be loaded.
inline constexpr UINT IDS_OWN_NO_RESOURCES = 1;
inline constexpr UINT IDS_OWN_DIALER = 2;
#else
// Named relative to the working directory.
inline constexpr TCHAR kCallLogFile[] = _T("call.log");
inline constexpr TCHAR kAlertLogFile[] = _T("alerts.log");
#endif
inline constexpr TCHAR kHelpFile[] = _T("Corvex Dialer.chm");

class CDialerApp : public CWinApp {
public:
    CDialerApp();
    // Locks the devices again and frees the resource library; the members go after.
    ~CDialerApp() override;

    BOOL InitInstance() override;

    // The start-up steps, in the order InitInstance takes them.
    // Loads the resource library and makes it the framework's resource source; without it
    // the built-in message is shown. FALSE on failure.
    BOOL LoadResourceLibrary();
    // Opens every row of the settings table; FALSE only when a required row fails.
    BOOL OpenSettings();
    // Opens the call and alert logs whose capacities are above 0.
    void OpenLogs();

    CConnectionManager& GetConnectionManager() { return m_connections; }
    CRegValue& GetSetting(int row) { return m_settings[row]; }
    TCHAR GetExportSeparator() const;
    HINSTANCE GetResourceHandle() const { return m_hResources; }
    const tstring& GetRoot() const { return m_root; }
    CDialEngine* GetEngine() const { return m_pEngine; }
    CLogStore& GetCallLogStore() { return m_callLog; }
    CLogStore& GetAlertLogStore() { return m_alertLog; }
    CCallLogWriter& GetCallLogWriter() { return m_callWriter; }
    CAlertLogWriter& GetAlertLogWriter() { return m_alertWriter; }

    // 1 when the capacity n is in force (the Preferences dialog stores the setting only then).
    int SetCallLogCapacity(int n);
    int SetAlertLogCapacity(int n);

    // Opens the help file at a topic (a dialog's template id); always 1.
    int ShowHelp(HWND owner, UINT topic);
    // A message box without an owner, its text and caption from the resource library; 0.
    int ShowStartupMessage(UINT textId, UINT captionId, UINT style);

#ifdef DIALER_CE
    // Whether a settings row is one the Windows CE build keeps (the others stay unopened:
    // they read 0 and take no writes).
    static bool IsKeptSetting(int row);
    const OSVERSIONINFO& GetSystemVersion() const {
        return m_version;
    }

protected:
    // Makes, shows and updates the main window, on which the message loop then runs; FALSE
    // when it cannot be made. The application object alone has none: it ends there.
    virtual BOOL CreateMainWindow();

public:
#endif

    DECLARE_MESSAGE_MAP()

private:
    // The first steps, which both builds take: the resource library, the one-copy mutex of
    // the name, the settings and the logs. FALSE (the program ends) after the failure's
    // message.
    BOOL OpenResourcesAndSettings(LPCTSTR mutexName);
    // One of the two logs: its file, tag and failure message.
    struct LogFile {
        LPCTSTR file;
        const char* tag;
        UINT failureText;
        bool call;
    };
    static const LogFile kCallLog;
    static const LogFile kAlertLog;
    CLogStore& StoreOf(const LogFile& log) {
        return log.call ? m_callLog : m_alertLog;
    }
    // Opens the log with the capacity; on failure shows its message. The writer is bound to
    // the store when it opened, else to none.
    BOOL OpenLog(const LogFile& log, int capacity);
    int SetLogCapacity(const LogFile& log, int n);
    void BindWriter(const LogFile& log, CLogStore* store);

    CInstanceMutex m_mutex;
    CConnectionManager m_connections;
    CRegValue m_settings[SETTING_COUNT];
    CLogStore m_callLog;
    CLogStore m_alertLog;
    CCallLogWriter m_callWriter;
    CAlertLogWriter m_alertWriter;
    CDialEngine* m_pEngine = nullptr;
    HINSTANCE m_hResources = 0;
    tstring m_root;
#ifdef DIALER_CE
    OSVERSIONINFO m_version{};
#endif
};
