// What the ICMP echo programs share: the kernel settings they write in their own namespaces,
// and one echo request of 32 letters with room for its reply.
#pragma once

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/base.h"
#include "host/icmp.h"

namespace icmp_echo {

inline bool Write(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// Mode "datagram" lets the process's group open ICMP datagram sockets; "raw" forbids them, so
// that a raw socket is used.
inline bool SetSocketMode(const std::string& mode) {
    return Write("/proc/sys/net/ipv4/ping_group_range", mode == "raw" ? "1 0" : "0 2147483647");
}

// The ICMP handle; INVALID_HANDLE_VALUE, said on standard output, when there is none.
inline HANDLE Open() {
    HANDLE h = IcmpCreateFile();
    if (h == INVALID_HANDLE_VALUE) std::printf("create failed %u\n", GetLastError());
    return h;
}

struct Echo {
    Echo() {
        for (int i = 0; i < 32; ++i) request[i] = static_cast<char>('a' + i % 26);
    }
    const ICMP_ECHO_REPLY* Reply() const { return reinterpret_cast<const ICMP_ECHO_REPLY*>(reply); }
    // Whether the `n` replies are one that carries the request's bytes back.
    bool Same(DWORD n) const {
        return n == 1 && Reply()->DataSize == 32 && std::memcmp(Reply()->Data, request, 32) == 0;
    }

    char request[33] = {};
    alignas(8) char reply[32 + 28];
};

}  // namespace icmp_echo
