#include "SettingsDlg.h"

#include "host/base.h"
#include "host/text.h"

namespace {

// Copies a text field of the record, always terminated within its size.
template <size_t N>
void CopyField(WCHAR (&to)[N], const WCHAR (&from)[N]) {
    lstrcpynW(to, from, static_cast<int>(N));
}

}  // namespace

void CSettingsDlg::Init(HINSTANCE hResources, HINSTANCE hClient, UINT uLoginMsg,
                        UINT uLostForegroundMsg, PlatStatusCallback pfnStatus, HWND hMainWnd) {
    m_hResources = hResources;
    m_hClient = hClient;
    m_uLoginMsg = uLoginMsg;
    m_uLostForegroundMsg = uLostForegroundMsg;
    m_pfnStatus = pfnStatus;
    m_hMainWnd = hMainWnd;
}

void CSettingsDlg::SetSettings(const PlatSettings& settings) {
    m_dwOptimize = settings.dwOptimize;
    CopyField(m_szServer, settings.szServer);
    CopyField(m_szText, settings.szText);
}

void CSettingsDlg::GetSettings(PlatSettings& settings) const {
    settings.dwOptimize = m_dwOptimize;
    settings.dwEndCode = m_dwEndCode;
}

int CSettingsDlg::DoModal(PlatSettings& settings) {
    ClearError();
    SetSettings(settings);
    // This build has no dialog template to run, so the dialog box cannot be created.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    SetFailure(PLATDLG_CREATE_FAILED, GetLastError());
    GetSettings(settings);
    return -1;
}

DWORD CSettingsDlg::Close(int nEndCode) {
    if (!m_fActive) return 0;
    m_dwEndCode = static_cast<DWORD>(nEndCode);
    m_fActive = false;
    return m_dwResult;
}
