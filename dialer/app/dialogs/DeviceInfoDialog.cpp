// The device information dialog: asks the chosen device, through the connection manager, and
// shows what it answered.
#include "dialer/app/dialogs/DeviceInfoDialog.h"

#include "DialerDevice.h"
#include "DialogHelp.h"
#include "afx/afxctl.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/StatusDialog.h"
#include "dialer/app/dialogs/HardwareLockDialog.h"
#include "dialer/core/Resources.h"

namespace {

// Start value for the signal number. If it is still there after the device was asked, no number
// came, and -1 could not say that as clearly because it might be taken for an answer.
constexpr int kNoSignalValue = -0x7fffffff;

#ifdef DIALER_CE
// The service state of the device, and the number it answered (-1 when none).
int ServiceState(CDialerDevice& device, int& number) {
    CString text;
    const int state = device.GetServiceState(text, 0);
    // Only the number is taken from the answer text here; the state is the one GetServiceState
    // returned.
    CModemDevice::ServiceFromAnswer(ToAnsi(static_cast<LPCTSTR>(text)), &number);
    return state;
}

// The identity texts as the device gives them; true when the firmware version came.
bool Identity(CDialerDevice& device, tstring& manufacturer, tstring& model, tstring& firmware) {
    // One text serves all three questions, so each answer must be copied out before the next call
    // overwrites it.
    CString text;
    device.GetManufacturer(text);
    manufacturer = static_cast<LPCTSTR>(text);
    device.GetModel(text);
    model = static_cast<LPCTSTR>(text);
    // Here 0 means that the version came, while the other build's GetFirmwareVersion gives nonzero
    // for that; both variants of Identity turn it into the same true.
    const bool known = device.GetFirmwareVersion(text) == 0;
    firmware = static_cast<LPCTSTR>(text);
    return known;
}
#else
int ServiceState(CDialerDevice& device, int& number) {
    const int state = device.GetServiceState();
    number = device.GetServiceNumber();
    return state;
}

bool Identity(CDialerDevice& device, tstring& manufacturer, tstring& model, tstring& firmware) {
    device.GetManufacturer(manufacturer);
    device.GetModel(model);
    return device.GetFirmwareVersion(firmware) != 0;
}
#endif

// The number matters only for a state outside the four known ones, where it is put into the
// invalid response text. It starts at -1, so an unknown state with the number 7 shows 7, and one
// that leaves the number alone shows -1.
CString CoverageText(CDialerDevice& device) {
    int number = -1;
    switch (ServiceState(device, number)) {
        case kNoService:
            return LoadedText(IDS_COVERAGE_NONE);
        case kCdmaService:
            return LoadedText(IDS_COVERAGE_CDMA);
        case kTdmaService:
            return LoadedText(IDS_COVERAGE_TDMA);
        case kAnalogService:
            return LoadedText(IDS_COVERAGE_ANALOG);
        default: {
            CString text;
            text.Format(IDS_INVALID_RESPONSE, number);
            return text;
        }
    }
}

// The battery and signal lines, as the status window's pre-call check shows them.
CString BatteryLine(CDialerDevice& device) {
    int level = -1;
    const int status = device.GetPowerStatus(&level);
    return CStatusDialog::BatteryLine(status, level);
}

// The value is preset to kNoSignalValue before the device is asked. If the call returns 0 but
// leaves the value alone, the status window's formatter gets kModemIoFailure instead of the 0.
CString SignalLine(CDialerDevice& device) {
    int value = kNoSignalValue;
    const int answer = device.GetSignalQuality(&value);
    // An answer without a number has no value to show.
    return CStatusDialog::SignalLine(value == kNoSignalValue ? kModemIoFailure : answer, value);
}

CString OrNotAvailable(const tstring& text) {
    return text.empty() ? LoadedText(IDS_NOT_AVAILABLE) : CString(text.c_str());
}

}  // namespace

// The manager is kept by reference and must outlive the dialog. OnInitDialog fills the list, a
// selection or Refresh leads to Query, and Query unlocks the device, fetches it and puts the text
// from Describe in the edit control. The status line and the edit control take turns: one is shown
// while the other is hidden.
CDeviceInfoDialog::CDeviceInfoDialog(CConnectionManager& manager, CWnd* parent)
    : CDialog(IDD_DEVICE_INFO, parent), m_manager(manager) {}

CDeviceInfoDialog::~CDeviceInfoDialog() {
    // The bitmap comes from LoadBitmap in ShowPicture, and the picture control does not free it,
    // so the dialog must.
    if (m_hPicture != 0) DeleteObject(m_hPicture);
}

BEGIN_MESSAGE_MAP(CDeviceInfoDialog, CDialog)
ON_CBN_SELCHANGE(IDC_INFO_DEVICE, OnSelectionChange)
ON_BN_CLICKED(IDC_INFO_REFRESH, OnRefresh)
ON_BN_CLICKED(IDC_INFO_LOCK_CODE, OnLockCode)
ON_WM_PAINT()
ON_MESSAGE(WM_HELP, OnHelpInfo)
#ifdef DIALER_CE
ON_COMMAND(ID_BAR_REFRESH, OnRefresh)
ON_COMMAND(ID_BAR_LOCK_CODE, OnLockCode)
#endif
END_MESSAGE_MAP()

CString CDeviceInfoDialog::Describe(CDialerDevice& device) {
    // The device is asked in a fixed order: identity, data, fax, coverage, battery, signal.
    // Coverage is asked while the array below is being built, because braced initialisers are
    // evaluated from left to right.
    tstring manufacturer, model, firmware;
    const bool versionKnown = Identity(device, manufacturer, model, firmware);
    CString capabilities;
    const bool data = device.SupportsData() != 0;
    const bool fax = device.SupportsFax() != 0;
    // Data and fax together give both names with a comma between them, one alone gives just its
    // name, and neither gives the not available text.
    if (data) capabilities = LoadedText(IDS_DATA);
    if (data && fax) capabilities += _T(", ");
    if (fax) capabilities += LoadedText(IDS_FAX);
    if (!data && !fax) capabilities = LoadedText(IDS_NOT_AVAILABLE);
    // A failed version query counts as not available even if it left some text behind; a
    // successful one with an empty text ends the same way.
    const CString version = versionKnown ? OrNotAvailable(firmware) : LoadedText(IDS_NOT_AVAILABLE);
    const struct {
        UINT label;
        CString value;
    } lines[] = {
        {IDS_MANUFACTURER, OrNotAvailable(manufacturer)},
        {IDS_MODEL, OrNotAvailable(model)},
        {IDS_VERSION, version},
        {IDS_CAPABILITIES, capabilities},
        {IDS_COVERAGE, CoverageText(device)},
    };
    CString text;
    for (const auto& line : lines) {
        // The break goes before each line but the first, so the text does not start with an empty
        // line. Nothing is added between label and value, so any separator has to be part of the
        // label's resource string.
        if (!text.IsEmpty()) text += _T("\r\n");
        text += LoadedText(line.label);
        text += line.value;
    }
    // Battery and signal come as whole lines from the status window's formatters, so they take no
    // label from the array. The edit control needs the CR LF pair to break a line.
    text += _T("\r\n");
    text += BatteryLine(device);
    text += _T("\r\n");
    text += SignalLine(device);
    return text;
}

BOOL CDeviceInfoDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hResources = m_manager.GetResourceHandle();
    // Without a resource library from the manager, the picture is looked up in the program's own
    // resources.
    if (m_hResources == 0) m_hResources = AfxGetResourceHandle();
    if (CWnd* edit = GetDlgItem(IDC_INFO_TEXT)) {
        edit->ShowWindow(SW_HIDE);
        edit->SetWindowText(_T(""));
    }
#ifdef DIALER_CE
    // Lock Code waits, as the hidden button does, for a device that has a lock.
    CreateDialogCommandBar(m_commandBar, this, 0, IDR_INFO_BAR);
    ShowBarButton(m_commandBar, ID_BAR_LOCK_CODE, FALSE);
#endif
    m_noDevice = LoadedText(IDS_NO_DEVICE_SELECTED);
    m_deviceList.SubclassDlgItem(IDC_INFO_DEVICE, this);
    // If subclassing fails, the control has no window and the list steps below are skipped.
    CComboBox* list = m_deviceList.m_hWnd != 0 ? &m_deviceList : nullptr;
    CStringArray names;
    const int count = m_manager.GetDeviceNames(names);
    if (list != nullptr) {
        list->ResetContent();
        for (int i = 0; i < count; ++i) list->AddString(names[i]);
        // Put in place after the sorted names, so that it stays the first.
        list->InsertString(0, m_noDevice);
        // Selecting from code sends no CBN_SELCHANGE, so opening the dialog queries nothing. For
        // the same reason m_deviceName is set by hand below.
        list->SetCurSel(0);
    }
    ShowStatus(LoadedText(count > 0 ? IDS_SELECT_DEVICE : IDS_STATUS_NO_DEVICE));
    m_deviceName = m_noDevice;
    return TRUE;
}

// Entry 0 is the "no device" line and GetCurSel gives -1 when nothing is selected, so only an
// index above 0 is a real device. This depends on OnInitDialog keeping that line first.
bool CDeviceInfoDialog::DeviceChosen() const {
    return m_deviceList.m_hWnd != 0 && m_deviceList.GetCurSel() > 0;
}

void CDeviceInfoDialog::OnSelectionChange() {
    const int at = m_deviceList.m_hWnd != 0 ? m_deviceList.GetCurSel() : -1;
    m_deviceName.Empty();
    // The name is taken for entry 0 too, so m_deviceName may hold the "no device" text. Query must
    // therefore stay behind DeviceChosen.
    if (at >= 0) m_deviceList.GetLBText(at, m_deviceName);
    if (DeviceChosen()) Query();
}

void CDeviceInfoDialog::OnRefresh() {
    // Asks again with the name stored at the last selection; the list text is not read a second
    // time.
    if (DeviceChosen()) Query();
}

void CDeviceInfoDialog::OnLockCode() {
    CHardwareLockDialog dialog(m_manager, this);
    dialog.SetDevice(m_deviceName);
    // DoModal returns when the lock dialog closes. The device is not asked again then, so the text
    // on screen stays until the next Query.
    dialog.DoModal();
}

void CDeviceInfoDialog::ShowStatus(const CString& text) {
    SetDlgItemText(IDC_INFO_STATUS, text);
    // Query hides the status line after a successful answer, so every new message has to bring it
    // back.
    if (CWnd* status = GetDlgItem(IDC_INFO_STATUS)) status->ShowWindow(SW_SHOW);
}

void CDeviceInfoDialog::Query() {
    CWaitCursor wait;
    CWnd* edit = GetDlgItem(IDC_INFO_TEXT);
    // The old answer is cleared first, so that a locked or absent device does not appear beside
    // the details of the one before.
    if (edit != nullptr) {
        edit->ShowWindow(SW_HIDE);
        edit->SetWindowText(_T(""));
    }
    CString searching;
    searching.Format(IDS_SEARCHING_FOR, static_cast<LPCTSTR>(m_deviceName));
    ShowStatus(searching);
    // Only 1 counts as unlocked. Otherwise the device is not fetched, and the lock button keeps
    // the state it had.
    if (m_manager.UnlockDevice(m_deviceName) != 1) {
        ShowStatus(LoadedText(IDS_DEVICE_LOCKED));
    } else {
        const BOOL lockSupported = m_manager.IsLockSupported(m_deviceName) ? TRUE : FALSE;
        if (CWnd* lock = GetDlgItem(IDC_INFO_LOCK_CODE))
            lock->ShowWindow(lockSupported ? SW_SHOW : SW_HIDE);
#ifdef DIALER_CE
        ShowBarButton(m_commandBar, ID_BAR_LOCK_CODE, lockSupported);
#endif
        m_pDevice = m_manager.GetDevice(m_deviceName, TRUE);
        // No object means that the device was not found; an object that is not open means that it
        // was found but could not be started.
        if (m_pDevice == nullptr) {
            ShowStatus(LoadedText(IDS_DEVICE_NOT_FOUND));
        } else if (!m_pDevice->IsOpen()) {
            ShowStatus(LoadedText(IDS_DEVICE_INIT_FAILED));
        } else if (edit != nullptr) {
            // Describe talks to the device while the searching text is still visible; the two
            // controls are swapped only when the whole text is ready.
            edit->SetWindowText(Describe(*m_pDevice));
            if (CWnd* status = GetDlgItem(IDC_INFO_STATUS)) status->ShowWindow(SW_HIDE);
            edit->ShowWindow(SW_SHOW);
        }
    }
    ShowPicture();
    // Runs on every path, so the keyboard focus returns to the device list after Refresh or a
    // failed query.
    GotoDlgCtrl(GetDlgItem(IDC_INFO_DEVICE));
}

void CDeviceInfoDialog::ShowPicture() {
#ifndef DIALER_CE
    // Loaded once and then kept for later queries. After a failed load the handle stays 0, so the
    // next query tries again.
    if (m_hPicture == 0) m_hPicture = LoadBitmap(m_hResources, MAKEINTRESOURCE(IDB_DEVICE));
    if (m_hPicture != 0)
        SendDlgItemMessage(IDC_INFO_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                           static_cast<LPARAM>(m_hPicture));
#endif
}

void CDeviceInfoDialog::OnPaint() {
    // The default handling must come first: it validates the dialog's paint region, without which
    // Windows would keep sending WM_PAINT. The picture is then marked for redrawing without
    // erasing its background.
    Default();
#ifndef DIALER_CE
    if (CWnd* picture = GetDlgItem(IDC_INFO_PICTURE))
        if (m_hPicture != 0) picture->Invalidate(FALSE);
#endif
}

LRESULT CDeviceInfoDialog::OnHelpInfo(WPARAM, LPARAM) {
    ShowDialogHelp(m_hWnd, IDD_DEVICE_INFO);
    return TRUE;
}
