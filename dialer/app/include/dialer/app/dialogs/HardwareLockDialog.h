// CHardwareLockDialog: takes a new lock code twice and has the connection manager change the
// device's code; its box says whether the lock stays on.
#pragma once

#include "afx/afxwin.h"
#include "dialer/app/dialogs/DialogCommandBar.h"

class CConnectionManager;

class CHardwareLockDialog : public CDialog {
public:
    explicit CHardwareLockDialog(CConnectionManager& manager, CWnd* parent = nullptr);
    void SetDevice(LPCTSTR deviceName) { m_deviceName = deviceName; }
    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    LRESULT OnHelpInfo(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void ShowError(UINT text);

    CConnectionManager& m_manager;
    CString m_deviceName;
#ifdef DIALER_CE
    CCeCommandBar m_commandBar;
#endif
};
