// The connection manager's dial sessions. Not built yet: each call says so on standard error.
#include <cstdio>

#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialSession.h"

namespace {

void NotBuilt(const char* what) {
    std::fprintf(stderr, "dialer: %s: dial sessions are not built yet\n", what);
}

}  // namespace

CDialSession::CDialSession(CConnectionManager* manager)
    : m_pManager(manager), m_pEngine(manager->GetEngine()) {
    m_record.Clear();
    m_lastStatistics.Clear();
}

int CConnectionManager::Dial(HWND, Connectoid&) {
    NotBuilt("Dial");
    return kDialUnsuccessful;
}
int CConnectionManager::HangUp(Connectoid&) {
    NotBuilt("HangUp");
    return 1;
}
void CConnectionManager::HangUpAll() {
    NotBuilt("HangUpAll");
}
void CConnectionManager::SyncSessions() {}
int CConnectionManager::ListSessions(CStringArray& names) {
    names.RemoveAll();
    return 0;
}
int CConnectionManager::IsAnyConnected() {
    return 0;
}
int CConnectionManager::IsDeviceInUse(LPCTSTR) {
    return 0;
}
int CConnectionManager::GetSessionState(const Connectoid&) {
    return kSessionNone;
}
int CConnectionManager::GetStatistics(LPCTSTR, ConnectionStats&) {
    return 0;
}
int CConnectionManager::PreCallCheck(Connectoid& entry) {
    NotBuilt("PreCallCheck");
    entry.dwPreCallResult = 300;
    return kDialUnsuccessful;
}
void CConnectionManager::CancelPendingDial() {
    m_pendingDial.Empty();
    m_nPending = 0;
}
tstring CConnectionManager::GetErrorText(DWORD) {
    return tstring();
}
int CConnectionManager::AllocateAdapterSlot() {
    return 0;
}
void CConnectionManager::FreeAdapterSlot(int) {}
void CConnectionManager::DropSession(LPCTSTR, CDialSession*) {}
