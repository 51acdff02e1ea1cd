// The dial-up page.
#include "DialupPage.h"

#include <cstdio>

#include "Branding.h"
#include "DialupEntries.h"
#include "PageControls.h"
#include "PanelRegistry.h"

namespace {

// Controls of template 231.
constexpr int kOptimization = 1168;
constexpr int kLinkRecovery = 1169;
constexpr int kInterval = 1171;
constexpr int kIntervalSpin = 1172;
constexpr int kDelay = 1173;
constexpr int kDelaySpin = 1174;
constexpr int kSlotMgmt = 1175;
constexpr int kLan = 1176;
constexpr int kEntryName = 1177;
constexpr int kCreateEntries = 1178;
constexpr int kIdleSpin = 1179;
constexpr int kHighSpeed = 1244;
constexpr int kIdleDisconnect = 1249;
constexpr int kIdleMinutes = 1251;
constexpr int kHiddenLabel = 1306;

// Both ends are allowed values. Load and Save send a number outside its range to one fixed end,
// not the nearer one: the delay to its minimum, the interval and the idle time to their maximum. A
// delay of 2000 thus becomes 10. The spin handlers stop at the nearer end instead.
constexpr int kMinDelay = 10, kMaxDelay = 999;
constexpr int kMinInterval = 1, kMaxInterval = 99;
constexpr int kMinIdle = 1, kMaxIdle = 30;

// Reads a number of the client key; false (value kept) when it cannot be read.
bool ReadInt(LPCSTR name, int& value) {
    DWORD read = 0;
    // Reading into a local keeps a failed read from disturbing the default that Load has already
    // put in value.
    if (!ReadClientDword(name, &read)) return false;
    value = static_cast<int>(read);
    return true;
}

// Shows `value` in the edit as a spin step leaves it: blanked first, then "%3d".
void ShowStep(CWnd* page, int edit, int value) {
    page->SetDlgItemText(edit, "       ");
    CString shown;
    shown.Format("%3d", value);
    page->SetDlgItemText(edit, shown);
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialupPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CDialupPage, CPropertyPage)
ON_BN_CLICKED(kLinkRecovery, OnLinkRecovery)
ON_BN_CLICKED(kHighSpeed, OnHighSpeed)
ON_BN_CLICKED(kIdleDisconnect, OnIdleDisconnect)
ON_BN_CLICKED(kCreateEntries, OnCreateEntries)
ON_NOTIFY(UDN_DELTAPOS, kDelaySpin, OnDelayStep)
ON_NOTIFY(UDN_DELTAPOS, kIntervalSpin, OnIntervalStep)
ON_NOTIFY(UDN_DELTAPOS, kIdleSpin, OnIdleStep)
END_MESSAGE_MAP()

CDialupPage::CDialupPage() : CPropertyPage(IDD) {}

// Puts in defaults first, so that a number missing from the key still has a usable value, then
// reads the key over them. With ReconnectDelay stored as 5, the snapshot is 5 and the member ends
// as 10; with it missing, both are 20.
BOOL CDialupPage::Load() {
    m_nLinkRecoveryEnabled = 1;
    m_nConnectionOptimizationEnabled = 1;
    m_nLanEnabled = 0;
    m_nReconnectDelay = 20;
    m_nReconnectInterval = 5;
    m_nHighSpeedOn = 1;
    m_nHighSpeedSlotMgmt = 0;
    m_nIdleDisconnect = 1;
    m_nIdleDisconnectMinutes = 20;
    m_strEntryName.Empty();

    // The &= on bool does not short-circuit, so the remaining numbers are still read after one has
    // failed.
    bool all = true;
    all &= ReadInt("LinkRecoveryEnabled", m_nLinkRecoveryEnabled);
    all &= ReadInt("ConnectionOptimizationEnabled", m_nConnectionOptimizationEnabled);
    all &= ReadInt("LanEnabled", m_nLanEnabled);
    all &= ReadInt("ReconnectDelay", m_nReconnectDelay);
    all &= ReadInt("ReconnectInterval", m_nReconnectInterval);
    all &= ReadInt("HighSpeedOn", m_nHighSpeedOn);
    all &= ReadInt("HighSpeedSlotMgmt", m_nHighSpeedSlotMgmt);
    all &= ReadInt("IdleDisconnect", m_nIdleDisconnect);
    all &= ReadInt("IdleDisconnectMinutes", m_nIdleDisconnectMinutes);
    char name[256] = {};
    // The name comes from the Dialup key and does not count in all, so its absence does not
    // trigger the save below.
    if (ReadRegString(HKEY_LOCAL_MACHINE, HV_DIALUP_KEY, "EntryName", name, sizeof name))
        m_strEntryName = name;

    m_nLinkRecoveryEnabledSnap = m_nLinkRecoveryEnabled;
    m_nConnectionOptimizationEnabledSnap = m_nConnectionOptimizationEnabled;
    m_nLanEnabledSnap = m_nLanEnabled;
    m_nReconnectDelaySnap = m_nReconnectDelay;
    m_nReconnectIntervalSnap = m_nReconnectInterval;
    m_nHighSpeedOnSnap = m_nHighSpeedOn;
    m_nHighSpeedSlotMgmtSnap = m_nHighSpeedSlotMgmt;
    m_nIdleDisconnectSnap = m_nIdleDisconnect;
    m_nIdleDisconnectMinutesSnap = m_nIdleDisconnectMinutes;
    m_strEntryNameSnap = m_strEntryName;

    // Quietly into range; the snapshot keeps what was stored, so the next save writes these.
    if (m_nIdleDisconnectMinutes < kMinIdle || m_nIdleDisconnectMinutes > kMaxIdle)
        m_nIdleDisconnectMinutes = kMaxIdle;
    if (m_nReconnectDelay < kMinDelay || m_nReconnectDelay > kMaxDelay)
        m_nReconnectDelay = kMinDelay;
    if (m_nReconnectInterval < kMinInterval || m_nReconnectInterval > kMaxInterval)
        m_nReconnectInterval = kMaxInterval;

    // A number that fell back to its default equals its snapshot, so a save of changes would skip
    // it; TRUE writes all nine. Save can still show its message about delay against interval here,
    // since the corrections above look at each number alone.
    if (!all) Save(TRUE);
    return TRUE;
}

// Corrects the members first and writes afterwards, so the key receives numbers that passed the
// checks. A correction shows a message and goes on; only a failed write makes the result 0.
BOOL CDialupPage::Save(BOOL allValues) {
    if (m_nReconnectDelay < kMinDelay || m_nReconnectDelay > kMaxDelay) {
        m_nReconnectDelay = kMinDelay;
        ShowRangeMessage(
            "The time to wait between reconnect must be between %d and %d second.  "
            "It has been reset to %d.",
            kMinDelay, kMaxDelay, kMinDelay);
    }
    if (m_nReconnectInterval < kMinInterval || m_nReconnectInterval > kMaxInterval) {
        m_nReconnectInterval = kMaxInterval;
        ShowRangeMessage(
            "The attempt to reconnect on dropped calls must be between %d and %d "
            "minutes.  It has been reset to %d.",
            kMinInterval, kMaxInterval, kMaxInterval);
    }
    // Compares seconds with minutes times 60. The interval is already within 1 to 99, so the
    // product is at most 5940. With interval 1, a delay of 60 is reset to 10 while 59 stays. The
    // reset value passes for any interval, because 10 is below the smallest limit, 60.
    if (m_nReconnectDelay >= m_nReconnectInterval * 60) {
        m_nReconnectDelay = kMinDelay;
        // The text has a single %d, so the two zeros only fill the parameter list.
        ShowRangeMessage(
            "The wait time between automatic recovery of dropped call MUST be less "
            "than the attempt reconnect time.  The wait time has been reset to %d "
            "seconds.",
            kMinDelay, 0, 0);
    }
    if (m_nIdleDisconnectMinutes < kMinIdle || m_nIdleDisconnectMinutes > kMaxIdle) {
        m_nIdleDisconnectMinutes = kMaxIdle;
        ShowRangeMessage(
            "Automatic disconnect on idle calls must be a value between %d and %d.  "
            "It has been reset to %d.",
            kMinIdle, kMaxIdle, kMaxIdle);
    }

    bool ok = true;
    // Once a write fails, ok stays false and the later values are skipped; those already written
    // remain in the key.
    auto number = [&ok, allValues](LPCSTR name, int value, int snapshot) {
        if (ok && (allValues || value != snapshot))
            ok = WriteClientDword(name, static_cast<DWORD>(value)) != 0;
    };
    number("HighSpeedOn", m_nHighSpeedOn, m_nHighSpeedOnSnap);
    number("HighSpeedSlotMgmt", m_nHighSpeedSlotMgmt, m_nHighSpeedSlotMgmtSnap);
    number("LinkRecoveryEnabled", m_nLinkRecoveryEnabled, m_nLinkRecoveryEnabledSnap);
    number("ConnectionOptimizationEnabled", m_nConnectionOptimizationEnabled,
           m_nConnectionOptimizationEnabledSnap);
    number("LanEnabled", m_nLanEnabled, m_nLanEnabledSnap);
    number("ReconnectDelay", m_nReconnectDelay, m_nReconnectDelaySnap);
    number("ReconnectInterval", m_nReconnectInterval, m_nReconnectIntervalSnap);
    number("IdleDisconnect", m_nIdleDisconnect, m_nIdleDisconnectSnap);
    number("IdleDisconnectMinutes", m_nIdleDisconnectMinutes, m_nIdleDisconnectMinutesSnap);
    return ok ? TRUE : FALSE;
}

BOOL CDialupPage::CreateDialupEntries() {
    // Before the page has a window, the dialogs get no parent. The :: is needed because the member
    // hides the free function, and an unqualified call with an argument would not compile.
    return ::CreateDialupEntries(GetSafeHwnd() != 0 ? this : nullptr);
}

// UpdateData runs this in both directions: TRUE copies the controls into the members, FALSE the
// members into the controls. Save looks at members only, so what was typed reaches it through
// here.
void CDialupPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, kLinkRecovery, m_nLinkRecoveryEnabled);
    DDX_Check(dx, kOptimization, m_nConnectionOptimizationEnabled);
    DDX_Check(dx, kLan, m_nLanEnabled);
    DDX_Check(dx, kHighSpeed, m_nHighSpeedOn);
    DDX_Check(dx, kSlotMgmt, m_nHighSpeedSlotMgmt);
    DDX_Check(dx, kIdleDisconnect, m_nIdleDisconnect);
    DDX_Text(dx, kDelay, m_nReconnectDelay);
    DDX_Text(dx, kInterval, m_nReconnectInterval);
    DDX_Text(dx, kIdleMinutes, m_nIdleDisconnectMinutes);
    DDX_Text(dx, kEntryName, m_strEntryName);
}

BOOL CDialupPage::OnInitDialog() {
    // The base call fills the controls from the members, so Load must have run before the page is
    // shown.
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4653);
    SetControlText(this, 1305, 4654);
    SetControlText(this, kOptimization, 4655);
    SetControlText(this, kHiddenLabel, 4656);
    SetControlText(this, kLinkRecovery, 4657);
    // Controls 1227 to 1230 take texts 4658 to 4661 in step, so both runs of ids must stay
    // consecutive.
    for (int i = 0; i < 4; ++i) SetControlText(this, 1227 + i, 4658 + i);
    SetControlText(this, kIdleDisconnect, 4662);
    SetControlText(this, 1253, 4663);
    SetControlText(this, 1254, 4664);
    SetControlText(this, kHighSpeed, 4665);
    SetControlText(this, kSlotMgmt, 4666);
    SetControlText(this, kLan, 4667);
    SetControlText(this, 1307, 4668);
    char branded[256];
    LoadBrandedText(4669, branded, sizeof branded);
    SetDlgItemText(1308, branded);
    SetControlText(this, 1309, 4670);
    SetControlText(this, kCreateEntries, 4637);
    ApplyEngineeringRule();
    ::SetForegroundWindow(m_hWnd);
    // ApplyEngineeringRule does not touch this label, so it is hidden here whatever the options
    // are.
    HideControl(this, kHiddenLabel);
    return TRUE;
}

// Decides by bits of EngineeringOptionsActive what can be seen and used. Without 0x80 the detail
// controls are hidden, and the four check boxes for optimization, link recovery, high speed and
// idle disconnect remain. With 0x80, the link and idle details follow their check boxes, and 0x04
// enables the LAN box. So 0x84 shows it enabled, 0x80 shows it disabled, and 0x04 alone hides it.
void CDialupPage::ApplyEngineeringRule() {
    DWORD options = 0;
    ReadClientDword("EngineeringOptionsActive", &options);
    if (!(options & 0x80)) {
        for (int control : {1227, 1228, 1229, 1230, kInterval, kIntervalSpin, kDelay, kDelaySpin,
                            1253, 1254, kIdleMinutes, kIdleSpin, kSlotMgmt, kLan, 1307, 1308, 1309,
                            kEntryName, kCreateEntries})
            HideControl(this, control);
        return;
    }
    for (int control : {1227, 1228, 1229, 1230, kInterval, kIntervalSpin, kDelay, kDelaySpin})
        EnableControl(this, control, m_nLinkRecoveryEnabled != 0);
    for (int control : {1253, 1254, kIdleMinutes, kIdleSpin})
        EnableControl(this, control, m_nIdleDisconnect != 0);
    EnableControl(this, kLan, (options & 0x04) != 0);
}

void CDialupPage::OnLinkRecovery() {
    // The rule reads members, so the new check state has to be fetched first; otherwise the
    // dependent controls would follow the old one.
    UpdateData(TRUE);
    ApplyEngineeringRule();
}

void CDialupPage::OnHighSpeed() {
    UpdateData(TRUE);
    ApplyEngineeringRule();
}

void CDialupPage::OnIdleDisconnect() {
    UpdateData(TRUE);
    ApplyEngineeringRule();
}

// Takes over what was typed, then subtracts the spin's delta, so a delta of -1 turns 20 into 21.
// The result is held within 10 to 999: a typed 5000 ends at 999 after a step, although Save would
// have reset it to 10. Only the member and the edit change; the key is written by Save.
void CDialupPage::OnDelayStep(NMHDR* header, LRESULT* result) {
    UpdateData(TRUE);
    int value = m_nReconnectDelay - reinterpret_cast<const NMUPDOWN*>(header)->iDelta;
    if (value < kMinDelay) value = kMinDelay;
    if (value > kMaxDelay) value = kMaxDelay;
    m_nReconnectDelay = value;
    ShowStep(this, kDelay, value);
    *result = 0;
}

// Works as OnDelayStep does, in minutes from 1 to 99: at 99 a delta of -1 gives 100, which is cut
// back to 99.
void CDialupPage::OnIntervalStep(NMHDR* header, LRESULT* result) {
    UpdateData(TRUE);
    int value = m_nReconnectInterval - reinterpret_cast<const NMUPDOWN*>(header)->iDelta;
    if (value < kMinInterval) value = kMinInterval;
    if (value > kMaxInterval) value = kMaxInterval;
    m_nReconnectInterval = value;
    ShowStep(this, kInterval, value);
    *result = 0;
}

void CDialupPage::OnIdleStep(NMHDR* header, LRESULT* result) {
    UpdateData(TRUE);
    // The delta is subtracted here too, so from 1 a delta of 1 gives 0, which the next test raises
    // to 1 again.
    int value = m_nIdleDisconnectMinutes - reinterpret_cast<const NMUPDOWN*>(header)->iDelta;
    if (value < kMinIdle) value = kMinIdle;
    if (value > kMaxIdle) value = kMaxIdle;
    m_nIdleDisconnectMinutes = value;
    ShowStep(this, kIdleMinutes, value);
    *result = 0;
}

BOOL CDialupPage::OnKillActive() {
    // The base class fetches the controls into the members when the page is left. Ranges are not
    // checked at this point but in Save.
    return CPropertyPage::OnKillActive();
}

void CDialupPage::OnCreateEntries() {
    DWORD operatorConfig = 0;
    ReadClientDword("OperatorConfig", &operatorConfig);
    // Either bit is enough to make the button do nothing: 0x12 stops here, 0x02 goes on. The test
    // belongs to the button alone, so a direct call of CreateDialupEntries does not pass through
    // it.
    if (operatorConfig & (0x01 | 0x10)) return;
    CreateDialupEntries();
}
