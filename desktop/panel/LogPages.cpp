// The data log and network log pages.
#include "LogPages.h"

#include "DataLogWnd.h"
#include "PageControls.h"
#include "PanelRegistry.h"

namespace {

// The page keeps a reference to its layout, so both layouts are constants that live as long as the
// library. The order of the texts must match the controls array in OnInitDialog: two labels, three
// boxes, the button.
constexpr LogPageLayout kDataLog{CDataLogPage::IDD,
                                 "DataLogEnabled",
                                 "DataLogToFile",
                                 "DataLogAppend",
                                 1203,
                                 1204,
                                 1223,
                                 1205,
                                 4641,
                                 {1299, 1300},
                                 {4642, 4643, 4644, 4645, 4646, 4647},
                                 2};

constexpr LogPageLayout kNetLog{CNetLogPage::IDD,
                                "NetLogEnabled",
                                "NetLogToFile",
                                "NetLogAppend",
                                1207,
                                1208,
                                1224,
                                1209,
                                4677,
                                {1314, 1315},
                                {4678, 4679, 4680, 4645, 4681, 4647},
                                3};

// An absent value leaves `value` as it was, which is how the defaults set in Load survive.
void ReadSwitch(LPCSTR name, int& value) {
    DWORD read = 0;
    if (ReadClientDword(name, &read)) value = static_cast<int>(read);
}

}  // namespace

IMPLEMENT_DYNAMIC(CLogPage, CPropertyPage)
IMPLEMENT_DYNAMIC(CDataLogPage, CLogPage)
IMPLEMENT_DYNAMIC(CNetLogPage, CLogPage)

CLogPage::CLogPage(const LogPageLayout& layout)
    : CPropertyPage(layout.templateId), m_layout(layout) {}

BOOL CLogPage::Load() {
    m_nEnabled = 0;
    m_nToFile = 0;
    m_nAppend = 1;
    ReadSwitch(m_layout.enabledName, m_nEnabled);
    ReadSwitch(m_layout.toFileName, m_nToFile);
    ReadSwitch(m_layout.appendName, m_nAppend);
    m_nEnabledSnap = m_nEnabled;
    m_nToFileSnap = m_nToFile;
    m_nAppendSnap = m_nAppend;
    if (m_hWnd != 0) ApplyEnableRule();
    return TRUE;
}

// Works from the members, not from the boxes, so UpdateData(TRUE) must have run before. The three
// values are written on each save; only the message depends on a difference from the snapshot.
BOOL CLogPage::Save() {
    const bool changed =
        m_nEnabled != m_nEnabledSnap || m_nToFile != m_nToFileSnap || m_nAppend != m_nAppendSnap;
    // The client reads the switches as soon as it is told: they are written first.
    WriteClientDword(m_layout.enabledName, static_cast<DWORD>(m_nEnabled));
    WriteClientDword(m_layout.toFileName, static_cast<DWORD>(m_nToFile));
    WriteClientDword(m_layout.appendName, static_cast<DWORD>(m_nAppend));
    if (changed) PostToClient(WM_LOG_SETTINGS, m_layout.changed);
    ApplySwitches();
    return TRUE;
}

// After a change the client gets two messages: first the layout's number (2 or 3) from Save, then
// 0. With nothing changed it gets only the 0.
void CLogPage::OnStore() {
    UpdateData(TRUE);
    Save();
    PostToClient(WM_LOG_SETTINGS, 0);
}

void CLogPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, m_layout.enabledBox, m_nEnabled);
    DDX_Check(dx, m_layout.toFileBox, m_nToFile);
    DDX_Check(dx, m_layout.appendBox, m_nAppend);
}

BOOL CLogPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, m_layout.titleText);
    const int controls[6] = {m_layout.labels[0], m_layout.labels[1], m_layout.enabledBox,
                             m_layout.toFileBox, m_layout.appendBox, m_layout.storeButton};
    // Control i takes text i. On the data log page, for example, i = 2 gives box 1203 the text
    // 4644.
    for (int i = 0; i < 6; ++i) SetControlText(this, controls[i], m_layout.texts[i]);
    Load();
    // The base OnInitDialog filled the boxes before Load had read the stored values, so they are
    // filled again here.
    UpdateData(FALSE);
    ApplyEnableRule();
    return TRUE;
}

// The base class moves the boxes into the members here, so a later Save sees what the user chose.
BOOL CLogPage::OnKillActive() {
    return CPropertyPage::OnKillActive();
}

BOOL CLogPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int control = LOWORD(wParam);
    // A nonzero lParam means that a control sent the command, not a menu or an accelerator. The
    // append box is not handled below, as no other control depends on it.
    if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        if (control == m_layout.enabledBox || control == m_layout.toFileBox) {
            // The enable rule looks at the members, so the click has to reach them first.
            UpdateData(TRUE);
            ApplyEnableRule();
            return TRUE;
        }
        if (control == m_layout.storeButton) {
            OnStore();
            return TRUE;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// Disabling a box does not clear its switch: with logging off and to-file at 1, both boxes are
// grey, yet Save still writes the 1.
void CLogPage::ApplyEnableRule() {
    EnableControl(this, m_layout.toFileBox, m_nEnabled != 0);
    EnableControl(this, m_layout.appendBox, m_nEnabled != 0 && m_nToFile != 0);
}

CDataLogPage::CDataLogPage() : CLogPage(kDataLog) {}

// Save may run on a page that was never shown and so has no window; the data log window then gets
// 0 in place of the sheet's handle.
void CDataLogPage::ApplySwitches() {
    CWnd* sheet = m_hWnd != 0 ? GetParent() : nullptr;
    ApplyDataLogSwitch(m_nEnabled, m_nToFile, m_nAppend, sheet != nullptr ? sheet->m_hWnd : 0);
}

CNetLogPage::CNetLogPage() : CLogPage(kNetLog) {}

void CNetLogPage::OnStore() {
    CLogPage::OnStore();
    SetFocus();
}
