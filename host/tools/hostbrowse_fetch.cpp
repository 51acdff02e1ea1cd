// hostbrowse: where its pages come from. The proxy is the one the device's "Internet Settings"
// name, so the handheld client sees every request the browser makes while it points it there.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "host/registry.h"
#include "host/text.h"
#include "host/wininet.h"
#include "hostbrowse.h"

namespace hostbrowse {
namespace {

// Turns a URL into plain text for the browser's page window. The registry's proxy values are
// reduced to a ProxySettings that the caller keeps and hands to each Fetch, so a changed setting
// has no effect until ReadProxySettings runs again. Fetch reads a device file or goes through
// WinINet, and both ways pass the raw bytes through PageText. A page that cannot be opened comes
// back with ok false and the message in its text. Fetch keeps its working data in locals, which
// lets the caller run several on threads of their own.
constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings";
constexpr char16_t kAgent[] = u"Mozilla/2.0 (compatible; MSIE 3.02; Windows CE)";

std::string ReadText(HKEY key, LPCWSTR name) {
    WCHAR buffer[512] = {};
    // One WCHAR is held back, so the zeroed buffer stays terminated even if the stored string has
    // no terminator. A value over 1022 bytes fails the query and reads as empty.
    DWORD size = sizeof(buffer) - sizeof(WCHAR);
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != 0 ||
        type != REG_SZ)
        return {};
    return host::WideToUtf8(buffer);
}

std::string Trim(std::string text) {
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    // Text of blanks alone finds no first character, and must leave here before the length is
    // worked out.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// "host:port", or "http=host:port;https=..." of which the http entry counts.
std::string HttpProxyOf(const std::string& server) {
    if (server.find('=') == std::string::npos) return Trim(server);
    size_t start = 0;
    // Each pass takes one entry: "ftp=a:1;http=b:80" gives "ftp=a:1", then start is 8 and
    // "http=b:80" returns "b:80". At the last entry end is the size, so start passes it and the
    // loop stops.
    while (start <= server.size()) {
        size_t end = server.find(';', start);
        if (end == std::string::npos) end = server.size();
        std::string entry = Trim(server.substr(start, end - start));
        size_t eq = entry.find('=');
        if (eq != std::string::npos && strcasecmp(Trim(entry.substr(0, eq)).c_str(), "http") == 0)
            return Trim(entry.substr(eq + 1));
        start = end + 1;
    }
    // A list without an http entry gives an empty server, which ReadProxySettings turns into no
    // proxy.
    return {};
}

// Rebuilds the list without blanks and empty entries: "<local>; 10.* ;;intra" becomes
// "10.*;intra".
std::string BypassOf(const std::string& overrides) {
    std::string out;
    size_t start = 0;
    while (start <= overrides.size()) {
        size_t end = overrides.find(';', start);
        if (end == std::string::npos) end = overrides.size();
        std::string entry = Trim(overrides.substr(start, end - start));
        if (!entry.empty() && entry != "<local>") out += (out.empty() ? "" : ";") + entry;
        start = end + 1;
    }
    return out;
}

void AppendEntity(const std::string& name, std::string& out) {
    if (name == "amp") {
        out += '&';
    } else if (name == "lt") {
        out += '<';
    } else if (name == "gt") {
        out += '>';
    } else if (name == "quot") {
        out += '"';
    } else if (name == "nbsp") {
        out += ' ';
    } else {
        // An unknown name goes back as it was written, so "&copy;" stays readable. Names are
        // matched in lower case only.
        out += '&' + name + ';';
    }
}

}  // namespace

ProxySettings ReadProxySettings() {
    ProxySettings settings;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_READ, &key) != 0)
        return settings;
    // The switch of any type: the handheld's REG_DWORD, the desktop's REG_BINARY, or a number
    // written as text; on when its bytes (or its number) are not all zero.
    BYTE enable[64] = {};
    // The two bytes held back stay zero and terminate a text value for the cast below.
    DWORD size = sizeof(enable) - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key, u"ProxyEnable", nullptr, &type, enable, &size) == 0) {
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // Base 0 takes "1" and "0x1" alike; text that is no number counts as 0, off.
            settings.enabled =
                std::strtol(host::WideToUtf8(reinterpret_cast<WCHAR*>(enable)).c_str(), nullptr,
                            0) != 0;
        } else {
            for (DWORD i = 0; i < size && i < 4; ++i) settings.enabled |= enable[i] != 0;
        }
    }
    settings.server = HttpProxyOf(ReadText(key, u"ProxyServer"));
    settings.bypass = BypassOf(ReadText(key, u"ProxyOverride"));
    RegCloseKey(key);
    // Fetch looks at enabled alone, so it must not stay set without a server to name.
    if (settings.server.empty()) settings.enabled = false;
    return settings;
}

// One pass over the bytes. Markup is ASCII, so UTF-8 sequences pass through whole and are
// converted once at the end. blank starts true to drop leading blanks.
std::u16string PageText(const std::string& body) {
    std::string out;
    bool inTag = false, blank = true, hidden = false;
    std::string tag;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (inTag) {
            if (c == '>') {
                inTag = false;
                // Blocks start on a line of their own.
                std::string name;
                for (char t : tag) {
                    if (t == ' ' || t == '\t' || t == '\n') break;
                    // Dropping the slash and the case makes "/P" and "br/" compare as "p" and
                    // "br"; the closing form is still told by the first character of tag.
                    if (t != '/') name += static_cast<char>(t >= 'A' && t <= 'Z' ? t + 32 : t);
                }
                // What the head holds is not part of the page's text.
                if (name == "title" || name == "script" || name == "style")
                    hidden = !tag.empty() && tag[0] != '/';
                // The two-letter test covers h1 to h6, and also hr.
                if (name == "br" || name == "p" || name == "div" || name == "li" || name == "tr" ||
                    (name.size() == 2 && name[0] == 'h')) {
                    // Neighbouring blocks such as "</p><p>" share one line break.
                    if (!out.empty() && out.back() != '\n') out += '\n';
                    blank = true;
                }
            } else {
                tag += c;
            }
            continue;
        }
        if (c == '<') {
            inTag = true;
            tag.clear();
            continue;
        }
        // Tested after '<', so that the closing tag is still seen and can end the hidden part.
        if (hidden) continue;
        if (c == '&') {
            size_t semi = body.find(';', i);
            // At most five characters between '&' and ';', enough for "quot" and "nbsp"; otherwise
            // the '&' is ordinary text, as in "AT&T".
            if (semi != std::string::npos && semi - i <= 6) {
                AppendEntity(body.substr(i + 1, semi - i - 1), out);
                i = semi;
                blank = false;
                continue;
            }
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!blank) out += ' ';
            blank = true;
            continue;
        }
        out += c;
        blank = false;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    return host::Utf8ToWide(out);
}

// A page of the device's own files ("file://\Windows\default.htm"), read without a proxy.
Page ReadDevicePage(const std::u16string& url) {
    Page page;
    page.url = url;
    std::u16string path = url.substr(7);
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) {
        page.text = u"The page cannot be displayed (error " +
                    host::Utf8ToWide(std::to_string(GetLastError())) + u").";
        return page;
    }
    std::string body;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        body.append(buffer, read);
    CloseHandle(file);
    page.text = PageText(body);
    page.ok = true;
    return page;
}

Page Fetch(const std::u16string& url, const ProxySettings& proxy) {
    if (url.rfind(u"file://", 0) == 0) return ReadDevicePage(url);
    Page page;
    page.url = url;
    if (page.url.find(u"://") == std::u16string::npos) page.url = u"http://" + page.url;
    std::u16string server = host::Utf8ToWide(proxy.server);
    std::u16string bypass = host::Utf8ToWide(proxy.bypass);
    HINTERNET session = proxy.enabled
                            ? InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PROXY, server.c_str(),
                                            bypass.empty() ? nullptr : bypass.c_str(), 0)
                            : InternetOpenW(kAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    // The reload flag asks for the page from the server and not from the cache, so a repeated
    // visit is a request again.
    HINTERNET file = session != 0 ? InternetOpenUrlW(session, page.url.c_str(), nullptr, 0,
                                                     INTERNET_FLAG_RELOAD, 0)
                                  : 0;
    if (file == 0) {
        // Read at once, before the conversions and the closing of the session can replace it.
        DWORD error = GetLastError();
        page.text = u"The page cannot be displayed (error " +
                    host::Utf8ToWide(std::to_string(error)) + u").";
        if (session != 0) InternetCloseHandle(session);
        return page;
    }
    std::string body;
    char buffer[4096];
    DWORD read = 0;
    while (InternetReadFile(file, buffer, sizeof buffer, &read) && read > 0)
        body.append(buffer, read);
    InternetCloseHandle(file);
    InternetCloseHandle(session);
    page.text = PageText(body);
    page.ok = true;
    return page;
}

void Log(const std::string& line) {
    // Opened anew in append mode for each line, since a second browser start writes here too; the
    // pid tells them apart.
    std::ofstream log(host::DeviceRunDir() / "hostbrowse.log", std::ios::app);
    log << "pid=" << getpid() << " " << line << "\n";
}

}  // namespace hostbrowse
