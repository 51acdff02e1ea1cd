// The call log and alert log writers.
#include "dialer/core/LogWriters.h"

#include <cstring>

#include "host/clock.h"

namespace {

// At most size - 1 characters, in the code page; the field was zeroed before.
template <size_t N>
void CopyText(char (&field)[N], LPCTSTR text) {
    if (text == nullptr) return;
    const std::string ansi = ToAnsi(text);
    std::strncpy(field, ansi.c_str(), N - 1);
    field[N - 1] = '\0';
}

}  // namespace

time_t LogTimeNow() {
    // FILETIME counts 100-ns intervals from 1601.
    constexpr uint64_t kFrom1601 = 116444736000000000ULL;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<time_t>((ticks - kFrom1601) / 10000000ULL);
}

int32_t CCallLogWriter::StartCall(LPCTSTR numberDialed, LPCTSTR connectionName, time_t startTime) {
    if (m_pStore == nullptr) return -1;
    m_record = {};
    CopyText(m_record.connectionName, connectionName);
    CopyText(m_record.numberDialed, numberDialed);
    m_record.startTime = m_record.endTime = static_cast<uint32_t>(startTime);
    if (m_pStore->Append(&m_record, offsetof(CallRecord, sequence)) != 0) return -1;
    return m_pStore->GetAppended();
}

int CCallLogWriter::EndCall(int32_t call, uint32_t bytesReceived, uint32_t bytesTransmitted,
                            time_t endTime) {
    if (m_pStore == nullptr || call == -1) return 0;
    // The record is looked up by its number among the records of the log, wherever a shrink
    // may have moved it; one that a newer call replaced or a clear dropped is not found.
    const auto sequence = static_cast<uint32_t>(call);
    if (!m_pStore->Find(offsetof(CallRecord, sequence), sizeof sequence, &sequence, 0, &m_record))
        return 0;
    const int32_t slot = m_pStore->GetLastIndex();
    m_record.bytesTransmitted = bytesTransmitted;
    m_record.bytesReceived = bytesReceived;
    m_record.endTime = static_cast<uint32_t>(endTime);
    return m_pStore->WriteSlot(&m_record, slot) == 0 ? 1 : 0;
}

int CAlertLogWriter::Write(LPCTSTR alertText, LPCTSTR connectionName, LPCTSTR numberDialed,
                           time_t time) {
    if (m_pStore == nullptr) return 0;
    m_record = {};
    CopyText(m_record.alertText, alertText);
    CopyText(m_record.connectionName, connectionName);
    CopyText(m_record.numberDialed, numberDialed);
    m_record.time = static_cast<uint32_t>(time);
    return m_pStore->Append(&m_record, offsetof(AlertRecord, sequence)) == 0 ? 1 : 0;
}
