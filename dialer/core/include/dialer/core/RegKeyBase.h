// CRegKeyBase: where a registry key lives (machine, hive, path) and how it is opened. No key
// object holds a registry handle between operations unless it is shared: each operation opens
// what it needs and closes it again.
#pragma once

#include <memory>
#include <string>

#include "host/registry.h"

// Paths longer than this are not opened (and sub-keys whose path would be longer are left out).
inline constexpr size_t kMaxRegPath = 255;

class CRegKeyBase {
public:
    CRegKeyBase() = default;
    virtual ~CRegKeyBase();
    CRegKeyBase(const CRegKeyBase&) = delete;
    CRegKeyBase& operator=(const CRegKeyBase&) = delete;

    // Switching sharing off closes the key first.
    virtual void SetShared(BOOL shared);

    // Status 1 for the local computer (null or empty machine) with any of the six accepted
    // hives, or a machine with HKEY_LOCAL_MACHINE or HKEY_USERS; else status 0.
    BOOL SetLocation(const char* machine, HKEY hive, const char* path);
    BOOL OpenKey();
    // 1 when anything was closed.
    BOOL CloseKey();
    BOOL DeleteKey();

    const std::string& GetKeyName();
    const std::string& GetMachine() const { return machine_; }
    const std::string& GetPath() const { return path_; }
    HKEY GetHive() const { return hive_; }
    int GetStatus() const { return status_; }
    BOOL WasCreated() const { return created_; }
    DWORD GetErrorNumber() const { return error_; }
    const char* GetErrorText() const { return errorText_ ? errorText_.get() : ""; }

protected:
    void RecordError(DWORD error);

    std::string machine_;
    HKEY hive_ = 0;
    HKEY root_ = 0;
    HKEY key_ = 0;
    BOOL rootConnected_ = FALSE;
    BOOL keyOpen_ = FALSE;
    std::string rootName_;
    std::string path_;
    std::string keyName_;
    bool keyNameKnown_ = false;
    int status_ = 0;
    BOOL shared_ = FALSE;
    BOOL created_ = FALSE;
    BOOL create_ = FALSE;
    REGSAM access_ = KEY_READ;
    std::unique_ptr<char[]> errorText_;  // 256 characters, from the first failure on
    DWORD error_ = 0;
};
