// The server side of ATP for tests and benchmarks: answers the four-packet set-up on UDP
// ports, runs the same data engine as the client library, and relays each ATP connection's
// byte stream to a TCP address.
//
//   atpserver --to HOST:PORT [--port UDP-PORT] [--bind ADDRESS]
//   atpserver --to HOST --port-table "CHECK FIRST COUNT" [--relay-port PORT]... [--bind ADDRESS]
//
// The second form stands in front of the optimisation server's TCP port table (the line that
// tests/peers/optserver prints first): its check port, its COUNT login ports from FIRST and
// any relay ports, each served on the UDP port of the same number and relayed to that TCP
// port of HOST, so that one peer carries a client's check, login and relayed requests.
//
// Prints "listening PORT..." (every UDP port, in that order) once all are open, and "closed N
// clean" (or "closed N aborted") when connection N has closed, so that tests can wait on its
// output.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "host/false_reports.h"

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "AtpLifecycle.h"
#include "AtpRelay.h"
#include "AtpSetupResponder.h"
#include "AtpWire.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/winsock.h"
#include "transport/WinsockHelpers.h"

namespace {

constexpr int kConnections = 64;
constexpr DWORD kCloseLinger = 20000;

struct Options {
    uint32_t bindAddress = INADDR_ANY;  // host order
    std::string toHost;
    // UDP ports served, each relayed to the TCP port at the same index.
    std::vector<uint16_t> ports;
    std::vector<uint16_t> toPorts;
};

std::mutex g_printLock;

void Print(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_printLock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool SendAll(ws::SOCKET s, const char* data, int length) {
    while (length > 0) {
        const int n = ws::send(s, data, length, 0);
        if (n <= 0) return false;
        data += n;
        length -= n;
    }
    return true;
}

// Relays one established connection to a new TCP connection, both ways, then closes both.
void Relay(AtpEngine& engine, std::shared_ptr<AtpConnection> c, std::string toHost, uint16_t toPort,
           int number) {
    ws::SOCKET tcp = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ws::hostent* host = ws::gethostbyname(toHost.c_str());
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(toPort);
    if (host != nullptr) std::memcpy(&to.sin_addr, host->h_addr_list[0], 4);
    if (tcp == INVALID_SOCKET || host == nullptr ||
        ws::connect(tcp, reinterpret_cast<ws::sockaddr*>(&to), sizeof to) != 0) {
        Print("relay " + std::to_string(number) + " cannot reach " + toHost);
        if (tcp != INVALID_SOCKET) ws::closesocket(tcp);
        AtpCloseConnection(engine, c, 0, 0);
        return;
    }

    // ATP to TCP on a thread of its own; TCP to ATP here.
    std::thread up([c, tcp] {
        std::vector<char> buffer(16384);
        for (;;) {
            const int n = c->TakeData(reinterpret_cast<uint8_t*>(buffer.data()),
                                      static_cast<int>(buffer.size()), 1000, 0);
            if (n > 0) {
                if (!SendAll(tcp, buffer.data(), n)) break;
                continue;
            }
            if (n == 0) {
                ws::shutdown(tcp, SD_SEND);
                break;
            }
            if (ws::WSAGetLastError() != WSAEWOULDBLOCK) {
                // The connection failed or was given up: the TCP side ends too.
                ws::shutdown(tcp, SD_BOTH);
                break;
            }
        }
    });
    AtpRelayTcpToAtp(tcp, *c);
    AtpEndSending(*c, 1000);
    up.join();
    const bool clean = !c->Has(ATP_DEAD);
    AtpCloseConnection(engine, c, 1, kCloseLinger);
    const bool finished = clean && c->Has(ATP_FIN_ACKED) && c->Has(ATP_PEER_FIN_READ);
    ws::closesocket(tcp);
    Print("closed " + std::to_string(number) + (finished ? " clean" : " aborted"));
}

bool ParseOptions(int argc, char** argv, Options& options) {
    std::string table;
    std::vector<uint16_t> relays;
    uint16_t port = 9010;
    uint16_t toPort = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--port") {
            port = static_cast<uint16_t>(std::atoi(value.c_str()));
        } else if (name == "--bind") {
            options.bindAddress = ws::ntohl(ws::inet_addr(value.c_str()));
        } else if (name == "--to") {
            const size_t colon = value.rfind(':');
            options.toHost = value.substr(0, colon);
            if (colon != std::string::npos)
                toPort = static_cast<uint16_t>(std::atoi(value.c_str() + colon + 1));
        } else if (name == "--port-table") {
            table = value;
        } else if (name == "--relay-port") {
            relays.push_back(static_cast<uint16_t>(std::atoi(value.c_str())));
        } else {
            return false;
        }
    }
    if (options.toHost.empty()) return false;
    if (table.empty()) {
        if (toPort == 0 || !relays.empty()) return false;
        options.ports = {port};
        options.toPorts = {toPort};
        return true;
    }
    std::istringstream in(table);
    int check = 0, first = 0, count = 0;
    if (!(in >> check >> first >> count) || check <= 0 || first <= 0 || count < 0 ||
        first + count > 65536 || toPort != 0)
        return false;
    options.ports.push_back(static_cast<uint16_t>(check));
    for (int p = first; p < first + count; ++p) options.ports.push_back(static_cast<uint16_t>(p));
    options.ports.insert(options.ports.end(), relays.begin(), relays.end());
    options.toPorts = options.ports;
    return true;
}

void SendSetup(ws::SOCKET s, const ws::sockaddr_in& to, const AtpSetupPacket& packet) {
    uint8_t bytes[ATP_SETUP_SIZE];
    AtpEncodeSetup(packet, bytes);
    ws::sendto(s, reinterpret_cast<const char*>(bytes), ATP_SETUP_SIZE, 0,
               reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
}

std::atomic<int> g_connections{0};

// Answers set-up packets on one UDP port and starts a relay to `toPort` for each connection.
void Serve(AtpEngine& engine, ws::SOCKET listener, const Options& options, uint16_t toPort) {
    AtpSetupResponder responder(engine, options.bindAddress);
    for (;;) {
        uint8_t bytes[64];
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = ws::recvfrom(listener, reinterpret_cast<char*>(bytes), sizeof bytes, 0,
                                   reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
        if (n == SOCKET_ERROR) {
            if (ws::WSAGetLastError() == WSAEMSGSIZE || ws::WSAGetLastError() == WSAECONNRESET)
                continue;
            return;
        }
        AtpSetupPacket packet;
        if (!AtpDecodeSetup(bytes, static_cast<size_t>(n), packet) || !AtpServerAccepts(packet))
            continue;
        const AtpSetupResponder::Outcome outcome = responder.Handle(packet, from);
        if (outcome.answered) SendSetup(listener, from, outcome.answer);
        if (outcome.established)
            std::thread(Relay, std::ref(engine), outcome.established, options.toHost, toPort,
                        ++g_connections)
                .detach();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: atpserver --to HOST:PORT [--port UDP-PORT] [--bind ADDRESS]\n"
                     "       atpserver --to HOST --port-table \"CHECK FIRST COUNT\" "
                     "[--relay-port PORT]... [--bind ADDRESS]\n");
        return 2;
    }
    ws::WSADATA data{};
    if (ws::WSAStartup(MAKEWORD(1, 1), &data) != 0) return 1;
    AtpEngine engine;
    if (!engine.Start(kConnections, ATP_RULES_WINDOWS_CE, true, kConnections)) {
        std::fprintf(stderr, "atpserver: the engine did not start\n");
        return 1;
    }
    std::vector<ws::SOCKET> listeners;
    std::string listening = "listening";
    for (uint16_t port : options.ports) {
        const ws::SOCKET listener = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        const ws::sockaddr_in local = MakeInetAddress(options.bindAddress, port);
        if (listener == INVALID_SOCKET ||
            ws::bind(listener, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) != 0) {
            std::fprintf(stderr, "atpserver: cannot bind UDP port %u\n", port);
            return 1;
        }
        ws::sockaddr_in bound{};
        int boundLength = sizeof bound;
        ws::getsockname(listener, reinterpret_cast<ws::sockaddr*>(&bound), &boundLength);
        HOST_STRING_COPY_FALSE_REPORTS_BEGIN
        // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
        listening += " " + std::to_string(ws::ntohs(bound.sin_port));
        HOST_STRING_COPY_FALSE_REPORTS_END
        listeners.push_back(listener);
    }
    Print(listening);

    std::vector<std::thread> servers;
    for (size_t i = 0; i < listeners.size(); ++i)
        servers.emplace_back(Serve, std::ref(engine), listeners[i], std::cref(options),
                             options.toPorts[i]);
    for (std::thread& t : servers) t.join();
    engine.Stop();
    ws::WSACleanup();
    return 0;
}
