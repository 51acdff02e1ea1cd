// The TCP transport with bytes that come just as a wait for them runs out: every other wait of
// some milliseconds that finds a socket readable (the first, the third, ...) answers that it
// timed out, as if the bytes, or the peer's close, had come a moment after it ended. A caller
// that looks again finds them there. Installed under the TCP transport's name.
#include <atomic>

#define HVTransportReadable TcpTransportReadable
#include "tcp/TcpTransport.cpp"
#undef HVTransportReadable

HVTRANSPORT_EXPORT int HVTransportReadable(TransportHandle handle, DWORD ms);

namespace {

std::atomic<unsigned> g_waitsThatFoundBytes{0};

}  // namespace

int HVTransportReadable(TransportHandle handle, DWORD ms) {
    const int readable = TcpTransportReadable(handle, ms);
    if (ms == 0 || readable != 1) return readable;
    return g_waitsThatFoundBytes.fetch_add(1) % 2 == 0 ? 0 : 1;
}
