// The AT channel's reader of init and close command lists over any text: each command is text the
// list holds, and the commands written back in brackets read back as the same list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dialer/device/AtChannel.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> commands = CAtChannel::ParseCommandList(list);
    size_t brackets = 0;
    for (char c : list) brackets += c == '[';
    Check(commands.size() <= brackets);
    std::string again;
    for (const std::string& command : commands) {
        Check(command.find(']') == std::string::npos);
        Check(list.find("[" + command) != std::string::npos);
        again += "[" + command + "]";
    }
    Check(CAtChannel::ParseCommandList(again) == commands);
    return 0;
}
