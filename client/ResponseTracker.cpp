#include "ResponseTracker.h"

namespace {

// A longer answer header is not followed: its end is then only the host's close.
constexpr size_t kMaxAnswerHeader = 64 * 1024;

// The status code of an answer's status line ("HTTP/1.1 200 OK"), or -1.
int StatusOf(std::string_view line) {
    if (!StartsWithNoCase(line, "HTTP/")) return -1;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return -1;
    int status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// The length of the header at the start of `bytes` (up to its empty line), or 0 while it has not
// ended; lines before `from` were looked at already.
size_t HeaderLength(std::string_view bytes, size_t from) {
    while (from < bytes.size()) {
        const size_t lineFeed = bytes.find('\n', from);
        if (lineFeed == std::string_view::npos) return 0;
        const std::string_view line = LineText(bytes.substr(from, lineFeed - from));
        from = lineFeed + 1;
        if (line.empty()) return from;
    }
    return 0;
}

// Where the last line, not yet ended, begins.
size_t LastLineStart(std::string_view bytes) {
    const size_t lineFeed = bytes.rfind('\n');
    return lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
}

}  // namespace

void CResponseTracker::Expect(bool head) {
    // Past a tunnel or bytes not understood no answer can be told from another.
    if (m_state == State::UntilClose) return;
    m_heads.push_back(head);
}

void CResponseTracker::Tunnel() {
    m_heads.clear();
    m_state = State::UntilClose;
}

bool CResponseTracker::HostClosed() const {
    return m_heads.empty() && m_state == State::Idle;
}

void CResponseTracker::EndHeader(std::string_view header) {
    const size_t headerLength = header.size();
    const size_t lineEnd = header.find('\n');
    const int status = StatusOf(LineText(header.substr(0, lineEnd)));
    if (status < 0) {
        m_state = State::UntilClose;
        m_heads.clear();
        return;
    }
    if (status >= 100 && status < 200 && status != 101) {
        // An interim answer; the final one follows.
        m_state = State::Idle;
        return;
    }
    const bool head = m_heads.front();
    m_heads.pop_front();
    if (status == 101) {
        // The connection now carries another protocol.
        Tunnel();
        return;
    }
    m_state = State::Idle;
    if (head || status == 204 || status == 304) return;

    long long length = -1;
    TransferCoding coding = TransferCoding::None;
    for (size_t at = lineEnd + 1; at < headerLength;) {
        const size_t end = header.find('\n', at);
        const std::string_view line = LineText(header.substr(at, end - at));
        const long long value = ContentLengthOf(line);
        if (value != -1) length = value;
        const TransferCoding c = TransferCodingOf(line);
        if (c != TransferCoding::None) coding = c;
        at = end + 1;
    }
    if (coding == TransferCoding::Chunked) {
        m_chunked = CChunkedBody();
        m_state = State::Chunked;
    } else if (coding == TransferCoding::Other || length < 0) {
        // No length, or one that is no number: the body runs to the close.
        m_state = State::UntilClose;
    } else if (length > 0) {
        m_bodyLeft = static_cast<unsigned long long>(length);
        m_state = State::Body;
    }
}

void CResponseTracker::Take(const char* data, size_t length) {
    size_t at = 0;
    while (at < length) {
        switch (m_state) {
            case State::Idle:
                if (m_heads.empty()) {
                    // Bytes that answer no request.
                    m_state = State::UntilClose;
                    return;
                }
                m_state = State::Header;
                break;
            case State::Header: {
                // A header that begins in this read is looked at where it is; one that began
                // in an earlier read is kept until its empty line.
                const bool kept = !m_header.empty();
                const size_t before = m_header.size();
                if (kept) m_header.append(data + at, length - at);
                const std::string_view bytes =
                    kept ? std::string_view(m_header) : std::string_view(data + at, length - at);
                const size_t headerLength = HeaderLength(bytes, kept ? m_scanPos : 0);
                if (headerLength == 0) {
                    if (!kept) m_header.assign(data + at, length - at);
                    m_scanPos = LastLineStart(m_header);
                    if (m_header.size() > kMaxAnswerHeader) {
                        m_state = State::UntilClose;
                        m_heads.clear();
                    }
                    return;
                }
                EndHeader(bytes.substr(0, headerLength));
                at += headerLength - before;
                m_header.clear();
                m_scanPos = 0;
                break;
            }
            case State::Body: {
                const size_t count =
                    m_bodyLeft < length - at ? static_cast<size_t>(m_bodyLeft) : length - at;
                at += count;
                m_bodyLeft -= count;
                if (m_bodyLeft == 0) m_state = State::Idle;
                break;
            }
            case State::Chunked:
                at += m_chunked.Take(data + at, length - at);
                if (m_chunked.Bad()) {
                    m_state = State::UntilClose;
                    m_heads.clear();
                    return;
                }
                if (m_chunked.Done()) m_state = State::Idle;
                break;
            case State::UntilClose:
                return;
        }
    }
}
