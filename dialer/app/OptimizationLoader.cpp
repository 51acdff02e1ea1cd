// The optimisation plug-ins' loader. Plug-in libraries are never freed: the objects they make
// live in the connection manager until the process ends, and their code with them.
#include "dialer/app/OptimizationLoader.h"

#include "DialerRoot.h"
#include "OptimizationPlugin.h"
#include "afx/afxwin.h"
#include "dialer/core/RegValue.h"
#include "host/modules.h"

namespace {

// The library loaded last (0 after a path that failed to load).
HMODULE g_hOptimizationLibrary = 0;

}  // namespace

tstring BuildOptimizationKey(UINT firstId, UINT secondId, UINT thirdId) {
    HINSTANCE resources = AfxGetResourceHandle();
    return _T("SOFTWARE\\") + LoadResourceText(resources, firstId) + _T("\\") +
           LoadResourceText(resources, secondId) + _T("\\") + LoadResourceText(resources, thirdId) +
           _T("\\Optimization");
}

COptimizationPlugin* LoadOptimizationPlugin(LPCTSTR name, int companyId, int productId,
                                            int versionId) {
    tstring key = BuildOptimizationKey(static_cast<UINT>(companyId), static_cast<UINT>(productId),
                                       static_cast<UINT>(versionId)) +
                  _T("\\") + name;
    CRegValue dll;
    if (!dll.OpenString(HKEY_LOCAL_MACHINE, key.c_str(), _T("DLL"), _T(""), FALSE, FALSE))
        return nullptr;
    tstring path = dll.GetString();
    if (path.empty()) return nullptr;
    g_hOptimizationLibrary = LoadLibrary(path.c_str());
    if (g_hOptimizationLibrary == 0) return nullptr;
    auto get = reinterpret_cast<GetOptimizationPluginProc>(
        GetProcAddress(g_hOptimizationLibrary, "GetInterface"));
    return get != nullptr ? get() : nullptr;
}
