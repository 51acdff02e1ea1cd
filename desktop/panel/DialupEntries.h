// The two dial-up phonebook entries the desktop client dials, "<EntryName>-Local" and
// "<EntryName>-Roaming", made through RAS for a modem the user picks (dialog 264; dialog 273 when
// RAS knows no modem). The dial-up page's button and the provisioning import both make them.
#pragma once

#include "afx/afxctl.h"
#include "afx/afxwin.h"
#include "host/ras.h"

// Reads the Dialup key, lists RAS's modems, lets the user choose one and stores both entries
// (existing ones of these names are replaced). 1 when both were stored; 0 when there was no
// modem, the choice was cancelled, the name leaves no room for "-Roaming", or a store failed
// (the local entry may then stay without the roaming one). `parent` owns the dialogs.
BOOL CreateDialupEntries(CWnd* parent);

// A name-server address: exactly four parts separated by ".", each of 1 to 3 decimal digits and
// at most 255, nothing else. False (and `address` untouched) for anything else.
bool ParseNameServerAddress(const char* text, RASIPADDR& address);

// The RAS calls the entries are made with. Tests and fuzz targets put their own in place so
// that no daemon is needed; nullptr puts the host's RAS back.
struct DialupRasCalls {
    DWORD (*enumDevices)(LPRASDEVINFOA devices, LPDWORD size, LPDWORD count);
    DWORD(*setEntryProperties)
    (LPCSTR phonebook, LPCSTR entry, LPRASENTRYA record, DWORD size, LPBYTE deviceInfo,
     DWORD deviceInfoSize);
    DWORD (*getErrorString)(UINT error, LPSTR text, DWORD size);
};
void SetDialupRasCalls(const DialupRasCalls* calls);

// Template 264: the modems to choose from, the first selected, and the entry name shown. OK (or
// a double-click in the list) takes the selected modem and ends with IDOK.
class CModemSelectDlg : public CDialog {
    DECLARE_DYNAMIC(CModemSelectDlg)

public:
    enum { IDD = 264 };
    CModemSelectDlg(const CStringArray& modems, const CString& entryName, CWnd* parent = nullptr);

    // The modem chosen, after IDOK.
    CString m_strModem;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnListDoubleClick();

    CStringArray m_modems;
    CString m_strEntryName;
    CComboBox m_list;

    DECLARE_MESSAGE_MAP()
};

// Template 273: RAS knows no modem. OK closes it.
class CNoModemDlg : public CDialog {
    DECLARE_DYNAMIC(CNoModemDlg)

public:
    enum { IDD = 273 };
    explicit CNoModemDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
