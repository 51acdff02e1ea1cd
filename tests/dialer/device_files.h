// What the dialer's tests look for in a device's files: a secret kept anywhere below it, and the
// two calls and two alerts that the log viewers' tests start from.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace dialer_tests {

// Every file below the folder that holds the text as it is or in hexadecimal (either case).
inline std::vector<std::string> FilesHolding(const std::filesystem::path& folder,
                                             const std::string& secret) {
    std::string hex;
    for (unsigned char c : secret) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    std::vector<std::string> found;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : bytes)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (bytes.find(secret) != std::string::npos || bytes.find(hex) != std::string::npos)
            found.push_back(file.path().string());
    }
    return found;
}

// Writes the two calls ("Home", then "Work") and two alerts ("Battery Low", "Weak, Signal")
// through `logstore`, which runs tests/peers/logstore.py with the arguments, the log named
// "call.log" or "alerts.log" as the second.
inline void WriteTwoCallsAndTwoAlerts(
    const std::function<void(const std::vector<std::string>&)>& logstore) {
    const std::vector<std::vector<std::string>> kSteps = {
        {"create", "call.log", "ACTV", "10"},
        {"append", "call.log", "Home", "5551234", "1000000000"},
        {"end", "call.log", "1", "1023", "1024", "1000000060"},
        {"append", "call.log", "Work", "5559876", "1000003600"},
        {"end", "call.log", "2", "5000000", "204800", "1000007200"},
        {"create", "alerts.log", "ALRT", "10"},
        {"append", "alerts.log", "Battery Low", "Home", "5551234", "1000000000"},
        {"append", "alerts.log", "Weak, Signal", "Work", "5559876", "1000007200"},
    };
    for (const auto& step : kSteps) logstore(step);
}

}  // namespace dialer_tests
