// CRegKeyBase: locating, opening and closing a key, and the process-wide table of shared roots.
#include "dialer/core/RegKeyBase.h"

#include <cstring>
#include <map>

#include "host/base.h"

namespace {

// Root name to root handle, filled only by shared keys.
std::map<std::string, HKEY>& SharedRoots() {
    static std::map<std::string, HKEY> roots;
    return roots;
}

const char* HiveName(HKEY hive) {
    switch (static_cast<uint32_t>(hive)) {
        case 0x80000000u:
            return "HKEY_CLASSES_ROOT";
        case 0x80000001u:
            return "HKEY_CURRENT_USER";
        case 0x80000002u:
            return "HKEY_LOCAL_MACHINE";
        case 0x80000003u:
            return "HKEY_USERS";
        case 0x80000005u:
            return "HKEY_CURRENT_CONFIG";
        case 0x80000006u:
            return "HKEY_DYN_DATA";
        default:
            return nullptr;
    }
}

}  // namespace

CRegKeyBase::~CRegKeyBase() {
    CloseKey();
}

void CRegKeyBase::SetShared(BOOL shared) {
    if (shared_ && !shared) CloseKey();
    shared_ = shared;
}

BOOL CRegKeyBase::SetLocation(const char* machine, HKEY hive, const char* path) {
    status_ = 0;
    const bool remote = machine != nullptr && *machine != '\0';
    if (HiveName(hive) == nullptr || (remote && hive != HKEY_LOCAL_MACHINE && hive != HKEY_USERS) ||
        (path != nullptr && std::strlen(path) > kMaxRegPath)) {
        // A refused location leaves none: nothing is opened, written or deleted at an earlier one.
        hive_ = 0;
        return FALSE;
    }
    machine_ = remote ? machine : "";
    hive_ = hive;
    path_ = path != nullptr ? path : "";
    keyNameKnown_ = false;
    status_ = 1;
    return TRUE;
}

BOOL CRegKeyBase::OpenKey() {
    status_ = 0;
    if (!rootConnected_ && root_ == 0) {
        if (HiveName(hive_) == nullptr) {
            // No location was set, or the last one was refused.
            RecordError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        rootName_ = machine_ + "\\" + HiveName(hive_);
        auto& roots = SharedRoots();
        if (auto it = roots.find(rootName_); it != roots.end()) {
            root_ = it->second;
            shared_ = TRUE;
        } else {
            LONG result =
                RegConnectRegistryA(machine_.empty() ? nullptr : machine_.c_str(), hive_, &root_);
            if (result != ERROR_SUCCESS) {
                root_ = 0;
                RecordError(static_cast<DWORD>(result));
                return FALSE;
            }
            rootConnected_ = TRUE;
            if (shared_) roots[rootName_] = root_;
        }
    }
    LONG result;
    created_ = FALSE;
    if (create_) {
        DWORD disposition = 0;
        result = RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                                 nullptr, &key_, &disposition);
        created_ = result == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    } else {
        result = RegOpenKeyExA(root_, path_.c_str(), 0, access_, &key_);
    }
    if (result != ERROR_SUCCESS) {
        key_ = 0;
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    keyOpen_ = TRUE;
    status_ = 1;
    return TRUE;
}

BOOL CRegKeyBase::CloseKey() {
    BOOL closed = FALSE;
    if (keyOpen_) {
        RegCloseKey(key_);
        keyOpen_ = FALSE;
        key_ = 0;
        closed = TRUE;
    }
    if (rootConnected_) {
        RegCloseKey(root_);
        rootConnected_ = FALSE;
        if (shared_) SharedRoots().erase(rootName_);
        closed = TRUE;
    }
    root_ = 0;
    return closed;
}

BOOL CRegKeyBase::DeleteKey() {
    const bool wasOpen = root_ != 0;
    if (!wasOpen && !OpenKey()) return FALSE;
    LONG result = RegDeleteKeyA(root_, path_.c_str());
    if (!wasOpen && !shared_) CloseKey();
    if (result != ERROR_SUCCESS) {
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    return TRUE;
}

const std::string& CRegKeyBase::GetKeyName() {
    if (!keyNameKnown_) {
        size_t slash = path_.rfind('\\');
        keyName_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        keyNameKnown_ = true;
    }
    return keyName_;
}

void CRegKeyBase::RecordError(DWORD error) {
    error_ = error;
    if (!errorText_) errorText_ = std::make_unique<char[]>(256);
    // A number without a system text keeps an empty text.
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), errorText_.get(), 256,
                       nullptr) == 0)
        errorText_[0] = 0;
}
