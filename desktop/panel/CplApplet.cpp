// CPlApplet, the library's one export, as the Control Panel calls it.
#include "HVPanelApp.h"
#include "PanelState.h"
#include "host/cpl.h"

namespace {

// Answers the Control Panel's messages by turning each into a reply about one applet or a call on
// theApp. Start-up goes to theApp.OnCplInit, a double-click or a start with parameters opens the
// settings, and the two inquiry messages fill the caller's record. CPL_INQUIRE hands out resource
// ids, whereas CPL_NEWINQUIRE hands out the loaded icon and texts.
constexpr int kIconId = 128;
constexpr UINT kNameId = 61449;
constexpr UINT kInfoId = 61450;

void NewInquire(NEWCPLINFO* info) {
    info->dwSize = 244;
    info->dwFlags = 0;
    info->dwHelpContext = 0;
    info->lData = reinterpret_cast<LONG_PTR>(&theApp);
    info->hIcon = LoadIconA(g_hFormLibrary, MAKEINTRESOURCEA(kIconId));
    char text[50];
    LoadPanelText(kNameId, text, sizeof text);
    lstrcpynA(info->szName, text, sizeof info->szName);
    LoadPanelText(kInfoId, text, sizeof text);
    lstrcpynA(info->szInfo, text, sizeof info->szInfo);
    lstrcpynA(info->szHelpFile, "HVPanel", sizeof info->szHelpFile);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LONG APIENTRY CPlApplet(HWND hwndCPl, UINT msg,
                                                                          LPARAM lParam1,
                                                                          LPARAM lParam2) {
    (void)lParam1;
    switch (msg) {
        case CPL_INIT:
            return theApp.OnCplInit();
        // With one applet, the applet index in lParam1 has nothing to choose between and can be
        // ignored.
        case CPL_GETCOUNT:
            return 1;
        case CPL_INQUIRE: {
            auto* info = reinterpret_cast<CPLINFO*>(lParam2);
            info->idIcon = kIconId;
            info->idName = static_cast<int>(kNameId);
            info->idInfo = static_cast<int>(kInfoId);
            info->lData = reinterpret_cast<LONG_PTR>(&theApp);
            return 0;
        }
        case CPL_SELECT:
        case CPL_STOP:
        case CPL_EXIT:
            return 0;
        case CPL_DBLCLK:
            theApp.OpenSettings(hwndCPl);
            return 0;
        case CPL_NEWINQUIRE:
            NewInquire(reinterpret_cast<NEWCPLINFO*>(lParam2));
            return 0;
        case CPL_STARTWPARMS:
            // The parameter text is not used.
            theApp.OpenSettings(hwndCPl);
            // Nonzero tells the Control Panel that the start was handled here, so it need not send
            // CPL_DBLCLK as well.
            return 1;
        default:
            return 1;
    }
}
