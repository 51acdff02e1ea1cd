// The library's side of the dial-up daemon: a connection to it, started when none answers.
#pragma once

#include <string>
#include <vector>

#include "host/ras.h"

namespace host::ras {

// How long a caller waits for the answer to a request. A request is answered at once (a
// hang-up waits only for its call's thread to see it, a dial answers with its handle before it
// starts): a daemon silent for this long is as good as gone.
constexpr int kAnswerWaitMs = 30000;

class RasdLink {
public:
    RasdLink() = default;
    ~RasdLink();
    RasdLink(const RasdLink&) = delete;
    RasdLink& operator=(const RasdLink&) = delete;

    // Connects to the device's daemon, starting it when nobody listens; false when it cannot be
    // reached.
    bool Open();
    bool Send(const std::vector<std::string>& words);
    // The next line and its words; false at the end of the stream, on a line that is not one,
    // or when nothing has come for timeoutMs (-1: no limit).
    bool Receive(std::vector<std::string>& words, int timeoutMs = -1);

private:
    int fd_ = -1;
    std::string buffer_;
};

// One request and its answer: 0 with the words after "OK", else the error ("ERR n"), or 711 when
// the daemon cannot be reached or answers nonsense.
DWORD Ask(const std::vector<std::string>& request, std::vector<std::string>& answer);

// Text to UTF-8 for the wire, and back into a record's field (cut to fit, always terminated).
std::string Narrow(LPCWSTR text);
void Copy(const std::string& text, WCHAR* field, size_t capacity);
// A decimal number of the wire; 0 when the word is not one.
uint64_t ToNumber(const std::string& word);

}  // namespace host::ras
