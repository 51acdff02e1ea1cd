// The records of the call log ("ACTV") and the alert log ("ALRT"), and the writers that fill
// them. A writer never owns its store; without one it records nothing. The records' texts are
// 8-bit text of the code page in both builds, so one reader reads the logs of either: the UTF-16
// build converts what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "dialer/core/LogStore.h"

// Text fields are zero-terminated; bytes that no field fills are zero. Times are 32-bit
// seconds since 1 January 1970 UTC.
struct CallRecord {
    uint32_t sequence;  // set by the store when the record is appended
    char connectionName[64];
    char numberDialed[128];
    uint32_t bytesTransmitted;
    uint32_t bytesReceived;
    uint32_t startTime;
    uint32_t endTime;  // the start time until the call ends
};
static_assert(sizeof(CallRecord) == 212);
static_assert(offsetof(CallRecord, numberDialed) == 68);
static_assert(offsetof(CallRecord, bytesTransmitted) == 196);
static_assert(offsetof(CallRecord, endTime) == 208);

struct AlertRecord {
    uint32_t sequence;
    char connectionName[100];
    char numberDialed[64];
    char alertText[128];
    uint32_t time;
};
static_assert(sizeof(AlertRecord) == 300);
static_assert(offsetof(AlertRecord, numberDialed) == 104);
static_assert(offsetof(AlertRecord, alertText) == 168);
static_assert(offsetof(AlertRecord, time) == 296);

inline constexpr const char kCallLogTag[] = "ACTV";
inline constexpr const char kAlertLogTag[] = "ALRT";
inline constexpr uint32_t kLogRecordVersion = 1;

// Now, as the records' times count it: the host clock's wall time (a test's virtual clock drives
// it) in seconds since 1 January 1970 UTC.
time_t LogTimeNow();

class CCallLogWriter {
public:
    void Bind(CLogStore* store) { m_pStore = store; }
    int32_t GetRecordLength() const { return sizeof(CallRecord); }

    // Appends the record of a call that starts and gives the call's sequence number, by which
    // EndCall finds it again, or -1 without a store or when the append fails.
    int32_t StartCall(LPCTSTR numberDialed, LPCTSTR connectionName, time_t startTime);
    // Completes the record of the call StartCall gave: 1 on success, 0 when that record is no
    // longer in the log (replaced, cleared) or cannot be written. No other record is touched.
    int EndCall(int32_t call, uint32_t bytesReceived, uint32_t bytesTransmitted, time_t endTime);

private:
    CLogStore* m_pStore = nullptr;
    CallRecord m_record = {};
};

class CAlertLogWriter {
public:
    void SetStore(CLogStore* store) { m_pStore = store; }
    int32_t GetRecordLength() const { return sizeof(AlertRecord); }
    // 1 when the alert was appended.
    int Write(LPCTSTR alertText, LPCTSTR connectionName, LPCTSTR numberDialed, time_t time);

private:
    CLogStore* m_pStore = nullptr;
    AlertRecord m_record = {};
};
