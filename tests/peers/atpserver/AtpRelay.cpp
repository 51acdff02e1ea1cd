/*
 * Moves TCP bytes into ATP one buffer at a time, reading again only once the last read is wholly
 * queued.
 */
#include "AtpRelay.h"

#include <algorithm>
#include <vector>

#include "AtpConnection.h"

bool AtpRelayTcpToAtp(ws::SOCKET tcp, AtpConnection& c) {
    constexpr int kReadBytes = 16384;
    const int segment = std::max<int>(1, static_cast<int>(c.largestDatagram) - ATP_HEADER_ROOM);
    // A segment of 1000 gives 16 * 1000 = 16000 bytes; one above 16384 still gets room for itself.
    std::vector<char> buffer(static_cast<size_t>(std::max(1, kReadBytes / segment) * segment));
    for (;;) {
        const int n = ws::recv(tcp, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n <= 0) return true;
        int queued = 0;
        while (queued < n) {
            const int q = c.QueueData(reinterpret_cast<const uint8_t*>(buffer.data() + queued),
                                      n - queued, 1000);
            // A partial count moves on; zero or would-block retries the same remaining bytes.
            if (q > 0) {
                queued += q;
            } else if (q == SOCKET_ERROR && ws::WSAGetLastError() != WSAEWOULDBLOCK) {
                return false;
            }
        }
    }
}
