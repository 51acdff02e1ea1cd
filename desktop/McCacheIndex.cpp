// The index file "index.che": a first line, then one record an entry, so that the cache survives
// a restart. A rewrite goes to "index.tmp" first and replaces the index only once it is whole, so
// that a process killed at any point leaves either the old index or the new one.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "McCacheStore.h"
#include "host/base.h"
#include "host/files.h"
#include "host/text.h"

static std::string TempIndexPath() {
    return McStore().dir + "\\index.tmp";
}

static std::string FirstLine() {
    return std::string(kMcIndexFirstLine) + "\r\n";
}

bool McWriteEmptyIndex() {
    std::string line = FirstLine();
    return McWriteWholeFile(McStore().indexPath, line.data(), static_cast<DWORD>(line.size()));
}

// Records the loader would misread are left out (their bodies are then removed at the next
// start): numbers wider than their fields, and ids 0 and 0xFFFF, the second of which would end
// the load and lose every record after it.
static bool FitsRecord(const McCacheEntry* entry) {
    return entry->dwBodySize < 100000000u && entry->dwKeyLength < 100000u &&
           entry->wFlags < 0x100 && entry->wId != 0 && entry->wId != 0xFFFF;
}

static bool WriteAll(HANDLE file, const void* bytes, DWORD length) {
    DWORD written = 0;
    return WriteFile(file, bytes, length, &written, nullptr) && written == length;
}

int McWriteIndex(bool atShutdown) {
    McCacheStore& store = McStore();
    if (store.indexPath.empty()) return MC_NO_ENTRY;
    McCacheLock lock;
    // Until the first rewrite after a purge there is no index: make an empty one, so that a
    // temporary file without an index beside it is always a whole one.
    if (!McFileExists(store.indexPath) && !McWriteEmptyIndex()) return MC_FILE_ERROR;
    std::string temp = TempIndexPath();
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        if (!McCreateDirectories(store.dir)) return MC_FILE_ERROR;
        file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, 0);
        if (file == INVALID_HANDLE_VALUE) return MC_FILE_ERROR;
    }
    std::string line = FirstLine();
    bool ok = WriteAll(file, line.data(), static_cast<DWORD>(line.size()));
    std::vector<WORD> dropped;
    std::string record;
    for (McCacheEntry* entry = store.listHead; ok && entry != nullptr; entry = entry->pListNext) {
        if (entry->dwKeyLength == 0 || (entry->wFlags & MC_FLAG_SUPERSEDED)) {
            if (atShutdown) dropped.push_back(entry->wId);
            continue;
        }
        if (!FitsRecord(entry)) {
            if (atShutdown) dropped.push_back(entry->wId);
            continue;
        }
        char head[40];
        std::snprintf(
            head, sizeof head, "%06u\t%02x\t%02x\t%08u\t%05u\t", static_cast<unsigned>(entry->wId),
            static_cast<unsigned>(entry->bCrc), static_cast<unsigned>(entry->wFlags),
            static_cast<unsigned>(entry->dwBodySize), static_cast<unsigned>(entry->dwKeyLength));
        record.assign(head);
        record.append(entry->pszKey, entry->dwKeyLength);
        record.append("\r\n");
        ok = WriteAll(file, record.data(), static_cast<DWORD>(record.size()));
    }
    ok = ok && FlushFileBuffers(file);
    CloseHandle(file);
    // The old index goes only once the new one is whole; a start that finds the temporary file
    // without an index finishes the move (McRecoverIndexFile).
    if (!ok || (!DeleteFileA(store.indexPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) ||
        !MoveFileA(temp.c_str(), store.indexPath.c_str())) {
        DeleteFileA(temp.c_str());
        return MC_FILE_ERROR;
    }
    // The bodies of pages the index leaves out go only after it no longer lists them.
    for (WORD id : dropped) DeleteFileA(McBodyPath(id).c_str());
    return MC_OK;
}

void McRecoverIndexFile() {
    McCacheStore& store = McStore();
    std::string temp = TempIndexPath();
    if (!McFileExists(temp)) return;
    if (McFileExists(store.indexPath)) {
        DeleteFileA(temp.c_str());  // a rewrite that stopped before the old index went
    } else if (!MoveFileA(temp.c_str(), store.indexPath.c_str())) {
        DeleteFileA(temp.c_str());
    }
}

// A number at the start of field, ending at the first character that is not a digit.
static unsigned long long FieldNumber(const char* field, const char* end, int base) {
    unsigned long long value = 0;
    for (; field < end; ++field) {
        int digit;
        char c = *field;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * base + digit;
    }
    return value;
}

// A record head as the index writes it: each number in its full width (id 6 decimal digits,
// check and flags 2 hexadecimal, body size 8 decimal, key length 5 decimal) and a TAB after it.
static bool WellFormedHead(const char* head) {
    static constexpr struct {
        int at, width, base;
    } kFields[] = {{0, 6, 10}, {7, 2, 16}, {10, 2, 16}, {13, 8, 10}, {22, 5, 10}};
    for (const auto& field : kFields) {
        for (int i = field.at; i < field.at + field.width; ++i) {
            bool digit = field.base == 16 ? std::isxdigit(static_cast<unsigned char>(head[i]))
                                          : std::isdigit(static_cast<unsigned char>(head[i]));
            if (!digit) return false;
        }
        if (head[field.at + field.width] != '\t') return false;
    }
    return true;
}

static bool ReadExactly(HANDLE file, void* buffer, DWORD length) {
    DWORD got = 0;
    return ReadFile(file, buffer, length, &got, nullptr) && got == length;
}

int McLoadIndex() {
    McCacheStore& store = McStore();
    HANDLE file = CreateFileA(store.indexPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return MC_INDEX_UNOPENED;
    std::string line = FirstLine();
    std::string first(line.size(), '\0');
    if (!ReadExactly(file, first.data(), static_cast<DWORD>(first.size()))) {
        CloseHandle(file);
        return MC_FILE_ERROR;
    }
    McFreeAllEntries(false);
    if (first.compare(0, line.size() - 2, kMcIndexFirstLine) != 0) {
        CloseHandle(file);
        return MC_OK;
    }
    int result = MC_OK;
    std::string key;
    // A malformed record ends the load: neither it nor what follows can be trusted to line up
    // with the records as written, and a page loaded from it could name a body it does not
    // have. Body files no loaded page names are deleted after the load.
    for (;;) {
        char head[28];
        if (!ReadExactly(file, head, sizeof head) || !WellFormedHead(head)) break;
        const char* end = head + sizeof head;
        unsigned long long id = FieldNumber(head, end, 10);
        BYTE crc = static_cast<BYTE>(FieldNumber(head + 7, end, 16));
        WORD flags = static_cast<WORD>(FieldNumber(head + 10, end, 16));
        DWORD bodySize = static_cast<DWORD>(FieldNumber(head + 13, end, 10));
        DWORD keyLength = static_cast<DWORD>(FieldNumber(head + 22, end, 10));
        // Id 0 is no page of the list and 0xFFFF none at all: no rewrite writes either.
        if (id == 0 || id > 0xFFFE) break;
        key.resize(size_t{keyLength} + 2);
        if (!ReadExactly(file, key.data(), static_cast<DWORD>(key.size())) ||
            key.compare(keyLength, 2, "\r\n") != 0) {
            break;
        }
        // A second record of one id would share its body file with the first: keep the first.
        if (McFindById(static_cast<WORD>(id)) != nullptr) continue;
        if (store.memoryTotal + keyLength + 49 >= store.maxMemory) {
            DeleteFileA(McBodyPath(static_cast<WORD>(id)).c_str());
            continue;
        }
        if (keyLength == 0) continue;
        McCacheEntry* entry =
            McAddEntry(key.data(), keyLength, static_cast<WORD>(id), flags, bodySize);
        if (entry == nullptr) {
            result = MC_NO_MEMORY;
            break;
        }
        entry->bCrc = crc;
    }
    CloseHandle(file);
    return result;
}

// The id of a body file name "c0000123.htm", or -1 for any other name.
static int BodyFileId(const char* name) {
    if (std::strlen(name) != 12 || (name[0] != 'c' && name[0] != 'C')) return -1;
    for (int i = 1; i <= 7; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
    }
    if (_stricmp(name + 8, ".htm") != 0) return -1;
    int id = static_cast<int>(FieldNumber(name + 1, name + 8, 10));
    return id <= 0xFFFF ? id : -1;
}

bool McReconcileBodies() {
    McCacheStore& store = McStore();
    bool changed = false;
    std::vector<McCacheEntry*> missing;
    for (McCacheEntry* entry : store.live) {
        WIN32_FIND_DATAA found;
        std::string path = McBodyPath(entry->wId);
        HANDLE find = FindFirstFileA(path.c_str(), &found);
        bool whole = find != INVALID_HANDLE_VALUE && found.nFileSizeHigh == 0 &&
                     found.nFileSizeLow == entry->dwBodySize;
        if (find != INVALID_HANDLE_VALUE) FindClose(find);
        if (whole) continue;
        if (entry->dwBodySize != 0) {
            missing.push_back(entry);
        } else if (find != INVALID_HANDLE_VALUE) {
            // A page without a body needs no file; one of another size is none of its own.
            DeleteFileA(path.c_str());
        }
    }
    for (McCacheEntry* entry : missing) McRemoveEntry(entry, true);
    changed = changed || !missing.empty();

    std::vector<bool> named(0x10000);
    for (const McCacheEntry* entry : store.live) named[entry->wId] = true;
    std::vector<std::string> strays;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((store.dir + "\\c*.htm").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            int id = BodyFileId(found.cFileName);
            if (id < 0 || named[id] || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                continue;
            }
            strays.push_back(store.dir + "\\" + found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    for (const std::string& path : strays) DeleteFileA(path.c_str());
    return changed || !strays.empty();
}
