// CDialEngine: the dialer's one way to the system's dial-up networking. The Windows build
// creates a CRasEngine, the Windows CE build its own engine.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "afx/afxcoll.h"
#include "dialer/core/Text.h"

struct Connectoid;
struct ConnectionStats;

// One record of an engine's result list. Every record repeats the number of records.
struct DialEngineItem {
    uint32_t count;
    uint32_t flag;
    TCHAR name[512];
};

// The result list of `names`, each with its flag, kept in `list`: null for none.
const DialEngineItem* MakeDialEngineList(std::vector<DialEngineItem>& list,
                                         const std::vector<std::pair<CString, DWORD>>& names);

class CDialEngine {
public:
    // Writes the entry into the system's phonebook: 1 on success.
    virtual int SetEntry(const Connectoid& entry) = 0;
    virtual int DeleteEntry(const Connectoid& entry) = 0;
    // Starts the call; its progress reaches the window as the "RasDialEvent" message. 1 when
    // the call started.
    virtual int Dial(HWND notify, const Connectoid& entry) = 0;
    // Each list below stays the engine's until its next call of the same operation; null for
    // none. Gone entries carry flag 1, present ones 0.
    virtual const DialEngineItem* RefreshConnections(const CStringArray& entryNames) = 0;
    virtual const DialEngineItem* EnumEntries(const CStringArray& deviceNames) = 0;
    virtual ConnectionStats* GetStatistics(Connectoid& entry, BOOL firstRequest) = 0;
    // The entry as the phonebook has it, or null when it has none.
    virtual Connectoid* GetEntry(const Connectoid& entry) = 0;
    // 0 connected, 1 disconnected, 2 in progress, 3 paused, 4 no connection known, 5 unknown.
    virtual int GetConnectState(const Connectoid& entry) = 0;
    virtual const DialEngineItem* EnumDevices() = 0;
    // The text of a result (-1: the last one); empty for 0.
    virtual LPCTSTR GetErrorText(DWORD code) = 0;
    // The system's result, 0 on success.
    virtual DWORD HangUp(Connectoid& entry) = 0;
    // 1 when every function the engine needs is bound.
    virtual BOOL Bind() = 0;
    virtual ~CDialEngine() = default;
};
