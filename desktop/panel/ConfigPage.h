// The configuration page and the import of a provisioning file: a carrier's or administrator's
// INI file whose section "HKEY_LOCAL_MACHINE\SOFTWARE\Halvoran\Client\hvclient" sets the server,
// key, proxy, mail and gateway values of the sheet's pages and writes the dial-up, gateway,
// port, mail-filter and image values to the registry at once.
#pragma once

#include "afx/afxdlgs.h"
#include "host/commdlg.h"

class CSettingDlg;

class CConfigPage : public CPropertyPage {
    DECLARE_DYNAMIC(CConfigPage)

public:
    enum { IDD = 268 };
    CConfigPage();

    // Set when the sheet adds its pages; the imports need it.
    CSettingDlg* m_pSheet = nullptr;

protected:
    BOOL OnInitDialog() override;
    // Button 1215: the file the installation recorded in InstallIniPath, replacing, silently.
    void OnReimport();
    // Button 1216: a file the user chooses.
    void OnImport();

    DECLARE_MESSAGE_MAP()
};

// Imports the file's section into the sheet's pages and the registry; `force` replaces the
// proxy and mail values even where the file asks to inherit them. 1 when the section was found
// and imported; 0 when the file has none (the three remembered server addresses are emptied
// either way). Pages with a window show the new values; unless OperatorConfig forbids it, the
// dial-up entries are made anew (which asks for a modem).
int LoadSettingsFromIni(CSettingDlg* sheet, LPCSTR path, BOOL force);

// Asks first, lets the user choose the file, and imports it into the sheet without forcing;
// a file that is not there, or has no section, is told.
void ImportSettingsFromFile(CSettingDlg* sheet);

// The file dialog the import asks with; tests put their own in place (nullptr: the system's).
void SetImportFileDialog(BOOL (*dialog)(LPOPENFILENAMEA));
