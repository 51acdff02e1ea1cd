// The call log and alert log writers.
#include "LogWriters.h"

#include <cstring>

namespace {

// At most size - 1 characters; the field was zeroed before.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    if (text == nullptr) return;
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

}  // namespace

int32_t CCallLogWriter::StartCall(const char* numberDialed, const char* connectionName,
                                  time_t startTime) {
    if (store_ == nullptr) return -1;
    record_ = {};
    CopyText(record_.connectionName, connectionName);
    CopyText(record_.numberDialed, numberDialed);
    record_.startTime = record_.endTime = static_cast<uint32_t>(startTime);
    if (store_->Append(&record_, offsetof(CallRecord, sequence)) != 0) return -1;
    return store_->GetAppended();
}

int CCallLogWriter::EndCall(int32_t call, uint32_t bytesReceived, uint32_t bytesTransmitted,
                            time_t endTime) {
    if (store_ == nullptr || call == -1) return 0;
    // The record is looked up by its number among the records of the log, wherever a shrink
    // may have moved it; one that a newer call replaced or a clear dropped is not found.
    const auto sequence = static_cast<uint32_t>(call);
    if (!store_->Find(offsetof(CallRecord, sequence), sizeof sequence, &sequence, 0, &record_))
        return 0;
    const int32_t slot = store_->GetLastIndex();
    record_.bytesTransmitted = bytesTransmitted;
    record_.bytesReceived = bytesReceived;
    record_.endTime = static_cast<uint32_t>(endTime);
    return store_->WriteSlot(&record_, slot) == 0 ? 1 : 0;
}

int CAlertLogWriter::Write(const char* alertText, const char* connectionName,
                           const char* numberDialed, time_t time) {
    if (store_ == nullptr) return 0;
    record_ = {};
    CopyText(record_.alertText, alertText);
    CopyText(record_.connectionName, connectionName);
    CopyText(record_.numberDialed, numberDialed);
    record_.time = static_cast<uint32_t>(time);
    return store_->Append(&record_, offsetof(AlertRecord, sequence)) == 0 ? 1 : 0;
}
