// The server page and the cache purge.
#include "ProtocolPage.h"

#include <cstdio>

#include "Branding.h"
#include "CacheAPI.h"
#include "MachineId.h"
#include "PageControls.h"
#include "PanelRegistry.h"
#include "PanelState.h"
#include "ShareAPI.h"

namespace {

// Controls of template 179.
constexpr int kWinsName = 1088;
constexpr int kPurge = 1092;
constexpr int kDnsName = 1179;
constexpr int kLastAddress = 1180;
constexpr int kTimeoutSwitch = 1181;
constexpr int kTimeout = 1182;
constexpr int kTimeoutSpin = 1183;
constexpr int kTimeoutLabel = 1227;
constexpr int kAutodetect = 1384;
constexpr int kProxyPrompt = 1380;
constexpr int kBrowserPrompt = 399;

// The spin wraps round between these two limits, while OnKillActive replaces a newly typed value
// outside them with the default.
constexpr int kMinTimeout = 15;
constexpr int kMaxTimeout = 999;
constexpr int kDefaultTimeout = 90;

// Text `id`, a format with one text placeholder, with the code in it, in an error box.
void ShowCacheError(UINT id, int code) {
    char number[64];
    // The code is turned into text first because the loaded format takes a string argument, not an
    // integer.
    std::snprintf(number, sizeof number, "%d", code);
    char format[256];
    LoadPanelText(id, format, sizeof format);
    char text[512];
    std::snprintf(text, sizeof text, format, number);
    PanelMessageBox(text, MB_ICONEXCLAMATION);
}

}  // namespace

IMPLEMENT_DYNAMIC(CProtocolPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CProtocolPage, CPropertyPage)
ON_BN_CLICKED(kTimeoutSwitch, OnTimeoutSwitch)
ON_BN_CLICKED(kProxyPrompt, OnProxyPrompt)
ON_BN_CLICKED(kBrowserPrompt, OnBrowserPrompt)
ON_BN_CLICKED(kPurge, OnPurge)
ON_NOTIFY(UDN_DELTAPOS, kTimeoutSpin, OnTimeoutStep)
END_MESSAGE_MAP()

CProtocolPage::CProtocolPage() : CPropertyPage(IDD) {}

BOOL CProtocolPage::Load() {
    ReadClientTrimmed("LoginServer", m_strLoginServer);
    ReadClientTrimmed("ServerDNSName", m_strServerDNSName);
    ReadClientTrimmed("ServerWINSName", m_strServerWINSName);
    ReadClientTrimmed("ServerLastIP", m_strServerLastIP);
    ReadClientInt("RequestTimeoutEnabled", m_nRequestTimeoutEnabled);
    ReadClientInt("RequestTimeoutSeconds", m_nRequestTimeoutSeconds);
    ReadClientInt("EnableRasAutodetect", m_nEnableRasAutodetect);
    ReadClientInt("PromptProxySettings", m_nPromptProxySettings);
    ReadClientInt("PromptNonSupportedBrowser", m_nPromptNonSupportedBrowser);

    // The snapshot is taken after all the reads, so a value missing from the registry has its
    // default on both sides. Save then sees no difference and does not write the default out.
    m_strLoginServerSnap = m_strLoginServer;
    m_strServerDNSNameSnap = m_strServerDNSName;
    m_strServerWINSNameSnap = m_strServerWINSName;
    m_strServerLastIPSnap = m_strServerLastIP;
    m_nRequestTimeoutEnabledSnap = m_nRequestTimeoutEnabled;
    m_nRequestTimeoutSecondsSnap = m_nRequestTimeoutSeconds;
    m_nEnableRasAutodetectSnap = m_nEnableRasAutodetect;
    m_nPromptProxySettingsSnap = m_nPromptProxySettings;
    m_nPromptNonSupportedBrowserSnap = m_nPromptNonSupportedBrowser;
    return TRUE;
}

BOOL CProtocolPage::IsServerChanged() const {
    return m_strServerDNSName != m_strServerDNSNameSnap ||
           m_strServerWINSName != m_strServerWINSNameSnap ||
           m_strServerLastIP != m_strServerLastIPSnap || m_strLoginServer != m_strLoginServerSnap ||
           m_nEnableRasAutodetect != m_nEnableRasAutodetectSnap ||
           m_nPromptProxySettings != m_nPromptProxySettingsSnap ||
           m_nPromptNonSupportedBrowser != m_nPromptNonSupportedBrowserSnap;
}

// The snapshots are not refreshed here, so a second Save without a Load in between would write the
// same differences again.
BOOL CProtocolPage::Save() {
    ChangedValueWriter write;
    write.Text("LoginServer", m_strLoginServer, m_strLoginServerSnap);
    write.Text("ServerDNSName", m_strServerDNSName, m_strServerDNSNameSnap);
    // The client forgets the addresses of the old server even when the name could not be
    // written; their own results do not count.
    if (m_strServerDNSName != m_strServerDNSNameSnap) {
        // These three go straight to the registry instead of through the writer: an earlier
        // failure does not suppress them, and a failure here does not stop the writes that follow.
        WriteClientString("ServerLastIP", CString());
        WriteClientString("ServerAltIP", CString());
        WriteClientString("LoginServerLast", CString());
        PostToClient(WM_SERVER_CHANGED);
    }
    write.Text("ServerWINSName", m_strServerWINSName, m_strServerWINSNameSnap);
    // An address typed together with the new name replaces the one just emptied.
    write.Text("ServerLastIP", m_strServerLastIP, m_strServerLastIPSnap);
    write.Number("RequestTimeoutEnabled", m_nRequestTimeoutEnabled, m_nRequestTimeoutEnabledSnap);
    write.Number("RequestTimeoutSeconds", m_nRequestTimeoutSeconds, m_nRequestTimeoutSecondsSnap);
    write.Number("EnableRasAutodetect", m_nEnableRasAutodetect, m_nEnableRasAutodetectSnap);
    write.Number("PromptProxySettings", m_nPromptProxySettings, m_nPromptProxySettingsSnap);
    write.Number("PromptNonSupportedBrowser", m_nPromptNonSupportedBrowser,
                 m_nPromptNonSupportedBrowserSnap);
    return write.Result();
}

void CProtocolPage::DoDataExchange(CDataExchange* dx) {
    // The exchange runs both ways, as dx directs. The proxy and browser prompt boxes are absent
    // because their checked state is not the stored number; OnInitDialog and their click handlers
    // do that mapping.
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, kDnsName, m_strServerDNSName);
    DDX_Text(dx, kWinsName, m_strServerWINSName);
    DDX_Text(dx, kLastAddress, m_strServerLastIP);
    DDX_Check(dx, kTimeoutSwitch, m_nRequestTimeoutEnabled);
    DDX_Text(dx, kTimeout, m_nRequestTimeoutSeconds);
    DDX_Check(dx, kAutodetect, m_nEnableRasAutodetect);
}

BOOL CProtocolPage::OnInitDialog() {
    // The base class fills the controls from the members through DoDataExchange, so Load must have
    // run before the page is first shown.
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4682);
    // Controls 1316 to 1319 take texts 4683 to 4686, so both runs of numbers must stay
    // consecutive.
    for (int i = 0; i < 4; ++i) SetControlText(this, 1316 + i, 4683 + i);
    SetControlText(this, kTimeoutSwitch, 4687);
    SetControlText(this, kTimeoutLabel, 4688);
    SetControlText(this, kAutodetect, 8019);
    SendDlgItemMessage(kDnsName, EM_LIMITTEXT, 256);
    SendDlgItemMessage(kWinsName, EM_LIMITTEXT, 256);
    SendDlgItemMessage(kLastAddress, EM_LIMITTEXT, 20);
    // This has to follow the base initialisation: with the engineering bit set it reads the
    // controls back into the members, and unfilled controls would overwrite the loaded values.
    ApplyEngineeringRule();
    // Both 0 and 1 show as checked; 2, the value OnProxyPrompt stores for off, shows as unchecked.
    CheckDlgButton(kProxyPrompt, m_nPromptProxySettings == 0 || m_nPromptProxySettings == 1);
    // The sense is inverted: a stored 0 means the box is checked.
    CheckDlgButton(kBrowserPrompt, m_nPromptNonSupportedBrowser == 0);
    return TRUE;
}

void CProtocolPage::ApplyEngineeringRule() {
    DWORD options = 0;
    ReadClientDword("EngineeringOptionsActive", &options);
    // Only bit 0x80 counts: 0x180 shows the controls, 0x7F hides them. When the value cannot be
    // read, options stays 0 and they are hidden as well.
    if (!(options & 0x80)) {
        for (int control : {kTimeout, kTimeoutSpin, kTimeoutLabel, kTimeoutSwitch, 1318, kWinsName,
                            1322, kPurge, 1321})
            HideControl(this, control);
        return;
    }
    // Brings the state of the switch into m_nRequestTimeoutEnabled before the loop tests it;
    // without this a click would be judged by the old value.
    UpdateData(TRUE);
    for (int control : {kTimeout, kTimeoutSpin, kTimeoutLabel})
        EnableControl(this, control, m_nRequestTimeoutEnabled != 0);
}

void CProtocolPage::OnTimeoutSwitch() {
    ApplyEngineeringRule();
}

void CProtocolPage::OnProxyPrompt() {
    UpdateData(TRUE);
    // Anything but 2 becomes 2, and 2 becomes 0. A stored 1 therefore goes to 2 and then to 0 on
    // two clicks, and does not come back as 1.
    m_nPromptProxySettings = m_nPromptProxySettings == 2 ? 0 : 2;
}

void CProtocolPage::OnBrowserPrompt() {
    // Reads the box itself, since the data exchange does not cover it, and stores the inverse:
    // checked gives 0, unchecked gives 1.
    m_nPromptNonSupportedBrowser = IsDlgButtonChecked(kBrowserPrompt) ? 0 : 1;
}

void CProtocolPage::OnTimeoutStep(NMHDR* header, LRESULT* result) {
    const auto* step = reinterpret_cast<const NMUPDOWN*>(header);
    // The delta is subtracted, so a step of -1 takes 90 to 91. Stepping past an end wraps: 15 with
    // a delta of 1 gives 14 and becomes 999, and 999 with a delta of -1 gives 1000 and becomes 15.
    int value = m_nRequestTimeoutSeconds - step->iDelta;
    if (value < kMinTimeout) value = kMaxTimeout;
    if (value > kMaxTimeout) value = kMinTimeout;
    m_nRequestTimeoutSeconds = value;
    SetDlgItemText(kTimeout, "       ");
    CString shown;
    shown.Format("%3d", value);
    SetDlgItemText(kTimeout, shown);
    *result = 0;
}

BOOL CProtocolPage::OnKillActive() {
    CWaitCursor wait;
    // The base class runs the data exchange, so the members hold what was typed only after this
    // call. When the exchange fails, the page stays active and nothing below runs.
    if (!CPropertyPage::OnKillActive()) return FALSE;
    m_strLoginServer.Trim();
    m_strServerDNSName.Trim();
    // A time-out typed outside the spin's range is reset as the dial-up page's values are; the
    // page may still be left.
    if (m_nRequestTimeoutSeconds != m_nRequestTimeoutSecondsSnap &&
        (m_nRequestTimeoutSeconds < kMinTimeout || m_nRequestTimeoutSeconds > kMaxTimeout)) {
        // Reached only for a value that differs from the snapshot. With 90 loaded, a typed 5 is
        // reset to 90; a 5 that was already in the registry and left untouched passes unchanged.
        m_nRequestTimeoutSeconds = kDefaultTimeout;
        // The exchange has already taken place, so the edit has to be given the new number
        // separately or it would go on showing the rejected one.
        SetDlgItemInt(kTimeout, static_cast<UINT>(m_nRequestTimeoutSeconds), FALSE);
        ShowRangeMessage(
            "The request time-out must be between %d and %d seconds.  It has been reset to %d.",
            kMinTimeout, kMaxTimeout, kDefaultTimeout);
    }
    return TRUE;
}

void CProtocolPage::OnPurge() {
    CWaitCursor wait;
    // A running client is only asked to purge: the message is posted, so this returns without
    // waiting and shows no result. Otherwise the panel opens the cache and purges it itself.
    if (CShareAPI::IsClientRunning() == 1) {
        PostToClient(WM_PURGE_CACHE);
        return;
    }
    CString directory;
    ReadClientString("DataDirectory", directory);
    char machine[32];
    // The precision pads the machine number with zeros to at least six digits, so 123 gives
    // "\000123"; a longer number keeps all its digits.
    std::snprintf(machine, sizeof machine, "\\%.6lu",
                  static_cast<unsigned long>(GetMachineNumber()));
    directory += machine;
    directory += "\\MCCACHE";
    // These sizes stand whenever the registry has no usable value, because a failed read leaves
    // the variable unchanged.
    DWORD diskSize = 2000000, memorySize = 500000;
    ReadClientDword("MaxCacheDiskSize", &diskSize);
    ReadClientDword("MaxCacheMemorySize", &memorySize);
    McCacheConfig config{directory, diskSize, memorySize};
    // The purge is attempted only after the initialisation answers 0. Each step has its own error
    // text, so the box tells which of the two failed.
    int rc = CCacheAPI::McCacheInit(&config);
    if (rc != 0) {
        ShowCacheError(2012, rc);
        return;
    }
    rc = CCacheAPI::McCachePurge();
    if (rc != 0) {
        ShowCacheError(2024, rc);
        return;
    }
    PanelMessageBoxId(2113, MB_ICONEXCLAMATION);
}
