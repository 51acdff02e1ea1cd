// The trace page.
#include "TracePage.h"

#include "PageControls.h"
#include "PanelRegistry.h"

namespace {

// OnInitDialog counts up from this number to reach the other boxes, so the three must stay
// consecutive.
constexpr int kMaster = 1211;
constexpr int kToFile = 1212;
constexpr int kToConsole = 1213;

int ReadTraceSwitch(LPCSTR name) {
    // The result of the read is not looked at; the 0 set here is the answer when there is no
    // value.
    DWORD value = 0;
    ReadRegDword(HKEY_LOCAL_MACHINE, HV_TRACE_KEY, name, &value);
    return static_cast<int>(value);
}

}  // namespace

IMPLEMENT_DYNAMIC(CTracePage, CPropertyPage)

BEGIN_MESSAGE_MAP(CTracePage, CPropertyPage)
ON_BN_CLICKED(kMaster, OnMaster)
ON_BN_CLICKED(kToFile, OnSwitch)
ON_BN_CLICKED(kToConsole, OnSwitch)
END_MESSAGE_MAP()

CTracePage::CTracePage() : CPropertyPage(IDD) {}

BOOL CTracePage::Load() {
    m_nTraceToConsole = ReadTraceSwitch("TraceToConsole");
    m_nTraceToFile = ReadTraceSwitch("TraceToFile");
    // The master is worked out from the two switches: console 0 and file 1 give 1, both 0 give 0.
    m_nTraceMaster = m_nTraceToConsole != 0 || m_nTraceToFile != 0 ? 1 : 0;
    m_nTraceMasterSnap = m_nTraceMaster;
    m_nTraceToFileSnap = m_nTraceToFile;
    m_nTraceToConsoleSnap = m_nTraceToConsole;
    // The sheet loads the pages before it opens, when there are no controls to enable yet.
    if (m_hWnd != 0) ApplyEnableRule();
    return TRUE;
}

BOOL CTracePage::Save() {
    // One difference writes both switches. With only the file switch on, turning the master off
    // sets both to 0, and both zeros are stored.
    if (m_nTraceMaster != m_nTraceMasterSnap || m_nTraceToFile != m_nTraceToFileSnap ||
        m_nTraceToConsole != m_nTraceToConsoleSnap) {
        WriteRegDword(HKEY_LOCAL_MACHINE, HV_TRACE_KEY, "TraceToConsole",
                      static_cast<DWORD>(m_nTraceToConsole));
        WriteRegDword(HKEY_LOCAL_MACHINE, HV_TRACE_KEY, "TraceToFile",
                      static_cast<DWORD>(m_nTraceToFile));
    }
    return TRUE;
}

void CTracePage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, kMaster, m_nTraceMaster);
    DDX_Check(dx, kToFile, m_nTraceToFile);
    DDX_Check(dx, kToConsole, m_nTraceToConsole);
}

BOOL CTracePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4720);
    SetBrandedControlText(this, 1344, 4721);
    SetBrandedControlText(this, 1345, 4722);
    // Controls 1211 to 1214 get texts 4723 to 4726.
    for (int i = 0; i < 4; ++i) SetControlText(this, kMaster + i, 4723 + i);
    // Reads the registry again when the page is first shown and renews the snapshot. The base call
    // has already filled the boxes from the earlier load, hence the UpdateData(FALSE) that
    // follows.
    Load();
    UpdateData(FALSE);
    ApplyEnableRule();
    return TRUE;
}

BOOL CTracePage::OnKillActive() {
    // The base version is left out on purpose of the rule above: its UpdateData(TRUE) would take
    // the ticks of the disabled boxes and undo the zeros that OnMaster set.
    return TRUE;
}

void CTracePage::ApplyEnableRule() {
    EnableControl(this, kToFile, m_nTraceMaster != 0);
    EnableControl(this, kToConsole, m_nTraceMaster != 0);
}

void CTracePage::OnMaster() {
    // Disabled boxes are read as well, so turning the master back on restores both switches from
    // the ticks they kept.
    UpdateData(TRUE);
    // Off: nothing is traced, though the boxes keep their ticks for when it comes back on.
    if (m_nTraceMaster == 0) {
        m_nTraceToFile = 0;
        m_nTraceToConsole = 0;
    }
    ApplyEnableRule();
}

void CTracePage::OnSwitch() {
    // Takes the values at every click, because leaving the page does not.
    UpdateData(TRUE);
}
