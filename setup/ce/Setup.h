// What the setup hooks share: the library's process-wide state, the registry places they use,
// and the pieces each hook calls.
#pragma once

#include <string>

#include "host/win32.h"

// The hooks and the entry point, found by the installer by name.
#define SETUP_EXPORT extern "C" __attribute__((visibility("default")))

// The library's module handle, kept by DllMain for loading resources.
extern HINSTANCE g_hSetupInstance;
// The previously-installed flag that Install_Init received; Install_Exit reads it again.
extern BOOL g_fUpgrade;
// The message number registered for "WM_RESTOREFOREGROUND".
extern UINT WM_RESTOREFOREGROUND;

inline constexpr WCHAR kParametersKey[] = u"Software\\Halvoran\\Proxy\\Parameters";
inline constexpr WCHAR kPlatformKey[] = u"Software\\Halvoran\\Platform";
inline constexpr WCHAR kInternetSettingsKey[] =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings";
inline constexpr WCHAR kClientWindow[] = u"Halvoran";
inline constexpr WCHAR kClientProgram[] = u"Halvoran PPC.exe";
// The proxy setting the running client gives the browser (the client's LOCAL_PROXY_SETTING).
inline constexpr WCHAR kClientProxySetting[] = u"http=localhost:8000";

// Sends one formatted line to the debug console (at the setup hooks' level).
void SetupLog(LPCWSTR format, ...);

// A text value under HKEY_CURRENT_USER of at most MAX_PATH - 1 characters; empty when it
// cannot be read.
std::u16string ReadUserText(LPCWSTR key, LPCWSTR name);
// `Programs` from the client's parameters; empty when it cannot be read.
std::u16string ReadPrograms();
// A text value read whole, of any length; false when it is missing or not a string.
bool ReadWholeText(HKEY key, LPCWSTR name, std::u16string& text);

// The licence agreement: 1 when it was accepted, anything else when not.
INT_PTR ShowLicence(HWND hwndParent);

// Closes a running client (upgrade and removal) and moves its files aside when they stay in
// use. Does nothing when no client window exists.
void CloseRunningClient();
// Waits (a bounded time) for the client that CloseRunningClient closed to end; true when it
// ended or none was closed. Waits once: later calls return true at once.
bool AwaitClosedClient();
// At removal: deletes the images that were moved aside (those still in use stay).
void DeleteMovedImages();

// Copies the browser's proxy settings into the client's parameters, once a client being
// closed has ended (or the wait for it is over). The client's own setting is never saved as the
// browser's: then the client's backup of the browser's values is, or else what was saved before.
void SaveBrowserProxy();
// Writes the saved proxy settings back into the browser's and tells the browser.
void RestoreBrowserProxy();

// The wake-up notification that starts the client in `programDir` at every device wake-up.
DWORD SetNotify(const std::u16string& programDir);
// Clears the notification whose handle `Notify` holds; a failure is only logged.
DWORD CheckNotification();

// On an upgrade: asks before the package's "client.ini" switches the user to another
// provider, and undoes the switch when the user says No.
void CheckProviderSwitch(HWND hwndParent);

// The "Setup Complete" dialog: whether its greeting-page box was ticked.
BOOL ShowSetupComplete(HWND hwndParent);
