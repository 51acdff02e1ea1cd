// The single-instance mutex: created owned, so its existence alone tells another start that a
// copy runs; the system drops it with the process, also when the process is killed.
#include "InstanceMutex.h"

#include "host/base.h"
#include "host/winerror.h"

CInstanceMutex::CInstanceMutex() {
    security_.nLength = sizeof(security_);
    security_.lpSecurityDescriptor = nullptr;
    security_.bInheritHandle = TRUE;
}

CInstanceMutex::~CInstanceMutex() {
    Release();
}

BOOL CInstanceMutex::Create(const char* name) {
    if (handle_ != 0) return TRUE;
    name_ = name != nullptr ? name : "";
    handle_ = CreateMutexA(&security_, TRUE, name_.c_str());
    if (handle_ != 0 && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle_);
        handle_ = 0;
    }
    return handle_ != 0;
}

BOOL CInstanceMutex::Release() {
    if (handle_ == 0) return TRUE;
    BOOL released = ReleaseMutex(handle_);
    // A handle whose release or close failed is kept, so that a later Release tries again.
    if (released && CloseHandle(handle_)) handle_ = 0;
    return released;
}
