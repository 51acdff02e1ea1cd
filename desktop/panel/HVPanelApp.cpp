// The application object: what the applet's start does and what unloading the library undoes.
#include "HVPanelApp.h"

#include "Branding.h"
#include "CacheAPI.h"
#include "DataLogWnd.h"
#include "LanguageLibraries.h"
#include "PanelRegistry.h"
#include "PanelState.h"
#include "SettingDlg.h"
#include "ShareAPI.h"
#include "host/winsock.h"

CHVPanelApp theApp;

CHVPanelApp::CHVPanelApp() = default;

CHVPanelApp::~CHVPanelApp() {
    // The data log window was made from the form library: it goes before the library does.
    CloseDataLogWindow();
    FreeLanguageLibraries();
    CCacheAPI::McCacheShutdown();
    CCacheAPI::UnLoadHVCacheDll();
    CShareAPI::UnLoadHVShareDll();
    ws::WSACleanup();
}

LONG CHVPanelApp::OnCplInit() {
    if (!LoadLanguageLibraries()) return 0;
    AfxSetResourceHandle(g_hFormLibrary);
    CShareAPI::Init();
    CCacheAPI::Init();
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(1, 1), &data);
    // The class library's own prompts (a field that holds no number) are captioned as the
    // panel's boxes are, not with the name of the program that loaded the applet.
    char product[50];
    GetProductName(product, sizeof product);
    m_strBoxCaption = product;
    m_pszAppName = m_strBoxCaption;
    g_dwEMailOptimizationEnabled = 0;
    if (!ReadClientDword("EMailOptimizationEnabled", &g_dwEMailOptimizationEnabled))
        WriteClientDword("EMailOptimizationEnabled", 0);
    return 1;
}

void CHVPanelApp::OpenSettings(HWND hwndCPl) {
    char caption[50];
    LoadPanelText(2307, caption, sizeof caption);
    CSettingDlg* sheet = new CSettingDlg(caption, CWnd::FromHandle(hwndCPl), 0);
    sheet->DoModal();
    delete sheet;
}
