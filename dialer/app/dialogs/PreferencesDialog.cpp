// The Preferences dialog: the settings as it opens, the capacities' arrows in steps of ten, and
// OK, which writes what the user chose once every field is good.
#include "dialer/app/dialogs/PreferencesDialog.h"

#include <algorithm>

#include "afx/afxdd.h"
#include "dialer/app/DialerApp.h"
#include "dialer/core/Resources.h"

namespace {

// Copies the application's settings into members, lets the user edit them through data exchange
// and the arrows, and stores them on OK. The members must be filled before the base OnInitDialog,
// which puts them into the controls. Both capacities are also remembered as loaded, so that OK
// resizes a log only when its number was changed.
constexpr int kCapacityStep = 10;

// The cast is unchecked: the dialog needs a CDialerApp as the running application.
CDialerApp& App() {
    return *static_cast<CDialerApp*>(AfxGetApp());
}

}  // namespace

CPreferencesDialog::CPreferencesDialog(CWnd* parent) : CDialog(IDD_PREFERENCES, parent) {}

BEGIN_MESSAGE_MAP(CPreferencesDialog, CDialog)
ON_NOTIFY(UDN_DELTAPOS, IDC_PREF_CALL_LOG_SPIN, OnCallLogDelta)
ON_NOTIFY(UDN_DELTAPOS, IDC_PREF_ALERT_LOG_SPIN, OnAlertLogDelta)
#ifndef DIALER_CE
ON_BN_CLICKED(IDC_PREF_HELP, OnHelp)
#else
ON_COMMAND(ID_BAR_SAVE, OnOK)
ON_BN_CLICKED(IDC_PREF_SAVE, OnOK)
#endif
ON_COMMAND(ID_HELP, OnHelp)
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

void CPreferencesDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
#ifndef DIALER_CE
    DDX_Check(dx, IDC_PREF_TOPMOST, m_bTopmost);
#endif
    DDX_Check(dx, IDC_PREF_DISABLE_PRECALL, m_bDisablePrecall);
    DDX_CBIndex(dx, IDC_PREF_SEPARATOR, m_nSeparator);
    DDX_Text(dx, IDC_PREF_CALL_LOG, m_nCallLog);
    // The range check must directly follow its field's DDX_Text, since a failure returns the focus
    // to the control exchanged last.
    DDV_MinMaxInt(dx, m_nCallLog, 0, kMaxCapacity);
    DDX_Text(dx, IDC_PREF_ALERT_LOG, m_nAlertLog);
    DDV_MinMaxInt(dx, m_nAlertLog, 0, kMaxCapacity);
}

BOOL CPreferencesDialog::OnInitDialog() {
    // The list is bound first, so that it can be filled before the values are shown.
    m_separators.SubclassDlgItem(IDC_PREF_SEPARATOR, this);
    // The position in the list is the value stored: 0 for tab, 1 for comma, 2 for semicolon.
    // Reordering the strings would change what saved settings mean.
    m_separators.ResetContent();
    CString tab;
    tab.LoadString(IDS_TAB);
    m_separators.AddString(tab);
    m_separators.AddString(_T(","));
    m_separators.AddString(_T(";"));

    CDialerApp& app = App();
    m_bTopmost = app.GetSetting(SETTING_TOPMOST).GetBool() ? 1 : 0;
    m_bDisablePrecall = app.GetSetting(SETTING_DISABLE_PRECALL).GetBool() ? 1 : 0;
    m_nCallLog = static_cast<int>(app.GetSetting(SETTING_CALL_LOG).GetDword());
    m_nAlertLog = static_cast<int>(app.GetSetting(SETTING_ALERT_LOG).GetDword());
    m_nSeparator = static_cast<int>(app.GetSetting(SETTING_EXPORT_SEPARATOR).GetDword());
    m_nLoadedCallLog = m_nCallLog;
    m_nLoadedAlertLog = m_nAlertLog;
    const BOOL result = CDialog::OnInitDialog();
#ifdef DIALER_CE
    CreateDialogCommandBar(m_commandBar, this, 0, IDR_SETTINGS_BAR);
    ShowBarButton(m_commandBar, ID_BAR_DELETE, FALSE);
#endif
    return result;
}

// Serves both arrows: takes the number in the box, moves it one step within the limits and keeps
// member and box equal.
void CPreferencesDialog::StepCapacity(int edit, int& capacity, const NMHDR* header,
                                      LRESULT* result) {
    const auto* updown = reinterpret_cast<const NMUPDOWN*>(header);
    BOOL shown = FALSE;
    const int text = static_cast<int>(GetDlgItemInt(edit, &shown, TRUE));
    // A box without a readable number leaves the last good capacity as the starting point.
    if (shown) capacity = text;
    // The delta is subtracted: -1 at 50 gives 60, and +1 at 5 gives -5, which the clamp raises to
    // 0. The sum is 64-bit, so a huge typed number cannot overflow before it is clamped.
    const long long next =
        static_cast<long long>(capacity) - static_cast<long long>(kCapacityStep) * updown->iDelta;
    capacity = static_cast<int>(std::clamp<long long>(next, 0, kMaxCapacity));
    SetDlgItemInt(edit, static_cast<UINT>(capacity), TRUE);
    // The number shown is the dialog's: the control does not move on by its own step.
    *result = 1;
}

void CPreferencesDialog::OnCallLogDelta(NMHDR* header, LRESULT* result) {
    StepCapacity(IDC_PREF_CALL_LOG, m_nCallLog, header, result);
}

void CPreferencesDialog::OnAlertLogDelta(NMHDR* header, LRESULT* result) {
    StepCapacity(IDC_PREF_ALERT_LOG, m_nAlertLog, header, result);
}

void CPreferencesDialog::OnOK() {
    // A field that fails its check keeps the dialog open with no setting written.
    if (!UpdateData(TRUE)) return;
    CDialerApp& app = App();
    // On Windows CE no control exchanges this member, so the value loaded at opening is written
    // back.
    app.GetSetting(SETTING_TOPMOST).SetDword(m_bTopmost ? 1 : 0);
    app.GetSetting(SETTING_DISABLE_PRECALL).SetDword(m_bDisablePrecall ? 1 : 0);
    app.GetSetting(SETTING_EXPORT_SEPARATOR).SetDword(static_cast<DWORD>(m_nSeparator));
    // The setting is stored only after the application answers 1 to the new capacity; an unchanged
    // number skips both calls.
    if (m_nCallLog != m_nLoadedCallLog && app.SetCallLogCapacity(m_nCallLog) == 1)
        app.GetSetting(SETTING_CALL_LOG).SetDword(static_cast<DWORD>(m_nCallLog));
    if (m_nAlertLog != m_nLoadedAlertLog && app.SetAlertLogCapacity(m_nAlertLog) == 1)
        app.GetSetting(SETTING_ALERT_LOG).SetDword(static_cast<DWORD>(m_nAlertLog));
    EndDialog(IDOK);
}

void CPreferencesDialog::OnHelp() {
    App().ShowHelp(m_hWnd, IDD_PREFERENCES);
}

LRESULT CPreferencesDialog::OnHelpInfo(WPARAM, LPARAM) {
    OnHelp();
    return TRUE;
}
