// CModemAccess: the wizard's connection to the AirCard through SwiCDMA. Results are 1 for
// success and 0 for failure.
//
// SwiCDMA calls the notification function from a thread of its own. It reaches the connection
// through one process-wide pointer, which Open sets and which Close and the destructor clear
// (when it still names this connection) once SwiCDMA has stopped calling; the state and the
// open flag that the notifications touch are atomic.
#pragma once

#include <atomic>

#include "afx/afxwin.h"

class CModemAccess {
public:
    CModemAccess();
    ~CModemAccess();
    CModemAccess(const CModemAccess&) = delete;
    CModemAccess& operator=(const CModemAccess&) = delete;

    // Opens the connection and reads the serial number; 1 when both succeeded.
    BOOL Open();
    void Close();
    BOOL GetSerialNumber(CString& text) const;
    LONG GetState() const { return m_state.load(); }
    BOOL GetPhoneNumber(CString& text);
    BOOL GetFirmwareVersion(CString& text);
    BOOL GetHardwareVersion(CString& text);
    BOOL IsLocked();
    BOOL Unlock(LPCTSTR code);
    BOOL SetPhoneNumber(LPCTSTR number);
    BOOL Reset();

    // The states.
    static constexpr LONG kReady = 1;

    // The code of an unlock text: its leading decimal integer (blanks and a sign before it),
    // 0 when it has no digits, held to the range of an int.
    static int LockCodeOf(LPCTSTR text);

private:
    static void OnNotify(DWORD type, void* value, DWORD error);
    // Stops the notifications and clears the current connection when it is this one.
    void Release();

    CString m_number;
    CString m_serialNumber;
    std::atomic<LONG> m_state{0};
    std::atomic<BOOL> m_open{FALSE};
    BOOL m_haveSerialNumber = FALSE;

    static std::atomic<CModemAccess*> s_current;
};
