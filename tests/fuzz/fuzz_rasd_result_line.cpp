// The dial-up daemon's reader of a modem's result lines over any line: an answer for each, a
// rate only with CONNECT, and blanks around a line change nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/ras.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using host::ras::ModemResult;
    std::string line(reinterpret_cast<const char*>(data), size);
    DWORD rate = 0, padded = 0;
    ModemResult result = host::ras::ReadResultLine(line, rate);
    Check(result >= ModemResult::None && result <= ModemResult::Error);
    if (result != ModemResult::Connect) Check(rate == 0);
    Check(host::ras::ReadResultLine("\r\n " + line + " \r\n", padded) == result);
    Check(padded == rate);
    return 0;
}
