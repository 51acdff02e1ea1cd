// The server's half of the four-packet ATP set-up, as the server peer answers it on one UDP
// port: a reply to each request, and an accept naming a data port of its own to each confirm.
//
// A client that asks again after its set-up went through (its accept was lost) gets a fresh
// connection; the one it gave up is made dead without a word, so that none of its datagrams
// reach the client's socket while that socket still waits for set-up packets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "AtpWire.h"
#include "host/winsock.h"

class AtpConnection;
class AtpEngine;

class AtpSetupResponder {
public:
    // Data sockets are bound to `bindAddress` (host order).
    AtpSetupResponder(AtpEngine& engine, uint32_t bindAddress);

    struct Outcome {
        bool answered = false;  // `answer` is to go back to the client
        AtpSetupPacket answer;
        // Set when this packet completed a set-up: the connection, open and registered.
        std::shared_ptr<AtpConnection> established;
    };
    // One valid set-up packet (already decoded) from the client at `from`.
    Outcome Handle(const AtpSetupPacket& packet, const ws::sockaddr_in& from);

private:
    struct SetUp {
        std::shared_ptr<AtpConnection> connection;
        uint16_t dataPort = 0;
        uint8_t attempt = 0;
        uint32_t requestTick = 0;  // the client's tick in the request answered
        uint32_t replyTick = 0;    // our tick in the reply
        uint16_t largest = 0;
        bool established = false;
    };
    bool Fresh(SetUp& setup);

    AtpEngine& engine_;
    uint32_t bindAddress_;
    std::map<std::pair<uint32_t, uint16_t>, SetUp> setups_;
};
