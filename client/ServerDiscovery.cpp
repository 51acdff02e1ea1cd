// Server discovery at start-up: candidates "halvoran." + each enclosing domain of the device's
// reverse-DNS name, from the shortest; the first that resolves and answers a test connection.
#include "ServerDiscovery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ClientSettings.h"
#include "MySocket.h"
#include "Shell.h"
#include "SvrConnectionMgr.h"
#include "TraceLog.h"
#include "TransportDll.h"
#include "host/win32.h"
#include "host/winsock.h"

namespace {

// Starts from the device's own address, asks DNS for its reverse name and builds candidate server
// names from that name's suffixes. DiscoverServer runs the walk: PrevLabel widens the suffix by
// one label to the left, and VerifyServerName resolves each candidate and connects to its
// addresses through the connection manager's functions. The walk ends at the first verified
// candidate or when no dot is left in front of the suffix.
constexpr char kServerLabel[] = "halvoran";

}  // namespace

char* GetOwnAddressText() {
    const DWORD address = LookUpOwnAddress();
    if (address == 0) return nullptr;
    const auto* b = reinterpret_cast<const BYTE*>(&address);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return _strdup(text);
}

// Steps back over the dot in front of `position`, then on to the dot before that. In
// "pc.example.com" the start of "com" leads to "example.com", and that leads to null because no
// dot precedes "pc"; the full name is therefore not a suffix.
const char* PrevLabel(const char* position, const char* start) {
    if (position == nullptr || start == nullptr) return nullptr;
    for (int i = 0; i < 2; ++i) {
        if (position == start) return nullptr;
        --position;
    }
    while (*position != '.') {
        if (position == start) return nullptr;
        --position;
    }
    return position + 1;
}

int VerifyServerName(const char* name) {
    CTraceScope trace(u"VerifyServerName");
    if (g_fShutdown) return -1;
    trace.Info(u"candidate %hs", name);
    DWORD count = 0;
    DWORD* list = nullptr;
    if (GetServerAddresses(name, &count, &list) != 0 || count == 0) {
        std::free(list);
        return -1;
    }
    int verdict = -1;
    CMySocket socket(kCloseTimeout);
    // VerifyServerAddresses also returns 0 when it has removed every address, so the count has the
    // last word.
    if (socket.Create(&g_HVTransport) == 0 &&
        VerifyServerAddresses(list, &count, &socket, g_ClientSettings.GetConnectTO()) == 0 &&
        count > 0) {
        verdict = 0;
    }
    socket.Close(1, kCloseTimeout);
    std::free(list);
    trace.Info(u"%hs: %s", name, verdict == 0 ? u"verified" : u"not verified");
    return verdict;
}

char* DiscoverServer() {
    CTraceScope trace(u"DiscoverServer");
    char* own = GetOwnAddressText();
    if (own == nullptr) {
        trace.Info(u"no own address");
        return nullptr;
    }
    const DWORD address = ws::inet_addr(own);
    std::free(own);
    ws::hostent* reverse = ws::gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    if (reverse == nullptr || reverse->h_name == nullptr) {
        trace.Info(u"no reverse name");
        return nullptr;
    }
    // Copied because winsock reuses the hostent on this thread when VerifyServerName resolves a
    // candidate.
    const std::string name = reverse->h_name;
    trace.Info(u"reverse name %hs", name.c_str());
    if (name.empty()) return nullptr;
    const char* start = name.c_str();
    // The inner call finds the last label and the outer one passes it: "pc.example.com" starts at
    // "example.com", not at "com".
    const char* suffix = PrevLabel(PrevLabel(start + name.size() - 1, start), start);
    while (suffix != nullptr) {
        const std::string candidate = std::string(kServerLabel) + "." + suffix;
        if (VerifyServerName(candidate.c_str()) == 0) return _strdup(candidate.c_str());
        suffix = PrevLabel(suffix, start);
    }
    return nullptr;
}

char* GetDefaultServerName() {
    WCHAR wide[128] = {};
    g_ClientSettings.GetDefaultServerName(wide, 128);
    char narrow[256] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
    return _strdup(narrow);
}
