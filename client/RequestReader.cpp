/*
 * Turns the browser's byte stream into an ordered list of relay actions, with a state machine that
 * Feed drives over one buffer, m_pending. Feed appends the new bytes and lets the current state
 * use up the front of the buffer until more input is needed, so several requests in one read give
 * their actions in order. A request line leads to a header state, and what the header scan finds
 * picks the next one: a counted body, a chunked body or Idle again. CONNECT leads to a tunnel
 * state that has no way out, and End makes later input ignored.
 */
#include "RequestReader.h"

#include <cstdio>

#include "HttpFraming.h"
#include "TraceLog.h"

namespace {

// Splits the request line at runs of spaces; at most `count` words are kept.
size_t SplitWords(std::string_view line, std::string_view* words, size_t count) {
    size_t found = 0;
    size_t pos = 0;
    while (found < count) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos) break;
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        // The words are views into the line, not copies. A fourth word is dropped, and entries
        // past the returned count stay unset.
        words[found++] = line.substr(pos, end - pos);
        pos = end;
    }
    return found;
}

}  // namespace

bool ParseHttpHeader(std::string_view method, std::string_view url, std::string_view version,
                     DWORD defaultPort, RequestLine& out) {
    CTraceScope trace(u"CHvProxySockets::ParseHttpHeader");
    std::string_view hostPort;
    std::string_view path;
    bool isConnect = false;
    if (EqualsNoCase(method, "get") || EqualsNoCase(method, "head") ||
        EqualsNoCase(method, "post")) {
        if (StartsWithNoCase(url, "http://"))
            hostPort = url.substr(7);
        else if (StartsWithNoCase(url, "https://"))
            hostPort = url.substr(8);
        else {
            trace.Error(u"No HostPort");
            return false;
        }
        const size_t slash = hostPort.find('/');
        path = slash == std::string_view::npos ? std::string_view("/") : hostPort.substr(slash);
        // With no slash this is substr(0, npos), which keeps the whole text.
        hostPort = hostPort.substr(0, slash);
    } else if (EqualsNoCase(method, "connect")) {
        isConnect = true;
        hostPort = url;
    } else {
        trace.Error(u"Unknown request type");
        return false;
    }

    DWORD port = defaultPort;
    const size_t colon = hostPort.find(':');
    const std::string_view host = hostPort.substr(0, colon);
    if (host.empty()) return false;
    if (colon != std::string_view::npos) {
        const std::string_view digits = hostPort.substr(colon + 1);
        // Five digits at most keep the sum below 100000, so it cannot overflow before the range
        // check.
        if (digits.size() > 5) return false;
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + static_cast<DWORD>(c - '0');
        }
        if (port > 65535) return false;
    }
    // Reached by "host:0", by "host:" with no digits, and by a default port of 0.
    if (port == 0) port = 80;

    // Copies are needed here: the caller's words point into its input buffer, which is erased
    // while the request is still in use.
    out.method.assign(method);
    out.version.assign(version);
    out.path.assign(path);
    out.host.assign(host);
    out.port = port;
    out.isConnect = isConnect;
    return true;
}

// The leading line end closes the request line that this text is appended to. Values 7, 5 and 42
// give "UA-HV: 7005042". Three ten-digit numbers need 42 bytes with the terminator, so the buffer
// holds any 32-bit values.
std::string DeviceLine(DWORD device, DWORD originServer, DWORD modelCode) {
    char line[48];
    std::snprintf(line, sizeof line, "\r\nUA-HV: %lu%03lu%03lu\r\n",
                  static_cast<unsigned long>(device), static_cast<unsigned long>(originServer),
                  static_cast<unsigned long>(modelCode));
    return line;
}

// A std::string must not be built from a null pointer, so null is stored as an empty string and
// m_bUseServer keeps the difference.
CRequestReader::CRequestReader(const char* serverHost, DWORD serverPort, std::string deviceLine)
    : m_serverHost(serverHost != nullptr ? serverHost : ""),
      m_bUseServer(serverHost != nullptr),
      m_dwServerPort(serverPort),
      m_deviceLine(std::move(deviceLine)) {}

// Actions appended earlier stay in front of the End action, so requests read before the failure
// are still in the list.
void CRequestReader::End(std::vector<RelayAction>& actions) {
    m_state = State::Ended;
    m_pending.clear();
    actions.push_back({RelayAction::End, {}, {}});
}

namespace {

// Joins bytes to a ToHost action only when it is the last one. A Connect in between starts a new
// action, so bytes never move to the host connection before it.
void AddToHost(std::vector<RelayAction>& actions, std::string_view bytes) {
    if (bytes.empty()) return;
    if (!actions.empty() && actions.back().kind == RelayAction::ToHost)
        actions.back().bytes.append(bytes);
    else
        actions.push_back({RelayAction::ToHost, std::string(bytes), {}});
}

}  // namespace

void CRequestReader::Feed(const char* data, size_t length, std::vector<RelayAction>& actions) {
    if (m_state == State::Ended) return;
    m_pending.append(data, length);
    for (;;) {
        switch (m_state) {
            case State::Idle:
                if (m_pending.empty() || !TakeRequestLine(actions)) return;
                break;
            case State::Header:
                if (!TakeHeader(actions)) return;
                break;
            case State::ConnectHeader:
                if (!TakeConnectHeader(actions)) return;
                break;
            case State::Body: {
                // The cast comes after the comparison, so the value is known to fit in size_t.
                // With 10 bytes left and 4 pending, 4 are sent and 6 remain for later calls.
                const size_t count = m_bodyLeft < m_pending.size() ? static_cast<size_t>(m_bodyLeft)
                                                                   : m_pending.size();
                AddToHost(actions, std::string_view(m_pending).substr(0, count));
                m_pending.erase(0, count);
                m_bodyLeft -= count;
                if (m_bodyLeft != 0) return;
                m_state = State::Idle;
                break;
            }
            case State::Chunked: {
                const size_t count = m_chunked.Take(m_pending.data(), m_pending.size());
                AddToHost(actions, std::string_view(m_pending).substr(0, count));
                m_pending.erase(0, count);
                if (m_chunked.Bad()) {
                    End(actions);
                    return;
                }
                // Bytes after the last chunk stay in m_pending and are read as the next request.
                if (!m_chunked.Done()) return;
                m_state = State::Idle;
                break;
            }
            case State::Tunnel:
                AddToHost(actions, m_pending);
                m_pending.clear();
                return;
            case State::Ended:
                return;
        }
    }
}

bool CRequestReader::TakeRequestLine(std::vector<RelayAction>& actions) {
    const size_t lineFeed = m_pending.find('\n');
    // The length is checked even when the line feed is there, since one large read can bring an
    // overlong line whole.
    if (lineFeed == std::string::npos || lineFeed > kMaxRequestLine) {
        if (m_pending.size() > kMaxRequestLine) End(actions);
        return false;
    }
    const std::string_view line = LineText(std::string_view(m_pending).substr(0, lineFeed));
    // An empty line between requests goes on like any other line that is no request; before
    // the first request there is nowhere to send it, and it is passed over.
    if (line.empty()) {
        if (m_bHaveHost) AddToHost(actions, std::string_view(m_pending).substr(0, lineFeed + 1));
        m_pending.erase(0, lineFeed + 1);
        return true;
    }
    std::string_view words[3];
    if (SplitWords(line, words, 3) < 3 ||
        !ParseHttpHeader(words[0], words[1], words[2], m_dwServerPort, m_line)) {
        // No request the proxy understands: it goes as it came to the host of the request
        // before; with none, there is nowhere to send it.
        if (!m_bHaveHost) {
            End(actions);
            return false;
        }
        // Everything pending goes out, not just this line. The state stays Idle, so the next bytes
        // fed are tried as a request line again.
        AddToHost(actions, m_pending);
        m_pending.clear();
        return false;
    }
    m_lineLength = lineFeed + 1;
    // These fields belong to one request. A length left over from an earlier POST would otherwise
    // give the next GET a body.
    m_scanPos = m_lineLength;
    m_contentLength = -1;
    m_coding = TransferCoding::None;
    m_state = m_line.isConnect ? State::ConnectHeader : State::Header;
    return true;
}

// Scans the header lines after the request line for the empty line that ends them.
// Returns the header's length (request line included), 0 while it is incomplete; ends the
// relay on a header that is too long or carries an unusable Content-Length.
size_t CRequestReader::ScanHeader(std::vector<RelayAction>& actions) {
    for (;;) {
        // m_scanPos stays at the start of the unfinished line, so a later call reads that line
        // whole without repeating the finished ones.
        const size_t lineFeed = m_pending.find('\n', m_scanPos);
        if (lineFeed == std::string::npos) {
            if (m_pending.size() > kMaxRequestHeader) End(actions);
            return 0;
        }
        if (lineFeed >= kMaxRequestHeader) {
            End(actions);
            return 0;
        }
        const std::string_view line =
            LineText(std::string_view(m_pending).substr(m_scanPos, lineFeed - m_scanPos));
        m_scanPos = lineFeed + 1;
        if (line.empty()) return m_scanPos;
        const long long contentLength = ContentLengthOf(line);
        // A repeated Content-Length is accepted if it is equal: 5 and 5 go on, 5 and 7 end the
        // relay.
        if (contentLength == -2 ||
            (contentLength >= 0 && m_contentLength >= 0 && contentLength != m_contentLength)) {
            End(actions);
            return 0;
        }
        if (contentLength >= 0) m_contentLength = contentLength;
        const TransferCoding coding = TransferCodingOf(line);
        // Lines without a coding must not reset one found earlier.
        if (coding != TransferCoding::None) m_coding = coding;
    }
}

bool CRequestReader::TakeHeader(std::vector<RelayAction>& actions) {
    const size_t headerLength = ScanHeader(actions);
    if (headerLength == 0) return false;
    // A request body is framed by its chunks or by its length. With both, the host might
    // follow the other than the proxy does; a coding other than chunked has no end that the
    // proxy could find.
    if (m_coding == TransferCoding::Other ||
        (m_coding == TransferCoding::Chunked && m_contentLength >= 0)) {
        End(actions);
        return false;
    }

    RelayTarget target;
    target.viaServer = m_bUseServer;
    target.host = m_bUseServer ? m_serverHost : m_line.host;
    target.port = m_line.port;
    actions.push_back({RelayAction::Connect, {}, target, EqualsNoCase(m_line.method, "head")});
    m_bHaveHost = true;

    std::string request;
    request.reserve(headerLength + m_deviceLine.size() + m_line.path.size());
    request.append(m_line.method).append(" ").append(m_line.path).append(" ");
    request.append(m_line.version).append(m_deviceLine);
    // Copying starts after the browser's request line and its line end, because the rewritten line
    // and the device line replace both.
    request.append(m_pending, m_lineLength, headerLength - m_lineLength);
    AddToHost(actions, request);

    m_pending.erase(0, headerLength);
    // The header is erased first, so m_pending now starts with the body. The chunk parser is
    // replaced because the old one may still hold the finished state of an earlier body.
    if (m_coding == TransferCoding::Chunked) {
        m_chunked = CChunkedBody();
        m_state = State::Chunked;
    } else if (m_contentLength > 0) {
        m_bodyLeft = static_cast<unsigned long long>(m_contentLength);
        m_state = State::Body;
    } else {
        m_state = State::Idle;
    }
    return true;
}

// The header lines are scanned only to find their end and are then dropped, though a bad
// Content-Length still ends the relay.
bool CRequestReader::TakeConnectHeader(std::vector<RelayAction>& actions) {
    const size_t headerLength = ScanHeader(actions);
    if (headerLength == 0) return false;
    // The tunnel always goes to the named host itself.
    actions.push_back({RelayAction::Connect, {}, {m_line.host, m_line.port, false}, false, true});
    actions.push_back({RelayAction::ToBrowser, PROXY_CONNECT_ANSWER, {}});
    m_bHaveHost = true;
    // Bytes that came behind the header stay pending, and returning true lets Feed pass them into
    // the tunnel in the same call.
    m_pending.erase(0, headerLength);
    m_state = State::Tunnel;
    return true;
}
