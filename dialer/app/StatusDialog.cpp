// The status window: opening, the connect and disconnect state machine driven by the RAS
// progress messages and the window's timers, the statistics, the tray icon and its menu.
#include "dialer/app/StatusDialog.h"

#include <cstdio>
#include <ctime>
#include <iterator>

#include "DialerDevice.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialerApp.h"
#include "dialer/app/DialerSettings.h"
#include "dialer/app/dialogs/AboutDialog.h"
#include "dialer/app/dialogs/AlertLogDialog.h"
#include "dialer/app/dialogs/CallHistoryDialog.h"
#include "dialer/app/dialogs/ConnectionSettingsDialog.h"
#include "dialer/app/dialogs/DeviceInfoDialog.h"
#include "dialer/app/dialogs/DiagnosticsDialog.h"
#include "dialer/app/dialogs/PreferencesDialog.h"
#include "dialer/core/Resources.h"

namespace {

// RAS connection states (wParam of the RAS message).
constexpr UINT kRasConnected = 0x2000;
constexpr UINT kRasDisconnected = 0x2001;

// Milliseconds, for both the sync timer and the statistics timer, so each runs twice a second.
constexpr UINT kTimerPeriod = 500;
#ifndef DIALER_CE
constexpr UINT kHidePeriod = 50;  // the Windows build hides itself at start when told to
#endif
// The hang-up poll looks at the session at this period for at most kHangUpWait: 4000 / 250 gives
// about 16 looks before the entry is taken as down anyway.
constexpr UINT kHangUpPollPeriod = 250;
// The time RAS has to send its first message after a dial. OnRasDialEvent stops the timer at any
// message, so a slow dial that does report progress is not cut off by it.
constexpr UINT kWatchdogPeriod = 6000;
constexpr DWORD kHangUpWait = 4000;

// The statistics' speed is a fixed text: the engine does not measure one.
constexpr TCHAR kSpeedText[] = _T("14.4kbps");
#ifndef DIALER_CE
constexpr TCHAR kUserGuide[] = _T("UserGuide\\UserGuide.exe");
#endif

// The pre-call button's pictures: icons in the Windows library, bitmaps in the Windows CE one.
#ifdef DIALER_CE
constexpr UINT kPrecallIdle = IDB_PRECALL_IDLE;
constexpr UINT kPrecallFailed = IDB_PRECALL_FAILED;
constexpr UINT kPrecallWarning = IDB_PRECALL_WARNING;
#else
constexpr UINT kPrecallIdle = IDI_PRECALL_IDLE;
constexpr UINT kPrecallFailed = IDI_PRECALL_FAILED;
constexpr UINT kPrecallWarning = IDI_PRECALL_WARNING;
// The window's icons: the library may hold no small one.
constexpr UINT kLargeWindowIcon = IDI_PRECALL_IDLE;
constexpr UINT kSmallWindowIcon = 130;
// The order of CStatusDialog::m_hPrecallIcons.
constexpr UINT kPrecallPictures[] = {kPrecallIdle, kPrecallFailed, kPrecallWarning};
#endif

CString Loaded(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

}  // namespace

CStatusDialog::CStatusDialog(CWnd* parent) : CDialog(IDD_STATUS, parent) {
    // The window borrows the application's manager instead of owning one. The settings,
    // diagnostics and device dialogs get the same object, so what they change there is what this
    // window reads next.
    m_pManager = &App().GetConnectionManager();
    m_entry.Clear();
    m_stats.Clear();
}

CStatusDialog::~CStatusDialog() = default;

// The cast is not checked: it holds in a program whose application object is a CDialerApp, as
// DialerMain.cpp makes it.
CDialerApp& CStatusDialog::App() {
    return *static_cast<CDialerApp*>(AfxGetApp());
}

// The RAS and tray messages are not in this map. The RAS message number is registered at run time,
// so WindowProc picks both out before the map is consulted.
BEGIN_MESSAGE_MAP(CStatusDialog, CDialog)
ON_BN_CLICKED(IDC_CONNECT, OnConnect)
ON_BN_CLICKED(IDC_SETTINGS, OnConnectionSettings)
ON_BN_CLICKED(IDC_PRECALL, OnPrecall)
ON_CBN_SELCHANGE(IDC_CONNECTIONS, OnSelectionChange)
ON_CBN_DROPDOWN(IDC_CONNECTIONS, OnDropDown)
ON_CBN_CLOSEUP(IDC_CONNECTIONS, OnCloseUp)
ON_COMMAND(ID_CONNECTIONS, OnConnectionSettings)
ON_COMMAND(ID_CALL_HISTORY, OnCallHistory)
ON_COMMAND(ID_DIAGNOSTICS, OnDiagnostics)
ON_COMMAND(ID_DEVICE_INFO, OnDeviceInfo)
ON_COMMAND(ID_ALERT_LOG, OnAlertLog)
ON_COMMAND(ID_PREFERENCES, OnPreferences)
ON_COMMAND(ID_ABOUT, OnAbout)
#ifdef DIALER_CE
// Exit is the frame's: the window hands it on.
ON_COMMAND(ID_BAR_CONNECT, OnConnect)
ON_COMMAND(ID_BAR_DISCONNECT, OnCancel)
#else
ON_COMMAND(ID_EXIT, OnExit)
#endif
#ifndef DIALER_CE
// The Windows CE dialer has no tray menu, help menu or user guide.
ON_COMMAND(ID_TRAY_ABOUT, OnAbout)
ON_COMMAND(ID_TRAY_EXIT, OnExit)
ON_COMMAND(ID_TRAY_OPEN, OnTrayOpen)
ON_COMMAND(ID_HELP_TOPICS, OnHelpTopics)
ON_COMMAND(ID_TROUBLESHOOTING, OnTroubleshooting)
ON_COMMAND(ID_USER_GUIDE, OnUserGuide)
#endif
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SYSCOMMAND()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

void CStatusDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // The control members are bound to their windows here, in the exchange that
    // CDialog::OnInitDialog starts; before that they have no window to work on.
    DDX_Control(dx, IDC_ACTIVITY, m_activity);
    DDX_Control(dx, IDC_CONNECTIONS, m_connections);
    DDX_Control(dx, IDC_CONNECT, m_connect);
    DDX_Control(dx, IDC_SETTINGS, m_settings);
    DDX_Control(dx, IDC_BYTES_IN, m_bytesIn);
    DDX_Control(dx, IDC_BYTES_IN_LABEL, m_bytesInLabel);
    DDX_Control(dx, IDC_RECEIVE_BAR, m_receiveBar);
    DDX_Control(dx, IDC_BYTES_OUT, m_bytesOut);
    DDX_Control(dx, IDC_BYTES_OUT_LABEL, m_bytesOutLabel);
    DDX_Control(dx, IDC_SEND_BAR, m_sendBar);
    DDX_Control(dx, IDC_PRECALL, m_precall);
    DDX_Control(dx, IDC_STATUS_TEXT, m_statusText);
    DDX_Text(dx, IDC_STATE_LINE1, m_stateLine1);
    DDX_Text(dx, IDC_STATE_LINE2, m_stateLine2);
    DDX_CBIndex(dx, IDC_CONNECTIONS, m_nSelected);
}

// ---- Texts

CString CStatusDialog::FormatByteCount(DWORD n) {
    // The count is divided by 1024 until it falls below 1024, and each unit has its own format
    // text in the library. 1536 becomes 1.5 and takes the kilobyte text; 3145728 becomes 3072,
    // then 3, and takes the megabyte text.
    CString text;
    if (n < 1024) {
        text.Format(Loaded(IDS_NUMBER), static_cast<int>(n));
        return text;
    }
    const float k = static_cast<float>(n) / 1024;
    if (k < 1024) {
        text.Format(Loaded(IDS_KILOBYTES), k);
        return text;
    }
    const float m = k / 1024;
    if (m < 1024) {
        text.Format(Loaded(IDS_MEGABYTES), m);
        return text;
    }
    const float g = m / 1024;
    // Width and precision are passed ahead of the value, so the library's text has to be of the
    // "%*.*f" kind. For 2.5 they are 1 and 2, which shows 2.50.
    const int width = g < 10 ? 1 : g < 100 ? 2 : g < 1000 ? 3 : 4;
    const int precision = g < 10 ? 2 : g < 100 ? 1 : 0;
    text.Format(Loaded(IDS_GIGABYTES), width, precision, g);
    return text;
}

// Id 0 stands for a successful pre-call check, because RunPreCallCheck passes the entry's
// dwPreCallResult straight in. The headline gets one line break and each detail that is not empty
// brings another, so a check with both details reads: headline, blank line, signal line, battery
// line.
CString CStatusDialog::ComposeStatusText(UINT id, LPCTSTR detail1, LPCTSTR detail2) {
    CString text = Loaded(id == 0 ? IDS_PRECALL_SUCCESSFUL : id);
    text += _T('\n');
    for (LPCTSTR detail : {detail1, detail2}) {
        if (detail == nullptr || detail[0] == 0) continue;
        text += _T('\n');
        text += detail;
    }
    return text;
}

void CStatusDialog::ComposeStateLines(int kind, LPCTSTR speed, LPCTSTR time, CString& first,
                                      CString& second) {
    // Emptied first because the statistics case alone fills it; the time of an ended call would
    // otherwise stay on the second line.
    second.Empty();
    switch (kind) {
        case kStateConnecting:
            first = Loaded(IDS_CONNECTING);
            break;
        case kStateStatistics:
            first = Loaded(IDS_SPEED) + (speed != nullptr ? speed : _T(""));
            second = Loaded(IDS_TIME) + (time != nullptr ? time : _T(""));
            break;
        case kStateDeviceInUse:
            first = Loaded(IDS_DEVICE_IN_USE);
            break;
        default:
            first = Loaded(IDS_READY);
            break;
    }
}

CString CStatusDialog::BatteryLine(int status, int level) {
    CString line = Loaded(IDS_BATTERY_STRENGTH);
    switch (status) {
        case kBatteryOk:
        case kBatteryLow:
            // A level outside 0 to 100 is not shown, and the line then ends after its label.
            if (level >= 0 && level <= 100) line.AppendFormat(Loaded(IDS_PERCENT), level);
            break;
        case kExternalPower:
            line += Loaded(IDS_EXTERNAL_POWER);
            break;
        case kBatteryUnknown:
            line += Loaded(IDS_POWER_STATUS_UNKNOWN);
            break;
        case kPowerFault:
            line += Loaded(IDS_POWER_FAULT_LINE);
            break;
        default:
            line += Loaded(IDS_NOT_AVAILABLE);
            break;
    }
    return line;
}

CString CStatusDialog::SignalLine(int answer, int value) {
    CString line = Loaded(IDS_SIGNAL_STRENGTH);
    // A value is used just with answer 0 or kSignalLow; with any other answer it is ignored.
    if (answer != 0 && answer != kSignalLow) return line + Loaded(IDS_NOT_AVAILABLE);
    // The scale is 0 to 31, shown as a whole percent by integer division: 15 gives 1500 / 31 = 48
    // and 31 gives 100. A value off the scale, such as 99, is printed as it came, in the text for
    // unknown values.
    if (value < 0 || value > 31) {
        line.AppendFormat(Loaded(IDS_UNKNOWN_VALUE), value);
    } else {
        line.AppendFormat(Loaded(IDS_SIGNAL_PERCENT), value * 100 / 31);
    }
    return line;
}

void CStatusDialog::SetStatusText(UINT id, LPCTSTR detail1, LPCTSTR detail2) {
    m_statusText.SetWindowText(ComposeStatusText(id, detail1, detail2));
}

void CStatusDialog::SetStateLine(int kind, LPCTSTR speed, LPCTSTR time) {
    ComposeStateLines(kind, speed, time, m_stateLine1, m_stateLine2);
    WriteStateLines();
}

// Only the two lines: the rest of the data exchange would also move the list's selection.
void CStatusDialog::WriteStateLines() {
    SetDlgItemText(IDC_STATE_LINE1, m_stateLine1);
    SetDlgItemText(IDC_STATE_LINE2, m_stateLine2);
}

// The watchdog is stopped before the box opens, because a message box goes on dispatching timer
// messages and the watchdog could give up the dial behind it. The alert is logged once the user
// has closed the box, as "caption: text"; with an empty caption nothing is logged.
void CStatusDialog::ShowError(UINT captionId, LPCTSTR text, UINT style) {
    KillTimer(kDialWatchdog);
    const CString caption = Loaded(captionId);
    MessageBox(text, caption, style);
    if (caption.IsEmpty()) return;
    WriteAlert(caption + _T(": ") + text);
}

void CStatusDialog::ShowError(UINT captionId, UINT textId, UINT style) {
    ShowError(captionId, Loaded(textId), style);
}

// The alert carries the name and number that m_entry holds at the moment of the call, so it has to
// be written before another entry is taken.
void CStatusDialog::WriteAlert(LPCTSTR text) {
    App().GetAlertLogWriter().Write(text, m_entry.szName, m_entry.szPhoneNumber,
                                    std::time(nullptr));
}

// Called at every refresh of the controls: a picture is loaded once, not at each call.
void CStatusDialog::SetPrecallImage(UINT image) {
#ifdef DIALER_CE
    // The owner-drawn button draws the bitmap it holds, which it frees when it loads another.
    if (image == m_nPrecallImage) return;
    // 0 after a failed load, so that the next refresh tries again instead of taking the picture as
    // already shown.
    m_nPrecallImage = m_precall.LoadBitmaps(image) ? image : 0;
    m_precall.Invalidate();
#else
    // The place of an id in kPrecallPictures is also the place of its icon in m_hPrecallIcons. An
    // id outside the table matches nothing and leaves the button as it is.
    for (size_t i = 0; i < std::size(kPrecallPictures); ++i) {
        if (kPrecallPictures[i] != image) continue;
        if (m_hPrecallIcons[i] == 0)
            m_hPrecallIcons[i] = LoadIcon(m_hResources, MAKEINTRESOURCE(image));
        m_precall.SetIcon(m_hPrecallIcons[i]);
    }
#endif
}

// ---- Opening

BOOL CStatusDialog::OnInitDialog() {
#ifndef DIALER_CE
    // Minimise is left out of the greyed commands: OnSysCommand turns it into hiding the window.
    HMENU system = ::GetSystemMenu(m_hWnd, FALSE);
    for (UINT command : {SC_RESTORE, SC_CLOSE, SC_SIZE, SC_MAXIMIZE})
        EnableMenuItem(system, command, MF_BYCOMMAND | MF_GRAYED);
#endif

    // Runs the first data exchange, which binds the control members; whatever touches a control
    // has to come after it.
    CDialog::OnInitDialog();
    m_hResources = AfxGetResourceHandle();
    // RAS sends its progress under the number registered for this name. The fixed number is the
    // fallback for when registering fails.
    m_nRasMessage = RegisterWindowMessage(_T("RasDialEvent"));
    if (m_nRasMessage == 0) m_nRasMessage = kRasDialEvent;
    m_hTrayData = LoadIcon(m_hResources, MAKEINTRESOURCE(IDI_TRAY_DATA));
    m_hTrayIdle = LoadIcon(m_hResources, MAKEINTRESOURCE(IDI_TRAY_IDLE));

    SetPrecallImage(kPrecallIdle);
#ifdef DIALER_CE
    // Before the controls are brought up to date: they show and hide its buttons.
    if (CreateCommandBar()) m_bMenuAttached = 1;
#endif

    // Kept in a member because IsPlaceholder later compares list texts with it to tell the filler
    // line from a real entry.
    LoadString(m_hResources, IDS_NO_CONNECTIONS, m_szPlaceholder,
               static_cast<int>(std::size(m_szPlaceholder)));
    int haveEntry = 0;
    // Both tests are needed: the manager may have returned names while the list stayed empty
    // because they were skipped.
    if (FillConnectionList() > 0 && m_connections.GetCount() > 0) {
        m_connections.SetCurSel(m_nSelected);
        CString name;
        m_connections.GetLBText(m_nSelected, name);
        TakeEntryName(name);
        m_pManager->ReadEntry(m_entry);
        haveEntry = 1;
    } else {
        m_connections.ResetContent();
        m_connections.AddString(m_szPlaceholder);
        m_entry.Clear();
        m_entry.dwControl = 0;
        m_nSelected = 0;
        m_connections.SetCurSel(0);
    }
    UpdateControls(haveEntry);
    SetStateLine(kStateReady);
    // An entry whose call is up already (made elsewhere) has no progress of ours to show.
    if (m_entry.bActive) SetStatusText(IDS_CONNECTED);

#ifndef DIALER_CE
    // The window's icons; the Windows CE window is its frame's child and shows none.
    if (HICON large = LoadIcon(m_hResources, MAKEINTRESOURCE(kLargeWindowIcon)))
        SendMessage(WM_SETICON, ICON_BIG, static_cast<LPARAM>(large));
    if (HICON small = LoadIcon(m_hResources, MAKEINTRESOURCE(kSmallWindowIcon)))
        SendMessage(WM_SETICON, ICON_SMALL, static_cast<LPARAM>(small));
#endif

#ifndef DIALER_CE
    CDialerApp& app = App();
    // A setting holds a DWORD, and the cast back to int restores the sign: a left edge of -8,
    // saved as 0xFFFFFFF8, comes back as -8 on a screen left of the primary one.
    const int posX = static_cast<int>(app.GetSetting(SETTING_POS_X).GetDword());
    const int posY = static_cast<int>(app.GetSetting(SETTING_POS_Y).GetDword());
    // Hidden by a short timer and not here, because the dialog is shown after this method returns,
    // which would undo it.
    if (app.GetSetting(SETTING_MINIMIZE).GetDword() == 1) SetTimer(kHideTimer, kHidePeriod);
#endif

    m_trayIcon.cbSize = sizeof m_trayIcon;
    m_trayIcon.hWnd = m_hWnd;
    m_trayIcon.uID = kTrayIconId;
    m_trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_trayIcon.uCallbackMessage = kTrayMessage;
    m_trayIcon.hIcon = m_hTrayData;
    LoadString(m_hResources, IDS_DIALER, m_trayIcon.szTip,
               static_cast<int>(std::size(m_trayIcon.szTip)));
    // The structure stays filled in for the window's life: UpdateStatistics changes its icon and
    // sends it again, and OnDestroy removes the icon with the same window and id.
    Shell_NotifyIcon(NIM_ADD, &m_trayIcon);

    if (m_toolTips.Create(this)) m_toolTips.Activate(TRUE);

#ifndef DIALER_CE
    // The Windows CE window is its frame's child: it has no place of its own to keep.
    RECT work{};
    // The work area leaves out the taskbar; when it cannot be had, the whole desktop serves.
    BOOL haveWork = SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    if (!haveWork) haveWork = ::GetWindowRect(::GetDesktopWindow(), &work);
    RECT window{};
    GetWindowRect(&window);
    const CWnd* place =
        app.GetSetting(SETTING_TOPMOST).GetDword() != 0 ? &wndTopMost : &wndNoTopMost;
    // The saved top left corner must lie in the work area, for instance after a change to a
    // smaller screen. The right and bottom edges do not count as inside: with an area from 0 to
    // 1024, 1023 passes and 1024 does not.
    const bool inWork = haveWork && posX >= work.left && posX < work.right && posY >= work.top &&
                        posY < work.bottom;
    // A 0 in either coordinate counts as no saved place, since 0 is what the settings table gives
    // for a position not yet stored.
    if (posX != 0 && posY != 0 && inWork) {
        SetWindowPos(place, posX, posY, 0, 0, SWP_NOSIZE);
    } else if (haveWork) {
        // The bottom right corner: with an area ending at 1024 and a window 300 wide, the left
        // edge goes to 724.
        SetWindowPos(place, work.right - (window.right - window.left),
                     work.bottom - (window.bottom - window.top), 0, 0, SWP_NOSIZE);
    } else {
        SetWindowPos(place, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
#endif

    // The bars take the rates of m_stats unscaled, so those are read on a scale of 0 to 100.
    m_receiveBar.SetRange(0, 100);
    m_sendBar.SetRange(0, 100);

#ifndef DIALER_CE
    // The template's own copy of the menu gives way to the one the window keeps.
    HMENU templateMenu = ::GetMenu(m_hWnd);
    // The window owns this menu from here on; OnDestroy detaches and destroys it.
    m_hMenu = LoadMenu(m_hResources, MAKEINTRESOURCE(IDR_MAIN_MENU));
    ::SetMenu(m_hWnd, m_hMenu);
    if (templateMenu != 0 && templateMenu != m_hMenu) DestroyMenu(templateMenu);
    // Tells UpdateControls that m_hMenu can be used; until it is set, the Exit item is left alone.
    m_bMenuAttached = 1;
#endif

    // The timers start last, when the controls, the menu and the tray icon their handlers work on
    // are in place.
    SetTimer(kSyncTimer, kTimerPeriod);
    SetTimer(kStatisticsTimer, kTimerPeriod);
    GotoDlgCtrl(&m_connect);
    // FALSE says that the focus was set here, on the Connect button; TRUE would let the dialog
    // manager move it.
    return FALSE;
}

#ifdef DIALER_CE
// The steps run in this order and stop at the first that fails. OnInitDialog then does not mark a
// menu as attached, and UpdateControls tests the bar's window before it touches the buttons.
BOOL CStatusDialog::CreateCommandBar() {
    if (!m_commandBar.CreateEx(this, kCommandBarStyle, kCommandBarId) ||
        !m_commandBar.InsertMenuBar(IDR_MAIN_MENU) || !m_commandBar.AddAdornments() ||
        !m_commandBar.LoadToolBar(IDR_MAIN_BAR))
        return FALSE;
    m_commandBar.SetBarStyle(m_commandBar.GetBarStyle() | kBuiltBarStyles);
    m_hMenu = CommandBar_GetMenu(m_commandBar.m_hWnd, 0);
    return TRUE;
}
#endif

// Fills the list and works out m_nSelected, the place of the last connection used, or 0 when it is
// not listed. It does not select that line, so the caller has to do so afterwards. The count
// returned is the manager's and includes names skipped here.
int CStatusDialog::FillConnectionList() {
    CStringArray names;
    const int count = m_pManager->GetEntryNames(names);
    m_connections.ResetContent();
    const CString skipped = Loaded(IDS_NEW_CONNECTION);
    for (int i = 0; i < names.GetSize(); ++i) {
        if (names[i] == skipped) continue;
        m_connections.AddString(names[i]);
    }
    const tstring last = m_pManager->GetLastConnection();
    const int found = m_connections.FindStringExact(-1, last.c_str());
    m_nSelected = found == CB_ERR ? 0 : found;
    return count;
}

// Just the two name fields change, cut to fit if need be. The rest of m_entry belongs to the
// former entry until the caller has ReadEntry fill it.
void CStatusDialog::TakeEntryName(LPCTSTR name) {
    lstrcpyn(m_entry.szName, name, static_cast<int>(std::size(m_entry.szName)));
    lstrcpyn(m_entry.szLoadedName, name, static_cast<int>(std::size(m_entry.szLoadedName)));
}

BOOL CStatusDialog::IsPlaceholder(LPCTSTR name) const {
    return CString(name) == m_szPlaceholder;
}

// Derives the controls from m_entry, m_bDialling and the state of the device, so a caller settles
// those first. It can also replace the status text, so a message that has to stay is set after
// this call. haveEntry is 0 when the list holds just the placeholder.
void CStatusDialog::UpdateControls(int haveEntry) {
    CStringArray devices;
    m_pManager->GetDeviceNames(devices);
    BOOL knownDevice = FALSE;
    // Device names are compared whatever their case. An entry whose device the manager does not
    // list now is treated like one without a name or number.
    for (int i = 0; i < devices.GetSize() && !knownDevice; ++i)
        knownDevice = devices[i].CompareNoCase(m_entry.szDevice) == 0;
    const BOOL usable = knownDevice && m_entry.szName[0] != 0 && m_entry.szPhoneNumber[0] != 0;
    // Only another entry's call makes the device "in use": this entry's own call can be
    // cancelled or hung up.
    const BOOL inUse = usable && m_pManager->IsDeviceInUse(m_entry.szDevice, m_entry.szName) != 0;
    const BOOL active = m_entry.bActive != 0;

    // The first match wins: an unusable entry is reported before anything else, and a call's
    // progress comes before the state of the device.
    if (!usable) {
        SetStatusText(IDS_ENTRY_INCOMPLETE);
    } else if (!haveEntry) {
        SetStatusText(IDS_NO_CONNECTIONS);
    } else if (m_bDialling || active) {
        // The call's own progress ("Dialing...", "Connected") stays.
    } else if (!inUse) {
        SetStatusText(IDS_PRECALL_PROMPT);
    } else {
        SetStatusText(IDS_PRECALL_DEVICE_IN_USE);
    }

    SetPrecallImage(kPrecallIdle);
    // The check can be asked for by hand only while the device is free for it: no dial under way,
    // no call up, and no other entry using it.
    m_precall.EnableWindow(haveEntry && !m_bDialling && !active && !inUse && usable);

    EnableStatistics(active);
    if (!active) {
        m_bytesIn.SetWindowText(FormatByteCount(0));
        m_bytesOut.SetWindowText(FormatByteCount(0));
        m_receiveBar.SetPos(0);
        m_sendBar.SetPos(0);
    }

    // The label tests dialling first and then an active call, the same order as the branches of
    // OnConnect. Change both together, or the button would do something other than it says.
    m_connect.SetWindowText(Loaded(m_bDialling ? IDS_CANCEL_BUTTON
                                   : active    ? IDS_DISCONNECT_BUTTON
                                               : IDS_CONNECT_BUTTON));
    // An active call keeps the button enabled even if another entry is using the device, so that
    // it can still be hung up.
    m_connect.EnableWindow(usable && (active || !inUse));
#ifdef DIALER_CE
    // Connect stands for the button while it would connect; Disconnect while a call is made or
    // up.
    if (m_commandBar.m_hWnd != 0) {
        // The second argument is TRUE to hide, hence the negated conditions.
        m_commandBar.HideButton(ID_BAR_CONNECT, !(usable && !inUse && !m_bDialling && !active));
        m_commandBar.HideButton(ID_BAR_DISCONNECT, !(m_bDialling || active));
    }
#endif

    // The list is locked during a dial because cancelling, the watchdog and the RAS handler act on
    // whatever m_entry names; another selection would turn them on the wrong call.
    m_connections.EnableWindow(!m_bDialling);
    if (m_bMenuAttached)
        EnableMenuItem(m_hMenu, ID_EXIT, MF_BYCOMMAND | (m_bDialling ? MF_GRAYED : MF_ENABLED));

    // With a call up and no dial under way neither branch runs: UpdateStatistics writes speed and
    // time into these lines then.
    if (m_bDialling) {
        SetStateLine(kStateConnecting);
    } else if (!active) {
        SetStateLine(inUse ? kStateDeviceInUse : kStateReady);
    }
}

void CStatusDialog::EnableStatistics(BOOL enable) {
    for (CWnd* control : {static_cast<CWnd*>(&m_bytesInLabel), static_cast<CWnd*>(&m_bytesOutLabel),
                          static_cast<CWnd*>(&m_bytesIn), static_cast<CWnd*>(&m_bytesOut),
                          static_cast<CWnd*>(&m_receiveBar), static_cast<CWnd*>(&m_sendBar)})
        control->EnableWindow(enable);
}

// ---- The list

void CStatusDialog::OnSelectionChange() {
    const int index = m_connections.GetCurSel();
    if (index == CB_ERR) return;
    m_nSelected = index;
    CString name;
    m_connections.GetLBText(index, name);
    TakeEntryName(name);
    if (IsPlaceholder(name)) {
        // The placeholder is no entry, so there is nothing to read from the manager.
        UpdateControls(0);
        return;
    }
    m_pManager->ReadEntry(m_entry);
    UpdateControls(1);
}

// While the list is open the activity picture shows whether the highlighted entry is connected.
// The busy bit makes SyncActiveState follow the highlight instead of comparing sessions, and holds
// the statistics back until OnCloseUp clears it.
void CStatusDialog::OnDropDown() {
    m_activity.LoadBitmaps(m_entry.bActive ? IDB_ACTIVE : IDB_INACTIVE);
    m_activity.ShowWindow(SW_SHOW);
    m_activity.Invalidate();
    m_nBusy |= kBusyDroppedDown;
}

void CStatusDialog::OnCloseUp() {
    m_activity.ShowWindow(SW_HIDE);
    m_nBusy &= ~kBusyDroppedDown;
}

// The settings dialog may have added, renamed or removed entries. The current entry is kept if its
// name is still there, otherwise the first one is taken, or the placeholder if none is left.
// Reading the entry again brings in a changed number or device.
void CStatusDialog::RefreshAfterSettings() {
    int haveEntry = 0;
    if (FillConnectionList() > 0 && m_connections.GetCount() > 0) {
        // The list finds a name whatever its case; the entry keeps its place only exactly.
        const int found = m_connections.FindStringExact(-1, m_entry.szName);
        CString name;
        if (found != CB_ERR) m_connections.GetLBText(found, name);
        if (found != CB_ERR && name == m_entry.szName) {
            m_nSelected = found;
        } else {
            m_nSelected = 0;
            m_connections.GetLBText(0, name);
            TakeEntryName(name);
        }
        haveEntry = 1;
    } else {
        m_connections.ResetContent();
        m_connections.AddString(m_szPlaceholder);
        m_entry.Clear();
        m_entry.dwControl = 0;
        m_nSelected = 0;
    }
    m_pManager->ReadEntry(m_entry);
    UpdateControls(haveEntry);
    m_connections.SetFocus();
    // The list was filled afresh: without its selection the statistics would have no name to
    // ask for, whether or not the entry is connected now.
    m_connections.SetCurSel(m_nSelected);
}

// ---- Connecting and hanging up

void CStatusDialog::OnConnect() {
    CWaitCursor wait;
    // The one button cancels a dial, hangs up a call or starts a dial, tested in that order. While
    // this bit is set, SyncActiveState leaves bActive alone and the statistics stand still. A path
    // that returns without a RAS message or a timer to follow it has to clear the bit itself, or
    // both would stay stopped.
    m_nBusy |= kBusyConnect;
    if (m_bDialling) {
        OnCancel();
        UpdateControls(1);
        m_nBusy &= ~kBusyConnect;
        return;
    }
    if (m_entry.bActive) {
        SetStatusText(IDS_DISCONNECTING);
        if (m_pManager->HangUp(m_entry) == 1) {
            // The bit clears when the poll ends.
            if (StartHangUpPoll()) return;
        } else {
            tstring text = m_pManager->GetErrorText(static_cast<DWORD>(-1));
            // Keeps the error box from opening without a text when the manager has none.
            if (text.empty()) text = static_cast<LPCTSTR>(Loaded(IDS_UNKNOWN_RAS_ERROR));
            ShowError(IDS_DISCONNECT_FAILED, text.c_str());
        }
        UpdateControls(1);
        m_nBusy &= ~kBusyConnect;
        return;
    }
    // The device is unlocked before the check or the dial uses it. Unless DisablePrecall is set,
    // the check then runs, and any result but 0 ends the attempt before RAS is called.
    if (m_pManager->UnlockDevice(m_entry.szDevice) != 1 ||
        (App().GetSetting(SETTING_DISABLE_PRECALL).GetDword() == 0 && RunPreCallCheck(0) != 0)) {
        m_nBusy &= ~kBusyConnect;
        return;
    }
    // An ignored warning counts for one attempt: the next dial is checked again.
    m_nPrecallEnabled = 1;
    SetStatusText(IDS_STARTING);
    // Started before the dial, so that no dial runs without a time limit. If no timer can be had,
    // the attempt ends here with nothing to undo.
    if (SetTimer(kDialWatchdog, kWatchdogPeriod) == 0) {
        ShowError(IDS_DIAL_FAILED, IDS_OUT_OF_TIMERS);
        UpdateControls(1);
        m_nBusy &= ~kBusyConnect;
        return;
    }
    const int result = m_pManager->Dial(m_hWnd, m_entry);
    if (result != 0) {
        // A nonzero result is the id of the text to show. ShowError also stops the watchdog
        // started above.
        ShowError(IDS_DIAL_FAILED, static_cast<UINT>(result));
        UpdateControls(1);
        m_nBusy &= ~kBusyConnect;
        return;
    }
    // Dialling: the RAS messages, or the watchdog, take it from here and clear the bit.
    m_bDialling = 1;
    EnableMenuItem(m_hMenu, ID_EXIT, MF_BYCOMMAND | MF_GRAYED);
    UpdateControls(1);
}

// Runs for the Connect button during a dial and for Esc. It does not call the base class, which
// would end the dialog and with it the dialer.
void CStatusDialog::OnCancel() {
    m_pManager->CancelPendingDial();
    // A cancelled dial has not failed: its watchdog goes with it.
    KillTimer(kDialWatchdog);
#ifndef DIALER_CE
    SetStatusText(IDS_CANCELLING_CALL);
#endif
    SetPrecallImage(kPrecallWarning);
    // The poll's last tick clears m_bDialling and brings the controls up to date; until then the
    // button still reads Cancel.
    if (m_pManager->HangUp(m_entry) == 1) StartHangUpPoll();
}

// Waits for the session to go down by timer, so that the window goes on handling messages. After a
// 1 the poll clears kBusyConnect when it ends; after a 0 the caller has to do it, as OnConnect
// does.
int CStatusDialog::StartHangUpPoll() {
    if (SetTimer(kHangUpPoll, kHangUpPollPeriod) == 0) {
        ShowError(IDS_DIAL_FAILED, IDS_OUT_OF_TIMERS);
        m_bDialling = 0;
        return 0;
    }
    m_hangUpTimer.Start(kHangUpWait);
    return 1;
}

void CStatusDialog::OnDialWatchdog() {
    // While the optimisation notice is open the dial is waiting for the user, not for RAS. The
    // timer keeps running, so the next look comes 6 seconds later.
    if (m_pManager->IsNoticeShowing()) return;
    KillTimer(kDialWatchdog);
    // The dial RAS never answered would go on: it is given up as a cancel gives it up.
    m_pManager->CancelPendingDial();
    if (m_pManager->HangUp(m_entry) == 1) StartHangUpPoll();
    // Cleared here and not left to the poll, which does not start unless HangUp returns 1.
    m_bDialling = 0;
    m_nBusy &= ~kBusyConnect;
    UpdateControls(1);
    // Shown after the controls' own text, which it would otherwise give way to.
    SetStatusText(IDS_DIAL_FAILED_RETRY);
    WriteAlert(Loaded(IDS_DIAL_FAILED_RETRY));
}

// Returns 0 when the dial may go on. explicitCheck is 1 from the pre-call button, which makes the
// check run even after an earlier warning, and 0 from OnConnect. With the check switched off by
// m_nPrecallEnabled the result stays 0 and the user is told that the warning was ignored.
int CStatusDialog::RunPreCallCheck(int explicitCheck) {
    SetPrecallImage(kPrecallIdle);
    SetStatusText(IDS_STARTING_UP);
    int result = 0;
    if (explicitCheck || m_nPrecallEnabled == 1) {
        SetStatusText(IDS_PRECALL_RUNNING);
        result = m_pManager->PreCallCheck(m_entry);
        CString battery, signal;
        CDialerDevice* device = m_pManager->GetDevice(m_entry.szDevice, TRUE);
        // Battery and signal are read from an open device only; otherwise both texts stay empty
        // and ComposeStatusText leaves them out.
        if (device != nullptr && device->IsOpen()) {
            int level = 0;
            const int power = device->GetPowerStatus(&level);
            battery = BatteryLine(power, level);
            int value = 0;
            const int quality = device->GetSignalQuality(&value);
            signal = SignalLine(quality, value);
        }
        SetStatusText(m_entry.dwPreCallResult, signal, battery);
        if (result != 0)
            SetPrecallImage(result == kDialUnsuccessful ? kPrecallFailed : kPrecallWarning);
    } else {
        SetPrecallImage(kPrecallWarning);
        SetStatusText(IDS_PRECALL_WARNING_IGNORED);
    }
    // A low battery or signal can be overridden: the first Connect stops with the warning, the
    // second skips the check and dials, and OnConnect then turns the check on again. Other
    // failures leave the check on, so pressing Connect again repeats it.
    if (!explicitCheck && result == kDialLowBatteryOrSignal) m_nPrecallEnabled = 0;
    return result;
}

void CStatusDialog::OnPrecall() {
    CWaitCursor wait;
    RunPreCallCheck(1);
}

// ---- Messages

LRESULT CStatusDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Both numbers are accepted, the registered one and the fixed one. RAS puts the connection
    // state in wParam and the error code in lParam.
    if (message == m_nRasMessage || message == kRasDialEvent) {
        OnRasDialEvent(static_cast<UINT>(wParam), static_cast<DWORD>(lParam));
        return 0;
    }
    if (message == kTrayMessage && wParam == kTrayIconId) {
        OnTrayNotify(lParam);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CStatusDialog::OnRasDialEvent(UINT state, DWORD error) {
    // Any message shows that RAS is answering, so the watchdog ends with the first. Progress
    // states and unknown ones return early; an error, a connection and a disconnection run on to
    // the end, where the attempt is closed.
    KillTimer(kDialWatchdog);
    // Tested before the state, because RAS reports a failure together with the state in which it
    // happened.
    if (error != 0) {
        const tstring text = m_pManager->GetErrorText(error);
        SetStatusText(IDS_CONNECTION_FAILED);
        ShowError(IDS_CONNECTION_FAILED, text.c_str());
        // RAS wants a failed dial hung up too; its connection would otherwise keep the port.
        m_pManager->HangUp(m_entry);
        m_entry.bActive = 0;
    } else if (state <= 4 || state == 16) {
        // These are the RAS states of opening the port and connecting the device, with 16 for the
        // wait for a modem reset.
        SetStatusText(IDS_DIALING);
        return;
    } else if ((state >= 5 && state <= 7) || (state >= 9 && state <= 13) || state == 18) {
        SetStatusText(IDS_AUTHENTICATING);
        return;
    } else if (state == 8 || state == 15 || state == 17) {
        SetStatusText(IDS_PROCESSING_CALLBACK);
        return;
    } else if (state == 14) {
        SetStatusText(IDS_AUTHENTICATED);
        return;
    } else if (state == kRasConnected) {
        // Asked only when the entry names a plug-in. A failure there is reported but does not undo
        // the connection, which is marked active once the box is closed.
        if (m_entry.szOptimization[0] != 0 && m_pManager->PollOptimization() != 0)
            ShowError(IDS_OPTIMIZATION, IDS_OPTIMIZATION_FAILED);
        SetStatusText(IDS_CONNECTED);
        m_entry.bActive = 1;
    } else if (state == kRasDisconnected) {
        SetStatusText(IDS_CONNECTION_FAILED);
        m_entry.bActive = 0;
    } else {
#ifndef DIALER_CE
        SetStatusText(IDS_UNKNOWN_RAS_MESSAGE);
#endif
        return;
    }
    // bActive was settled above and m_bDialling goes next, because UpdateControls reads both.
    // After that the sync timer may correct bActive again, and the next Connect runs the pre-call
    // check.
    m_bDialling = 0;
    UpdateControls(1);
    m_nBusy &= ~kBusyConnect;
    m_nPrecallEnabled = 1;
}

// The icon sends the mouse message itself in lParam and no position with it, so the menu opens
// where the cursor is.
void CStatusDialog::OnTrayNotify(LPARAM mouse) {
    if (mouse == WM_LBUTTONUP) {
        ToggleVisible();
    } else if (mouse == WM_RBUTTONUP) {
        POINT at{};
        ::GetCursorPos(&at);
        ShowTrayMenu(at.x, at.y);
    }
}

void CStatusDialog::OnTimer(UINT_PTR id) {
    switch (id) {
        case kSyncTimer:
            SyncActiveState();
            break;
        case kStatisticsTimer:
            // The statistics also wait while the list is open, since they take their name from its
            // selection, which may be moving then.
            if (m_entry.bActive && m_nBusy == 0) UpdateStatistics();
            break;
        case kHideTimer:
            ShowWindow(SW_HIDE);
            // Works once: left running, the timer would hide the window again 50 ms after each
            // showing.
            KillTimer(kHideTimer);
            break;
        case kHangUpPoll:
            // Ends when the session is down or the wait is over, whichever comes first. After the
            // wait the entry is shown as disconnected even if its session is still listed;
            // SyncActiveState marks it active again in that case.
            if (m_pManager->GetSessionState(m_entry) != kSessionDisconnected &&
                m_hangUpTimer.Check() == 1)
                break;
            m_entry.bActive = 0;
            m_bDialling = 0;
            m_nBusy &= ~kBusyConnect;
            UpdateControls(1);
            KillTimer(kHangUpPoll);
            break;
        case kDialWatchdog:
            OnDialWatchdog();
            break;
        default:
            break;
    }
    CDialog::OnTimer(id);
}

// Keeps bActive in step with the sessions the manager lists, so a call made or ended elsewhere
// shows within about half a second. During a dial or hang-up the comparison rests, because those
// settle bActive themselves.
void CStatusDialog::SyncActiveState() {
    if (m_nBusy == 0) {
        CStringArray sessions;
        m_pManager->ListSessions(sessions);
        BOOL found = FALSE;
        for (int i = 0; i < sessions.GetSize() && !found; ++i)
            found = sessions[i].CompareNoCase(m_entry.szName) == 0;
        // The controls are brought up to date on a change alone; doing it at each tick would keep
        // replacing the status text, such as the result of a pre-call check.
        if (found && !m_entry.bActive) {
            m_entry.bActive = 1;
            UpdateControls(1);
            // A call made outside the dialer brought no progress texts of its own: the idle
            // prompt would stand beside a pre-call button that is greyed now.
            if (!m_bDialling) SetStatusText(IDS_CONNECTED);
        } else if (!found && m_entry.bActive) {
            m_entry.bActive = 0;
            UpdateControls(1);
        }
    }
    // A comparison and not a bit test: with kBusyConnect set as well, m_entry has to stay the
    // entry that is being dialled or hung up.
    if (m_nBusy == kBusyDroppedDown) {
        const int index = m_connections.GetCurSel();
        if (index != CB_ERR) {
            CString name;
            m_connections.GetLBText(index, name);
            TakeEntryName(name);
            if (!IsPlaceholder(name)) m_pManager->ReadEntry(m_entry);
            m_activity.LoadBitmaps(m_entry.bActive ? IDB_ACTIVE : IDB_INACTIVE);
            m_activity.Invalidate();
        }
    }
    // A start of -1 takes away any highlighting in the list's text field.
    m_connections.SetEditSel(-1, 0);
}

void CStatusDialog::UpdateStatistics() {
    // With nothing selected, m_stats keeps the name from the tick before and is asked for that one
    // again.
    const int index = m_connections.GetCurSel();
    if (index != CB_ERR) {
        CString name;
        m_connections.GetLBText(index, name);
        lstrcpyn(m_stats.szName, name, static_cast<int>(std::size(m_stats.szName)));
    }
    BOOL on = FALSE;
    if (m_stats.szName[0] != 0) {
        m_pManager->GetStatistics(m_stats.szName, m_stats);
        // The time span is built from seconds: 3725 is shown as 01:02:05.
        const CString elapsed = CTimeSpan(m_stats.dwElapsed).Format(_T("%H:%M:%S"));
        SetStateLine(kStateStatistics, kSpeedText, elapsed);
        on = TRUE;
    } else {
        m_stats.Clear();
    }
    // The state is compared first, so that the controls are not enabled anew at each tick.
    if (m_bytesInLabel.IsWindowEnabled() != on) EnableStatistics(on);
    m_bytesIn.SetWindowText(FormatByteCount(on ? m_stats.dwBytesReceived : 0));
    m_bytesOut.SetWindowText(FormatByteCount(on ? m_stats.dwBytesSent : 0));
    m_receiveBar.SetPos(on ? static_cast<int>(m_stats.dwReceiveRate) : 0);
    m_sendBar.SetPos(on ? static_cast<int>(m_stats.dwSendRate) : 0);
    // Traffic in either direction shows the data icon; with both rates at 0 the tray goes back to
    // the idle one.
    const bool flowing = on && (m_stats.dwReceiveRate != 0 || m_stats.dwSendRate != 0);
    m_trayIcon.hIcon = flowing ? m_hTrayData : m_hTrayIdle;
    Shell_NotifyIcon(NIM_MODIFY, &m_trayIcon);
}

void CStatusDialog::OnDestroy() {
    KillTimer(kSyncTimer);
    KillTimer(kStatisticsTimer);
#ifdef DIALER_CE
    Shell_NotifyIcon(NIM_DELETE, &m_trayIcon);
    // The menu is the command bar's, which goes with the window.
    m_hMenu = 0;
#else
    RECT window{};
    // The place is taken while the window still exists, and stored for OnInitDialog at the next
    // start.
    GetWindowRect(&window);
    CDialerApp& app = App();
    app.GetSetting(SETTING_POS_X).SetDword(static_cast<DWORD>(window.left));
    app.GetSetting(SETTING_POS_Y).SetDword(static_cast<DWORD>(window.top));
    Shell_NotifyIcon(NIM_DELETE, &m_trayIcon);
    // The menu is taken off the window before it is destroyed, because Windows destroys a menu
    // that is still attached along with its window, and the handle would be freed twice.
    if (m_hMenu != 0) {
        ::SetMenu(m_hWnd, 0);
        DestroyMenu(m_hMenu);
        m_hMenu = 0;
    }
#endif
    // A later UpdateControls then leaves the Exit item of the vanished menu alone.
    m_bMenuAttached = 0;
    CDialog::OnDestroy();
}

// The close box and minimising hide the window; only Exit ends the dialer. The Windows CE
// window's close box, on its command bar, closes its frame as Exit does.
void CStatusDialog::OnClose() {
#ifdef DIALER_CE
    if (CWnd* frame = GetParent()) {
        // Posted and not sent, so that this handler has returned before the frame takes its child
        // window down.
        frame->PostMessage(WM_CLOSE);
        return;
    }
#endif
    ShowWindow(SW_HIDE);
}

void CStatusDialog::OnSysCommand(UINT id, LPARAM lParam) {
    // Windows uses the low four bits of the id itself, so they are masked off before the
    // comparison.
    if ((id & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(SW_HIDE);
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void CStatusDialog::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
#ifndef DIALER_CE
    // (The Windows CE window is a child: its frame is the window that comes to the top.)
    if (!show) return;
    // Raises the window among its equals without changing whether it stays on top of others.
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_hWnd);
#endif
}

LRESULT CStatusDialog::OnContextMenu(WPARAM, LPARAM lParam) {
    // These macros keep the sign, which positions on a screen left of or above the primary one
    // need.
    ShowTrayMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

void CStatusDialog::ShowTrayMenu(int x, int y) {
#ifdef DIALER_CE
    (void)x;
    (void)y;
#else
    // The tray menu is for the hidden window; a visible one offers its own menu.
    if (IsWindowVisible()) return;
    HMENU menu = LoadMenu(m_hResources, MAKEINTRESOURCE(IDR_TRAY_MENU));
    if (menu == 0) return;
    // The popup belongs to the loaded menu and goes when that is destroyed below, so the member is
    // set back to 0 first.
    m_hTrayMenu = GetSubMenu(menu, 0);
    SetMenuDefaultItem(m_hTrayMenu, 0, TRUE);
    ModifyMenuA(m_hTrayMenu, ID_TRAY_OPEN, MF_BYCOMMAND | MF_STRING, ID_TRAY_OPEN,
                ToAnsi(static_cast<LPCTSTR>(Loaded(IDS_OPEN_DIALER))).c_str());
    EnableMenuItem(m_hTrayMenu, ID_CONNECTIONS, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(m_hTrayMenu, ID_TRAY_EXIT,
                   MF_BYCOMMAND | (m_bDialling ? MF_GRAYED : MF_ENABLED));
    // Does not return until the menu has closed. The chosen command reaches the message map as a
    // WM_COMMAND of its own, so the menu can be destroyed right after.
    TrackPopupMenu(m_hTrayMenu, TPM_RIGHTBUTTON, x, y, 0, m_hWnd, nullptr);
    m_hTrayMenu = 0;
    DestroyMenu(menu);
#endif
}

void CStatusDialog::ToggleVisible() {
    if (IsWindowVisible()) {
        ShowWindow(SW_HIDE);
        return;
    }
    // Made topmost to get above the other windows, then put back among the ordinary ones unless
    // the user wants it on top.
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    if (App().GetSetting(SETTING_TOPMOST).GetDword() == 0)
        SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CStatusDialog::OnTrayOpen() {
    // The tray menu opens only while the window is hidden, so toggling shows it.
    ToggleVisible();
}

// Enter ends nothing: only Exit ends the dialer.
void CStatusDialog::OnOK() {}

void CStatusDialog::OnExit() {
    // A dial in progress holds Exit back, as its greyed menu item does: ending now would leave
    // the dial running with no dialer to follow it.
    if (m_bDialling) return;
    CDialerApp& app = App();
    // A window hidden at Exit starts hidden the next time. This is stored before the question
    // below, so it is kept even if the user answers No.
    app.GetSetting(SETTING_MINIMIZE).SetDword(IsWindowVisible() ? 0 : 1);
    // This covers any connection the manager knows, not just the selected entry; Yes hangs all of
    // them up.
    if (m_pManager->IsAnyConnected()) {
        if (MessageBox(Loaded(IDS_EXIT_DURING_CALL), Loaded(IDS_CALL_IN_PROGRESS), MB_YESNO) !=
            IDYES)
            return;
        m_pManager->HangUpAll();
    }
    // The base class is named because this class's own OnOK does nothing; this call is what ends
    // the dialog.
    CDialog::OnOK();
}

// ---- The other dialogs, help and the user guide

void CStatusDialog::OnConnectionSettings() {
    // The user may change the entry in the dialog, so a warning ignored earlier no longer counts
    // and the next Connect checks again.
    m_nPrecallEnabled = 1;
    CConnectionSettingsDialog dialog(*m_pManager, this);
    const int selected = m_connections.GetCurSel();
    if (selected != CB_ERR) {
        CString name;
        m_connections.GetLBText(selected, name);
        // Opens the dialog on the entry selected here.
        dialog.SetInitialSelection(name);
    }
    dialog.DoModal();
    RefreshAfterSettings();
}
void CStatusDialog::OnCallHistory() {
    CCallHistoryDialog dialog(this);
    dialog.DoModal();
}
void CStatusDialog::OnDiagnostics() {
    CDiagnosticsDialog dialog(*m_pManager, &App().GetAlertLogWriter(), this);
    dialog.DoModal();
}
void CStatusDialog::OnDeviceInfo() {
    CDeviceInfoDialog dialog(*m_pManager, this);
    dialog.DoModal();
}
void CStatusDialog::OnAlertLog() {
    CAlertLogDialog dialog(this);
    dialog.DoModal();
}
void CStatusDialog::OnPreferences() {
    CPreferencesDialog preferences(this);
    if (preferences.DoModal() != IDOK) return;
#ifndef DIALER_CE
    // The on-top choice may have changed: the window keeps its place and the focus. (The
    // Windows CE window is its frame's child and has no such choice.)
    const CWnd* place =
        App().GetSetting(SETTING_TOPMOST).GetDword() != 0 ? &wndTopMost : &wndNoTopMost;
    SetWindowPos(place, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
#endif
}
void CStatusDialog::OnAbout() {
    CAboutDialog about(this);
    about.DoModal();
}

LRESULT CStatusDialog::OnHelpInfo(WPARAM, LPARAM) {
    // F1 leads to the same page as the Help Topics command.
    OnHelpTopics();
    return TRUE;
}

void CStatusDialog::OnHelpTopics() {
    App().ShowHelp(m_hWnd, IDD_STATUS);
}

void CStatusDialog::OnTroubleshooting() {
    // A help page is asked for by a dialog's id; troubleshooting uses that of the diagnostics
    // dialog.
    App().ShowHelp(m_hWnd, IDD_DIAGNOSTICS);
}

void CStatusDialog::OnUserGuide() {
#ifndef DIALER_CE
    STARTUPINFO startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The path is passed as the program's name, so it is taken from the current directory and PATH
    // is not searched.
    if (CreateProcess(kUserGuide, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
        // The guide runs on by itself and is not waited for; handles left open would keep its
        // process object alive after it ends.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return;
    }
    MessageBox(Loaded(IDS_NO_USER_GUIDE), Loaded(IDS_USER_GUIDE), MB_OK);
#endif
}
