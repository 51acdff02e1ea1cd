// CWizardApp: the Modem Setup Wizard's application object. One copy runs at a time, and never
// beside the Windows CE dialer: both hold the same named mutex.
#pragma once

#include "afx/afxwin.h"
#include "dialer/core/InstanceMutex.h"

class CWizardApp : public CWinApp {
public:
    // Runs the wizard, or says that another copy runs; FALSE either way, so the program ends.
    BOOL InitInstance() override;

private:
    CInstanceMutex m_mutex;
};
