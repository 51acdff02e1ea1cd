// What the update-check tests share: the update server (tests/peers/updserver) with its log
// of requests, and a stand-in browser at "\windows\iexplore.exe" with its log of starts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/wininet.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace updater_test {

// The ways the update server fails (its --mode), with the error the query then keeps.
struct QueryFailure {
    const char* mode;  // nullptr: nothing listens on the port
    DWORD error;
};
inline constexpr QueryFailure kQueryFailures[] = {
    {nullptr, ERROR_INTERNET_CANNOT_CONNECT},
    {"close", ERROR_INTERNET_CONNECTION_ABORTED},
    {"cut", ERROR_INTERNET_CONNECTION_ABORTED},
    {"reset", ERROR_INTERNET_CONNECTION_RESET},
};

// The peer and its log. Each request arrives in the log before it is answered.
class UpdateServer {
public:
    UpdateServer(const std::filesystem::path& log, const std::vector<std::string>& options)
        : log_(log) {
        std::vector<std::string> argv{std::string(HOST_TEST_SOURCE_DIR) + "/peers/updserver",
                                      "--log", log.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        process_ = std::make_unique<testing_support::ChildProcess>(argv);
        std::string line;
        if (process_->ReadLine(line, 20000)) port_ = std::stoi(line);
    }

    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The request targets ("/path?query") in the order they came, and the agents that sent them.
    std::vector<std::string> Targets() const { return Lines("GET "); }
    std::vector<std::string> Agents() const { return Lines("agent "); }

private:
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }

    std::filesystem::path log_;
    std::unique_ptr<testing_support::ChildProcess> process_;
    int port_ = 0;
};

// Installs the stand-in browser (tests/client/progs/browser_stub.cpp) at
// "\windows\iexplore.exe" of the device below `fs`. The tests of the update check alone use
// it: they see each argument exactly as the shell passed it, and need neither a display nor
// the client's proxy, which the device's own browser would fetch the page through. The
// client's start-up tests open the update page in that browser.
inline void InstallBrowser(const std::filesystem::path& fs) {
    std::filesystem::create_directories(fs / "windows");
    std::ofstream(fs / "windows" / "iexplore.exe")
        << "#host-program\n"
        << (testing_support::BinDir() / "browser_stub").string() << "\n";
}

// The browser's starts, one line each: "start arg: <argument>".
inline std::vector<std::string> BrowserStarts(const std::filesystem::path& fs) {
    std::ifstream in(fs / "browser.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace updater_test
