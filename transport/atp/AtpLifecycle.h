// The life of a connection outside the data transfer: making it with its UDP socket, the
// client's four-packet set-up with the server, ending the sending direction, and closing.
#pragma once

#include <cstdint>
#include <memory>

#include "AtpWire.h"
#include "host/winsock.h"

class AtpConnection;
class AtpEngine;

// A new connection object with a non-blocking UDP socket of its own; null (error set) when
// the socket cannot be made.
std::shared_ptr<AtpConnection> AtpMakeConnection(AtpEngine& engine);

// Sets the connection up with the server at `address` (network order) and `port` and enters
// it in the engine. False with the Winsock error of the failing step.
bool AtpConnect(AtpEngine& engine, const std::shared_ptr<AtpConnection>& connection,
                uint32_t address, uint16_t port, uint32_t largestDatagram);

// Ends the sending direction: queues the end of stream (waiting up to ms for a send slot).
void AtpEndSending(AtpConnection& connection, uint32_t ms);

// Closes: how 0 in the background, any other value waiting up to linger in each phase.
void AtpCloseConnection(AtpEngine& engine, const std::shared_ptr<AtpConnection>& connection,
                        int how, uint32_t lingerMs);
