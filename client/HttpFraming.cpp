/*
 * Finds out where an HTTP body ends, from its length headers or its chunk framing. The header
 * functions each take one line and report whether it is theirs and what it says. For a chunked
 * body, Take walks the bytes as they arrive, counts chunk data off in m_left and gathers framing
 * lines in m_line, while EndLine reads each finished line and picks the next state. Progress is
 * kept in the members, so the body may be cut at any byte between calls.
 */
#include "HttpFraming.h"

#include <cstring>

namespace {

// The longest chunk-size line (extensions included) and trailer that are followed; longer ones
// are taken for no chunked body at all.
constexpr size_t kMaxChunkLine = 4096;
constexpr size_t kMaxTrailer = 64 * 1024;
// Fifteen hexadecimal digits are more than any body a handheld sends or is sent.
constexpr size_t kMaxChunkDigits = 15;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of a header line named `name`; false for a line of another name.
bool HeaderValue(std::string_view line, std::string_view name, std::string_view& value) {
    // The name is everything before the first colon, so a blank ahead of the colon prevents a
    // match.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsNoCase(line.substr(0, colon), name)) return false;
    value = TrimBlanks(line.substr(colon + 1));
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Expects the line feed to be gone already and removes a single carriage return.
std::string_view LineText(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Returns -1 for another header and -2 for a malformed value, such as "+5" or "5, 5". Fifteen
// digits can't overflow the result.
long long ContentLengthOf(std::string_view line) {
    std::string_view value;
    if (!HeaderValue(line, "content-length", value)) return -1;
    if (value.empty() || value.size() > 15) return -2;
    long long result = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -2;
        result = result * 10 + (c - '0');
    }
    return result;
}

TransferCoding TransferCodingOf(std::string_view line) {
    std::string_view value;
    if (!HeaderValue(line, "transfer-encoding", value)) return TransferCoding::None;
    // The codings are listed in the order they were applied; chunked, when there, is last.
    const size_t comma = value.rfind(',');
    // "gzip, chunked" is Chunked; "chunked, gzip" is Other.
    const std::string_view last =
        TrimBlanks(comma == std::string_view::npos ? value : value.substr(comma + 1));
    return EqualsNoCase(last, "chunked") ? TransferCoding::Chunked : TransferCoding::Other;
}

void CChunkedBody::EndLine() {
    const std::string_view line = LineText(m_line);
    switch (m_state) {
        case State::Size: {
            size_t digits = 0;
            unsigned long long size = 0;
            int digit;
            // "1A;x" gives two digits, size 26 and the rest ";x", which is accepted as an
            // extension.
            while (digits < line.size() && (digit = HexDigit(line[digits])) >= 0) {
                size = size * 16 + static_cast<unsigned>(digit);
                ++digits;
            }
            const std::string_view rest = TrimBlanks(line.substr(digits));
            // Too many digits could have wrapped size, so their number is checked before the value
            // is used.
            if (digits == 0 || digits > kMaxChunkDigits || (!rest.empty() && rest[0] != ';')) {
                m_state = State::Bad;
                break;
            }
            m_left = size;
            m_state = size == 0 ? State::Trailer : State::Data;
            break;
        }
        case State::DataEnd:
            // Anything between the data and its line end means that the announced size was wrong.
            m_state = line.empty() ? State::Size : State::Bad;
            break;
        case State::Trailer:
            if (line.empty()) m_state = State::Done;
            break;
        default:
            break;
    }
    m_line.clear();
}

// Returns the bytes used, fewer than length only when the body is done or bad.
// "3\r\nabc\r\n0\r\n\r\nX" uses 13 of 14, leaving X to the caller.
size_t CChunkedBody::Take(const char* data, size_t length) {
    size_t at = 0;
    while (at < length) {
        if (m_state == State::Done || m_state == State::Bad) break;
        if (m_state == State::Data) {
            const size_t count = m_left < length - at ? static_cast<size_t>(m_left) : length - at;
            at += count;
            m_left -= count;
            if (m_left == 0) m_state = State::DataEnd;
            continue;
        }
        // A line of the framing: kept until its line feed.
        const void* found = std::memchr(data + at, '\n', length - at);
        const size_t end =
            found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - data) : length;
        m_line.append(data + at, end - at);
        if (m_state == State::Trailer) m_trailerBytes += end - at + (found != nullptr ? 1 : 0);
        at = found != nullptr ? end + 1 : end;
        // Checked even without a line feed, so an endless line can't keep growing m_line.
        if (m_line.size() > kMaxChunkLine || m_trailerBytes > kMaxTrailer) {
            m_state = State::Bad;
            break;
        }
        if (found != nullptr) EndLine();
    }
    return at;
}
