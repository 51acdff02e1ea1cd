// How far an HTTP message goes on a connection: the header lines that frame a body, and the
// chunked coding, followed without changing a byte. The local proxy's relay uses them on what
// the browser sends and on what the host answers.
#pragma once

#include <string>
#include <string_view>

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// A line without its line feed and the carriage return before it.
std::string_view LineText(std::string_view line);

// The value of a Content-Length line: -1 for another line, -2 for a value that is no number.
long long ContentLengthOf(std::string_view line);

// What a Transfer-Encoding line says of the body.
enum class TransferCoding {
    None,     // another line
    Chunked,  // the last coding is chunked: the body is framed by its chunks
    Other,    // another last coding: the body goes on until the connection closes
};
TransferCoding TransferCodingOf(std::string_view line);

// Follows one body in the chunked coding (chunk sizes with their extensions, the chunks, the
// last chunk and the trailer lines) through the bytes it is given, in pieces of any size.
class CChunkedBody {
public:
    // Takes bytes of the body: returns how many belong to it (all of them until its end).
    // Done() once its last line has been taken; Bad() when the bytes are no chunked body,
    // after which nothing more is taken.
    size_t Take(const char* data, size_t length);
    bool Done() const { return m_state == State::Done; }
    bool Bad() const { return m_state == State::Bad; }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done, Bad };

    // A line of the framing has ended (m_line holds it, without its line feed).
    void EndLine();

    State m_state = State::Size;
    std::string m_line;
    unsigned long long m_left = 0;
    size_t m_trailerBytes = 0;
};
