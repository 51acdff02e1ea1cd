// CDialSession: one connection entry being dialled or connected through the dial engine, with
// its own copy of the entry, its adapter slot, its call-log record and its last statistics.
#pragma once

#include <cstdint>
#include <ctime>

#include "dialer/core/ConnectionStats.h"
#include "dialer/core/Connectoid.h"
#include "dialer/core/Text.h"

class CConnectionManager;
class CDialEngine;

class CDialSession {
public:
    explicit CDialSession(CConnectionManager* manager);

    // Starts the call (1) or finds it already connected or failing (0); opens the call record.
    int Dial(HWND notify, Connectoid& entry);
    // Closes the call record and hangs up: 1 on success.
    int HangUp();
    // Takes over a connection the system already has under the name: 1 when it is the dialer's
    // to follow.
    int Adopt(LPCTSTR name);
    // A SessionState.
    int GetState();
    // 1 with the connection's counts and the time since the dial (or adoption).
    int GetStatistics(ConnectionStats& out);

    void SetAdapterSlot(int slot) { m_record.nAdapterSlot = slot; }
    int GetAdapterSlot() const { return m_record.nAdapterSlot; }
    const Connectoid& GetRecord() const { return m_record; }

private:
    void FillPortName(Connectoid& entry);
    void StartCallRecord();
    void EndCallRecord();

    int m_adoptResult = 0;
    int m_bFirstStatistics = 1;
    int m_errorState = 6;
    CConnectionManager* m_pManager;
    Connectoid m_record;
    int32_t m_callRecord = -1;
    time_t m_startTime = 0;
    CDialEngine* m_pEngine;
    ConnectionStats m_lastStatistics;
};
