// The server side of ATP for tests and benchmarks: answers the four-packet set-up on a UDP
// port, runs the same data engine as the client library, and relays each ATP connection's byte
// stream to a TCP address.
//
//   atpserver --to HOST:PORT [--port UDP-PORT] [--bind ADDRESS]
//
// Prints "listening PORT" once the set-up port is open, and "closed N clean" (or "closed N
// aborted") when connection N has closed, so that tests can wait on its output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "AtpLifecycle.h"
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
    uint16_t port = 9010;
    std::string toHost;
    uint16_t toPort = 0;
};

// A client's set-up in progress, or done, by the client's address and port.
struct SetUp {
    std::shared_ptr<AtpConnection> connection;
    uint16_t dataPort = 0;
    uint8_t attempt = 0;
    uint32_t replyTick = 0;    // our tick in the reply
    uint32_t requestTick = 0;  // the client's tick in its request
    uint16_t largest = 0;
    bool established = false;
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
void Relay(AtpEngine& engine, std::shared_ptr<AtpConnection> c, Options options, int number) {
    ws::SOCKET tcp = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ws::hostent* host = ws::gethostbyname(options.toHost.c_str());
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(options.toPort);
    if (host != nullptr) std::memcpy(&to.sin_addr, host->h_addr_list[0], 4);
    if (tcp == INVALID_SOCKET || host == nullptr ||
        ws::connect(tcp, reinterpret_cast<ws::sockaddr*>(&to), sizeof to) != 0) {
        Print("relay " + std::to_string(number) + " cannot reach " + options.toHost);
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
            if (ws::WSAGetLastError() != WSAEWOULDBLOCK) break;
        }
    });
    std::vector<char> buffer(16384);
    for (;;) {
        const int n = ws::recv(tcp, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n <= 0) break;
        int queued = 0;
        while (queued < n) {
            const int q = c->QueueData(reinterpret_cast<const uint8_t*>(buffer.data() + queued),
                                       n - queued, 1000);
            if (q > 0) {
                queued += q;
            } else if (q == SOCKET_ERROR && ws::WSAGetLastError() != WSAEWOULDBLOCK) {
                break;
            }
        }
        if (queued < n) break;
    }
    AtpEndSending(*c, 1000);
    up.join();
    const bool clean = !c->Has(ATP_DEAD);
    AtpCloseConnection(engine, c, 1, kCloseLinger);
    const bool finished = clean && c->Has(ATP_FIN_ACKED) && c->Has(ATP_PEER_FIN_READ);
    ws::closesocket(tcp);
    Print("closed " + std::to_string(number) + (finished ? " clean" : " aborted"));
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--port") {
            options.port = static_cast<uint16_t>(std::atoi(value.c_str()));
        } else if (name == "--bind") {
            options.bindAddress = ws::ntohl(ws::inet_addr(value.c_str()));
        } else if (name == "--to") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos) return false;
            options.toHost = value.substr(0, colon);
            options.toPort = static_cast<uint16_t>(std::atoi(value.c_str() + colon + 1));
        } else {
            return false;
        }
    }
    return !options.toHost.empty() && options.toPort != 0;
}

void SendSetup(ws::SOCKET s, const ws::sockaddr_in& to, const AtpSetupPacket& packet) {
    uint8_t bytes[ATP_SETUP_SIZE];
    AtpEncodeSetup(packet, bytes);
    ws::sendto(s, reinterpret_cast<const char*>(bytes), ATP_SETUP_SIZE, 0,
               reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: atpserver --to HOST:PORT [--port UDP-PORT] [--bind ADDRESS]\n");
        return 2;
    }
    ws::WSADATA data{};
    if (ws::WSAStartup(MAKEWORD(1, 1), &data) != 0) return 1;
    AtpEngine engine;
    if (!engine.Start(kConnections, ATP_RULES_WINDOWS_CE, true, kConnections)) {
        std::fprintf(stderr, "atpserver: the engine did not start\n");
        return 1;
    }
    const ws::SOCKET listener = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const ws::sockaddr_in local = MakeInetAddress(options.bindAddress, options.port);
    if (listener == INVALID_SOCKET ||
        ws::bind(listener, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "atpserver: cannot bind UDP port %u\n", options.port);
        return 1;
    }
    ws::sockaddr_in bound{};
    int boundLength = sizeof bound;
    ws::getsockname(listener, reinterpret_cast<ws::sockaddr*>(&bound), &boundLength);
    Print("listening " + std::to_string(ws::ntohs(bound.sin_port)));

    std::map<std::pair<uint32_t, uint16_t>, SetUp> setups;
    int number = 0;
    for (;;) {
        uint8_t bytes[64];
        ws::sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = ws::recvfrom(listener, reinterpret_cast<char*>(bytes), sizeof bytes, 0,
                                   reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
        if (n == SOCKET_ERROR) {
            if (ws::WSAGetLastError() == WSAEMSGSIZE || ws::WSAGetLastError() == WSAECONNRESET)
                continue;
            break;
        }
        AtpSetupPacket packet;
        if (!AtpDecodeSetup(bytes, static_cast<size_t>(n), packet) || !AtpServerAccepts(packet))
            continue;
        const auto client = std::make_pair(from.sin_addr.s_addr, ws::ntohs(from.sin_port));
        SetUp& setup = setups[client];
        if (packet.type == ATP_SETUP_REQUEST) {
            if (setup.established || !setup.connection) {
                // A new connection, or the client gave up on the last one and starts again.
                if (setup.established) AtpCloseConnection(engine, setup.connection, 0, 0);
                setup = SetUp{};
                if (!engine.CanRegister()) continue;
                setup.connection = AtpMakeConnection(engine);
                if (!setup.connection) continue;
                const ws::sockaddr_in any = MakeInetAddress(options.bindAddress, 0);
                const ws::SOCKET s = setup.connection->socket.load();
                ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&any), sizeof any);
                ws::sockaddr_in name{};
                int nameLength = sizeof name;
                ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&name), &nameLength);
                setup.dataPort = ws::ntohs(name.sin_port);
            }
            setup.attempt = packet.attempt;
            setup.requestTick = packet.senderTick;
            setup.largest = std::min<uint16_t>(packet.largestDatagram, AtpEngine::kReceiveSize);
            setup.replyTick = AtpNow();
            AtpSetupPacket reply;
            reply.type = ATP_SETUP_REPLY;
            reply.attempt = packet.attempt;
            reply.largestDatagram = setup.largest;
            reply.senderTick = setup.replyTick;
            reply.serverTick = setup.replyTick;
            reply.optionWord = packet.optionWord;
            SendSetup(listener, from, reply);
            continue;
        }
        // A confirm: the accept names the data port; a repeated confirm gets the same answer.
        if (!setup.connection || packet.attempt != setup.attempt) continue;
        AtpSetupPacket accept;
        accept.type = ATP_SETUP_ACCEPT;
        accept.attempt = packet.attempt;
        accept.largestDatagram = setup.largest;
        accept.senderTick = AtpNow();
        accept.dataPort = setup.dataPort;
        accept.serverTick = accept.senderTick;
        accept.optionWord = packet.optionWord;
        SendSetup(listener, from, accept);
        if (setup.established) continue;
        std::shared_ptr<AtpConnection> c = setup.connection;
        c->peerAddress = from.sin_addr.s_addr;
        c->peerPort = ws::ntohs(from.sin_port);
        c->largestDatagram = setup.largest;
        // The server's view of the handshake: its reply to the confirm, and the client's
        // request to its confirm.
        const uint32_t e = AtpElapsed(AtpNow(), setup.replyTick);
        const uint32_t f = AtpElapsed(packet.senderTick, setup.requestTick);
        if (!c->InitialiseState(e, f, engine.AverageStep()) || !engine.Register(c)) {
            setup = SetUp{};
            continue;
        }
        setup.established = true;
        std::thread(Relay, std::ref(engine), c, options, ++number).detach();
    }
    engine.Stop();
    ws::WSACleanup();
    return 0;
}
