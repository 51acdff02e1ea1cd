// CModemLockDialog: asks for the lock code of a locked modem and unlocks it. The code the user
// types goes to the device only: it is never shown again, written down or traced.
#pragma once

#include "afx/afxwin.h"
#include "dialer/app/DialerDeviceType.h"
#include "dialer/app/dialogs/DialogCommandBar.h"

class CModemLockDialog : public CDialog {
public:
    explicit CModemLockDialog(CWnd* parent = nullptr);
    void SetDevice(CDialerDevice* device) { m_pDevice = device; }
    BOOL OnInitDialog() override;
    int GetWrongCodes() const { return m_nWrongCodes; }

protected:
    void OnOK() override;
    LRESULT OnHelpInfo(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    CDialerDevice* m_pDevice = nullptr;
    // Wrong codes in this run of the dialog; the third ends it.
    int m_nWrongCodes = 0;
#ifdef DIALER_CE
    CCeCommandBar m_commandBar;
#endif
};
