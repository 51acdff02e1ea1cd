// CConnectionManager: the dialer's connection entries, modem devices, optimisation plug-ins and
// dial sessions. It is embedded in the application object and loaded once at start-up.
//
// Its three halves live in three files: entries, devices and locks (ConnectionManager.cpp), the
// dial sessions, hang-up, statistics and pre-call check (DialSessions.cpp) and the optimisation
// plug-ins (Optimization.cpp). Everything runs on the main thread.
#pragma once

#include <memory>

#include "afx/afxcoll.h"
#include "afx/afxstr.h"
#include "dialer/app/DialerDeviceType.h"
#include "dialer/core/ConnectionStats.h"
#include "dialer/core/Connectoid.h"
#include "dialer/core/RegKey.h"
#include "dialer/core/RegValue.h"
#include "dialer/core/Text.h"

class CCallLogWriter;
class CDialEngine;
class CDialSession;
#ifdef DIALER_CE
namespace ce {
class COptimizationInterface;
}
// The optimisation plug-ins of the build: the Windows CE dialer drives the later revision.
using COptimizationPlugin = ce::COptimizationInterface;
#else
class COptimizationInterface;
using COptimizationPlugin = COptimizationInterface;
#endif

// Results of Dial and PreCallCheck; each is also the id of its message text.
enum DialResult : int {
    kDialUnsuccessful = 350,  // "Unable to successfully make this connection."
    kDialLowBatteryOrSignal = 351,
    kDialNoServiceName = 352,
    kDialConnectionExists = 353,
    kDialOutOfMemory = 355,
};

// Session states (CDialSession::GetState, GetSessionState).
enum SessionState : int {
    kSessionDisconnected = 0,
    kSessionDialling = 1,
    kSessionConnected = 2,
    kSessionUnknown = 3,
    kSessionNone = 4,  // GetSessionState: no session for the entry
    kSessionPaused = 5,
    kSessionError = 6,
};

class CConnectionManager {
public:
    CConnectionManager();
    // Destroys the sessions without hanging up, the plug-in objects and the devices.
    virtual ~CConnectionManager();
    CConnectionManager(const CConnectionManager&) = delete;
    CConnectionManager& operator=(const CConnectionManager&) = delete;

    // --- Entries, devices and locks ---

    // Once per process: keeps the engine, the call log writer (none: calls are not recorded)
    // and the resource library, builds the root from strings 4, 5 and 1, loads the device, entry
    // and optimisation names and opens LastConnection. The loaded flag (1).
    int Load(HINSTANCE resources, CDialEngine* engine, CCallLogWriter* callLog);
    int IsLoaded() const { return m_bLoaded; }

    // Fills the entry from its key or from the phonebook; the caller sets name and loaded name.
    // 1 when either had it.
    int ReadEntry(Connectoid& entry);
    // 1 on success, 0 on failure (a phonebook entry, a value missing or failing).
    int SaveEntry(Connectoid& entry);
    // 1 when the entry's key was deleted.
    int DeleteEntry(Connectoid& entry);
    // The loaded key of the entry so named, or null.
    CRegKey* FindEntryKey(LPCTSTR name);
    // The names of both hives and the phonebook's; returns their number.
    int LoadEntries();

    // Copy the lists out and return their sizes; GetDeviceNames builds the device list afresh.
    int GetEntryNames(CStringArray& names);
    int GetDeviceNames(CStringArray& names);
    int GetOptimizationNames(CStringArray& names);
    tstring GetLastConnection();
    // Case ignored.
    BOOL IsKnownEntry(LPCTSTR name) const;
    BOOL IsKnownDevice(LPCTSTR name) const;

    // The device so named, created on first request; opened when open is set. Null only when
    // it cannot be created.
    CDialerDevice* GetDevice(LPCTSTR deviceName, BOOL open);
    int IsLockSupported(LPCTSTR device);
    // 1 unless the user was asked for the lock code and did not give it.
    int UnlockDevice(LPCTSTR device);
    // Switches the lock on again: for the device so named, or (null) for every device whose
    // code was accepted. 1 when a device answered 1.
    int LockDevices(LPCTSTR device);
    int ChangeLockCode(LPCTSTR device, LPCTSTR newCode);
    // What the Windows CE dialer asks of its devices' registration.
    // The port speed of the device: its key's `baud`; 19200 for a null name, a device that is
    // not registered or a key without a number there.
    DWORD GetDeviceBaudRate(LPCTSTR deviceName);
    // The plug-and-play identifier of the device (pnpId holds 64 characters with the
    // terminator): its key's `PnpId`, or the device name when that is missing or empty. 0 only
    // when an argument is null.
    int GetDevicePnpId(LPCTSTR deviceName, LPTSTR pnpId);
    // Close of the known device so named; 0 when none is known.
    int CloseDevice(LPCTSTR deviceName);

    // --- Dial sessions ---

    // 0, or a DialResult (its message text's id).
    int Dial(HWND notify, Connectoid& entry);
    // 1 when the hang-up succeeded or there was nothing to hang up.
    int HangUp(Connectoid& entry);
    // Hangs up every session; no plug-in is called.
    void HangUpAll();
    // Brings the sessions in line with the system's connections (after a dial, only once 50
    // calls have passed or the dial was cancelled).
    void SyncSessions();
    int ListSessions(CStringArray& names);
    int IsAnyConnected();
    // Another session dials or holds the device (case counting): the session of the entry named
    // by `except` (case ignored), the caller's own, does not count.
    int IsDeviceInUse(LPCTSTR device, LPCTSTR except = nullptr);
    // The state of the entry's session, kSessionNone without one.
    int GetSessionState(const Connectoid& entry);
    int GetStatistics(LPCTSTR name, ConnectionStats& stats);
    // 0, kDialUnsuccessful or kDialLowBatteryOrSignal; stores the device's code in the entry.
    int PreCallCheck(Connectoid& entry);
    void CancelPendingDial();
    // The engine's text for a result (-1: its last one).
    tstring GetErrorText(DWORD code);
    // 1 or 2 when that slot was free (now taken), else 0.
    int AllocateAdapterSlot();
    void FreeAdapterSlot(int slot);

    // --- Optimisation plug-ins ---

    // Starts the entry's plug-in before its dial, loading it on first use, and stores the start
    // result in the entry; a plug-in that is not installed may show the notice.
    void StartOptimization(Connectoid& entry);
    // The first QueryState answer of the loaded plug-ins other than kOptimizationNoAnswer, or
    // kOptimizationNoAnswer.
    int PollOptimization();
    // Set while the not-installed notice is open: the status window's dial watchdog waits.
    int IsNoticeShowing() const { return m_bNoticeShowing; }

    CDialEngine* GetEngine() const { return m_pEngine; }
    CCallLogWriter* GetCallLogWriter() const { return m_pCallLog; }
    HINSTANCE GetResourceHandle() const { return m_hResources; }
    const tstring& GetRoot() const { return m_root; }

protected:
    // The loaded plug-in the entry names, or null. Virtual so that a test can stand in a plug-in.
    virtual COptimizationPlugin* FindOptimization(const Connectoid& entry);

private:
    friend class CDialSession;
    // The tests' way to the lists.
    friend struct ConnectionManagerTestAccess;
    // The optimisation plug-ins' tests look up loaded plug-ins (FindOptimization).
    friend class OptimizationPluginTest;

    // Entries and devices.
    void LoadDevices();
    void LoadDeviceList();
    void ResolveDeviceNames();
    void LoadOptimizationNames();
    // The loaded key of the registered device, case ignored; null when it has none.
    CRegKey* FindDeviceKey(LPCTSTR deviceName);
    // Removes the session from the map, frees its slot and deletes it.
    void DropSession(LPCTSTR name, CDialSession* session);

    int m_bLoaded = 0;
    int m_bForceUnlock = 0;
    int m_bSlot1Taken = 0;
    int m_bSlot2Taken = 0;
    CRegValue m_lastConnection;
    CRegKey m_machineEntries;
    CRegKey m_machineDevices;
    CRegKey m_machineOptimization;
    CRegKey m_userEntries;
    tstring m_root;
    CStringArray m_entryNames;
    CStringArray m_deviceNames;
    CStringArray m_optimizationNames;
    int m_bNoticeShowing = 0;
    // Owned values; names compared exactly.
    CMap<CString, LPCTSTR, CDialSession*, CDialSession*> m_sessions;
    CMap<CString, LPCTSTR, COptimizationPlugin*, COptimizationPlugin*> m_optimizations;
    CMap<CString, LPCTSTR, CDialerDevice*, CDialerDevice*> m_devices;
    CDialEngine* m_pEngine = nullptr;
    CCallLogWriter* m_pCallLog = nullptr;
    HINSTANCE m_hResources = 0;
    CString m_pendingDial;
    int m_nPending = 0;
};
