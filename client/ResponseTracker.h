// Follows the answers that a host sends back on one connection of a relay, without changing a
// byte, so that the relay knows whether the host still owes the browser an answer. A browser
// may send its next requests, to another host too, before the answers to the earlier ones have
// come; the relay moves to the other host only once this connection owes nothing.
#pragma once

#include <deque>
#include <string>

#include "HttpFraming.h"

class CResponseTracker {
public:
    // A request went to the host; `head` when its answer has no body.
    void Expect(bool head);
    // The connection carries a tunnel from now on, which ends only when the host closes.
    void Tunnel();
    // Bytes from the host.
    void Take(const char* data, size_t length);
    // The host has closed the connection: true when every answer owed had come whole before.
    // False when one was cut short, and when the last one ran to the close: the browser can
    // tell where that one ends only by the close of its own connection.
    bool HostClosed() const;
    // The host owes an answer, or is sending one.
    bool Owed() const { return !m_heads.empty() || m_state != State::Idle; }

private:
    enum class State {
        Idle,        // between answers
        Header,      // an answer's status line and header lines
        Body,        // an answer body of known length
        Chunked,     // an answer body in chunks
        UntilClose,  // a body (or tunnel) that ends when the host closes; also bytes not
                     // understood, after which only the close tells where they end
    };

    // Handles a complete header, from its status line to its empty line.
    void EndHeader(std::string_view header);

    State m_state = State::Idle;
    // One entry per request whose answer has not begun: whether it was a HEAD.
    std::deque<bool> m_heads;
    // A header not yet ended, and where its lines not yet looked at begin.
    std::string m_header;
    size_t m_scanPos = 0;
    unsigned long long m_bodyLeft = 0;
    CChunkedBody m_chunked;
};
