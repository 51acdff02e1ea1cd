// The server peer's answers to set-up packets, one client address and port at a time.
#include "AtpSetupResponder.h"

#include <algorithm>

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "AtpLifecycle.h"
#include "AtpTicks.h"
#include "transport/WinsockHelpers.h"

AtpSetupResponder::AtpSetupResponder(AtpEngine& engine, uint32_t bindAddress)
    : engine_(engine), bindAddress_(bindAddress) {}

bool AtpSetupResponder::Fresh(SetUp& setup) {
    setup = SetUp{};
    if (!engine_.CanRegister()) return false;
    setup.connection = AtpMakeConnection(engine_);
    if (!setup.connection) return false;
    const ws::sockaddr_in any = MakeInetAddress(bindAddress_, 0);
    const ws::SOCKET s = setup.connection->socket.load();
    ws::sockaddr_in name{};
    int nameLength = sizeof name;
    if (ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&any), sizeof any) != 0 ||
        ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&name), &nameLength) != 0) {
        setup = SetUp{};
        return false;
    }
    setup.dataPort = ws::ntohs(name.sin_port);
    return true;
}

AtpSetupResponder::Outcome AtpSetupResponder::Handle(const AtpSetupPacket& packet,
                                                     const ws::sockaddr_in& from) {
    Outcome outcome;
    SetUp& setup = setups_[std::make_pair(from.sin_addr.s_addr, ws::ntohs(from.sin_port))];
    if (packet.type == ATP_SETUP_REQUEST) {
        const bool repeated = setup.connection && packet.attempt == setup.attempt &&
                              packet.senderTick == setup.requestTick;
        // A request answered already that comes again (the link doubled it, or our reply was
        // lost) gets the same reply; once its set-up is through it is stale and left alone.
        if (repeated && setup.established) return outcome;
        if (!repeated) {
            if (setup.established) {
                // The client starts again: it never saw our accept, or it is done with that
                // connection. Anything the old connection sent now would land on a socket that
                // waits for set-up packets, so it ends without a word.
                setup.connection->Fail();
            }
            if (setup.established || !setup.connection) {
                if (!Fresh(setup)) return outcome;
            }
            setup.attempt = packet.attempt;
            setup.requestTick = packet.senderTick;
            setup.largest = std::min<uint16_t>(packet.largestDatagram, AtpEngine::kReceiveSize);
            setup.replyTick = AtpNow();
        }
        outcome.answered = true;
        outcome.answer.type = ATP_SETUP_REPLY;
        outcome.answer.attempt = packet.attempt;
        outcome.answer.largestDatagram = setup.largest;
        outcome.answer.senderTick = setup.replyTick;
        outcome.answer.serverTick = setup.replyTick;
        outcome.answer.optionWord = packet.optionWord;
        return outcome;
    }

    // A confirm: the accept names the data port; a repeated confirm gets the same answer.
    if (!setup.connection || packet.attempt != setup.attempt) return outcome;
    outcome.answered = true;
    outcome.answer.type = ATP_SETUP_ACCEPT;
    outcome.answer.attempt = packet.attempt;
    outcome.answer.largestDatagram = setup.largest;
    outcome.answer.senderTick = AtpNow();
    outcome.answer.dataPort = setup.dataPort;
    outcome.answer.serverTick = outcome.answer.senderTick;
    outcome.answer.optionWord = packet.optionWord;
    if (setup.established) return outcome;
    std::shared_ptr<AtpConnection> c = setup.connection;
    c->peerAddress = from.sin_addr.s_addr;
    c->peerPort = ws::ntohs(from.sin_port);
    c->largestDatagram = setup.largest;
    // The server's view of the handshake: its reply to the confirm, and the client's request
    // to its confirm.
    const uint32_t e = AtpSpan(AtpNow(), setup.replyTick);
    const uint32_t f = AtpSpan(packet.senderTick, setup.requestTick);
    if (!c->InitialiseState(e, f, engine_.AverageStep()) || !engine_.Register(c)) {
        setup = SetUp{};
        outcome.answered = false;
        return outcome;
    }
    setup.established = true;
    outcome.established = c;
    return outcome;
}
