// Host names and addresses: the device's own, its hosts table, then the system resolver.
#include <net/if.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/profile.h"
#include "ws/socket.h"
// After the socket headers: device.h pulls in nothing of theirs.
#include "host/base.h"
#include "host/device.h"

namespace host::net {
namespace {

// Folds only A to Z, by adding 32, so the result does not depend on the locale. The size check
// comes first because the loop indexes b by a's length.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Strict a.b.c.d, as a name look-up takes it.
bool ParseDotted(const std::string& text, uint32_t& networkOrder) {
    // inet_pton wants all four decimal parts, so "10.1" fails here although inet_addr below takes
    // it. On failure networkOrder is left untouched.
    lx::in_addr a{};
    if (inet_pton(lx::kAfInet, text.c_str(), &a) != 1) return false;
    std::memcpy(&networkOrder, &a, 4);
    return true;
}

// The profile entry wins over the system's name. The buffer is zeroed and one byte is held back,
// so even a cut-off name ends in a zero.
std::string DeviceName() {
    std::string name = ProfileString("Network", "HostName", "");
    if (!name.empty()) return name;
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
    return buffer;
}

// In network order.
uint32_t DeviceAddress() {
    uint32_t address;
    if (ParseDotted(ProfileString("Network", "Address", ""), address)) return address;
    address = ws::htonl(INADDR_LOOPBACK);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return address;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must precede the
        // family test.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != lx::kAfInet) continue;
        if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
        lx::sockaddr_in in;
        std::memcpy(&in, i->ifa_addr, sizeof in);
        std::memcpy(&address, &in.sin_addr, 4);
        break;
    }
    freeifaddrs(list);
    return address;
}

struct HostsLine {
    uint32_t address;
    std::vector<std::string> names;  // the official name, then the aliases
};

std::vector<HostsLine> ReadHostsTable() {
    std::vector<HostsLine> lines;
    std::ifstream in(DeviceRoot() / "hosts");
    std::string text;
    while (std::getline(in, text)) {
        if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream fields(text);
        std::string address, name;
        HostsLine line;
        if (!(fields >> address) || !ParseDotted(address, line.address)) continue;
        while (fields >> name) line.names.push_back(name);
        if (!line.names.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// The result of the calling thread's last look-up.
struct HostResult {
    // entry holds pointers into the members below it, so it is usable only until one of them
    // changes.
    ws::hostent entry{};
    std::string name;
    std::vector<std::string> aliases;
    std::vector<char*> aliasPointers;
    std::vector<uint32_t> addresses;
    std::vector<char*> addressPointers;

    // Call this last, after name, aliases and addresses are final: a later push_back could move
    // the storage and leave the pointers dangling. Both pointer lists end in null, as hostent
    // readers expect.
    ws::hostent* Fill() {
        aliasPointers.clear();
        for (auto& a : aliases) aliasPointers.push_back(a.data());
        aliasPointers.push_back(nullptr);
        addressPointers.clear();
        for (auto& a : addresses) addressPointers.push_back(reinterpret_cast<char*>(&a));
        addressPointers.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_aliases = aliasPointers.data();
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressPointers.data();
        return &entry;
    }
};

// Each thread has its own result, so look-ups need no lock. The hostent handed out lasts until the
// same thread's next look-up or its end.
HostResult& ThreadResult() {
    thread_local HostResult result;
    return result;
}

int ResolverError(int eai) {
    switch (eai) {
        case EAI_AGAIN:
            return WSATRY_AGAIN;
        case EAI_NONAME:
            return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
        // EAI_NODATA is an extension that some C libraries do not define, hence the guard.
        case EAI_NODATA:
            return WSANO_DATA;
#endif
        default:
            return WSANO_RECOVERY;
    }
}

}  // namespace
}  // namespace host::net

namespace ws {

// Asks the cheapest source first: a dotted literal, the device's own name, the hosts table, then
// the system resolver. A null name means the device itself. Failures use the comma operator to set
// the last error and still return null.
hostent* gethostbyname(const char* name) {
    using namespace host::net;
    if (!Started()) return Fail(WSANOTINITIALISED), nullptr;
    const std::string deviceName = DeviceName();
    // Copied before the thread's result is cleared, since name may be the h_name of this thread's
    // previous look-up.
    std::string wanted = name != nullptr ? name : deviceName;
    HostResult& r = ThreadResult();
    r.name.clear();
    r.aliases.clear();
    r.addresses.clear();

    uint32_t literal;
    if (ParseDotted(wanted, literal)) {
        r.name = wanted;
        r.addresses.push_back(literal);
        return r.Fill();
    }
    if (SameName(wanted, "localhost") || SameName(wanted, deviceName)) {
        r.name = deviceName;
        r.addresses.push_back(DeviceAddress());
        return r.Fill();
    }
    for (const auto& line : ReadHostsTable()) {
        bool match = false;
        for (const auto& n : line.names) match = match || SameName(n, wanted);
        if (!match) continue;
        if (r.addresses.empty()) {
            r.name = line.names[0];
            r.aliases.assign(line.names.begin() + 1, line.names.end());
        }
        r.addresses.push_back(line.address);
    }
    if (!r.addresses.empty()) return r.Fill();

    addrinfo hints{};
    hints.ai_family = lx::kAfInet;
    // Without a socket type getaddrinfo may list the same address once per type.
    hints.ai_socktype = lx::kSockStream;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (int err = getaddrinfo(wanted.c_str(), nullptr, &hints, &list); err != 0)
        return Fail(ResolverError(err)), nullptr;
    // The canonical name is supplied on the first list entry only.
    r.name = list->ai_canonname != nullptr ? list->ai_canonname : wanted;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family != lx::kAfInet) continue;
        lx::sockaddr_in in;
        std::memcpy(&in, a->ai_addr, sizeof in);
        uint32_t address;
        std::memcpy(&address, &in.sin_addr, 4);
        bool seen = false;
        for (uint32_t x : r.addresses) seen = seen || x == address;
        if (!seen) r.addresses.push_back(address);
    }
    freeaddrinfo(list);
    if (r.addresses.empty()) return Fail(WSANO_DATA), nullptr;
    return r.Fill();
}

hostent* gethostbyaddr(const char* addr, int len, int type) {
    using namespace host::net;
    if (!Started()) return Fail(WSANOTINITIALISED), nullptr;
    if (addr == nullptr || len < 4) return Fail(WSAEFAULT), nullptr;
    if (type != AF_INET) return Fail(WSAEAFNOSUPPORT), nullptr;
    uint32_t address;
    // Copied out before the result is overwritten, because addr may point into this thread's
    // previous address list. It also need not be aligned.
    std::memcpy(&address, addr, 4);
    HostResult& r = ThreadResult();
    r.name.clear();
    r.aliases.clear();
    r.addresses.assign(1, address);
    if (address == DeviceAddress()) {
        r.name = DeviceName();
        return r.Fill();
    }
    // Unlike the look-up by name, the first matching line ends the search.
    for (const auto& line : ReadHostsTable()) {
        if (line.address != address) continue;
        r.name = line.names[0];
        r.aliases.assign(line.names.begin() + 1, line.names.end());
        return r.Fill();
    }
    lx::sockaddr_in in{};
    in.sin_family = lx::kAfInet;
    std::memcpy(&in.sin_addr, &address, 4);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name an error; otherwise its digits would come back
    // as the name.
    int err = getnameinfo(reinterpret_cast<lx::sockaddr*>(&in), sizeof in, host, sizeof host,
                          nullptr, 0, NI_NAMEREQD);
    if (err != 0) return Fail(ResolverError(err)), nullptr;
    r.name = host;
    return r.Fill();
}

int gethostname(char* name, int namelen) {
    using namespace host::net;
    if (!Started()) return Fail(WSANOTINITIALISED);
    std::string own = DeviceName();
    // The terminator needs room too: "alpha" has 5 characters, so namelen must be at least 6.
    if (name == nullptr || namelen <= static_cast<int>(own.size())) return Fail(WSAEFAULT);
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

u_long inet_addr(const char* cp) {
    if (cp == nullptr) return INADDR_NONE;
    lx::in_addr a{};
    if (inet_aton(cp, &a) == 0) return INADDR_NONE;
    u_long value;
    std::memcpy(&value, &a, 4);
    return value;
}

char* inet_ntoa(in_addr in) {
    thread_local char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", in.S_un.S_un_b.s_b1, in.S_un.S_un_b.s_b2,
                  in.S_un.S_un_b.s_b3, in.S_un.S_un_b.s_b4);
    return text;
}

}  // namespace ws
