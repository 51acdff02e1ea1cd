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

int CLogStore::Open(const char* path, const char* tag, uint32_t recordVersion, int32_t recordLength,
                    int32_t capacity) {
    if (IsOpen() || capacity < 1) return 0;
    if (path == nullptr) return LOG_NOT_CREATABLE;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (recordLength <= 0) return LOG_NOT_CREATABLE;
        // A file that is there but cannot be opened (a folder, read-only, in use) is never
        // created over.
        if (error != ERROR_FILE_NOT_FOUND) return LOG_CREATE_FAILED;
        CopyTag(header_.tag, tag);
        header_.recordVersion = recordVersion;
        header_.recordLength = recordLength;
        header_.capacity = capacity;
        return Create(path);
    }
    file_ = file;
    Header asked = {};
    CopyTag(asked.tag, tag);
    asked.recordVersion = recordVersion;
    asked.recordLength = recordLength;
    int result = OpenExisting();
    if (result == 0) {
        const Header& h = header_;
        if (std::memcmp(h.tag, asked.tag, sizeof h.tag) != 0) {
            result = LOG_BAD_TAG;
        } else if (h.recordVersion != asked.recordVersion) {
            result = LOG_BAD_RECORD_VERSION;
        } else if (h.recordLength <= 0 || h.recordLength != asked.recordLength || h.capacity < 1 ||
                   h.first < -1 || h.first >= h.capacity || h.last < -1 || h.last >= h.capacity ||
                   (h.first == -1) != (h.last == -1) || h.appended < 0) {
            // Nothing in the file is trusted to size the caller's buffers or to bound a walk
            // round the ring.
            result = LOG_BAD_HEADER;
        } else if (h.first != -1 && !HoldsLog()) {
            result = LOG_BAD_HEADER;
        }
    }
    if (result != 0) {
        Close();
        header_ = {};
        return result;
    }
    path_ = path;
    image_.assign(static_cast<size_t>(header_.recordLength) + 1, 0);
    readCursor_ = searchCursor_ = -1;
    return 0;
}

// Reads the head and the header of the file just opened; nothing is written.
int CLogStore::OpenExisting() {
    BYTE head[8];
    DWORD got = 0;
    if (!ReadFile(file_, head, sizeof head, &got, nullptr) || got != sizeof head)
        return LOG_TOO_SHORT;
    std::memcpy(magic_, head, 4);
    std::memcpy(&formatVersion_, head + 4, 4);
    if (std::memcmp(magic_, kMagic, 4) != 0) return LOG_BAD_MAGIC;
    if (formatVersion_ != kFormatVersion) return LOG_BAD_FORMAT_VERSION;
    Header header;
    if (!ReadFile(file_, &header, sizeof header, &got, nullptr) || got != sizeof header)
        return LOG_TOO_SHORT;
    header_ = header;
    return 0;
}

// Every slot of the log lies whole in the file: a record is written before the header that
// takes it in, so a log that reaches past the end, or ends inside its top slot, was not written
// by a store.
bool CLogStore::HoldsLog() const {
    DWORD high = 0;
    DWORD low = GetFileSize(file_, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != 0) return false;
    const int64_t size = static_cast<int64_t>(uint64_t{high} << 32 | low);
    const int32_t top = header_.last >= header_.first ? header_.last : header_.capacity - 1;
    return size >= SlotOffset(top + 1);
}

int CLogStore::Create(const char* path) {
    file_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, 0);
    if (file_ == INVALID_HANDLE_VALUE) return LOG_CREATE_FAILED;
    std::memcpy(magic_, kMagic, 4);
    formatVersion_ = kFormatVersion;
    BYTE head[8];
    std::memcpy(head, kMagic, 4);
    std::memcpy(head + 4, &kFormatVersion, 4);
    int result = WriteAt(0, head, sizeof head) ? 0 : LOG_HEADER_WRITE_FAILED;
    if (result == 0) {
        path_ = path;
        header_.first = header_.last = -1;
        header_.appended = 0;
        result = WriteHeader();
    }
    if (result != 0) {
        Close();
        return result;
    }
    image_.assign(static_cast<size_t>(header_.recordLength) + 1, 0);
    readCursor_ = searchCursor_ = -1;
    return 0;
}

void CLogStore::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

int CLogStore::WriteHeader() {
    if (!WriteAt(kHeaderOffset, &header_, sizeof header_) || !Commit())
        return LOG_HEADER_WRITE_FAILED;
    return 0;
}

bool CLogStore::Seek(int64_t offset) {
    LONG high = static_cast<LONG>(offset >> 32);
    DWORD low = SetFilePointer(file_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

bool CLogStore::WriteAt(int64_t offset, const void* bytes, DWORD length) {
    DWORD written = 0;
    return Seek(offset) && WriteFile(file_, bytes, length, &written, nullptr) && written == length;
}

bool CLogStore::Commit() {
    return FlushFileBuffers(file_) != FALSE;
}

int64_t CLogStore::SlotOffset(int32_t slot) const {
    return slotBase_ + static_cast<int64_t>(slot) * (header_.recordLength + 1);
}

// Reading ends after the newest record, and at the latest when it comes round to the oldest.
int32_t CLogStore::NextInLog(int32_t slot) const {
    if (slot == header_.last || !InRange(slot)) return -1;
    int32_t next = Forward(slot);
    return next == header_.first ? -1 : next;
}

int CLogStore::ReadImage(int32_t slot) {
    if (!InRange(slot) || !Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    DWORD got = 0;
    auto size = static_cast<DWORD>(image_.size());
    imageLength_ = 0;
    if (!ReadFile(file_, image_.data(), size, &got, nullptr) || got == 0) return LOG_READ_FAILED;
    imageLength_ = got;
    if (image_[0] != kLogSlotRecord) return LOG_SLOT_EMPTY;
    return got == size ? 0 : LOG_READ_FAILED;
}

int CLogStore::Append(const void* record, int32_t sequenceOffset) {
    if (!IsOpen()) return LOG_NOT_OPEN;
    lastIndex_ = -1;
    const int32_t slot = header_.last == -1 ? 0 : Forward(header_.last);
    const uint32_t sequence = static_cast<uint32_t>(header_.appended) + 1;
    image_[0] = kLogSlotCleared;
    std::memcpy(image_.data() + 1, record, static_cast<size_t>(header_.recordLength));
    if (sequenceOffset >= 0 && sequenceOffset <= header_.recordLength - 4)
        std::memcpy(image_.data() + 1 + sequenceOffset, &sequence, 4);
    if (!Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    if (!WriteAt(SlotOffset(slot), image_.data(), static_cast<DWORD>(image_.size())) || !Commit())
        return LOG_WRITE_FAILED;

    // When the header cannot be written the file still holds the old positions, with the new
    // slot cleared: the positions in memory go back to them, and the ring reads as before.
    const Header before = header_;
    header_.appended = static_cast<int32_t>(sequence);
    header_.last = slot;
    if (header_.first == -1)
        header_.first = slot;
    else if (header_.first == slot)
        header_.first = Forward(slot);
    if (int result = WriteHeader(); result != 0) {
        header_ = before;
        return result;
    }
    if (!WriteAt(SlotOffset(slot), &kLogSlotRecord, 1) || !Commit()) return LOG_WRITE_FAILED;
    lastIndex_ = slot;
    return 0;
}

int CLogStore::WriteSlot(const void* record, int32_t slot) {
    if (!IsOpen()) return LOG_NOT_OPEN;
    if (!InRange(slot) || !Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    image_[0] = kLogSlotRecord;
    std::memcpy(image_.data() + 1, record, static_cast<size_t>(header_.recordLength));
    if (!WriteAt(SlotOffset(slot), image_.data(), static_cast<DWORD>(image_.size())) || !Commit())
        return LOG_WRITE_FAILED;
    lastIndex_ = slot;
    return 0;
}

int CLogStore::ReadSlot(void* buffer, int32_t slot) {
    lastIndex_ = -1;
    if (!IsOpen()) return LOG_NOT_OPEN;
    int result = ReadImage(slot);
    if (result != 0) return result;
    std::memcpy(buffer, image_.data() + 1, static_cast<size_t>(header_.recordLength));
    lastIndex_ = slot;
    return 0;
}

int CLogStore::ClearSlot(int32_t slot) {
    if (!IsOpen()) return LOG_NOT_OPEN;
    if (!InRange(slot) || !Seek(SlotOffset(slot))) return LOG_SEEK_FAILED;
    if (!WriteAt(SlotOffset(slot), &kLogSlotCleared, 1) || !Commit()) return LOG_WRITE_FAILED;
    lastIndex_ = slot;
    return 0;
}

int CLogStore::Clear() {
    if (!IsOpen()) return LOG_NOT_OPEN;
    const Header before = header_;
    header_.first = header_.last = -1;
    if (WriteHeader() != 0) {
        header_ = before;
        return LOG_HEADER_WRITE_FAILED;
    }
    readCursor_ = searchCursor_ = -1;
    lastIndex_ = -1;
    return 0;
}

int CLogStore::Resize(int32_t capacity) {
    if (!IsOpen() || capacity < 1 || capacity == header_.capacity) return 0;
    const Header before = header_;
    if (!(capacity > header_.capacity ? Grow(capacity) : Shrink(capacity))) {
        header_ = before;
        return 0;
    }
    header_.capacity = capacity;
    if (WriteHeader() != 0) {
        header_ = before;
        return 0;
    }
    readCursor_ = searchCursor_ = -1;
    return 1;
}

// Copies the slot's image to another slot; a slot that holds no record (cleared, or past the
// end of the file) is cleared at its new place.
bool CLogStore::MoveSlot(int32_t from, int32_t to) {
    if (ReadImage(from) != 0) {
        std::fill(image_.begin(), image_.end(), 0);
        image_[0] = kLogSlotCleared;
    }
    return WriteAt(SlotOffset(to), image_.data(), static_cast<DWORD>(image_.size()));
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
    const int32_t old = header_.capacity;
    const int32_t first = header_.first, last = header_.last;
    if (first == -1 || last >= first) return true;
    const int32_t d = capacity - old;
    const int32_t newer = last + 1, older = old - first;
    if (newer <= d && (newer <= older || older > d)) {
        for (int32_t slot = 0; slot <= last; ++slot)
            if (!MoveSlot(slot, old + slot)) return false;
        header_.last = old + last;
    } else {
        // From the top down: the two ranges overlap when d is below the number moved.
        for (int32_t slot = old - 1; slot >= first; --slot)
            if (!MoveSlot(slot, slot + d)) return false;
        header_.first = first + d;
    }
    return Commit();
}

// Keeps the newest records that fit in the smaller ring, in their order; sets first and last
// for it (the capacity is still the old one here).
bool CLogStore::Shrink(int32_t capacity) {
    const int32_t old = header_.capacity;
    const int32_t first = header_.first, last = header_.last;
    if (first == -1) return true;
    if (last >= first && last < capacity) return true;
    const size_t slotSize = image_.size();
    if (last + 1 == first && first <= capacity) {
        // A full ring whose oldest record lies inside the new ring: the records above it move
        // down by the difference, which drops exactly that many of the oldest.
        const int32_t d = old - capacity;
        for (int32_t slot = first + d; slot < old; ++slot)
            if (!MoveSlot(slot, slot - d)) return false;
        if (first == capacity) header_.first = 0;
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
            std::memcpy(to, image_.data(), slotSize);
        else
            to[0] = kLogSlotCleared;
    }
    if (!WriteAt(SlotOffset(0), kept.data(), static_cast<DWORD>(kept.size())) || !Commit())
        return false;
    header_.first = 0;
    header_.last = static_cast<int32_t>(keep - 1);
    return true;
}

int CLogStore::BeginRead() {
    if (!IsOpen()) return LOG_NOT_OPEN;
    // Opened afresh so that the positions come from the file.
    const std::string path = path_;
    const Header held = header_;
    char tag[5] = {};
    std::memcpy(tag, held.tag, 4);
    Close();
    int result = Open(path.c_str(), tag, held.recordVersion, held.recordLength, held.capacity);
    if (result != 0) return result;
    readCursor_ = header_.first;
    return header_.last == -1 ? LOG_EMPTY : 0;
}

int CLogStore::ReadNext(void* buffer) {
    for (;;) {
        if (readCursor_ == -1) return LOG_NO_MORE;
        int result = ReadSlot(buffer, readCursor_);
        if (result != 0 && result != LOG_SLOT_EMPTY) return result;
        readCursor_ = NextInLog(readCursor_);
        if (result == 0) return 0;
    }
}

int CLogStore::Find(int32_t offset, int32_t length, const void* key, int continueSearch,
                    void* out) {
    if (key == nullptr || !IsOpen()) return 0;
    if (offset < 0 || length < 0 || offset > header_.recordLength - length) return 0;
    if (!continueSearch) searchCursor_ = header_.first;
    while (searchCursor_ != -1) {
        const int32_t slot = searchCursor_;
        searchCursor_ = NextInLog(slot);
        const int result = ReadImage(slot);
        if (result == LOG_READ_FAILED && imageLength_ == 0 && searchCursor_ != -1) {
            // Past the end of the file, and so is every slot above it: the search goes on at
            // slot 0 when the ring wraps there, else it is over.
            const bool wrapsAfter = header_.last < header_.first && slot >= header_.first;
            searchCursor_ = wrapsAfter ? 0 : -1;
        }
        if (result != 0) continue;
        if (std::memcmp(image_.data() + 1 + offset, key, static_cast<size_t>(length)) != 0)
            continue;
        lastIndex_ = slot;
        if (out != nullptr)
            std::memcpy(out, image_.data() + 1, static_cast<size_t>(header_.recordLength));
        return 1;
    }
    return 0;
}
