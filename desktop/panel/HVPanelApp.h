// The panel's application object: made when the library loads; its destructor unloads what the
// applet's start loaded.
#pragma once

#include "afx/afxwin.h"

class CHVPanelApp : public CWinApp {
public:
    CHVPanelApp();
    // Destroys the data log window; frees the text library, then the form library; shuts the cache
    // down and frees HVCache, frees HVShare; ends Winsock.
    ~CHVPanelApp() override;

    // CPL_INIT: the language libraries, the bindings, Winsock and the mail switch. 1, or 0 when
    // no form library could be loaded.
    LONG OnCplInit();
    // CPL_DBLCLK and CPL_STARTWPARMS: the settings sheet, modal, owned by the Control Panel's
    // window.
    void OpenSettings(HWND hwndCPl);

private:
    CString m_strBoxCaption;  // the product's name, the caption of the class library's prompts
};

extern CHVPanelApp theApp;
