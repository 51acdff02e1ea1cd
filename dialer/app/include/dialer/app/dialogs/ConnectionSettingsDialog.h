// CConnectionSettingsDialog: the user picks a connection entry, edits its phone number, device,
// optimisation software, user name, password and domain, saves it, deletes it or starts a new
// one. Template IDD_CONNECTION_SETTINGS; all storage goes through the connection manager.
//
// The dialog edits one entry record and keeps a copy of it as it was loaded: a field that differs
// from the copy sets the modified flag and enables Save. A started entry ("My Connection", ...)
// lives only in the list until it is saved.
#pragma once

#include "afx/afxwin.h"
#include "dialer/app/dialogs/DialogCommandBar.h"
#include "dialer/core/Connectoid.h"

class CConnectionManager;

class CConnectionSettingsDialog : public CDialog {
public:
    explicit CConnectionSettingsDialog(CConnectionManager& manager, CWnd* parent = nullptr);

    // The entry to show first; by default the last connection.
    void SetInitialSelection(LPCTSTR name) { m_initialSelection = name; }

    BOOL OnInitDialog() override;

    const Connectoid& GetEntry() const { return m_entry; }
    int IsModified() const { return m_bModified; }
    int IsNewEntry() const { return m_bNewEntry; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Enter: offers to save unsaved changes, then closes; a failed save keeps the dialog open.
    void OnOK() override;

    void OnSelectionChange();
    void OnNameEdited();
    void OnFieldChange();
    void OnSave();
    void OnDelete();
    void OnHelp();
    LRESULT OnHelpInfo(WPARAM, LPARAM);
    LRESULT OnGetDefId(WPARAM, LPARAM);
#ifdef DIALER_CE
    void OnTabChange(NMHDR*, LRESULT* result);

public:
    // Windows CE splits the fields over two tab pages: 0 the phone, device and optimisation,
    // 1 the user name, password and domain; the connection list shows on both.
    void ShowPage(int page);

protected:
#endif

    DECLARE_MESSAGE_MAP()

private:
    // Fills the three lists and returns the number of entries; the selected index becomes the
    // entry to show first (exact match), else 0.
    int FillLists();
    // The selected entry when there is one, else the empty list's notice.
    void ShowEntries();
    void LoadSelected();
    void EnableControls(BOOL fieldsEnabled);
    // The Save and Delete buttons (on Windows CE: shown or hidden on the command bar).
    void EnableSave(BOOL enable);
    void EnableDelete(BOOL enable);
    void GatherFields();
    // 1 when the record was saved; otherwise the user has been told why.
    int SaveCurrent();
    // Asks whether to save unsaved changes; 0 when the user said Yes and the save failed.
    int OfferToSave();
    // The list item whose text is the name exactly, or CB_ERR (a nameless record: only an empty
    // first item).
    int FindItem(LPCTSTR name) const;
    CString MakeNewEntryName() const;
    int Ask(UINT text, UINT caption);
    void Tell(UINT text, UINT caption);

    CConnectionManager* m_pManager;
    CComboBox m_entries;
    CComboBox m_devices;
    CComboBox m_optimizations;
    CEdit m_phone;
    CEdit m_userName;
    CEdit m_password;
    CEdit m_domain;

    int m_nSelected = -1;
    CString m_initialSelection;
    Connectoid m_entry{};
    Connectoid m_loadedEntry{};
    TCHAR m_szLoadedName[260] = {};
    int m_bNewEntry = 0;
    int m_bLoaded = 0;
    int m_bModified = 0;
    // Set while an entry is put into the controls: their change notices are not the user's.
    int m_bFilling = 0;
    CString m_none;
#ifdef DIALER_CE
    CCeCommandBar m_commandBar;
    CTabCtrl m_tabs;
#endif
};
