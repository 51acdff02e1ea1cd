// The wake-up notification: the device runs the client with "WakeUpNotification" whenever it
// wakes. Its handle is kept as `Notify` so that a later installation or the removal clears it.
#include <string>

#include "RegFunctions.h"
#include "Setup.h"

namespace {

// The handheld's trigger record is 52 bytes; the host takes that size in dwSize.
constexpr DWORD kTriggerSize = 52;

// Stores the handle for a later CheckNotification, creating the key if need be. The result is the
// registry's code, 0 on success, and SetNotify passes it on as its own.
DWORD SetNotifyHandle(HANDLE hNotify) {
    SetupLog(u"SetNotifyHandle");
    SetupLog(u"hNotify: 0x%08x", hNotify);
    HKEY hKey = 0;
    LONG rc = OpenRegKey(HKEY_CURRENT_USER, kParametersKey, &hKey, TRUE);
    SetupLog(u"RegKeyCreate result: %d", rc);
    SetupLog(u"hKey: 0x%08x", hKey);
    if (rc == ERROR_SUCCESS) {
        rc = SetRegDword(hKey, u"Notify", static_cast<DWORD>(hNotify));
        SetupLog(u"RegValueSet result: %d", rc);
        RegCloseKey(hKey);
    }
    SetupLog(u"SetNotifyHandle end, result: %d", rc);
    return static_cast<DWORD>(rc);
}

// The handle is zeroed first and set only after a successful read, so callers may test it alone;
// the result tells why it is 0.
DWORD GetNotifyHandle(HANDLE* phNotify) {
    SetupLog(u"GetNotifyHandle");
    *phNotify = 0;
    HKEY hKey = 0;
    LONG rc = OpenRegKey(HKEY_CURRENT_USER, kParametersKey, &hKey, FALSE);
    if (rc == ERROR_SUCCESS) {
        DWORD dwNotify = 0;
        rc = QueryRegDword(hKey, u"Notify", &dwNotify);
        if (rc == ERROR_SUCCESS) *phNotify = static_cast<HANDLE>(dwNotify);
        RegCloseKey(hKey);
    }
    SetupLog(u"GetNotifyHandle end, result: %d", rc);
    return static_cast<DWORD>(rc);
}

}  // namespace

DWORD CheckNotification() {
    SetupLog(u"CheckNotification");
    HANDLE hNotify = 0;
    DWORD result = GetNotifyHandle(&hNotify);
    // Without a stored handle nothing is cleared, and the registry's error code is the result, for
    // instance 2 (file not found) when there is no `Notify` value.
    if (hNotify != 0) {
        result = 0;
        if (!CeClearUserNotification(hNotify)) {
            result = GetLastError();
            SetupLog(u"CeClearUserNotification returned FALSE; result: %d", result);
        }
        SetupLog(u"CheckNotification: hNotify: 0x%08x; result %d", hNotify, result);
    }
    SetupLog(u"CheckNotify end, result: %d", result);
    return result;
}

DWORD SetNotify(const std::u16string& programDir) {
    SetupLog(u"SetNotify");
    // The earlier registration goes first, while its handle is still stored: SetNotifyHandle below
    // overwrites it. The result is ignored, since a first installation has nothing to clear.
    CheckNotification();
    std::u16string application = programDir + u"\\" + kClientProgram;
    std::u16string arguments = u"WakeUpNotification";
    CE_NOTIFICATION_TRIGGER trigger = {};
    trigger.dwSize = kTriggerSize;
    trigger.dwType = CNT_EVENT;
    trigger.dwEvent = NOTIFICATION_EVENT_WAKEUP;
    // The record holds bare pointers into these two strings, which must therefore live until the
    // call below has returned.
    trigger.lpszApplication = application.data();
    trigger.lpszArguments = arguments.data();
    HANDLE hNotify = CeSetUserNotificationEx(0, &trigger, nullptr);
    // GetLastError is read before the closing log line, which could change it.
    DWORD result = hNotify != 0 ? SetNotifyHandle(hNotify) : GetLastError();
    SetupLog(u"SetNotify end, Notification handle: 0x%08x; result: %d", hNotify, result);
    return result;
}
