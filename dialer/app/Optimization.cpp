// The connection manager's optimisation plug-ins: each is loaded the first time an entry that
// names it is dialled and then kept, one object per plug-in name, until the manager goes.
#include "OptimizationNoticeDialog.h"
#include "OptimizationPlugin.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/OptimizationLoader.h"
#include "dialer/core/RegValue.h"
#include "dialer/core/Resources.h"

void CConnectionManager::StartOptimization(Connectoid& entry) {
    if (entry.szOptimization[0] == 0) return;
    COptimizationPlugin* plugin = FindOptimization(entry);
    if (plugin == nullptr) {
        // A plug-in that does not load is no failure of the dial; it is tried again next time.
        plugin = LoadOptimizationPlugin(entry.szOptimization, IDS_COMPANY, IDS_PRODUCT,
                                        IDS_VERSION_NUMBER);
        if (plugin == nullptr) return;
        m_optimizations.SetAt(entry.szOptimization, plugin);
    }
#ifdef DIALER_CE
    entry.nOptimizationResult = plugin->Start(&entry);
#else
    plugin->Start(&entry, IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER);
    entry.nOptimizationResult = plugin->GetStartResult();
#endif
    if (entry.nOptimizationResult != kOptimizationNotInstalled) return;

    // NoInstallWarn may be text or a number; a nonzero value (a text's first bytes count as
    // its number) keeps the notice away. Only a number that is already there is ever written.
    tstring key = BuildOptimizationKey(IDS_COMPANY, IDS_PRODUCT, IDS_VERSION_NUMBER);
    CRegValue noInstallWarn;
    BOOL exists = noInstallWarn.OpenDword(HKEY_LOCAL_MACHINE, key.c_str(), _T("NoInstallWarn"), 0,
                                          FALSE, FALSE);
    if (exists && noInstallWarn.GetDword() != 0) return;
    m_bNoticeShowing = 1;
    COptimizationNoticeDialog notice;
    notice.DoModal();
    if (notice.GetDontShowAgain() && exists) noInstallWarn.SetBool(TRUE);
    m_bNoticeShowing = 0;
}

int CConnectionManager::PollOptimization() {
    POSITION at = m_optimizations.GetStartPosition();
    while (at != nullptr) {
        CString name;
        COptimizationPlugin* plugin = nullptr;
        m_optimizations.GetNextAssoc(at, name, plugin);
        int state = plugin->QueryState();
        if (state != kOptimizationNoAnswer) return state;
    }
    return kOptimizationNoAnswer;
}

COptimizationPlugin* CConnectionManager::FindOptimization(const Connectoid& entry) {
    COptimizationPlugin* plugin = nullptr;
    if (entry.szOptimization[0] == 0 || !m_optimizations.Lookup(entry.szOptimization, plugin))
        return nullptr;
    return plugin;
}
