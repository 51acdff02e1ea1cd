// The single-instance mutex: created owned, so its existence alone tells another start that a
// copy runs; the system drops it with the process, also when the process is killed.
#include "dialer/core/InstanceMutex.h"

#include "host/base.h"
#include "host/winerror.h"

CInstanceMutex::CInstanceMutex() {
    m_security.nLength = sizeof(m_security);
    m_security.lpSecurityDescriptor = nullptr;
    m_security.bInheritHandle = TRUE;
}

CInstanceMutex::~CInstanceMutex() {
    Release();
}

BOOL CInstanceMutex::Create(LPCTSTR name) {
    if (m_hMutex != 0) return TRUE;
    m_name = name != nullptr ? name : _T("");
    m_hMutex = CreateMutex(&m_security, TRUE, m_name.c_str());
    if (m_hMutex != 0 && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m_hMutex);
        m_hMutex = 0;
    }
    return m_hMutex != 0;
}

BOOL CInstanceMutex::Release() {
    if (m_hMutex == 0) return TRUE;
    BOOL released = ReleaseMutex(m_hMutex);
    // A handle whose release or close failed is kept, so that a later Release tries again.
    if (released && CloseHandle(m_hMutex)) m_hMutex = 0;
    return released;
}
