// The server peer's relay from a TCP connection into an ATP connection.
#pragma once

#include "host/winsock.h"

class AtpConnection;

// Queues on `c` what `tcp` receives, until the TCP side ends or fails, or the connection
// refuses more. Reads ask for whole segments (as many as fit in about 16 KB), so that a TCP
// sender that keeps up fills every segment but the last of the stream. Returns whether all
// that was read was queued.
bool AtpRelayTcpToAtp(ws::SOCKET tcp, AtpConnection& c);
