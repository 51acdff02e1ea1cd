// The browser side of one proxy relay, without its sockets: takes the bytes the browser sends
// and turns them into what the relay does next: open a host connection, send bytes to the
// host, answer the browser, or end.
//
// GET, HEAD and POST requests arrive in the absolute form that browsers send to a proxy; each
// is passed on in origin form with the device line after its request line, once its whole
// header has arrived. A request body is passed on by its Content-Length or its chunks, byte for
// byte, zero bytes included, and is never taken for requests. CONNECT is answered by the relay and
// the connection then carries bytes both ways unchanged. Bytes that are no request are passed on
// unchanged on the host connection, and end the relay when there is none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "HttpFraming.h"
#include "host/wintypes.h"

// The relay's answer to a CONNECT request, sent before the tunnel opens.
inline constexpr char PROXY_CONNECT_ANSWER[] =
    "HTTP/1.0 200 Connection established\nProxy-Agent: Halvoran\r\n\r\n";

// Limits on what is kept while a request is incomplete; a browser that sends more without
// ending its line or header loses its connection.
inline constexpr size_t kMaxRequestLine = 16 * 1024;
inline constexpr size_t kMaxRequestHeader = 64 * 1024;

// Where a request goes.
struct RelayTarget {
    std::string host;
    DWORD port = 0;
    // Through the server-side transport to the optimisation server; else to the origin host.
    bool viaServer = false;

    bool operator==(const RelayTarget&) const = default;
};

struct RelayAction {
    enum Kind {
        // A request for `target` begins (or a tunnel to it): have a host connection to it, a new
        // one when it differs.
        Connect,
        ToHost,  // send `bytes` on the host connection
        ToBrowser,
        End,  // the request cannot be served: close both sides
    };
    Kind kind;
    std::string bytes;
    RelayTarget target;
    // Connect: the request is a HEAD, whose answer has no body.
    bool head = false;
    // Connect: a CONNECT request, whose tunnel has a host connection of its own.
    bool tunnel = false;
};

// The first line's words as the proxy understands them.
struct RequestLine {
    std::string method;
    std::string version;
    std::string path;  // from the first "/" after the host; "/" when the URL has none
    std::string host;
    DWORD port = 0;
    bool isConnect = false;
};

// The request line's three words (method, URL or CONNECT target, version) as a request the proxy
// can relay: GET, HEAD or POST with an http:// or https:// URL, or CONNECT host[:port]. A URL
// without a port takes `defaultPort`, and a port of 0 becomes 80. False for any other method,
// a URL without scheme or host, or a port that is not a number up to 65535.
bool ParseHttpHeader(std::string_view method, std::string_view url, std::string_view version,
                     DWORD defaultPort, RequestLine& out);

// The header line that names the device: "\r\nUA-HV: " with the device number, then the
// origin-server number and the model code, each with at least three digits, and "\r\n".
std::string DeviceLine(DWORD device, DWORD originServer, DWORD modelCode);

class CRequestReader {
public:
    // `serverHost` null for a relay to the origin hosts.
    CRequestReader(const char* serverHost, DWORD serverPort, std::string deviceLine);

    // Takes bytes from the browser and appends the actions they lead to. After an End
    // action nothing more is taken.
    void Feed(const char* data, size_t length, std::vector<RelayAction>& actions);

    // A request is partly read, or its header or body is being passed on.
    bool InRequest() const {
        return m_state == State::Header || m_state == State::Body || m_state == State::Chunked;
    }
    // Part of a request line or header has arrived, not yet all of it.
    bool InHeader() const {
        return m_state == State::Header || m_state == State::ConnectHeader ||
               (m_state == State::Idle && !m_pending.empty());
    }
    bool InTunnel() const { return m_state == State::Tunnel; }
    bool Ended() const { return m_state == State::Ended; }

private:
    enum class State { Idle, Header, Body, Chunked, ConnectHeader, Tunnel, Ended };

    // Each handles the start of m_pending; false when it needs more bytes.
    bool TakeRequestLine(std::vector<RelayAction>& actions);
    bool TakeHeader(std::vector<RelayAction>& actions);
    bool TakeConnectHeader(std::vector<RelayAction>& actions);
    size_t ScanHeader(std::vector<RelayAction>& actions);
    void End(std::vector<RelayAction>& actions);

    std::string m_serverHost;
    bool m_bUseServer;
    DWORD m_dwServerPort;
    std::string m_deviceLine;

    State m_state = State::Idle;
    std::string m_pending;
    RequestLine m_line;
    // Bytes of the request line, its line end included, at the start of m_pending.
    size_t m_lineLength = 0;
    // Where the header scan goes on when more bytes arrive.
    size_t m_scanPos = 0;
    // -1 until a Content-Length line is seen.
    long long m_contentLength = -1;
    unsigned long long m_bodyLeft = 0;
    TransferCoding m_coding = TransferCoding::None;
    CChunkedBody m_chunked;
    bool m_bHaveHost = false;
};
