// The diagnostics dialog: the eight tests on the chosen device, their pictures, results and
// recommendations, and an alert record for each problem.
#include "dialer/app/dialogs/DiagnosticsDialog.h"

#include <iterator>

#include "DialerDevice.h"
#include "DialogHelp.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"

namespace {

// The tests in list order: name and help context.
constexpr struct {
    // A test's number is its index here, so the rows must keep the order of the Test enumeration.
    // The help numbers are stored because they cannot be computed from the index: test 2 has 79,
    // but test 3 has 82.
    UINT name;
    int help;
} kTestList[CDiagnosticsDialog::kTests] = {
    {IDS_TEST_PORT_PRESENCE, 77},        {IDS_TEST_PORT_CONFIGURATION, 78},
    {IDS_TEST_DEVICE_PRESENCE, 79},      {IDS_TEST_DEVICE_CAPABILITIES, 82},
    {IDS_TEST_DEVICE_CONFIGURATION, 83}, {IDS_TEST_BATTERY_STATUS, 84},
    {IDS_TEST_SIGNAL_STATUS, 85},        {IDS_TEST_NETWORK_AVAILABILITY, 86},
};

// Each value is both a row of the list control and an index into kTestList. RunTests also loops
// from one of them up to kTests, so a new test has to go into the enumeration, the table and
// kTests together.
enum Test {
    kPortPresence,
    kPortConfiguration,
    kDevicePresence,
    kCapabilities,
    kConfiguration,
    kBattery,
    kSignal,
    kNetwork
};

// The icons of the result pictures, in picture order.
constexpr UINT kImageIcons[] = {IDI_DIAG_NOT_RUN, IDI_DIAG_SKIPPED, IDI_DIAG_PASSED,
                                IDI_DIAG_FAILED, IDI_DIAG_WARNING};

constexpr int kNameWidth = 210;
constexpr int kResultWidth = 120;
// The signal value that is shown as 100 percent; larger or negative values get no percentage.
constexpr int kLargestSignal = 31;
// Preset before the signal query; if it is still there afterwards, the device gave no number.
constexpr int kNoSignalValue = -0x7fffffff;

// Fixed texts of the dialer, not of its resource library.
constexpr TCHAR kChooseDevice[] =
    _T("Selct a device on which to run diagnostics, then click the 'Run' button.");
constexpr TCHAR kNoDevices[] = _T("There are no system recognized devices present.");

}  // namespace

// OnRun takes the chosen name and RunTests carries out the tests, reporting each outcome through
// SetResult, which updates the row, the recommendation text, the all-passed flag and the alert
// log. The manager is held by reference and must outlive the dialog. The alert writer may be null,
// in which case no alerts are written, and the dialog does not delete it.
CDiagnosticsDialog::CDiagnosticsDialog(CConnectionManager& manager, CAlertLogWriter* alerts,
                                       CWnd* parent)
    : CDialog(IDD_DIAGNOSTICS, parent), m_manager(manager), m_pAlerts(alerts) {}

CDiagnosticsDialog::~CDiagnosticsDialog() {
    if (m_hLargeImages != 0) ImageList_Destroy(m_hLargeImages);
    if (m_hSmallImages != 0) ImageList_Destroy(m_hSmallImages);
}

BEGIN_MESSAGE_MAP(CDiagnosticsDialog, CDialog)
ON_BN_CLICKED(IDC_DIAG_RUN, OnRun)
#ifndef DIALER_CE
ON_BN_CLICKED(IDC_DIAG_MORE_INFO, OnMoreInfo)
#endif
ON_NOTIFY(LVN_ITEMCHANGED, IDC_DIAG_LIST, OnItemChanged)
ON_NOTIFY(NM_CLICK, IDC_DIAG_LIST, OnListClick)
ON_MESSAGE(WM_HELP, OnHelpInfo)
#ifdef DIALER_CE
ON_COMMAND(ID_BAR_RUN_TESTS, OnRun)
ON_NOTIFY(TCN_SELCHANGE, IDC_DIAG_TABS, OnTabChange)
#endif
END_MESSAGE_MAP()

int CDiagnosticsDialog::HelpContext(int test) {
    // Gives 0 for a number outside the table, such as the -1 of an empty selection; test 3 gives
    // 82.
    return test >= 0 && test < kTests ? kTestList[test].help : 0;
}

BOOL CDiagnosticsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hResources = m_manager.GetResourceHandle();
    // The icons are loaded from this handle, so it must be settled before the image lists are
    // filled.
    if (m_hResources == 0) m_hResources = AfxGetResourceHandle();
    m_deviceList.SubclassDlgItem(IDC_DIAG_DEVICE, this);
    m_tests.SubclassDlgItem(IDC_DIAG_LIST, this);

    CStringArray names;
    const int count = m_manager.GetDeviceNames(names);
    if (m_deviceList.m_hWnd != 0) {
        m_deviceList.ResetContent();
        for (int i = 0; i < count; ++i) m_deviceList.AddString(names[i]);
        // Put in place after the sorted names, so that it stays the first.
        m_deviceList.InsertString(0, LoadedText(IDS_NO_DEVICE_SELECTED));
    }
    SetDlgItemText(IDC_DIAG_RECOMMENDATION, count > 0 ? kChooseDevice : kNoDevices);

    // Room for the five icons of kImageIcons; a further icon means raising this count as well.
    m_hLargeImages = ImageList_Create(32, 32, ILC_MASK | ILC_COLOR, 5, 0);
    m_hSmallImages = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR, 5, 0);
    // Icons are added in array order and SetImage uses the position as image number, so the array
    // must agree with kNotRun, kSkipped, kPassed, kFailed and kWarning. The image lists copy the
    // icons, and icons from LoadIcon are shared, so they are not destroyed here.
    for (UINT icon : kImageIcons) {
        HICON loaded = LoadIcon(m_hResources, MAKEINTRESOURCE(icon));
        if (m_hLargeImages != 0) ImageList_AddIcon(m_hLargeImages, loaded);
        if (m_hSmallImages != 0) ImageList_AddIcon(m_hSmallImages, loaded);
    }
    if (m_tests.m_hWnd != 0) {
        m_tests.SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, static_cast<LPARAM>(m_hLargeImages));
        m_tests.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, static_cast<LPARAM>(m_hSmallImages));
        m_tests.InsertColumn(0, LoadedText(IDS_COLUMN_TEST), LVCFMT_LEFT, kNameWidth);
        m_tests.InsertColumn(1, LoadedText(IDS_COLUMN_RESULT), LVCFMT_LEFT, kResultWidth, 1);
        // Rows are inserted at their test number, and SetImage, SetResult and SelectedTest rely on
        // the two being equal. Sorting the list would break that.
        for (int test = 0; test < kTests; ++test) {
            m_tests.InsertItem(test, LoadedText(kTestList[test].name));
            m_tests.SetItemText(test, 1, _T(""));
            SetImage(test, kNotRun);
        }
    }
    if (m_deviceList.m_hWnd != 0) m_deviceList.SetCurSel(0);
#ifdef DIALER_CE
    CreateDialogCommandBar(m_commandBar, this, 0, IDR_DIAGNOSTICS_BAR);
    if (m_tabs.SubclassDlgItem(IDC_DIAG_TABS, this)) {
        // The tabs must be added in the order of the control groups in ShowPage: tests first,
        // recommendation second.
        for (UINT caption : {IDS_TAB_TESTS, IDS_TAB_RECOMMENDATION})
            m_tabs.InsertItem(m_tabs.GetItemCount(), LoadedText(caption).Left(63));
    }
    ShowPage(0);
#endif
    return TRUE;
}

#ifdef DIALER_CE
void CDiagnosticsDialog::ShowPage(int page) {
    // One group of controls for each tab, in tab order: page 0 is the test list, page 1 the
    // recommendation.
    ShowTabPage(*this, m_tabs, page, {{IDC_DIAG_LIST}, {IDC_DIAG_RECOMMENDATION}});
}

void CDiagnosticsDialog::OnTabChange(NMHDR*, LRESULT* result) {
    if (m_tabs.m_hWnd != 0) ShowPage(m_tabs.GetCurSel());
    if (result != nullptr) *result = 0;
}
#endif

void CDiagnosticsDialog::SetImage(int test, int image) {
    LVITEMA item{};
    // Only the image is marked as valid, so the row keeps its text. As no string is passed, the
    // 8-bit form of the message works in either character build.
    item.mask = LVIF_IMAGE;
    item.iItem = test;
    item.iImage = image;
    m_tests.SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Advice from several tests is collected into one text, separated by two spaces and shown at once.
// Any picture other than passed, skipped and warning included, clears m_bAllPassed.
void CDiagnosticsDialog::SetResult(int test, int image, const CString& result,
                                   const CString& advice) {
    SetImage(test, image);
    m_tests.SetItemText(test, 1, result);
    if (!advice.IsEmpty()) {
        if (!m_recommendations.IsEmpty()) m_recommendations += _T("  ");
        m_recommendations += advice;
        SetDlgItemText(IDC_DIAG_RECOMMENDATION, m_recommendations);
    }
    if (image == kPassed) return;
    m_bAllPassed = false;
    // A row without any text still counts against the all-passed message but writes no alert. This
    // lets RunTests mark a whole series of rows for one cause without a record for each.
    if (result.IsEmpty() && advice.IsEmpty()) return;
    // The alert reads "result: advice". With no result it is the advice alone, and with no advice
    // the colon still follows the result.
    CString alert = result;
    if (!result.IsEmpty()) alert += _T(": ");
    alert += advice;
    if (m_pAlerts != nullptr) m_pAlerts->Write(alert, _T(""), _T(""), LogTimeNow());
}

void CDiagnosticsDialog::OnRun() {
#ifdef DIALER_CE
    // Brings the test list to the front, so that the results can be seen as they come in.
    ShowPage(0);
#endif
    const int at = m_deviceList.m_hWnd != 0 ? m_deviceList.GetCurSel() : -1;
    m_deviceName.Empty();
    if (at >= 0) m_deviceList.GetLBText(at, m_deviceName);
    // Entry 0 is the "no device" line and -1 means no selection; neither starts a run.
    if (at > 0) RunTests();
}

void CDiagnosticsDialog::RunTests() {
    CWaitCursor wait;
    for (int test = 0; test < kTests; ++test) {
        SetImage(test, kNotRun);
        m_tests.SetItemText(test, 1, _T(""));
    }
    m_recommendations.Empty();
    SetDlgItemText(IDC_DIAG_RECOMMENDATION, _T(""));
    // Run and the cancel button stay off until the loop at the end of this method. A return in
    // between would leave the dialog with both disabled.
    for (int id : {IDC_DIAG_RUN, static_cast<int>(IDCANCEL)})
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(FALSE);
    // SetResult only ever clears this flag, so it must be set before the first result.
    m_bAllPassed = true;
    const CString none;

    if (m_manager.UnlockDevice(m_deviceName) != 1) {
        // The first row carries the advice and the others are skipped without text, so a locked
        // device gives one alert, not eight.
        SetResult(kPortPresence, kSkipped, none, LoadedText(IDS_DEVICE_LOCKED));
        for (int test = kPortConfiguration; test < kTests; ++test)
            SetResult(test, kSkipped, none, none);
    } else if ((m_pDevice = m_manager.GetDevice(m_deviceName, TRUE)) != nullptr) {
        tstring port;
#ifdef DIALER_CE
        // Windows CE lists the device's port under its plug-and-play identifier.
        TCHAR identifier[64] = {};
        m_manager.GetDevicePnpId(m_deviceName, identifier);
        const LPCTSTR portOf = identifier;
#else
        const LPCTSTR portOf = m_deviceName;
#endif
        // The port name found is shown as the result. If there is none, the row fails without text
        // and so writes no alert.
        if (m_pDevice->FindPort(portOf, port)) {
            m_portName = port.c_str();
            SetResult(kPortPresence, kPassed, m_portName, none);
        } else {
            m_portName.Empty();
            SetResult(kPortPresence, kFailed, none, none);
        }
        // A device that is not open overrides the port result above, even if the port was found.
        // Advice is joined in call order, so the text reads port busy, connect device, not
        // configured. The other five tests need an open device and fail without text.
        if (!m_pDevice->IsOpen()) {
            const CString noDevice = LoadedText(IDS_NO_DEVICE);
            SetResult(kPortConfiguration, kFailed, noDevice, LoadedText(IDS_PORT_BUSY));
            SetResult(kDevicePresence, kFailed, noDevice, LoadedText(IDS_ADVICE_CONNECT_DEVICE));
            SetResult(kPortPresence, kFailed, noDevice, LoadedText(IDS_NOT_CONFIGURED));
            for (int test = kCapabilities; test < kTests; ++test)
                SetResult(test, kFailed, none, none);
        } else {
            // An open device is taken as proof of both the port configuration and the device's
            // presence; nothing more is asked for these two rows.
            SetResult(kPortConfiguration, kPassed, none, none);
            SetResult(kDevicePresence, kPassed, none, none);
            CDialerDevice& device = *m_pDevice;

            if (device.SupportsData() == 1) {
                SetResult(kCapabilities, kPassed, none, none);
            } else {
                SetResult(kCapabilities, kFailed, LoadedText(IDS_FAILED),
                          LoadedText(IDS_ADVICE_NOT_DATA_CAPABLE));
            }

            // Only a return of exactly 1 passes; any other value fails the row with the
            // compatibility advice.
            if (device.ConfigureDataMode() == 1) {
                SetResult(kConfiguration, kPassed, none, none);
            } else {
                SetResult(kConfiguration, kFailed, LoadedText(IDS_RESPONSE_FAIL),
                          LoadedText(IDS_ADVICE_NOT_COMPATIBLE));
            }

            int level = 0;
            CString text;
            // The level is used only for the battery states ok and low. Any other state not named
            // here is skipped, which still withholds the all-passed message.
            switch (device.GetPowerStatus(&level)) {
                case kBatteryOk:
                    text.Format(IDS_PERCENT, level);
                    SetResult(kBattery, kPassed, text, none);
                    break;
                case kBatteryLow:
                    text.Format(IDS_PERCENT, level);
                    SetResult(kBattery, kWarning, text, LoadedText(IDS_ADVICE_BATTERY_LOW));
                    break;
                case kExternalPower:
                    SetResult(kBattery, kPassed, LoadedText(IDS_EXTERNAL_POWER), none);
                    break;
                case kPowerFault:
                    SetResult(kBattery, kFailed, LoadedText(IDS_POWER_FAULT),
                              LoadedText(IDS_ADVICE_POWER_FAULT));
                    break;
                default:
                    SetResult(kBattery, kSkipped, LoadedText(IDS_STATUS_NA), none);
                    break;
            }

            int value = kNoSignalValue;
            const int signal = device.GetSignalQuality(&value);
            // An answer without a number is no signal status either.
            if ((signal != 0 && signal != kSignalLow) || value == kNoSignalValue) {
                SetResult(kSignal, kFailed, LoadedText(IDS_NO_SIGNAL_STATUS), none);
            } else {
                int image = kPassed;
                if (value >= 0 && value <= kLargestSignal) {
                    // Whole-number percentage of the largest signal: 31 gives 100, and 15 gives
                    // 1500 / 31 = 48. The product comes first, because 15 / 31 alone would be 0.
                    text.Format(IDS_SIGNAL_PERCENT, value * 100 / kLargestSignal);
                } else {
                    text.Format(IDS_UNKNOWN_VALUE, value);
                    image = kSkipped;
                }
                // A low signal takes precedence over the picture chosen above, so even a value out
                // of range, such as 40, is then shown as a warning. Without the low signal it
                // would be skipped.
                if (signal == kSignalLow) {
                    SetResult(kSignal, kWarning, text, LoadedText(IDS_ADVICE_WEAK_SIGNAL));
                } else {
                    SetResult(kSignal, image, text, none);
                }
            }

#ifdef DIALER_CE
            CString serviceText;
            const int service = device.GetServiceState(serviceText, 0);
#else
            const int service = device.GetServiceState();
#endif
            // Only CDMA service passes. TDMA and analog get their own advice, and everything else,
            // an unknown state included, is reported as no service.
            switch (service) {
                case kCdmaService:
                    SetResult(kNetwork, kPassed, none, none);
                    break;
                case kTdmaService:
                    SetResult(kNetwork, kFailed, LoadedText(IDS_NO_CDMA_SERVICE),
                              LoadedText(IDS_ADVICE_NO_CDMA));
                    break;
                case kAnalogService:
                    SetResult(kNetwork, kFailed, LoadedText(IDS_NO_DIGITAL_SERVICE),
                              LoadedText(IDS_ADVICE_NO_DIGITAL));
                    break;
                default:
                    SetResult(kNetwork, kFailed, LoadedText(IDS_NO_SERVICE),
                              LoadedText(IDS_ADVICE_NO_SERVICE));
                    break;
            }
            if (m_bAllPassed) {
                // Nothing is lost by replacing the text, because every passed result in this
                // method comes without advice.
                m_recommendations = LoadedText(IDS_ALL_TESTS_PASSED);
                SetDlgItemText(IDC_DIAG_RECOMMENDATION, m_recommendations);
            }
        }
    }
    for (int id : {IDC_DIAG_RUN, static_cast<int>(IDCANCEL)})
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(TRUE);
    // The button lost the focus when it was disabled, so it can take it back only after being
    // enabled again.
    GotoDlgCtrl(GetDlgItem(IDC_DIAG_RUN));
}

int CDiagnosticsDialog::SelectedTest() const {
    // Gives -1 when no row is selected or the list has no window; otherwise the row is the test
    // number.
    return m_tests.m_hWnd != 0 ? m_tests.GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CDiagnosticsDialog::EnableMoreInfo() {
#ifndef DIALER_CE
    // The button follows the selection, so it is off whenever there is no test whose help could be
    // opened.
    if (CWnd* button = GetDlgItem(IDC_DIAG_MORE_INFO)) button->EnableWindow(SelectedTest() >= 0);
#endif
}

void CDiagnosticsDialog::OnItemChanged(NMHDR*, LRESULT* result) {
    EnableMoreInfo();
    if (result != nullptr) *result = 0;
}

void CDiagnosticsDialog::OnListClick(NMHDR*, LRESULT* result) {
    EnableMoreInfo();
    if (result != nullptr) *result = 0;
}

void CDiagnosticsDialog::OnMoreInfo() {
#ifndef DIALER_CE
    const int test = SelectedTest();
    // The button state is not relied on: a row outside the table ends here and opens no help.
    if (test < 0 || test >= kTests) return;
    // The help viewer takes 8-bit names only.
    const std::string file = ToAnsi(static_cast<LPCTSTR>(LoadedText(IDS_HELP_FILE)));
    // Opens the topic of the selected test; the battery row, test 5, asks for context 84.
    WinHelpA(m_hWnd, file.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(HelpContext(test)));
#endif
}

LRESULT CDiagnosticsDialog::OnHelpInfo(WPARAM, LPARAM) {
    ShowDialogHelp(m_hWnd, IDD_DIAGNOSTICS);
    // TRUE tells the sender that the help request was handled.
    return TRUE;
}
