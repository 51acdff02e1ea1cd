// Helpers for driving ATP engines by hand on the virtual clock: engines without threads, raw
// UDP peers that see every datagram, and a link between two engines that can duplicate,
// reorder, drop and inject datagrams, seeded so that runs repeat.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "AtpLifecycle.h"
#include "host/clock.h"
#include "host/winsock.h"
#include "support/device_fixture.h"

namespace atp_drive {

using Bytes = std::vector<uint8_t>;

inline ws::sockaddr_in Loopback(uint16_t port) {
    ws::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ws::htons(port);
    a.sin_addr.s_addr = ws::htonl(INADDR_LOOPBACK);
    return a;
}

inline uint16_t PortOf(ws::SOCKET s) {
    ws::sockaddr_in a{};
    int length = sizeof a;
    ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &length);
    return ws::ntohs(a.sin_port);
}

// A UDP socket on 127.0.0.1 that the test reads and writes itself.
class RawPeer {
public:
    RawPeer() {
        s_ = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        const ws::sockaddr_in a = Loopback(0);
        ws::bind(s_, reinterpret_cast<const ws::sockaddr*>(&a), sizeof a);
        ws::u_long on = 1;
        ws::ioctlsocket(s_, FIONBIO, &on);
        port_ = PortOf(s_);
    }
    ~RawPeer() { ws::closesocket(s_); }
    uint16_t Port() const { return port_; }
    ws::SOCKET Socket() const { return s_; }

    // Every datagram waiting, with the port it came from.
    std::vector<std::pair<Bytes, uint16_t>> Drain() {
        std::vector<std::pair<Bytes, uint16_t>> all;
        for (;;) {
            uint8_t buffer[2048];
            ws::sockaddr_in from{};
            int length = sizeof from;
            const int n = ws::recvfrom(s_, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                       reinterpret_cast<ws::sockaddr*>(&from), &length);
            if (n < 0) return all;
            all.emplace_back(Bytes(buffer, buffer + n), ws::ntohs(from.sin_port));
        }
    }
    void SendTo(uint16_t port, const Bytes& bytes) {
        const ws::sockaddr_in to = Loopback(port);
        ws::sendto(s_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                   0, reinterpret_cast<const ws::sockaddr*>(&to), sizeof to);
    }

private:
    ws::SOCKET s_ = INVALID_SOCKET;
    uint16_t port_ = 0;
};

// An open connection on 127.0.0.1 whose peer is `peerPort`, set up as if the handshake had
// measured a round trip of e and a server interval of f.
inline std::shared_ptr<AtpConnection> OpenConnection(AtpEngine& engine, uint16_t peerPort,
                                                     uint32_t e, uint32_t f) {
    auto c = AtpMakeConnection(engine);
    const ws::sockaddr_in a = Loopback(0);
    ws::bind(c->socket.load(), reinterpret_cast<const ws::sockaddr*>(&a), sizeof a);
    c->peerAddress = ws::htonl(INADDR_LOOPBACK);
    c->peerPort = peerPort;
    c->largestDatagram = 1472;
    EXPECT_TRUE(c->InitialiseState(e, f, engine.AverageStep()));
    EXPECT_TRUE(engine.Register(c));
    return c;
}

inline uint16_t LocalPort(const AtpConnection& c) {
    return PortOf(c.socket.load());
}

// A device, Winsock, and the virtual clock from kStart, moved by every sleep: the home of engines
// driven by hand. Engines started here are stopped before the clock goes back to real time.
class VirtualClockTest : public testing_support::DeviceTest {
protected:
    // A multiple of the 32 ms tick, so that wheel times and clock agree.
    static constexpr uint64_t kStart = 1u << 20;

    void SetUp() override {
        DeviceTest::SetUp();
        ws::WSADATA data{};
        ws::WSAStartup(MAKEWORD(1, 1), &data);
        host::UseVirtualClock(kStart, 0, /*autoAdvanceSleep=*/true);
    }
    void TearDown() override {
        for (AtpEngine* engine : started_) engine->Stop();
        host::UseRealClock();
        ws::WSACleanup();
        DeviceTest::TearDown();
    }
    // Starts an engine without threads for `connections` and gives its wheel a time.
    bool StartEngine(AtpEngine& engine, int connections) {
        if (!engine.Start(connections, ATP_RULES_WINDOWS_CE, false)) return false;
        started_.push_back(&engine);
        engine.AdvanceWheel();
        return true;
    }

private:
    std::vector<AtpEngine*> started_;
};

// One 32 ms step of an engine's threads: arrivals (the receiver takes one datagram per socket
// per wait, and waits again at once), the wheel, the transmit pass.
inline void Drive(AtpEngine& engine) {
    while (engine.PollSockets(0) > 0) {
    }
    engine.AdvanceWheel();
    engine.RunTransmitPass();
}

// Two sockets between two connections that pass datagrams on, with faults, once per step.
class Link {
public:
    struct Faults {
        double loss = 0;       // dropped
        double duplicate = 0;  // sent twice
        double reorder = 0;    // held back one step
        double replay = 0;     // an earlier datagram of the same direction sent again
        double junk = 0;       // a malformed datagram from the peer's address
        double foreign = 0;    // random bytes from a stranger's address
    };
    Link(uint32_t seed, Faults faults) : random_(seed), faults_(faults) {}
    RawPeer toA;  // the side A's connection talks to
    RawPeer toB;  // the side B's connection talks to
    RawPeer stranger;
    uint16_t portA = 0;  // A's connection
    uint16_t portB = 0;

    void Pass() {
        Forward(toA, toB, portB, heldForB_, historyForB_);
        Forward(toB, toA, portA, heldForA_, historyForA_);
    }
    size_t injected = 0;

private:
    bool Chance(double p) {
        return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p;
    }

    Bytes Junk() {
        // Datagrams the decoder refuses, or that no acknowledgement range can take.
        static const Bytes kinds[] = {
            {}, {0x41}, {0x80}, {0x8A, 1, 2, 3, 4, 5, 6}, {0xC1, 0, 0xC2, 0, 1}};
        Bytes b = kinds[random_() % 5];
        if (b.empty() && Chance(0.5)) b.assign(1600, 0x55);  // longer than any datagram
        return b;
    }

    void Forward(RawPeer& from, RawPeer& out, uint16_t to, std::deque<Bytes>& held,
                 std::deque<Bytes>& history) {
        for (Bytes& b : held) out.SendTo(to, b);
        held.clear();
        for (auto& [bytes, port] : from.Drain()) {
            (void)port;
            history.push_back(bytes);
            if (history.size() > 4) history.pop_front();
            if (Chance(faults_.loss)) continue;
            if (Chance(faults_.reorder)) {
                held.push_back(bytes);
                continue;
            }
            out.SendTo(to, bytes);
            if (Chance(faults_.duplicate)) out.SendTo(to, bytes);
        }
        if (!history.empty() && Chance(faults_.replay)) {
            out.SendTo(to, history[random_() % history.size()]);
            ++injected;
        }
        if (Chance(faults_.junk)) {
            out.SendTo(to, Junk());
            ++injected;
        }
        if (Chance(faults_.foreign)) {
            Bytes b(1 + random_() % 1500);
            for (uint8_t& x : b) x = static_cast<uint8_t>(random_());
            stranger.SendTo(to, b);
            ++injected;
        }
    }

    std::mt19937 random_;
    Faults faults_;
    std::deque<Bytes> heldForA_, heldForB_, historyForA_, historyForB_;
};

}  // namespace atp_drive
