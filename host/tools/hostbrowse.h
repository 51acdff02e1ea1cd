// hostbrowse: the device's web browser, started as "\windows\iexplore.exe".
#pragma once

#include <string>

#include "host/wintypes.h"

namespace hostbrowse {

// The browser's proxy as the device's "Internet Settings" hold it (HKEY_CURRENT_USER).
struct ProxySettings {
    bool enabled = false;
    std::string server;  // "host:port" for http, from "host:port" or "http=host:port;..."
    std::string bypass;  // ProxyOverride without "<local>", which no address here matches
};

ProxySettings ReadProxySettings();

// What a fetch gives: the page as text, or a line saying why there is none.
struct Page {
    std::u16string url;
    std::u16string text;
    bool ok = false;
};

// Fetches url (a bare host name gets "http://") through the proxy, or reads a "file://" page
// of the device, and makes text of it.
Page Fetch(const std::u16string& url, const ProxySettings& proxy);

// The body's text: tags dropped, the usual entities decoded, runs of blanks kept as one.
std::u16string PageText(const std::string& body);

// A line appended to the device's run/hostbrowse.log, for whoever watches the browser.
void Log(const std::string& line);

}  // namespace hostbrowse
