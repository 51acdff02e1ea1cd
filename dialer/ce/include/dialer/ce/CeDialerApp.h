// CCeDialerApp: the Windows CE dialer's application object: the dialer's start-up and
// shut-down (CDialerApp, built for Windows CE), with CMainFrame as its main window.
#pragma once

#include "dialer/app/DialerApp.h"

class CCeDialerApp : public CDialerApp {
protected:
    // CMainFrame from the resources of IDR_MAIN_MENU, its title the document's: made the main
    // window, shown with the start-up show command and updated.
    BOOL CreateMainWindow() override;
};
