// SwiCDMA: the device library of the AirCard PC-card modem, as the AirCard device plug-in and the
// modem setup wizard call it. Ours simulates one card from the device's aircard.ini (see
// host/swicdma/card.h for its keys), which every process of the device shares.
//
// Every call returns a result: 0 is success, the others are below (a script in aircard.ini may
// make a call answer any number). Time-outs are in milliseconds; texts are UTF-16. Programs link
// the library at load time (target_link_swicdma in host/swicdma/CMakeLists.txt).
#pragma once

#include "host/wintypes.h"

#define SWIAPI extern "C" __attribute__((visibility("default")))

#define SWI_OK 0
#define SWI_ERR_GENERAL 1
#define SWI_ERR_ALREADY_OPEN 2  // SwiApiOpen: this process has the card open already
#define SWI_ERR_TIMEOUT 3       // the card did not answer within the caller's time-out
#define SWI_ERR_NO_CARD 4       // no card inserted (or SwiApiOpen named another device)
#define SWI_ERR_NOT_OPEN 5      // the call needs SwiApiOpen first
#define SWI_ERR_ARGUMENT 6      // a null pointer, an empty buffer or a text with a line break

// The notification type of the card's state; its value is 1, 2, 3 or another number.
#define SWI_NOTIFY_STATE 4

// Called from the library's own thread: the notification's type, a pointer to its value (valid
// during the call) and an error (0 for none).
typedef void (*SWI_NOTIFY_FN)(DWORD type, void* value, DWORD error);

// Opens the card named "AirCard510" for this process and starts the notifications of the
// script [Notify] AfterOpen. SwiApiClose ends them: no callback runs after it returns.
SWIAPI DWORD SwiApiOpen(LPCWSTR deviceName);
SWIAPI DWORD SwiApiClose(void);
// The function that receives notifications (null: none); needs the card open. Notifications
// that fall due before one is registered wait for it.
SWIAPI DWORD SwiRegisterCallback(SWI_NOTIFY_FN callback);
// Notifications of type SWI_NOTIFY_STATE come while the card is open unless stopped;
// SwiStopNotifying returns when no callback is running, and those that fall due while stopped
// are dropped. SwiNotify starts them again. Other types have no notifications.
SWIAPI DWORD SwiNotify(DWORD type);
SWIAPI DWORD SwiStopNotifying(DWORD type);

// Texts into buffer (chars characters, the terminating zero included; a longer text is cut).
SWIAPI DWORD SwiGetDeviceID(LPWSTR buffer, DWORD chars, DWORD timeout);
SWIAPI DWORD SwiGetFirmwareVersion(LPWSTR buffer, DWORD chars, DWORD timeout);
SWIAPI DWORD SwiGetHardwareVersion(LPWSTR buffer, DWORD chars, DWORD timeout);
SWIAPI DWORD SwiGetPhoneNumber(LPWSTR buffer, DWORD chars, DWORD timeout);
// Stores the number in the card at once; needs the card in, not open.
SWIAPI DWORD SwiSetPhoneNumber(LPCWSTR number, DWORD timeout);

// 1 when the card has service.
SWIAPI DWORD SwiGetServiceStatus(int* status, DWORD timeout);
// The received signal strength in dBm.
SWIAPI DWORD SwiGetRssi(int* rssi, DWORD timeout);
// 1 when the card is locked: its lock is on and it was not unlocked since it was inserted or
// reset.
SWIAPI DWORD SwiGetLockStatus(int* status, DWORD timeout);

// The lock calls answer 0 whether or not the code was right; *ok is 1 for the right code (the
// call then took effect), else 0.
SWIAPI DWORD SwiUnlockModem(int code, BOOL* ok, DWORD timeout);
SWIAPI DWORD SwiChangeLockCode(int oldCode, int newCode, BOOL* ok, DWORD timeout);
// enable nonzero turns the lock on, 0 off.
SWIAPI DWORD SwiLockEnable(int code, BOOL enable, BOOL* ok, DWORD timeout);
SWIAPI DWORD SwiDisableLock(int code, BOOL* ok, DWORD timeout);

// Resets the card: it is locked again when its lock is on, and the notifications of the script
// [Notify] AfterReset follow. Needs the card in, not open.
SWIAPI DWORD SwiResetFW(void);
