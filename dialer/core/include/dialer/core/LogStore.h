// CLogStore: one log file of the dialer, a ring of fixed-length records behind a small header.
//
// Layout (little-endian): "TOLV", format version 1, then the 28-byte header (tag, record
// version, record length, first, last, appended, capacity), then the slots. Slot i starts at
// 36 + i x (record length + 1): a marker byte (0xCF a record, 0x10 cleared) and the record.
// Every write is committed (fsync) before the call returns, so the file survives the dialer
// being killed at any moment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialer/core/Text.h"

// Results of CLogStore's operations (0 is success).
enum LogStoreError : int {
    LOG_NOT_CREATABLE = 2,  // cannot be opened, and without a record length cannot be created
    LOG_NOT_OPEN = 3,
    LOG_CREATE_FAILED = 5,
    LOG_TOO_SHORT = 6,
    LOG_BAD_MAGIC = 7,
    LOG_BAD_FORMAT_VERSION = 8,
    LOG_BAD_TAG = 9,
    LOG_BAD_RECORD_VERSION = 10,
    LOG_BAD_HEADER = 11,  // record length, capacity, positions or count that cannot be trusted
    LOG_SEEK_FAILED = 12,
    LOG_READ_FAILED = 13,
    LOG_WRITE_FAILED = 14,
    LOG_HEADER_WRITE_FAILED = 15,
    LOG_SLOT_EMPTY = 16,
    LOG_NO_MORE = 18,
    LOG_EMPTY = 19,
};

inline constexpr BYTE kLogSlotRecord = 0xCF;
inline constexpr BYTE kLogSlotCleared = 0x10;

class CLogStore {
public:
    CLogStore() = default;
    virtual ~CLogStore();
    CLogStore(const CLogStore&) = delete;
    CLogStore& operator=(const CLogStore&) = delete;

    // Opens the file, or creates it when it is missing and the record length is positive; the tag
    // is the file's four bytes, 8-bit in both builds. An
    // existing file keeps its own capacity. A capacity below 1 asks for no log: 0, nothing done.
    int Open(LPCTSTR path, const char* tag, uint32_t recordVersion, int32_t recordLength,
             int32_t capacity);
    void Close();
    int IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

    // Writes the record after the newest one; with a sequence offset other than -1 the record's
    // sequence number (appended + 1) is put at that offset first.
    int Append(const void* record, int32_t sequenceOffset);
    int WriteSlot(const void* record, int32_t slot);
    int ReadSlot(void* buffer, int32_t slot);
    int ClearSlot(int32_t slot);
    // Empties the log; the appended count stays, so sequence numbers go on.
    int Clear();
    // 1 when the capacity changed. Growing keeps every record and lays the ring out so that the
    // new slots are filled before the oldest record is dropped; shrinking keeps the newest.
    int Resize(int32_t capacity);

    // Reads the positions afresh from the file. A file that no longer reads as this log gives
    // its error and ends the reading; the store stays open and writes back its own head and
    // header, so that later records are kept.
    int BeginRead();
    int ReadNext(void* buffer);
    // 1 when a record holds length bytes of key at offset; continueSearch goes on after the
    // last match. Only the records of the log are searched.
    int Find(int32_t offset, int32_t length, const void* key, int continueSearch, void* out);

    int32_t GetLastIndex() const { return m_lastIndex; }
    int32_t GetCapacity() const { return m_header.capacity; }
    int32_t GetFirst() const { return m_header.first; }
    int32_t GetLast() const { return m_header.last; }
    int32_t GetAppended() const { return m_header.appended; }
    int32_t GetRecordLength() const { return m_header.recordLength; }

private:
    struct Header {
        char tag[4];
        uint32_t recordVersion;
        int32_t recordLength;
        int32_t first;
        int32_t last;
        int32_t appended;
        int32_t capacity;
    };
    static_assert(sizeof(Header) == 28);

    int ReadHead(const Header& asked);
    int OpenExisting();
    bool HoldsLog() const;
    int Create(LPCTSTR path);
    bool WriteHead();
    int WriteHeader();
    bool Seek(int64_t offset);
    bool WriteAt(int64_t offset, const void* bytes, DWORD length);
    bool Commit();
    int64_t SlotOffset(int32_t slot) const;
    bool InRange(int32_t slot) const { return slot >= 0 && slot < m_header.capacity; }
    int32_t Forward(int32_t slot) const { return slot + 1 >= m_header.capacity ? 0 : slot + 1; }
    // The slot after s in reading order, -1 after the newest record.
    int32_t NextInLog(int32_t slot) const;
    // Reads the whole slot image (marker and record) into m_image: 0, 12, 13 or 16.
    int ReadImage(int32_t slot);
    bool MoveSlot(int32_t from, int32_t to);
    bool Grow(int32_t capacity);
    bool Shrink(int32_t capacity);

    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    tstring m_path;
    char m_magic[4] = {};
    uint32_t m_formatVersion = 0;
    Header m_header = {};
    int32_t m_slotBase = 36;
    int32_t m_readCursor = -1;
    int32_t m_searchCursor = -1;
    int32_t m_lastIndex = -1;
    std::vector<BYTE> m_image;
    DWORD m_imageLength = 0;  // bytes the last ReadImage got
};
