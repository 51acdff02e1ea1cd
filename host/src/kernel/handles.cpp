// Stands in for the kernel library (kernel32 on Windows, coredll on Windows CE): handles,
// threads, waits, processes, files and paths, the device, the clock, modules and resources,
// named objects, sections, formatting and text. This file: the process's handle table.
#include <atomic>
#include <cstdio>
#include <shared_mutex>
#include <unordered_map>

#include "host/base.h"
#include "kernel/object.h"
#include "util/codepage.h"

namespace host {
namespace {

// The table is split by handle number, so that threads working on different handles (every
// socket call looks its handle up) seldom meet on a lock.
constexpr uint32_t kShards = 64;
constexpr uint32_t kFirstHandle = 0x100;
constexpr uint32_t kHandleLimit = 0x40000000u;

struct Shard {
    std::shared_mutex lock;  // look-ups, the common case, share it
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

struct HandleTable {
    Shard shards[kShards];
    std::atomic<uint32_t> next{0};

    Shard& Of(HANDLE h) { return shards[(h >> 2) % kShards]; }
    // The next number in turn, a multiple of 4 from kFirstHandle below kHandleLimit.
    HANDLE Candidate() {
        const uint32_t step = next.fetch_add(1, std::memory_order_relaxed);
        return kFirstHandle + step % ((kHandleLimit - kFirstHandle) / 4) * 4;
    }
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // outlives static destructors that close handles
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    object->openHandles.fetch_add(1);
    for (;;) {
        const HANDLE h = t.Candidate();
        Shard& shard = t.Of(h);
        std::lock_guard<std::shared_mutex> guard(shard.lock);
        // A number still open after the counter wrapped is skipped.
        if (shard.objects.emplace(h, object).second) return h;
    }
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) {
    Shard& shard = Table().Of(h);
    std::shared_lock<std::shared_mutex> guard(shard.lock);
    auto it = shard.objects.find(h);
    return it == shard.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE h) {
    Shard& shard = Table().Of(h);
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard<std::shared_mutex> guard(shard.lock);
        auto it = shard.objects.find(h);
        if (it == shard.objects.end()) return false;
        object = std::move(it->second);
        shard.objects.erase(it);
    }
    if (object->openHandles.fetch_sub(1) == 1) object->OnLastClose();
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
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) host::RemoveHandle(hSource);
    return TRUE;
}

HOSTAPI void OutputDebugStringW(LPCWSTR text) {
    // Standard error is a Linux terminal or log: UTF-8.
    if (text != nullptr) std::fputs(host::WideToUtf8(text).c_str(), stderr);
}

HOSTAPI void OutputDebugStringA(LPCSTR text) {
    OutputDebugStringW(host::WideArg(text));
}
