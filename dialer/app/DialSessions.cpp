// The connection manager's dial sessions: dialling and hanging up an entry, following the
// connections the system has (adopting new ones, dropping ended ones), the statistics of a
// connection and the pre-call check of an entry's device; and CDialSession, one such session.
#include <iterator>
#include <new>

#include "DialerDevice.h"
#include "OptimizationPlugin.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialSession.h"
#include "dialer/core/LogWriters.h"
#include "dialer/engine/DialEngine.h"

namespace {

// The system counts as not consulted for this many SyncSessions calls after a dial starts
// (about 25 seconds at the status window's 500 ms).
constexpr int kPendingSyncs = 50;

}  // namespace

// --- CDialSession ---

CDialSession::CDialSession(CConnectionManager* manager)
    : m_pManager(manager), m_pEngine(manager->GetEngine()) {
    m_record.Clear();
    m_lastStatistics.Clear();
}

int CDialSession::Dial(HWND notify, Connectoid& entry) {
    m_record.CopyFrom(entry);
    m_startTime = LogTimeNow();
    int answer = 0;
    const int state = m_pEngine->GetConnectState(entry);
    if (state == 0 || state == 2 || state == 3) {
        // Connected, dialling or paused already: someone else's call.
        entry.bAlreadyConnected = 1;
    } else {
        FillPortName(m_record);
        lstrcpyn(entry.szPortName, m_record.szPortName,
                 static_cast<int>(std::size(entry.szPortName)));
        if (!m_record.bFromPhonebook) m_pEngine->SetEntry(m_record);
        answer = m_pEngine->Dial(notify, m_record);
    }
    StartCallRecord();
    return answer;
}

int CDialSession::HangUp() {
    // The record holds what the call moved, whether or not anyone asked for its statistics
    // lately: one last sample goes into it while the connection is still there.
    if (m_callRecord != -1) {
        ConnectionStats last;
        last.Clear();
        GetStatistics(last);
    }
    EndCallRecord();
    int answer = 0;
    if (m_pEngine->HangUp(m_record) == 0) {
        m_record.bActive = 0;
        answer = 1;
    }
    // The phonebook entry was written for this call; one the dialer found there stays.
    if (!m_record.bFromPhonebook) m_pEngine->DeleteEntry(m_record);
    return answer;
}

int CDialSession::Adopt(LPCTSTR name) {
    lstrcpyn(m_record.szName, name, static_cast<int>(std::size(m_record.szName)));
    // The session follows the connection from now on; its call was never recorded.
    m_startTime = LogTimeNow();
    m_callRecord = -1;
    m_adoptResult = 0;
    const Connectoid* found = m_pEngine->GetEntry(m_record);
    if (found == nullptr) return m_adoptResult;
    // The slot is the manager's, whatever the engine answers.
    const LONG slot = m_record.nAdapterSlot;
    m_record.CopyFrom(*found);
    m_record.nAdapterSlot = slot;
    FillPortName(m_record);
    // An entry the dialer has no key for came from the phonebook: its hang-up must not delete
    // the phonebook entry.
    if (m_pManager->FindEntryKey(m_record.szName) == nullptr) m_record.bFromPhonebook = 1;
    m_adoptResult = m_record.bValid ? static_cast<int>(m_record.bActive) : 0;
    return m_adoptResult;
}

int CDialSession::GetState() {
    switch (m_pEngine->GetConnectState(m_record)) {
        case 0:
            return kSessionConnected;
        case 1:
            return kSessionDisconnected;
        case 2:
            return kSessionDialling;
        case 3:
            return kSessionPaused;
        case 4:
            return kSessionUnknown;
        case 5:
            return m_errorState;
        default:
            return kSessionError;
    }
}

int CDialSession::GetStatistics(ConnectionStats& out) {
    if (m_record.nAdapterSlot == -1) return 0;
    const ConnectionStats* sample = m_pEngine->GetStatistics(m_record, m_bFirstStatistics);
    if (sample == nullptr) {
#ifdef DIALER_CE
        // The Windows CE engine counts no bytes; the time is still the session's own.
        out.ClearCounters();
        out.dwElapsed = static_cast<DWORD>(LogTimeNow() - m_startTime);
        m_bFirstStatistics = 0;
        return 1;
#else
        return 0;
#endif
    }
    out.CopyFrom(*sample);
    // A count that went down (a counter that restarted) is not kept for the call record.
    if (static_cast<LONG>(out.dwBytesReceived) >=
        static_cast<LONG>(m_lastStatistics.dwBytesReceived)) {
        m_lastStatistics.CopyFrom(out);
    }
    out.dwElapsed = static_cast<DWORD>(LogTimeNow() - m_startTime);
    m_bFirstStatistics = 0;
    return 1;
}

void CDialSession::FillPortName(Connectoid& entry) {
    CDialerDevice* device = m_pManager->GetDevice(entry.szDevice, FALSE);
    if (device == nullptr) return;
    tstring port;
    if (device->FindPort(entry.szDevice, port)) {
        lstrcpyn(entry.szPortName, port.c_str(), static_cast<int>(std::size(entry.szPortName)));
    }
}

void CDialSession::StartCallRecord() {
    m_callRecord = -1;
    m_lastStatistics.ClearCounters();
    // The writer is bound to a store only while the call log is kept.
    CCallLogWriter* log = m_pManager->GetCallLogWriter();
    if (log != nullptr) {
        m_callRecord = log->StartCall(m_record.szPhoneNumber, m_record.szName, m_startTime);
    }
}

void CDialSession::EndCallRecord() {
    CCallLogWriter* log = m_pManager->GetCallLogWriter();
    if (m_callRecord == -1 || log == nullptr) return;
    log->EndCall(m_callRecord, m_lastStatistics.dwBytesReceived, m_lastStatistics.dwBytesSent,
                 LogTimeNow());
}

// --- CConnectionManager: sessions ---

int CConnectionManager::Dial(HWND notify, Connectoid& entry) {
    if (entry.szName[0] == 0) return kDialNoServiceName;
    if (m_pEngine == nullptr) return kDialUnsuccessful;
    // RAS takes the device's port for the call.
    if (CDialerDevice* device = GetDevice(entry.szDevice, TRUE)) device->Close();
    StartOptimization(entry);
    CDialSession* session = nullptr;
    if (m_sessions.Lookup(entry.szName, session)) return kDialConnectionExists;
    m_pendingDial = entry.szName;
    m_nPending = 1;
    session = new (std::nothrow) CDialSession(this);
    if (session == nullptr) return kDialOutOfMemory;
    const int slot = AllocateAdapterSlot();
    entry.nAdapterSlot = slot;
    session->SetAdapterSlot(slot);
    if (session->Dial(notify, entry) == 0) {
        FreeAdapterSlot(slot);
        delete session;
        // No session will hang up: the plug-in started for this dial stops now.
        if (COptimizationPlugin* plugin = FindOptimization(entry)) {
#ifdef DIALER_CE
            entry.nOptimizationResult = plugin->Stop();
#else
            plugin->Stop();
#endif
        }
        return kDialUnsuccessful;
    }
    m_sessions.SetAt(entry.szName, session);
    m_lastConnection.SetString(entry.szName);
    return 0;
}

int CConnectionManager::HangUp(Connectoid& entry) {
    if (entry.szName[0] == 0) return 1;
    COptimizationPlugin* plugin = FindOptimization(entry);
    if (plugin != nullptr) plugin->PrepareStop();
    int answer = 1;
    CDialSession* session = nullptr;
    if (m_sessions.Lookup(entry.szName, session)) {
        if (!session->HangUp()) answer = 0;
        DropSession(entry.szName, session);
    }
    if (plugin != nullptr) plugin->Stop();
    return answer;
}

void CConnectionManager::HangUpAll() {
    CString name;
    POSITION at = m_sessions.GetStartPosition();
    while (at != nullptr) {
        CDialSession* session = nullptr;
        m_sessions.GetNextAssoc(at, name, session);
        session->HangUp();
        FreeAdapterSlot(session->GetAdapterSlot());
        delete session;
    }
    m_sessions.RemoveAll();
}

void CConnectionManager::SyncSessions() {
    if (!m_pendingDial.IsEmpty()) {
        if (++m_nPending > kPendingSyncs) CancelPendingDial();
        return;
    }
    if (m_pEngine == nullptr) return;
    const DialEngineItem* list = m_pEngine->RefreshConnections(m_entryNames);
    if (list == nullptr) return;
    // The engine's list stays its own until its next refresh, which nothing below asks for.
    const uint32_t count = list[0].count;
    for (uint32_t i = 0; i < count; ++i) {
        CDialSession* session = nullptr;
        if (list[i].flag != 1 || !m_sessions.Lookup(list[i].name, session)) continue;
        session->HangUp();
        DropSession(list[i].name, session);
    }
    for (uint32_t i = 0; i < count; ++i) {
        CDialSession* session = nullptr;
        if (list[i].flag != 0 || m_sessions.Lookup(list[i].name, session)) continue;
        session = new (std::nothrow) CDialSession(this);
        if (session == nullptr) continue;
        session->SetAdapterSlot(AllocateAdapterSlot());
        if (session->Adopt(list[i].name) == 1) {
            m_sessions.SetAt(list[i].name, session);
        } else {
            FreeAdapterSlot(session->GetAdapterSlot());
            delete session;
        }
    }
}

int CConnectionManager::ListSessions(CStringArray& names) {
    SyncSessions();
    CString name;
    POSITION at = m_sessions.GetStartPosition();
    while (at != nullptr) {
        CDialSession* session = nullptr;
        m_sessions.GetNextAssoc(at, name, session);
        names.Add(name);
    }
    return m_sessions.GetCount();
}

int CConnectionManager::IsAnyConnected() {
    CString name;
    POSITION at = m_sessions.GetStartPosition();
    while (at != nullptr) {
        CDialSession* session = nullptr;
        m_sessions.GetNextAssoc(at, name, session);
        if (session->GetState() == kSessionConnected) return 1;
    }
    return 0;
}

int CConnectionManager::IsDeviceInUse(LPCTSTR device, LPCTSTR except) {
    if (device == nullptr) return 0;
    CString name;
    POSITION at = m_sessions.GetStartPosition();
    while (at != nullptr) {
        CDialSession* session = nullptr;
        m_sessions.GetNextAssoc(at, name, session);
        if (except != nullptr && name.CompareNoCase(except) == 0) continue;
        if (tstring_view(session->GetRecord().szDevice) != device) continue;
        const int state = session->GetState();
        if (state == kSessionConnected || state == kSessionDialling) return 1;
    }
    return 0;
}

int CConnectionManager::GetSessionState(const Connectoid& entry) {
    CDialSession* session = nullptr;
    if (!m_sessions.Lookup(entry.szName, session)) return kSessionNone;
    return session->GetState();
}

int CConnectionManager::GetStatistics(LPCTSTR name, ConnectionStats& stats) {
    CDialSession* session = nullptr;
    if (!m_sessions.Lookup(name, session)) return 0;
    return session->GetStatistics(stats);
}

int CConnectionManager::PreCallCheck(Connectoid& entry) {
    int code = kModemInitFailed;
    CDialerDevice* device = GetDevice(entry.szDevice, TRUE);
    if (device != nullptr && device->IsOpen()) {
        tstring port;
        if (device->FindPort(entry.szDevice, port)) {
            lstrcpyn(entry.szPortName, port.c_str(), static_cast<int>(std::size(entry.szPortName)));
        }
        code = device->GetPowerStatus(nullptr);
        if (code == kBatteryOk || code == kExternalPower) code = device->GetSignalQuality(nullptr);
    }
    entry.dwPreCallResult = static_cast<DWORD>(code);
    switch (code) {
        case 0:
            return 0;
        case kModemNoData:
        case kBatteryLow:
        case kBatteryUnknown:
        case kSignalLow:
            return kDialLowBatteryOrSignal;
        default:
            return kDialUnsuccessful;
    }
}

void CConnectionManager::CancelPendingDial() {
    m_pendingDial.Empty();
    m_nPending = 0;
}

tstring CConnectionManager::GetErrorText(DWORD code) {
    if (m_pEngine == nullptr) return tstring();
    LPCTSTR text = m_pEngine->GetErrorText(code);
    return text != nullptr ? tstring(text) : tstring();
}

int CConnectionManager::AllocateAdapterSlot() {
#ifdef DIALER_CE
    // Windows CE has no dial-up adapters to count: no session takes a slot.
    return 0;
#endif
    if (!m_bSlot1Taken) {
        m_bSlot1Taken = 1;
        return 1;
    }
    if (!m_bSlot2Taken) {
        m_bSlot2Taken = 1;
        return 2;
    }
    return 0;
}

void CConnectionManager::FreeAdapterSlot(int slot) {
    if (slot == 1) m_bSlot1Taken = 0;
    if (slot == 2) m_bSlot2Taken = 0;
}

void CConnectionManager::DropSession(LPCTSTR name, CDialSession* session) {
    m_sessions.RemoveKey(name);
    FreeAdapterSlot(session->GetAdapterSlot());
    delete session;
}
