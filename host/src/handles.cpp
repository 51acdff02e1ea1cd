/*
 * Keeps the process-wide table that maps handle numbers to shared kernel objects, and builds the
 * basic handle calls on it. AddHandle gives an object a number, LookupHandle turns the number back
 * into a shared pointer, and RemoveHandle takes it away; CloseHandle and DuplicateHandle turn
 * those results into a BOOL and a per-thread last error. Several handles may name one object, so
 * the table counts open handles apart from shared_ptr references.
 */
#include <cstdio>
#include <shared_mutex>
#include <unordered_map>

#include "../base.h"
#include "object.h"

namespace host {
namespace {

struct HandleTable {
    std::shared_mutex lock;  // look-ups, the common case, share it
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
    // Open handles per object: a pointer from LookupHandle keeps its object alive but does not
    // count here.
    std::unordered_map<KernelObject*, int> openCounts;
    uint32_t next = 0x100;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // outlives static destructors that close handles
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard<std::shared_mutex> guard(t.lock);
    HANDLE h;
    do {
        // Numbers run 0x100, 0x104, 0x108 and start over below 0x40000000; after that the loop
        // steps past those still open.
        h = t.next;
        t.next += 4;
        if (t.next >= 0x40000000u) t.next = 0x100;
    } while (t.objects.count(h) != 0);
    t.openCounts[object.get()]++;
    t.objects.emplace(h, std::move(object));
    return h;
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) {
    HandleTable& t = Table();
    std::shared_lock<std::shared_mutex> guard(t.lock);
    auto it = t.objects.find(h);
    return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE h) {
    HandleTable& t = Table();
    std::shared_ptr<KernelObject> object;
    bool last = false;
    {
        std::lock_guard<std::shared_mutex> guard(t.lock);
        auto it = t.objects.find(h);
        if (it == t.objects.end()) return false;
        object = std::move(it->second);
        t.objects.erase(it);
        auto count = t.openCounts.find(object.get());
        if (--count->second == 0) {
            t.openCounts.erase(count);
            last = true;
        }
    }
    // Called with the lock released, so that OnLastClose can use handles itself without
    // deadlocking; the local pointer keeps the object alive until then.
    if (last) object->OnLastClose();
    return true;
}

}  // namespace host

namespace {
thread_local DWORD tlsLastError = 0;
}

HOSTAPI DWORD GetLastError(void) {
    return tlsLastError;
}
HOSTAPI void SetLastError(DWORD code) {
    tlsLastError = code;
}

HOSTAPI BOOL CloseHandle(HANDLE h) {
    if (!host::RemoveHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The current process as a pseudo-handle, as on Windows.
HOSTAPI HANDLE GetCurrentProcess(void) {
    return 0xFFFFFFFFu;
}

HOSTAPI BOOL DuplicateHandle(HANDLE, HANDLE hSource, HANDLE, LPHANDLE lpTarget, DWORD, BOOL,
                             DWORD dwOptions) {
    auto object = host::LookupHandle(hSource);
    if (!object || lpTarget == nullptr) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpTarget = host::AddHandle(object);
    // The new handle is added first, so the object's count goes 1, 2, 1 and OnLastClose does not
    // run.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) host::RemoveHandle(hSource);
    return TRUE;
}

HOSTAPI void OutputDebugStringA(LPCSTR text) {
    if (text != nullptr) std::fputs(text, stderr);
}

HOSTAPI void OutputDebugStringW(LPCWSTR text) {
    if (text == nullptr) return;
    // Debug lines are ASCII in practice; anything else is shown as '?'.
    std::string narrow;
    for (; *text; ++text) narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    std::fputs(narrow.c_str(), stderr);
}
