#include "DialogHelp.h"

#include "afx/afxwin.h"
#include "dialer/app/DialerApp.h"

void ShowDialogHelp(HWND owner, UINT topic) {
    // A dialog run without the application (as the tests run some) has no help to open.
    if (auto* app = dynamic_cast<CDialerApp*>(AfxGetApp())) app->ShowHelp(owner, topic);
}

CString LoadedText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}
