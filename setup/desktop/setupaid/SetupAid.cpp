// SetupAid, the desktop installer's support library: its small operations and the browser
// work (common/), exported by name.
#include <cstdlib>
#include <cstring>

#include "AidState.h"
#include "Browsers.h"
#include "TaskList.h"

namespace {

BOOL CALLBACK FindTitlePrefix(HWND hwnd, LPARAM lParam) {
    auto* prefix = reinterpret_cast<const char*>(lParam);
    char title[512] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    if (std::strncmp(title, prefix, std::strlen(prefix)) == 0) {
        Aid().windowCount = 1;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

AID_EXPORT void doVerbose() {
    Aid().verbose = true;
    Trace("Verbose mode on\n");
}

AID_EXPORT int CreateNULLDACLKey(HKEY root, const char* keyPath) {
    // Administrators and the system: everything; every user of the computer: reading and
    // writing values and sub-keys, not the permissions. Sub-keys inherit it.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr, system = nullptr, users = nullptr;
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                             0, 0, 0, &admins);
    AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system);
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0,
                             0, 0, 0, &users);
    alignas(4) BYTE aclBuffer[256];
    auto* acl = reinterpret_cast<PACL>(aclBuffer);
    SECURITY_DESCRIPTOR descriptor;
    bool built =
        admins && system && users && InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION) &&
        AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, admins) &&
        AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, system) &&
        AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_READ | KEY_WRITE,
                              users) &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    HKEY key = 0;
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExA(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              built ? &attributes : nullptr, &key, &disposition);
    for (PSID sid : {admins, system, users})
        if (sid != nullptr) FreeSid(sid);
    if (rc != ERROR_SUCCESS) {
        Trace("CreateNULLDACLKey(): RegCreateKeyEx failed: key %s\n", keyPath);
        return 0;
    }
    RegCloseKey(key);
    return 1;
}

AID_EXPORT int PostAMessage(HWND hwnd, UINT message) {
    return PostMessageA(hwnd, message, 0, 0);
}

AID_EXPORT int ChkBlock(const char* name) {
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    DWORD error = GetLastError();
    Aid().blockHandle = mutex;
    if (mutex != 0) {
        Trace("CreateMutex returned %d\n", static_cast<int>(mutex));
        Trace("GetLastError() returned %08X\n", static_cast<unsigned>(error));
        CloseHandle(mutex);
    } else {
        Trace("CreateMutex returned NULL\n");
    }
    return error == ERROR_ALREADY_EXISTS ? 1 : 0;
}

AID_EXPORT int RelBlock() {
    // ChkBlock has closed its handle already; closing the number again could close whatever
    // the process holds under it now, so there is nothing left to release.
    SetLastError(0);
    Aid().blockHandle = 0;
    return -6;
}

AID_EXPORT UINT HVLaunch(const char* commandLine) {
    return WinExec(commandLine, SW_HIDE);
}

AID_EXPORT int ChkDUNVer(const char* version, int equalIsEnough) {
    double number = std::strtod(version, nullptr);
    Trace("DUN Version (string) = %s\n", version);
    Trace("DUN Version (double) = %4.2f\n", number);
    return number > 1.2 || (number == 1.2 && equalIsEnough == 1) ? 1 : 0;
}

AID_EXPORT int RunningPrograms(const char* titlePrefix) {
    Aid().windowCount = 0;
    EnumWindows(FindTitlePrefix, reinterpret_cast<LPARAM>(titlePrefix));
    return Aid().windowCount;
}

AID_EXPORT int shutdownProcess(const char* name) {
    return ShutdownProcess(name);
}

AID_EXPORT int GetBrowserType() {
    return BrowserType();
}

AID_EXPORT int RunningBrowsers(int code) {
    return CountBrowserWindows(code);
}

AID_EXPORT int getIExplorerSettings(char* host, char* port) {
    return IExplorerSettings(host, port);
}

AID_EXPORT int doIExplorer(int enable, const char* host, const char* port) {
    return SetIExplorerProxy(enable, host, port);
}

AID_EXPORT int getNetscapeSettings(int code, char* host, char* port) {
    return NetscapeSettings(code, host, port);
}

AID_EXPORT int doNetscape(int code) {
    return NetscapeToLocalProxy(code);
}
