// A URL program that records the address it was given: "C:\Recorder\record.exe" writes its
// argument to "C:\Recorder\record.exe.args", and HKEY_CLASSES_ROOT's http command names it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/device_fixture.h"
#include "support/registry.h"

namespace panel_testing {

// `recorder` is the device's folder for "C:\Recorder".
inline void InstallUrlRecorder(const std::filesystem::path& recorder) {
    std::filesystem::create_directories(recorder);
    std::ofstream(recorder / "record.exe")
        << "#host-program\n"
        << (testing_support::BinDir() / "shell_args").string() << "\n";
    testing_support::registry::SetString(u"http\\shell\\open\\command", u"",
                                         u"\"C:\\Recorder\\record.exe\" \"%1\"", HKEY_CLASSES_ROOT);
}

// The address last recorded, "" when none.
inline std::string RecordedUrl(const std::filesystem::path& recorder) {
    std::ifstream in(recorder / "record.exe.args", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    if (!all.empty() && all.back() == '\0') all.pop_back();
    return all;
}

}  // namespace panel_testing
