// CLogStore: the ring file behind the call log and the alert log.
//
// An append must never leave a state that reads wrongly after the process is killed, so it
// goes in three committed steps: the slot with the cleared marker (reading skips it), then the
// header with the new positions, then the record marker. Killed after the first step the log
// reads as before, less the oldest record that was being replaced; after the second it reads
// with the new slot still skipped; only the third makes the new record readable.
#include "dialer/core/LogStore.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/base.h"
#include "host/files.h"

static_assert(std::endian::native == std::endian::little, "the file is little-endian");

namespace {

const char kMagic[4] = {'T', 'O', 'L', 'V'};
const uint32_t kFormatVersion = 1;
const int64_t kHeaderOffset = 8;

// The first four characters of a tag, zero-padded.
void CopyTag(char (&to)[4], const char* tag) {
    std::memset(to, 0, sizeof to);
    if (tag == nullptr) return;
    for (size_t i = 0; i < sizeof to && tag[i] != '\0'; ++i) to[i] = tag[i];
}

}  // namespace

CLogStore::~CLogStore() {
    Close();
}

int CLogStore::Open(LPCTSTR path, const char* tag, uint32_t recordVersion, int32_t recordLength,
                    int32_t capacity) {
    if (IsOpen() || capacity < 1) return 0;
    if (path == nullptr) return LOG_NOT_CREATABLE;
    HANDLE file = CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (recordLength <= 0) return LOG_NOT_CREATABLE;
        // A file that is there but cannot be opened (a folder, read-only, in use) is never
        // created over.
        if (error != ERROR_FILE_NOT_FOUND) return LOG_CREATE_FAILED;
        CopyTag(m_header.tag, tag);
        m_header.recordVersion = recordVersion;
        m_header.recordLength = recordLength;
        m_header.capacity = capacity;
        return Create(path);
    }
    m_hFile = file;
    Header asked = {};
    CopyTag(asked.tag, tag);
    asked.recordVersion = recordVersion;
    asked.recordLength = recordLength;
    int result = ReadHead(asked);
    if (result != 0) {
        Close();
        m_header = {};
        return result;
    }
    m_path = path;
    m_image.assign(static_cast<size_t>(m_header.recordLength) + 1, 0);
    m_readCursor = m_searchCursor = -1;
    return 0;
}

// Reads the head and the header of the open file from its start and checks them against the
// log asked for; nothing is written.
int CLogStore::ReadHead(const Header& asked) {
    int result = Seek(0) ? OpenExisting() : LOG_SEEK_FAILED;
    if (result != 0) return result;
    const Header& h = m_header;
    if (std::memcmp(h.tag, asked.tag, sizeof h.tag) != 0) return LOG_BAD_TAG;
    if (h.recordVersion != asked.recordVersion) return LOG_BAD_RECORD_VERSION;
    if (h.recordLength <= 0 || h.recordLength != asked.recordLength || h.capacity < 1 ||
        h.first < -1 || h.first >= h.capacity || h.last < -1 || h.last >= h.capacity ||
        (h.first == -1) != (h.last == -1) || h.appended < 0) {
        // Nothing in the file is trusted to size the caller's buffers or to bound a walk
        // round the ring.
        return LOG_BAD_HEADER;
    }
    if (h.first != -1 && !HoldsLog()) return LOG_BAD_HEADER;
    return 0;
}

// Reads the head and the header of the file just opened; nothing is written.
int CLogStore::OpenExisting() {
    BYTE head[8];
    DWORD got = 0;
    if (!ReadFile(m_hFile, head, sizeof head, &got, nullptr) || got != sizeof head)
        return LOG_TOO_SHORT;
    std::memcpy(m_magic, head, 4);
    std::memcpy(&m_formatVersion, head + 4, 4);
    if (std::memcmp(m_magic, kMagic, 4) != 0) return LOG_BAD_MAGIC;
    if (m_formatVersion != kFormatVersion) return LOG_BAD_FORMAT_VERSION;
    Header header;
    if (!ReadFile(m_hFile, &header, sizeof header, &got, nullptr) || got != sizeof header)
        return LOG_TOO_SHORT;
    m_header = header;
    return 0;
}

// Every slot of the log lies whole in the file: a record is written before the header that
// takes it in, so a log that reaches past the end, or ends inside its top slot, was not written
// by a store.
bool CLogStore::HoldsLog() const {
    DWORD high = 0;
    DWORD low = GetFileSize(m_hFile, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != 0) return false;
    const int64_t size = static_cast<int64_t>(uint64_t{high} << 32 | low);
    const int32_t top = m_header.last >= m_header.first ? m_header.last : m_header.capacity - 1;
    return size >= SlotOffset(top + 1);
}

int CLogStore::Create(LPCTSTR path) {
    m_hFile = CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (m_hFile == INVALID_HANDLE_VALUE) return LOG_CREATE_FAILED;
    int result = WriteHead() ? 0 : LOG_HEADER_WRITE_FAILED;
    if (result == 0) {
        m_path = path;
        m_header.first = m_header.last = -1;
        m_header.appended = 0;
        result = WriteHeader();
    }
    if (result != 0) {
        Close();
        return result;
    }
    m_image.assign(static_cast<size_t>(m_header.recordLength) + 1, 0);
    m_readCursor = m_searchCursor = -1;
    return 0;
}

// The magic and the format version at the start of the file.
bool CLogStore::WriteHead() {
    std::memcpy(m_magic, kMagic, 4);
    m_formatVersion = kFormatVersion;
    BYTE head[8];
    std::memcpy(head, kMagic, 4);
    std::memcpy(head + 4, &kFormatVersion, 4);
    return WriteAt(0, head, sizeof head);
}

void CLogStore::Close() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

int CLogStore::WriteHeader() {
    if (!WriteAt(kHeaderOffset, &m_header, sizeof m_header) || !Commit())
        return LOG_HEADER_WRITE_FAILED;
    return 0;
}

bool CLogStore::Seek(int64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

bool CLogStore::WriteAt(int64_t offset, const void* bytes, DWORD length) {
    DWORD written = 0;
    return Seek(offset) && WriteFile(m_hFile, bytes, length, &written, nullptr) &&
           written == length;
}

bool CLogStore::Commit() {
    return FlushFileBuffers(m_hFile) != FALSE;
}

int64_t CLogStore::SlotOffset(int32_t slot) const {
    return m_slotBase + static_cast<int64_t>(slot) * (m_header.recordLength + 1);
}

// Reading ends after the newest record, and at the latest when it comes round to the oldest.
int32_t CLogStore::NextInLog(int32_t slot) const {
    if (slot == m_header.last || !InRange(slot)) return -1;
    int32_t next = Forward(slot);
    return next == m_header.first ? -1 : next;
}

int CLogStore::ReadImage(int32_t slot) {
    if (!InRange(slot) || !Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    DWORD got = 0;
    auto size = static_cast<DWORD>(m_image.size());
    m_imageLength = 0;
    if (!ReadFile(m_hFile, m_image.data(), size, &got, nullptr) || got == 0) return LOG_READ_FAILED;
    m_imageLength = got;
    if (m_image[0] != kLogSlotRecord) return LOG_SLOT_EMPTY;
    return got == size ? 0 : LOG_READ_FAILED;
}

int CLogStore::Append(const void* record, int32_t sequenceOffset) {
    if (!IsOpen()) return LOG_NOT_OPEN;
    m_lastIndex = -1;
    const int32_t slot = m_header.last == -1 ? 0 : Forward(m_header.last);
    const uint32_t sequence = static_cast<uint32_t>(m_header.appended) + 1;
    m_image[0] = kLogSlotCleared;
    std::memcpy(m_image.data() + 1, record, static_cast<size_t>(m_header.recordLength));
    if (sequenceOffset >= 0 && sequenceOffset <= m_header.recordLength - 4)
        std::memcpy(m_image.data() + 1 + sequenceOffset, &sequence, 4);
    if (!Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    if (!WriteAt(SlotOffset(slot), m_image.data(), static_cast<DWORD>(m_image.size())) || !Commit())
        return LOG_WRITE_FAILED;

    // When the header cannot be written the file still holds the old positions, with the new
    // slot cleared: the positions in memory go back to them, and the ring reads as before.
    const Header before = m_header;
    m_header.appended = static_cast<int32_t>(sequence);
    m_header.last = slot;
    if (m_header.first == -1)
        m_header.first = slot;
    else if (m_header.first == slot)
        m_header.first = Forward(slot);
    if (int result = WriteHeader(); result != 0) {
        m_header = before;
        return result;
    }
    if (!WriteAt(SlotOffset(slot), &kLogSlotRecord, 1) || !Commit()) return LOG_WRITE_FAILED;
    m_lastIndex = slot;
    return 0;
}

int CLogStore::WriteSlot(const void* record, int32_t slot) {
    if (!IsOpen()) return LOG_NOT_OPEN;
    if (!InRange(slot) || !Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    m_image[0] = kLogSlotRecord;
    std::memcpy(m_image.data() + 1, record, static_cast<size_t>(m_header.recordLength));
    if (!WriteAt(SlotOffset(slot), m_image.data(), static_cast<DWORD>(m_image.size())) || !Commit())
        return LOG_WRITE_FAILED;
    m_lastIndex = slot;
    return 0;
}

int CLogStore::ReadSlot(void* buffer, int32_t slot) {
    m_lastIndex = -1;
    if (!IsOpen()) return LOG_NOT_OPEN;
    int result = ReadImage(slot);
    if (result != 0) return result;
    std::memcpy(buffer, m_image.data() + 1, static_cast<size_t>(m_header.recordLength));
    m_lastIndex = slot;
    return 0;
}

int CLogStore::ClearSlot(int32_t slot) {
    if (!IsOpen()) return LOG_NOT_OPEN;
    if (!InRange(slot) || !Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    if (!WriteAt(SlotOffset(slot), &kLogSlotCleared, 1) || !Commit()) return LOG_WRITE_FAILED;
    m_lastIndex = slot;
    return 0;
}

int CLogStore::Clear() {
    if (!IsOpen()) return LOG_NOT_OPEN;
    const Header before = m_header;
    m_header.first = m_header.last = -1;
    if (WriteHeader() != 0) {
        m_header = before;
        return LOG_HEADER_WRITE_FAILED;
    }
    m_readCursor = m_searchCursor = -1;
    m_lastIndex = -1;
    return 0;
}

int CLogStore::Resize(int32_t capacity) {
    if (!IsOpen() || capacity < 1 || capacity == m_header.capacity) return 0;
    const Header before = m_header;
    if (!(capacity > m_header.capacity ? Grow(capacity) : Shrink(capacity))) {
        m_header = before;
        return 0;
    }
    m_header.capacity = capacity;
    if (WriteHeader() != 0) {
        m_header = before;
        return 0;
    }
    m_readCursor = m_searchCursor = -1;
    return 1;
}

// Copies the slot's image to another slot; a slot that holds no record (cleared, or past the
// end of the file) is cleared at its new place.
bool CLogStore::MoveSlot(int32_t from, int32_t to) {
    if (ReadImage(from) != 0) {
        std::fill(m_image.begin(), m_image.end(), 0);
        m_image[0] = kLogSlotCleared;
    }
    return WriteAt(SlotOffset(to), m_image.data(), static_cast<DWORD>(m_image.size()));
}

// Makes room for the new slots right after the newest record, so that the ring fills them
// before it drops its oldest record; sets first and last for the larger ring (the capacity is
// still the old one here). A ring that has not wrapped has that room already. In a wrapped ring
// the newest records (slots 0 to last) move up behind the old top, or the oldest (first to the
// old top) move up to the new top, whichever moves fewer without overlapping the slots in use.
// The moved slots are committed before the header that takes them in, so until then the file
// reads as before; only a move of the oldest records by fewer slots than there are of them
// overwrites slots of the old ring.
bool CLogStore::Grow(int32_t capacity) {
    const int32_t old = m_header.capacity;
    const int32_t first = m_header.first, last = m_header.last;
    if (first == -1 || last >= first) return true;
    const int32_t d = capacity - old;
    const int32_t newer = last + 1, older = old - first;
    if (newer <= d && (newer <= older || older > d)) {
        for (int32_t slot = 0; slot <= last; ++slot)
            if (!MoveSlot(slot, old + slot)) return false;
        m_header.last = old + last;
    } else {
        // From the top down: the two ranges overlap when d is below the number moved.
        for (int32_t slot = old - 1; slot >= first; --slot)
            if (!MoveSlot(slot, slot + d)) return false;
        m_header.first = first + d;
    }
    return Commit();
}

// Keeps the newest records that fit in the smaller ring, in their order; sets first and last
// for it (the capacity is still the old one here).
bool CLogStore::Shrink(int32_t capacity) {
    const int32_t old = m_header.capacity;
    const int32_t first = m_header.first, last = m_header.last;
    if (first == -1) return true;
    if (last >= first && last < capacity) return true;
    const size_t slotSize = m_image.size();
    if (last + 1 == first && first <= capacity) {
        // A full ring whose oldest record lies inside the new ring: the records above it move
        // down by the difference, which drops exactly that many of the oldest.
        const int32_t d = old - capacity;
        for (int32_t slot = first + d; slot < old; ++slot)
            if (!MoveSlot(slot, slot - d)) return false;
        if (first == capacity) m_header.first = 0;
        return Commit();
    }
    // Otherwise the newest records are gathered in reading order and written from slot 0 on.
    const int64_t count =
        last >= first ? int64_t{last} - first + 1 : int64_t{old} - first + last + 1;
    const int64_t keep = std::min<int64_t>(count, capacity);
    std::vector<BYTE> kept(static_cast<size_t>(keep) * slotSize);
    for (int64_t i = 0; i < keep; ++i) {
        auto slot = static_cast<int32_t>((first + count - keep + i) % old);
        BYTE* to = kept.data() + i * slotSize;
        if (ReadImage(slot) == 0)
            std::memcpy(to, m_image.data(), slotSize);
        else
            to[0] = kLogSlotCleared;
    }
    if (!WriteAt(SlotOffset(0), kept.data(), static_cast<DWORD>(kept.size())) || !Commit())
        return false;
    m_header.first = 0;
    m_header.last = static_cast<int32_t>(keep - 1);
    return true;
}

int CLogStore::BeginRead() {
    if (!IsOpen()) return LOG_NOT_OPEN;
    // The positions come afresh from the file, read through the store's own handle: the store
    // is the file's one writer. A file that no longer reads as this log (damaged on the disk)
    // ends the reading with its error, and the store stays open for writing: it writes back
    // the head and the header it holds, so that later records are kept and the file opens
    // again at the next start.
    const Header held = m_header;
    m_readCursor = -1;
    const int result = ReadHead(held);
    if (result == 0) {
        m_readCursor = m_header.first;
        return m_header.last == -1 ? LOG_EMPTY : 0;
    }
    m_header = held;
    if (WriteHead()) WriteHeader();
    return result;
}

int CLogStore::ReadNext(void* buffer) {
    for (;;) {
        if (m_readCursor == -1) return LOG_NO_MORE;
        int result = ReadSlot(buffer, m_readCursor);
        if (result != 0 && result != LOG_SLOT_EMPTY) return result;
        m_readCursor = NextInLog(m_readCursor);
        if (result == 0) return 0;
    }
}

int CLogStore::Find(int32_t offset, int32_t length, const void* key, int continueSearch,
                    void* out) {
    if (key == nullptr || !IsOpen()) return 0;
    if (offset < 0 || length < 0 || offset > m_header.recordLength - length) return 0;
    if (!continueSearch) m_searchCursor = m_header.first;
    while (m_searchCursor != -1) {
        const int32_t slot = m_searchCursor;
        m_searchCursor = NextInLog(slot);
        const int result = ReadImage(slot);
        if (result == LOG_READ_FAILED && m_imageLength == 0 && m_searchCursor != -1) {
            // Past the end of the file, and so is every slot above it: the search goes on at
            // slot 0 when the ring wraps there, else it is over.
            const bool wrapsAfter = m_header.last < m_header.first && slot >= m_header.first;
            m_searchCursor = wrapsAfter ? 0 : -1;
        }
        if (result != 0) continue;
        if (std::memcmp(m_image.data() + 1 + offset, key, static_cast<size_t>(length)) != 0)
            continue;
        m_lastIndex = slot;
        if (out != nullptr)
            std::memcpy(out, m_image.data() + 1, static_cast<size_t>(m_header.recordLength));
        return 1;
    }
    return 0;
}
