/*
 * Runs the wizard modally while it holds the named mutex, or shows a message box when creating
 * that fails.
 */
#include "WizardApp.h"

#include "WizardDialog.h"
#include "WizardRes.h"

BOOL CWizardApp::InitInstance() {
    if (m_mutex.Create(kCeInstanceMutexName)) {
        CWizardDialog wizard;
        m_pMainWnd = &wizard;
        wizard.DoModal();
        // The dialog is a local about to be destroyed.
        m_pMainWnd = nullptr;
    } else {
        TCHAR text[256] = {};
        TCHAR caption[256] = {};
        LoadString(AfxGetResourceHandle(), IDS_ALREADY_RUNNING, text, 256);
        LoadString(AfxGetResourceHandle(), IDS_CANNOT_START, caption, 256);
        MessageBox(0, text, caption, MB_OK);
    }
    return FALSE;
}
