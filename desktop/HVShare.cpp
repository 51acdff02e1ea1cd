// HVShare: the shared run-time modes over a named section and a named mutex. The section lives
// while any process holds it, so the first process after all others have ended starts from
// zeros again.
#include "HVShare.h"

#include <cstddef>
#include <cstring>

#include "host/base.h"
#include "host/modules.h"
#include "host/section.h"
#include "host/sync.h"

namespace {

struct ShareState {
    HMODULE module = 0;
    HANDLE section = 0;
    HANDLE mutex = 0;
    BYTE* view = nullptr;
};

ShareState g_state;

void TearDown() {
    if (g_state.mutex != 0) CloseHandle(g_state.mutex);
    if (g_state.section != 0) {
        if (g_state.view != nullptr) UnmapViewOfFile(g_state.view);
        CloseHandle(g_state.section);
    }
    g_state.mutex = g_state.section = 0;
    g_state.view = nullptr;
}

// One field under the mutex. Only a failed wait is a failure: an abandoned mutex, left by a
// process that ended while it held it, is ours now.
int32_t Read(size_t offset) {
    if (g_state.view == nullptr) return 0;
    WaitForSingleObject(g_state.mutex, INFINITE);
    int32_t value;
    std::memcpy(&value, g_state.view + offset, sizeof value);
    ReleaseMutex(g_state.mutex);
    return value;
}

BOOL Write(size_t offset, int32_t value) {
    if (g_state.view == nullptr) return FALSE;
    WaitForSingleObject(g_state.mutex, INFINITE);
    std::memcpy(g_state.view + offset, &value, sizeof value);
    return ReleaseMutex(g_state.mutex);
}

}  // namespace

HVSHARE_API int HVShare_Init(void) {
    SetLastError(0);
    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(SharedModeRecord), "HVSHARE_MEM");
    if (section == 0) return static_cast<int>(GetLastError());
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedModeRecord));
    if (view == nullptr) {
        DWORD error = GetLastError();
        CloseHandle(section);
        return static_cast<int>(error);
    }
    if (!existed) std::memset(view, 0, sizeof(SharedModeRecord));
    // A second call keeps the newer view and handles; the older ones are let go.
    TearDown();
    g_state.section = section;
    g_state.view = static_cast<BYTE*>(view);
    g_state.mutex = CreateMutexA(nullptr, FALSE, "HVSHARE_MEM_MUTEX");
    return 0;
}

HVSHARE_API BOOL HVShare_SetConnectMode(int mode) {
    return Write(offsetof(SharedModeRecord, ConnectMode), mode);
}
HVSHARE_API int HVShare_GetConnectMode(void) {
    return Read(offsetof(SharedModeRecord, ConnectMode));
}
HVSHARE_API BOOL HVShare_SetOperatingMode(int mode) {
    return Write(offsetof(SharedModeRecord, OperatingMode), mode);
}
HVSHARE_API int HVShare_GetOperatingMode(void) {
    return Read(offsetof(SharedModeRecord, OperatingMode));
}
HVSHARE_API BOOL HVShare_SetClientMode(int mode) {
    return Write(offsetof(SharedModeRecord, ClientMode), mode);
}
HVSHARE_API int HVShare_GetClientMode(void) {
    return Read(offsetof(SharedModeRecord, ClientMode));
}
HVSHARE_API BOOL HVShare_SetReReadDNS(int flag) {
    return Write(offsetof(SharedModeRecord, ReReadDNS), flag);
}
HVSHARE_API int HVShare_GetReReadDNS(void) {
    return Read(offsetof(SharedModeRecord, ReReadDNS));
}

HVSHARE_API BOOL DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_state.module = self;
    if (reason == DLL_PROCESS_DETACH) TearDown();
    return TRUE;
}
