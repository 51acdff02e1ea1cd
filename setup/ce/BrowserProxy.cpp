// The browser's proxy settings: saved into the client's parameters at installation and given
// back to the browser at removal. Texts are copied whole, whatever their length.
#include <string>

#include "RegFunctions.h"
#include "RegText.h"
#include "Setup.h"

namespace {

constexpr int kPortChars = 10;

// The byte count takes in the terminator, as REG_SZ data needs: ":80" is stored as (3 + 1) * 2 = 8
// bytes, and an empty text as 2.
void SetText(HKEY hKey, LPCWSTR name, const std::u16string& text) {
    RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// Does nothing unless a window with exactly this title exists. The browser's window gets the
// message first and has handled it before the broadcast goes out; WinINet is told to reload its
// settings only when the broadcast succeeded.
void TellBrowser() {
    HWND hBrowser = FindWindowW(nullptr, u"Internet Explorer");
    if (hBrowser == 0) return;
    SendMessageW(hBrowser, WM_SETTINGCHANGE, 0, 0);
    if (SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0)) {
        InternetSetOptionW(0, INTERNET_OPTION_REFRESH, nullptr, 0);
        InternetSetOptionW(0, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    }
}

}  // namespace

void SaveBrowserProxy() {
    // A client closed by the upgrade gives the browser its own values back as it ends.
    AwaitClosedClient();
    HKEY hBrowser = 0, hClient = 0;
    if (OpenRegKey(HKEY_CURRENT_USER, kInternetSettingsKey, &hBrowser, FALSE) != ERROR_SUCCESS)
        return;
    if (OpenRegKey(HKEY_CURRENT_USER, kParametersKey, &hClient, FALSE) != ERROR_SUCCESS) {
        RegCloseKey(hBrowser);
        return;
    }
    std::u16string server, overrides;
    DWORD dwEnable = 0;
    // The source of the three reads below, with its value names in the order server, enable flag,
    // exceptions. By default the browser's own key is copied.
    HKEY hFrom = hBrowser;
    LPCWSTR names[3] = {u"ProxyServer", u"ProxyEnable", u"ProxyOverride"};
    // Compared without regard to case. A browser without a ProxyServer value fails this test and
    // is copied as it stands, with the defaults below.
    if (ReadWholeText(hBrowser, u"ProxyServer", server) &&
        _wcsicmp(server.c_str(), kClientProxySetting) == 0) {
        // Still the client's own (it did not end): its backup holds the browser's values;
        // without one, the values saved before stay.
        std::u16string backup;
        const bool backedUp = ReadWholeText(hClient, u"IEProxy", backup);
        SetupLog(u"the browser's proxy is the client's own: %s",
                 backedUp ? u"the client's backup is saved" : u"nothing is saved");
        if (!backedUp) {
            RegCloseKey(hClient);
            RegCloseKey(hBrowser);
            return;
        }
        // The client's key is now both source and target; the names differ, so the backup itself
        // is left unchanged.
        hFrom = hClient;
        names[0] = u"IEProxy";
        names[1] = u"IEEnable";
        names[2] = u"IEOverride";
    }
    // Read again because the text may still hold the client's own setting. Each missing value gets
    // a default of its own: ":80", off, and no exceptions.
    if (!ReadWholeText(hFrom, names[0], server)) server = u":80";
    if (QueryRegDword(hFrom, names[1], &dwEnable) != ERROR_SUCCESS) dwEnable = 0;
    if (!ReadWholeText(hFrom, names[2], overrides)) overrides.clear();
    SetText(hClient, u"ProxyServer", server);
    SetRegDword(hClient, u"ProxyEnable", dwEnable);
    SetText(hClient, u"ProxyOverride", overrides);
    RegCloseKey(hClient);
    RegCloseKey(hBrowser);
}

void RestoreBrowserProxy() {
    std::u16string server, overrides;
    WCHAR szPort[kPortChars] = {};
    DWORD dwEnable = 0;
    HKEY hClient = 0;
    // If this key cannot be opened, the initial values go to the browser: empty texts and the
    // proxy switched off.
    if (OpenRegKey(HKEY_CURRENT_USER, kParametersKey, &hClient, FALSE) == ERROR_SUCCESS) {
        ReadWholeText(hClient, u"ProxyServer", server);
        QueryRegText(hClient, u"ProxyPort", szPort, kPortChars);
        if (QueryRegDword(hClient, u"ProxyEnable", &dwEnable) != ERROR_SUCCESS) dwEnable = 0;
        ReadWholeText(hClient, u"ProxyOverride", overrides);
        RegCloseKey(hClient);
    }
    HKEY hBrowser = 0;
    if (OpenRegKey(HKEY_CURRENT_USER, kInternetSettingsKey, &hBrowser, FALSE) != ERROR_SUCCESS)
        return;
    // A port kept in its own value is joined on here: "proxy" and "8080" give "proxy:8080".
    // SaveBrowserProxy writes no ProxyPort; what it saves goes back in one piece unless that value
    // exists.
    if (szPort[0] != 0) server += std::u16string(u":") + szPort;
    SetText(hBrowser, u"ProxyServer", server);
    SetRegDword(hBrowser, u"ProxyEnable", dwEnable);
    SetText(hBrowser, u"ProxyOverride", overrides);
    RegCloseKey(hBrowser);
    // Comes last, so that a browser reloading its settings finds all three values written.
    TellBrowser();
}
