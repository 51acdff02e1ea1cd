// The modem simulator (tests/peers/modemsim) for tests of the modem pieces: started on a link
// in the test's device, mapped to a COM port, with its log of the commands it received.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/text.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/wait.h"

namespace testing_support {

class ModemSim {
public:
    // Starts the simulator with extra switches and waits for its link.
    ModemSim(const std::filesystem::path& dir, const std::vector<std::string>& switches)
        : link_(dir / "modem"), log_(dir / "modem.log") {
        std::vector<std::string> argv = {
            "python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/modemsim",
            "--link",  link_.string(),
            "--log",   log_.string()};
        argv.insert(argv.end(), switches.begin(), switches.end());
        process_ = std::make_unique<ChildProcess>(argv);
        WaitFor([&] { return std::filesystem::exists(link_); }, kWaitMs, 1);
    }
    ~ModemSim() {
        if (!process_) return;
        process_->Kill(SIGTERM);
        // One that missed the signal would hold the test, silent, until the runner gives up.
        if (!WaitFor([&] { return process_->Ended(); }, kWaitMs, 1)) {
            ADD_FAILURE() << "the modem did not end at SIGTERM";
            process_->Kill(SIGKILL);
        }
        process_->Wait();
    }

    bool Ready() const { return std::filesystem::exists(link_); }
    const std::filesystem::path& Link() const { return link_; }
    void Kill() {
        process_->Kill(SIGKILL);
        process_->Wait();
        process_.reset();
    }

    // The command lines received so far (event lines left out).
    std::vector<std::string> Commands() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("# ")) lines.push_back(line);
        return lines;
    }
    // Waits until the log holds the line (at most 10 s).
    bool WaitForLine(const std::string& wanted) const {
        return WaitFor(
            [&] {
                std::ifstream in(log_);
                for (std::string line; std::getline(in, line);)
                    if (line == wanted) return true;
                return false;
            },
            kWaitMs, 1);
    }

    // Waits until the simulator has linked its n-th line: after a client closed the port it
    // makes a new one.
    bool WaitForLinks(int n) const {
        return WaitFor(
            [&] {
                std::ifstream in(log_);
                int links = 0;
                for (std::string line; std::getline(in, line);)
                    if (line.starts_with("# link ")) ++links;
                return links >= n;
            },
            kWaitMs, 1);
    }

    // Maps the port (such as "COM3") to the simulator's link.
    void MapTo(const char* port) const {
        registry::SetString(u"Host\\SerialPorts", host::Utf8ToWide(port).c_str(),
                            host::Utf8ToWide(link_.string()), HKEY_LOCAL_MACHINE);
    }

private:
    // Each wait's limit in real time.
    static constexpr int kWaitMs = 30000;

    std::filesystem::path link_, log_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace testing_support
