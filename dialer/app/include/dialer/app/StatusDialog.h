// CStatusDialog: the dialer's main window on template IDD_STATUS. It picks the connection entry,
// runs the pre-call check, dials and hangs up through the application's connection manager,
// turns the RAS progress messages into status texts, shows the connect time and byte counts of
// the selected connection, keeps a tray icon and opens the other dialogs.
//
// The Windows CE build makes it a child of the main frame (template IDD_STATUS with the frame
// as parent) with a command bar: the frame's menu and the Connect and Disconnect buttons, shown
// and hidden where the Windows build enables and disables its Connect button.
//
// Per current entry the window is idle, dialling (m_bDialling), connected (the entry's bActive)
// or hanging up (timer kHangUpPoll running). The busy bits keep the two 500 ms timers from
// re-reading state while a Connect press is being worked off (bit 0) or the list is dropped
// down (bit 1).
#pragma once

#include "afx/afxwin.h"
#ifdef DIALER_CE
#include "afx/afxext.h"
#endif
#include "dialer/core/ConnectionStats.h"
#include "dialer/core/Connectoid.h"
#include "dialer/core/TickTimer.h"

class CConnectionManager;
class CDialerApp;

class CStatusDialog : public CDialog {
public:
    // The window's timers.
    enum Timer : UINT {
        kSyncTimer = 1000,        // 500 ms: SyncActiveState
        kStatisticsTimer = 1001,  // 500 ms: UpdateStatistics
        kHideTimer = 1003,        // 50 ms once: hides a window that starts minimised
        kHangUpPoll = 1010,       // 250 ms: waits for the hung-up session to go
        kDialWatchdog = 1012,     // 6000 ms: a dial that RAS never answered
    };
    // The tray icon and its callback message.
    static constexpr UINT kTrayIconId = 1026;
    static constexpr UINT kTrayMessage = 1025;
    // What the RAS message is handled as, and its number when it cannot be registered.
    static constexpr UINT kRasDialEvent = 0xCCCD;
    // Busy bits.
    static constexpr DWORD kBusyConnect = 1;
    static constexpr DWORD kBusyDroppedDown = 2;
    // SetStateLine kinds.
    enum StateLine : int {
        kStateConnecting = 1,
        kStateStatistics = 2,
        kStateDeviceInUse = 3,
        kStateReady = 4,
    };

    explicit CStatusDialog(CWnd* parent = nullptr);
    ~CStatusDialog() override;

    // The texts the window shows, from the current resource module; they need no window.
    // A byte count: "%d" below 1024, then kB, MB and GB.
    static CString FormatByteCount(DWORD n);
    // The status text: the string (0: "Pre-call Check Successful"), a line feed, and a line
    // feed before each detail that is not empty.
    static CString ComposeStatusText(UINT id, LPCTSTR detail1, LPCTSTR detail2);
    // The two state lines of a kind.
    static void ComposeStateLines(int kind, LPCTSTR speed, LPCTSTR time, CString& first,
                                  CString& second);
    // The pre-call check's lines from the device's power status and level, and its signal
    // quality answer and value.
    static CString BatteryLine(int status, int level);
    static CString SignalLine(int answer, int value);

    void SetStatusText(UINT id, LPCTSTR detail1 = nullptr, LPCTSTR detail2 = nullptr);
    void SetStateLine(int kind, LPCTSTR speed = nullptr, LPCTSTR time = nullptr);
    // Kills the dial watchdog, shows the message box and, with a caption, writes an alert.
    void ShowError(UINT captionId, LPCTSTR text, UINT style = MB_ICONEXCLAMATION);
    void ShowError(UINT captionId, UINT textId, UINT style = MB_ICONEXCLAMATION);
    // Fills the list with the manager's entry names; the number of names taken.
    int FillConnectionList();
    void UpdateControls(int haveEntry);
    // 0 when the dial may go on, else the check's result.
    int RunPreCallCheck(int explicitCheck);
    void SyncActiveState();
    void UpdateStatistics();
    void ToggleVisible();
    // The list again after the Connection Settings dialog has closed.
    void RefreshAfterSettings();

    // What the window works on, for its owner and tests.
    DWORD GetBusyBits() const { return m_nBusy; }
    DWORD IsDialling() const { return m_bDialling; }
    int GetPrecallEnabled() const { return m_nPrecallEnabled; }
    UINT GetRasMessage() const { return m_nRasMessage; }
    const Connectoid& GetCurrentEntry() const { return m_entry; }
#ifdef DIALER_CE
    // The bar's window style, control id and the bar styles added once it is built.
    static constexpr DWORD kCommandBarStyle = 0x50002800;
    static constexpr UINT kCommandBarId = 0xE800;
    static constexpr DWORD kBuiltBarStyles = 0x32;
    CCeCommandBar& GetCommandBar() {
        return m_commandBar;
    }
#endif

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    // Escape, and Connect while dialling: the dial is cancelled and the entry hung up.
    void OnCancel() override;
    // Enter: nothing (only Exit ends the dialer).
    void OnOK() override;

    void OnConnect();
    void OnPrecall();
    void OnSelectionChange();
    void OnDropDown();
    void OnCloseUp();
    void OnRasDialEvent(UINT state, DWORD error);
    void OnTrayNotify(LPARAM mouse);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnClose();
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnShowWindow(BOOL show, UINT status);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnHelpInfo(WPARAM wParam, LPARAM lParam);
    void OnExit();
    void OnConnectionSettings();
    void OnCallHistory();
    void OnDiagnostics();
    void OnDeviceInfo();
    void OnAlertLog();
    void OnPreferences();
    void OnAbout();
    void OnHelpTopics();
    void OnTroubleshooting();
    void OnUserGuide();
    void OnTrayOpen();

    // After a hang-up that answered 1: starts the poll that waits for the session to go. 0
    // (after the out-of-timers message, dialling 0) when the timer cannot be started.
    int StartHangUpPoll();
    void OnDialWatchdog();
    // The tray menu at a screen point, while the window is hidden.
    void ShowTrayMenu(int x, int y);
    void SetPrecallImage(UINT image);
    void EnableStatistics(BOOL enable);
    void WriteStateLines();
    // An alert-log record with the current entry's name and number.
    void WriteAlert(LPCTSTR text);
    // Copies the item's text into the current entry's name and loaded name.
    void TakeEntryName(LPCTSTR name);
    BOOL IsPlaceholder(LPCTSTR name) const;
    static CDialerApp& App();

    // Controls bound by data exchange.
    CBitmapButton m_activity;
    CComboBox m_connections;
    CButton m_connect;
    CButton m_settings;
    CStatic m_bytesIn;
    CStatic m_bytesInLabel;
    CProgressCtrl m_receiveBar;
    CStatic m_bytesOut;
    CStatic m_bytesOutLabel;
    CProgressCtrl m_sendBar;
#ifdef DIALER_CE
    // Owner-drawn in the Windows CE template: it draws its bitmap itself.
    CBitmapButton m_precall;
#else
    CButton m_precall;
#endif
    CStatic m_statusText;
    CString m_stateLine1;
    CString m_stateLine2;
    int m_nSelected = -1;

    HMENU m_hMenu = 0;
    HMENU m_hTrayMenu = 0;
    int m_bMenuAttached = 0;
    CConnectionManager* m_pManager = nullptr;
    Connectoid m_entry;
    ConnectionStats m_stats;
    HINSTANCE m_hResources = 0;
    DWORD m_nBusy = 0;
    DWORD m_bDialling = 0;
    int m_nPrecallEnabled = 1;
    UINT m_nRasMessage = kRasDialEvent;
    TickTimer m_hangUpTimer;
    TCHAR m_szPlaceholder[128] = {};
    NOTIFYICONDATA m_trayIcon = {};
    CToolTipCtrl m_toolTips;
    // The pictures the window shows again and again, loaded once.
    HICON m_hTrayData = 0;
    HICON m_hTrayIdle = 0;
#ifdef DIALER_CE
    // The picture the pre-call button holds; 0 before the first or when it could not be loaded.
    UINT m_nPrecallImage = 0;
#else
    // The pre-call button's icons (idle, failed, warning), each loaded when it first shows.
    HICON m_hPrecallIcons[3] = {};
#endif
#ifdef DIALER_CE
    // The menu bar and the buttons; m_hMenu is its menu, which the bar owns.
    BOOL CreateCommandBar();
    CCeCommandBar m_commandBar;
#endif

    DECLARE_MESSAGE_MAP()
};
