// Times the control panel's import of a large settings file (LoadSettingsFromIni, as the
// configuration page's import runs it) on files of three shapes, each about SIZE megabytes:
// "keys", the section with that much of other keys after the ones the import reads; "line", one
// value of SIZE*2/5 megabytes on one line; "sections", 300,000 other sections before it. Each
// file is checked after its import: the values it holds must be the ones imported. A fresh device
// of its own lives in a temporary folder that is removed at the end.
//
// Usage: import_bench SHAPE SIZE-MB FILE   (writes FILE, imports it, prints "shape<TAB>seconds")
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ConfigPage.h"
#include "PanelRegistry.h"
#include "SettingDlg.h"
#include "host/device.h"

namespace {

constexpr char kSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client\\hvclient]\r\n";
// The keys the import reads, with values it takes.
constexpr char kKnown[] =
    "ServerDNSName=opt.example.net\r\nServerPort=8443\r\nEntryName=Work\r\n"
    "LocalPhone=5551234\r\nProxyPort=3128\r\nUseProxy=1\r\nProxyHostName=proxy.example.net\r\n"
    "MailFilterSizeKBytes=64\r\nImageQuality=2\r\n";

void WriteFile(const std::string& shape, size_t bytes, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    if (shape == "sections") {
        const size_t sections = 300000;
        const size_t each = bytes / sections;
        const std::string filler(each > 40 ? each - 40 : 1, 'v');
        for (size_t i = 0; i < sections; ++i)
            out << "[Section " << i << "]\r\nKey=" << filler << "\r\n";
        out << kSection << kKnown;
    } else if (shape == "line") {
        out << kSection << kKnown << "MobileGateway=" << std::string(bytes * 2 / 5, 'g') << "\r\n";
        out << "[Rest]\r\nFill=" << std::string(bytes - bytes * 2 / 5, 'r') << "\r\n";
    } else {
        out << kSection << kKnown;
        size_t written = 0;
        for (size_t i = 0; written < bytes; ++i) {
            chunk =
                "Other" + std::to_string(i) + "=some value of a key the import does not read\r\n";
            out << chunk;
            written += chunk.size();
        }
    }
}

bool Check(const char* name, DWORD expected) {
    DWORD value = 0;
    if (ReadClientDword(name, &value) && value == expected) return true;
    std::fprintf(stderr, "import_bench: %s is %lu, not %lu\n", name,
                 static_cast<unsigned long>(value), static_cast<unsigned long>(expected));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: import_bench keys|line|sections SIZE-MB FILE\n");
        return 2;
    }
    const std::string shape = argv[1];
    const size_t bytes = static_cast<size_t>(std::atol(argv[2])) << 20;
    const std::filesystem::path file = argv[3];
    std::string pattern = (std::filesystem::temp_directory_path() / "import-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 2;
    setenv("HOST_DEVICE", pattern.c_str(), 1);
    if (!host::InitDevice(pattern)) return 2;
    // No phonebook entries: the import's dial-up step needs the computer's modems.
    WriteClientDword("OperatorConfig", 0x10);
    WriteFile(shape, bytes, file);

    // The panel names the file as the device does: "C:\\settings.ini" is fs/C/settings.ini.
    const std::filesystem::path inDevice =
        std::filesystem::path(pattern) / "fs" / "C" / "settings.ini";
    std::error_code ec;
    std::filesystem::create_directories(inDevice.parent_path(), ec);
    std::filesystem::create_hard_link(file, inDevice, ec);
    if (ec) std::filesystem::copy_file(file, inDevice, ec);

    CSettingDlg sheet("Settings", nullptr, 0);
    const auto start = std::chrono::steady_clock::now();
    const int found = LoadSettingsFromIni(&sheet, "C:\\settings.ini", TRUE);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool right = found == 1 && Check("ServerPort", 8443) && Check("MailFilterSizeKBytes", 64) &&
                 sheet.m_proxyPage.m_nProxyPort == 3128 &&
                 std::strcmp(sheet.m_protocolPage.m_strServerDNSName, "opt.example.net") == 0;
    std::printf("%s\t%.3f\n", shape.c_str(), seconds);
    std::filesystem::remove_all(pattern, ec);
    if (!right)
        std::fprintf(stderr, "import_bench: the %s file was not imported right (found %d)\n",
                     argv[1], found);
    return right ? 0 : 1;
}
