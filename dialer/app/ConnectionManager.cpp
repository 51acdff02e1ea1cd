// The connection manager's entries, devices and locks. Not built yet: nothing is loaded, and each
// call says so on standard error.
#include "dialer/app/ConnectionManager.h"

#include <cstdio>

#include "dialer/OptimizationInterface.h"
#include "dialer/app/DialSession.h"
#include "dialer/device/ModemDevice.h"

namespace {

void NotBuilt(const char* what) {
    std::fprintf(stderr, "dialer: %s: connection entries and devices are not built yet\n", what);
}

}  // namespace

CConnectionManager::CConnectionManager() {
    m_sessions.InitHashTable(37);
    m_optimizations.InitHashTable(37);
    m_devices.InitHashTable(7);
}

CConnectionManager::~CConnectionManager() {
    CString name;
    POSITION at = m_sessions.GetStartPosition();
    while (at != nullptr) {
        CDialSession* session = nullptr;
        m_sessions.GetNextAssoc(at, name, session);
        delete session;
    }
    at = m_optimizations.GetStartPosition();
    while (at != nullptr) {
        COptimizationInterface* plugin = nullptr;
        m_optimizations.GetNextAssoc(at, name, plugin);
        delete plugin;
    }
    at = m_devices.GetStartPosition();
    while (at != nullptr) {
        CModemDevice* device = nullptr;
        m_devices.GetNextAssoc(at, name, device);
        delete device;
    }
}

int CConnectionManager::Load(HINSTANCE resources, CDialEngine* engine, CCallLogWriter* callLog) {
    if (!m_bLoaded) {
        m_hResources = resources;
        m_pEngine = engine;
        m_pCallLog = callLog;
        NotBuilt("Load");
        m_bLoaded = 1;
    }
    return m_bLoaded;
}

int CConnectionManager::ReadEntry(Connectoid&) {
    NotBuilt("ReadEntry");
    return 0;
}
int CConnectionManager::SaveEntry(Connectoid&) {
    NotBuilt("SaveEntry");
    return 0;
}
int CConnectionManager::DeleteEntry(Connectoid&) {
    NotBuilt("DeleteEntry");
    return 0;
}
CRegKey* CConnectionManager::FindEntryKey(LPCTSTR) {
    NotBuilt("FindEntryKey");
    return nullptr;
}
int CConnectionManager::LoadEntries() {
    NotBuilt("LoadEntries");
    return 0;
}
int CConnectionManager::GetEntryNames(CStringArray& names) {
    names.RemoveAll();
    return 0;
}
int CConnectionManager::GetDeviceNames(CStringArray& names) {
    names.RemoveAll();
    return 0;
}
int CConnectionManager::GetOptimizationNames(CStringArray& names) {
    names.RemoveAll();
    return 0;
}
tstring CConnectionManager::GetLastConnection() {
    return tstring();
}
BOOL CConnectionManager::IsKnownEntry(LPCTSTR) const {
    return FALSE;
}
BOOL CConnectionManager::IsKnownDevice(LPCTSTR) const {
    return FALSE;
}
CModemDevice* CConnectionManager::GetDevice(LPCTSTR, BOOL) {
    NotBuilt("GetDevice");
    return nullptr;
}
int CConnectionManager::IsLockSupported(LPCTSTR) {
    return 0;
}
int CConnectionManager::UnlockDevice(LPCTSTR) {
    NotBuilt("UnlockDevice");
    return 1;
}
int CConnectionManager::LockDevices(LPCTSTR) {
    NotBuilt("LockDevices");
    return 0;
}
int CConnectionManager::ChangeLockCode(LPCTSTR, LPCTSTR) {
    NotBuilt("ChangeLockCode");
    return 0;
}
