// The Connection Settings dialog: the entry list, the fields the entry's control bits let the
// user edit, and saving, deleting and starting entries through the connection manager.
#include "dialer/app/dialogs/ConnectionSettingsDialog.h"

#include <cstdlib>
#include <iterator>

#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialerApp.h"
#include "dialer/core/Resources.h"
#include "dialer/core/Text.h"

namespace {

// The entry's control bits: what the user may change.
constexpr DWORD kMayRename = 1u << 0;
constexpr DWORD kMayChooseDevice = 1u << 2;
// This bit does more than enable the phone box: GatherFields also copies the shown number to
// szPhoneNumber only when it is set.
constexpr DWORD kMayEditPhone = 1u << 3;
constexpr DWORD kMayDelete = 1u << 5;
constexpr DWORD kMayChooseOptimization = 1u << 6;
constexpr DWORD kMayEditUserName = 1u << 7;
constexpr DWORD kMayEditPassword = 1u << 8;
constexpr DWORD kMayEditDomain = 1u << 9;

// " - None -" is kept to this length.
constexpr int kNoneLength = 63;

CString Loaded(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The array's size is deduced, so a plain pointer does not compile. lstrcpyn always leaves room
// for the terminator: "abcdef" put into a field of 4 becomes "abc".
template <size_t N>
void Put(TCHAR (&field)[N], LPCTSTR text) {
    lstrcpyn(field, text, static_cast<int>(N));
}

}  // namespace

// The dialog works on two copies: m_entry takes the user's edits, while m_loadedEntry keeps the
// entry as loaded, and a difference between them makes it modified. The manager is held by pointer
// and must outlive the dialog.
CConnectionSettingsDialog::CConnectionSettingsDialog(CConnectionManager& manager, CWnd* parent)
    : CDialog(IDD_CONNECTION_SETTINGS, parent), m_pManager(&manager) {
    m_entry.Clear();
    m_loadedEntry.Clear();
}

BEGIN_MESSAGE_MAP(CConnectionSettingsDialog, CDialog)
ON_CBN_SELCHANGE(IDC_SETTINGS_CONNECTION, OnSelectionChange)
ON_CBN_EDITCHANGE(IDC_SETTINGS_CONNECTION, OnNameEdited)
ON_CBN_SELCHANGE(IDC_SETTINGS_DEVICE, OnFieldChange)
ON_CBN_SELCHANGE(IDC_SETTINGS_OPTIMIZATION, OnFieldChange)
ON_EN_CHANGE(IDC_SETTINGS_PHONE, OnFieldChange)
ON_EN_CHANGE(IDC_SETTINGS_USER, OnFieldChange)
ON_EN_CHANGE(IDC_SETTINGS_PASSWORD, OnFieldChange)
ON_EN_CHANGE(IDC_SETTINGS_DOMAIN, OnFieldChange)
ON_BN_CLICKED(IDC_SETTINGS_SAVE, OnSave)
ON_BN_CLICKED(IDC_SETTINGS_DELETE, OnDelete)
ON_BN_CLICKED(IDC_SETTINGS_HELP, OnHelp)
ON_MESSAGE(WM_HELP, OnHelpInfo)
ON_MESSAGE(DM_GETDEFID, OnGetDefId)
#ifdef DIALER_CE
ON_COMMAND(ID_BAR_SAVE, OnSave)
ON_COMMAND(ID_BAR_DELETE, OnDelete)
ON_NOTIFY(TCN_SELCHANGE, IDC_SETTINGS_TABS, OnTabChange)
#endif
END_MESSAGE_MAP()

void CConnectionSettingsDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SETTINGS_CONNECTION, m_entries);
    DDX_Control(dx, IDC_SETTINGS_DEVICE, m_devices);
    DDX_Control(dx, IDC_SETTINGS_OPTIMIZATION, m_optimizations);
    DDX_Control(dx, IDC_SETTINGS_PHONE, m_phone);
    DDX_Control(dx, IDC_SETTINGS_USER, m_userName);
    DDX_Control(dx, IDC_SETTINGS_PASSWORD, m_password);
    DDX_Control(dx, IDC_SETTINGS_DOMAIN, m_domain);
}

BOOL CConnectionSettingsDialog::OnInitDialog() {
    // Must come first: the base class runs DoDataExchange, which attaches the control members that
    // the calls below use.
    CDialog::OnInitDialog();
#ifdef DIALER_CE
    // The bar is created before ShowEntries, which through EnableControls already shows or hides
    // its Save and Delete buttons.
    CreateDialogCommandBar(m_commandBar, this, 0, IDR_SETTINGS_BAR);
    if (m_tabs.SubclassDlgItem(IDC_SETTINGS_TABS, this)) {
        for (UINT caption : {IDS_TAB_SETTINGS, IDS_TAB_SECURITY}) {
            // Each caption is kept to 63 characters.
            const CString text = Loaded(caption).Left(63);
            m_tabs.InsertItem(m_tabs.GetItemCount(), text);
        }
    }
    ShowPage(0);
#endif
    // Loaded before FillLists, which puts it into the optimization list; GatherFields later
    // recognizes "no optimization" by comparing with this same string.
    m_none = Loaded(IDS_NONE).Left(kNoneLength);
    // One less than the array, leaving room for the terminator, so Put never cuts off what the
    // user could type.
    m_phone.LimitText(static_cast<int>(std::size(m_entry.szDisplayPhone)) - 1);
    m_userName.LimitText(static_cast<int>(std::size(m_entry.szUserName)) - 1);
    m_password.LimitText(static_cast<int>(std::size(m_entry.szPassword)) - 1);
    m_domain.LimitText(static_cast<int>(std::size(m_entry.szDomain)) - 1);
    FillLists();
    ShowEntries();
    m_bLoaded = 1;
    return TRUE;
}

// Rebuilds the three lists and leaves in m_nSelected the row to show, without selecting it:
// ShowEntries does that. Returns the number of entry names.
int CConnectionSettingsDialog::FillLists() {
    CStringArray names;
    m_pManager->GetEntryNames(names);
    m_entries.ResetContent();
    for (int i = 0; i < names.GetSize(); ++i) m_entries.AddString(names[i]);
    const CString wanted = m_initialSelection.IsEmpty()
                               ? CString(m_pManager->GetLastConnection().c_str())
                               : m_initialSelection;
    m_nSelected = 0;
    CString text;
    // Searches the combo box and not the names array, because a sorting combo box may place a
    // string at another index than the one it was added from. With no match row 0 stays chosen.
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        m_entries.GetLBText(i, text);
        if (text == wanted) {
            m_nSelected = i;
            break;
        }
    }
    // The requested selection counts once; a later refill goes by the last connection.
    m_initialSelection.Empty();

    CStringArray devices;
    m_pManager->GetDeviceNames(devices);
    m_devices.ResetContent();
    for (int i = 0; i < devices.GetSize(); ++i) m_devices.AddString(devices[i]);

    CStringArray optimizations;
    m_pManager->GetOptimizationNames(optimizations);
    m_optimizations.ResetContent();
    // Must stay the first row: LoadSelected falls back to index 0 when the entry names no
    // optimization or one not in the list.
    m_optimizations.AddString(m_none);
    for (int i = 0; i < optimizations.GetSize(); ++i) m_optimizations.AddString(optimizations[i]);
    return static_cast<int>(names.GetSize());
}

void CConnectionSettingsDialog::ShowEntries() {
    if (m_entries.GetCount() > 0) {
        m_entries.SetCurSel(m_nSelected);
        LoadSelected();
        return;
    }
    // The empty list gets a placeholder row. Clearing dwControl as well matters because Delete
    // depends on its control bit and not on the FALSE passed to EnableControls.
    m_entries.AddString(Loaded(IDS_NO_CONNECTIONS));
    m_entries.SetCurSel(0);
    m_entry.Clear();
    m_entry.dwControl = 0;
    m_loadedEntry.CopyFrom(m_entry);
    EnableControls(FALSE);
}

void CConnectionSettingsDialog::LoadSelected() {
    // Setting an edit box's text sends EN_CHANGE. Without this flag, filling the phone box would
    // run GatherFields while the user name box still held the previous entry's text, and that text
    // would overwrite the name just read into m_entry.
    m_bFilling = 1;
    CString name;
    const int selected = m_entries.GetCurSel();
    if (selected != CB_ERR) m_entries.GetLBText(selected, name);
    Put(m_entry.szName, name);
    // szName follows renaming, while szLoadedName keeps the name the entry is stored under, so
    // that SaveEntry can still find it after a rename.
    Put(m_entry.szLoadedName, name);
    Put(m_szLoadedName, name);
    // A started entry is not stored yet, so there is nothing to read for it.
    if (m_bNewEntry) {
        m_entry.ClearPartial();
    } else {
        m_pManager->ReadEntry(m_entry);
    }
    // The baseline for OnFieldChange, taken before any control can alter m_entry.
    m_loadedEntry.CopyFrom(m_entry);

    m_devices.SetCurSel(m_entry.szDevice[0] != 0 ? m_devices.FindStringExact(-1, m_entry.szDevice)
                                                 : CB_ERR);
    const int optimization = m_entry.szOptimization[0] != 0
                                 ? m_optimizations.FindStringExact(-1, m_entry.szOptimization)
                                 : CB_ERR;
    m_optimizations.SetCurSel(optimization == CB_ERR ? 0 : optimization);
    m_phone.SetWindowText(m_entry.szDisplayPhone);
    m_password.SetWindowText(m_entry.szPassword);
    m_userName.SetWindowText(m_entry.szUserName);
    m_domain.SetWindowText(m_entry.szDomain);
    // An active entry's fields are shown but locked, whatever its control bits allow.
    EnableControls(m_entry.bActive ? FALSE : TRUE);
    m_bFilling = 0;
}

// A field is enabled only if fieldsEnabled is set and its bit is too. With dwControl 0x88, bits 3
// and 7, the phone and user name boxes open with their labels and the other fields stay disabled.
void CConnectionSettingsDialog::EnableControls(BOOL fieldsEnabled) {
    const DWORD control = m_entry.dwControl;
    auto enable = [&](int id, DWORD bit) {
        GetDlgItem(id)->EnableWindow(fieldsEnabled && (control & bit) != 0);
    };
    // The list stays usable even when the fields are locked, so that the user can move to another
    // entry.
    m_entries.EnableWindow(TRUE);
    enable(IDC_SETTINGS_DEVICE, kMayChooseDevice);
    enable(IDC_SETTINGS_PHONE, kMayEditPhone);
    enable(IDC_SETTINGS_PHONE_LABEL, kMayEditPhone);
    enable(IDC_SETTINGS_OPTIMIZATION, kMayChooseOptimization);
    enable(IDC_SETTINGS_USER, kMayEditUserName);
    enable(IDC_SETTINGS_USER_LABEL, kMayEditUserName);
    enable(IDC_SETTINGS_PASSWORD, kMayEditPassword);
    enable(IDC_SETTINGS_PASSWORD_LABEL, kMayEditPassword);
    enable(IDC_SETTINGS_DOMAIN, kMayEditDomain);
    enable(IDC_SETTINGS_DOMAIN_LABEL, kMayEditDomain);
    // Entries from the phonebook can be neither saved nor deleted here, whatever their control
    // bits say.
    const BOOL ownEntry = m_entry.bFromPhonebook ? FALSE : TRUE;
    EnableDelete(ownEntry && (control & kMayDelete) != 0);
    EnableSave(ownEntry && m_bModified);
}

void CConnectionSettingsDialog::EnableSave(BOOL enable) {
    GetDlgItem(IDC_SETTINGS_SAVE)->EnableWindow(enable);
#ifdef DIALER_CE
    ShowBarButton(m_commandBar, ID_BAR_SAVE, enable);
#endif
}

void CConnectionSettingsDialog::EnableDelete(BOOL enable) {
    GetDlgItem(IDC_SETTINGS_DELETE)->EnableWindow(enable);
#ifdef DIALER_CE
    ShowBarButton(m_commandBar, ID_BAR_DELETE, enable);
#endif
}

#ifdef DIALER_CE
void CConnectionSettingsDialog::ShowPage(int page) {
    // The connection box belongs to both pages, so it is shown apart from the page lists.
    for (int id : {IDC_SETTINGS_CONNECTION, IDC_SETTINGS_CONNECTION_LABEL})
        if (CWnd* item = GetDlgItem(id)) item->ShowWindow(SW_SHOW);
    // The two lists follow the order in which OnInitDialog inserts the tabs: page 0 is the
    // settings, page 1 the security fields.
    ShowTabPage(*this, m_tabs, page,
                {{IDC_SETTINGS_PHONE_LABEL, IDC_SETTINGS_PHONE, IDC_SETTINGS_DEVICE_LABEL,
                  IDC_SETTINGS_DEVICE, IDC_SETTINGS_OPTIMIZATION_LABEL, IDC_SETTINGS_OPTIMIZATION},
                 {IDC_SETTINGS_USER_LABEL, IDC_SETTINGS_USER, IDC_SETTINGS_PASSWORD_LABEL,
                  IDC_SETTINGS_PASSWORD, IDC_SETTINGS_DOMAIN_LABEL, IDC_SETTINGS_DOMAIN}});
}

void CConnectionSettingsDialog::OnTabChange(NMHDR*, LRESULT* result) {
    if (m_tabs.m_hWnd != 0) ShowPage(m_tabs.GetCurSel());
    if (result != nullptr) *result = 0;
}
#endif

// Copies the controls into m_entry, the reverse of LoadSelected. The name is not read here:
// OnNameEdited keeps szName up to date.
void CConnectionSettingsDialog::GatherFields() {
    CString text;
    const int device = m_devices.GetCurSel();
    if (device != CB_ERR) m_devices.GetLBText(device, text);
    Put(m_entry.szDevice, device != CB_ERR ? LPCTSTR(text) : _T(""));
    const int optimization = m_optimizations.GetCurSel();
    // The string still holds the device name; without this, an optimization list with no selection
    // would store that name as the optimization.
    text.Empty();
    if (optimization != CB_ERR) m_optimizations.GetLBText(optimization, text);
    Put(m_entry.szOptimization, text == m_none ? _T("") : LPCTSTR(text));
    m_userName.GetWindowText(text);
    Put(m_entry.szUserName, text);
    m_password.GetWindowText(text);
    Put(m_entry.szPassword, text);
    m_domain.GetWindowText(text);
    Put(m_entry.szDomain, text);
    m_phone.GetWindowText(text);
    Put(m_entry.szDisplayPhone, text);
    // Where the user may not edit the number, szPhoneNumber keeps the value it was read with and
    // does not take on the displayed one.
    if (m_entry.dwControl & kMayEditPhone) Put(m_entry.szPhoneNumber, m_entry.szDisplayPhone);
}

void CConnectionSettingsDialog::OnFieldChange() {
    // Two different guards: while the controls are being filled nothing may be gathered, and
    // before loading is finished the fields are gathered but not yet judged as changed.
    if (m_bFilling) return;
    GatherFields();
    if (!m_bLoaded) return;
    // Compared with the baseline each time and not simply set, so undoing an edit by hand can
    // clear the flag again.
    m_bModified = m_entry.IsEqual(m_loadedEntry) ? 0 : 1;
    EnableSave(m_bModified && !m_entry.bFromPhonebook);
}

void CConnectionSettingsDialog::OnNameEdited() {
    if ((m_entry.dwControl & kMayRename) == 0 || m_entry.bFromPhonebook) {
        // The name may not change: selecting the row again puts the old name back over what was
        // typed.
        const int item = FindItem(m_entry.szName);
        if (item != CB_ERR) m_entries.SetCurSel(item);
        return;
    }
    const int item = FindItem(m_entry.szName);
    if (item == CB_ERR) return;
    CString text;
    m_entries.GetWindowText(text);
    // The row is replaced with the typed text in step with szName, because FindItem locates the
    // current entry by that name everywhere else.
    m_entries.DeleteString(static_cast<UINT>(item));
    const int added = m_entries.AddString(text);
    m_entries.SetCurSel(added);
    // Selecting the row rewrites the edit text, so the caret is put back at the end for the user
    // to go on typing.
    m_entries.SetEditSel(text.GetLength(), text.GetLength());
    m_nSelected = added;
    Put(m_entry.szName, text);
    // A new name is worth saving, but it is not a change of the fields: the modified flag stays.
    if (text != m_szLoadedName) EnableSave(TRUE);
}

void CConnectionSettingsDialog::OnSelectionChange() {
    int chosen = m_entries.GetCurSel();
    m_nSelected = chosen;
    m_bLoaded = 0;
    if (m_bNewEntry && chosen == FindItem(m_entry.szName)) {
        // The started entry chosen again: nothing to load.
        m_bLoaded = 1;
        return;
    }
    // Asked before anything is reloaded: m_entry and the controls still hold the previous entry,
    // which is what SaveCurrent would store.
    if (!OfferToSave()) {
        // The edits stay: back on the entry they belong to.
        m_nSelected = FindItem(m_entry.szName);
        m_entries.SetCurSel(m_nSelected);
        m_bLoaded = 1;
        return;
    }
    // A started entry that was not saved leaves the list. Removing a row above the chosen one
    // shifts it up: with the started entry at 2 and the choice at 5, the choice becomes 4; with 5
    // and 2 it stays 2.
    if (m_bNewEntry) {
        const int started = FindItem(m_entry.szName);
        if (started != CB_ERR) {
            m_entries.DeleteString(static_cast<UINT>(started));
            if (started < chosen) --chosen;
        }
    }
    m_bNewEntry = 0;
    m_bModified = 0;

    CString text;
    if (chosen != CB_ERR) m_entries.GetLBText(chosen, text);
    // The row for a new connection is known by its text, not its position. Choosing it adds a row
    // with an unused name, and m_bNewEntry makes LoadSelected start that entry blank.
    if (chosen != CB_ERR && text == Loaded(IDS_NEW_CONNECTION)) {
        const int added = m_entries.AddString(MakeNewEntryName());
        // AddString reports failure as a negative value; the first row is selected then.
        if (added >= 0) {
            m_entries.SetCurSel(added);
            m_bNewEntry = 1;
        } else {
            m_entries.SetCurSel(0);
        }
    } else {
        m_entries.SetCurSel(chosen);
    }
    m_nSelected = m_entries.GetCurSel();
    LoadSelected();
    m_bLoaded = 1;
}

CString CConnectionSettingsDialog::MakeNewEntryName() const {
    CString name = Loaded(IDS_MY_CONNECTION);
    // Counts up until the manager does not know the name. If the base were "Line" and taken, the
    // next try is "Line #2"; if that is taken too, the mark is found at 4, the text from 6 reads
    // as 2, and the name becomes "Line #3".
    while (m_pManager->IsKnownEntry(name)) {
        const int mark = name.Find(_T(" #"));
        const CString after = mark >= 0 ? name.Mid(mark + 2) : CString();
        const int number = mark >= 0 ? std::atoi(ToAnsi(LPCTSTR(after)).c_str()) + 1 : 2;
        if (mark >= 0) name = name.Left(mark);
        name.AppendFormat(_T(" #%d"), number);
    }
    return name;
}

int CConnectionSettingsDialog::FindItem(LPCTSTR name) const {
    CString text;
    // An empty name is looked for in the first row only.
    if (name[0] == 0) {
        if (m_entries.GetCount() == 0) return CB_ERR;
        m_entries.GetLBText(0, text);
        return text.IsEmpty() ? 0 : CB_ERR;
    }
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        m_entries.GetLBText(i, text);
        // An exact comparison that respects case, unlike the combo box's own search.
        if (text == name) return i;
    }
    return CB_ERR;
}

// Returns 1 once the entry is stored and 0 after telling the user why it was not. A failure leaves
// the flags alone, so the edits still count as unsaved.
int CConnectionSettingsDialog::SaveCurrent() {
    // An entry without a name could be neither shown nor chosen again.
    if (CString(m_entry.szName).Trim().IsEmpty()) {
        Tell(IDS_NO_SERVICE_NAME, IDS_CONNECTION_SAVE);
        return 0;
    }
    if (FindItem(m_entry.szName) == CB_ERR) {
        Tell(IDS_INVALID_CONNECTION_SAVE, IDS_CONNECTION_SAVE);
        return 0;
    }
    GatherFields();
    if (!m_pManager->SaveEntry(m_entry)) {
        Tell(IDS_SAVE_NEW_CONNECTION_FAILED, IDS_CONNECTION_SAVE);
        return 0;
    }
    // The key now carries the record's name: a second save must find it under that name. The
    // fields are still compared with the entry as first loaded.
    Put(m_entry.szLoadedName, m_entry.szName);
    Put(m_loadedEntry.szLoadedName, m_entry.szName);
    m_bModified = 0;
    EnableSave(FALSE);
    // Now stored, the entry must no longer be dropped from the list when another is chosen.
    m_bNewEntry = 0;
    return 1;
}

// Returns 1 when the caller may go on: nothing was modified, the user declined, or the save
// worked. Only a failed save gives 0. Declining leaves m_bModified set, and OnSelectionChange
// clears it.
int CConnectionSettingsDialog::OfferToSave() {
    if (!m_bModified) return 1;
    if (Ask(IDS_SAVE_CHANGES, IDS_SAVE_CONNECTION_SETTINGS) != IDYES) return 1;
    return SaveCurrent();
}

void CConnectionSettingsDialog::OnSave() {
    SaveCurrent();
}

void CConnectionSettingsDialog::OnDelete() {
    if ((m_entry.dwControl & kMayDelete) == 0) return;
    if (Ask(IDS_DELETE_CONNECTION_QUESTION, IDS_DELETE_CONNECTION_SETTINGS) != IDYES) return;
    if (m_bNewEntry) {
        // A started entry exists only here: it is dropped, as choosing another entry drops it.
        const int started = FindItem(m_entry.szName);
        // Removed before ShowEntries, which counts the rows: if this was the last one, the
        // placeholder appears.
        if (started != CB_ERR) m_entries.DeleteString(static_cast<UINT>(started));
        m_bModified = 0;
        m_bNewEntry = 0;
        m_bLoaded = 0;
        m_nSelected = 0;
        ShowEntries();
        m_bLoaded = 1;
        return;
    }
    if (!m_pManager->DeleteEntry(m_entry)) {
        Tell(IDS_DELETE_CONNECTION_FAILED, IDS_CONNECTION_DELETION);
        return;
    }
    // The deleted entry's changes went with it.
    m_bModified = 0;
    m_bNewEntry = 0;
    FillLists();
    // Must follow FillLists, which sets m_nSelected to the last connection's row; after a deletion
    // the first row is shown instead.
    m_nSelected = 0;
    ShowEntries();
}

void CConnectionSettingsDialog::OnOK() {
    m_nSelected = m_entries.GetCurSel();
    // A failed save keeps the dialog open with the edits in place. With no row selected there is
    // no question.
    if (m_nSelected != CB_ERR && !OfferToSave()) return;
    EndDialog(IDOK);
}

void CConnectionSettingsDialog::OnHelp() {
    static_cast<CDialerApp*>(AfxGetApp())->ShowHelp(m_hWnd, IDD_CONNECTION_SETTINGS);
}

LRESULT CConnectionSettingsDialog::OnHelpInfo(WPARAM, LPARAM) {
    OnHelp();
    return TRUE;
}

// Enter is the OK command, which asks about unsaved changes, whichever button the template
// makes its default.
LRESULT CConnectionSettingsDialog::OnGetDefId(WPARAM, LPARAM) {
    // The low word names the button and the high word, DC_HASDEFID, tells the dialog manager that
    // there is one.
    return MAKELONG(IDOK, DC_HASDEFID);
}

// Callers go ahead only on IDYES, so a message box that could not be shown, which returns 0,
// counts as No.
int CConnectionSettingsDialog::Ask(UINT text, UINT caption) {
    return MessageBox(Loaded(text), Loaded(caption), MB_YESNO | MB_ICONQUESTION);
}

void CConnectionSettingsDialog::Tell(UINT text, UINT caption) {
    MessageBox(Loaded(text), Loaded(caption), MB_OK | MB_ICONEXCLAMATION);
}
