// Netscape's preferences file as the installer support libraries read and rewrite it: any bytes
// as a profile's prefs.js (lines of any length, NULs, no final line feed). The reading answers one
// of its results with the host and port inside their buffers; the rewrite for the local proxy
// keeps every other line whole and reads back as 127.0.0.1:8000; each restore reads back as
// written; nothing is left beside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AidState.h"
#include "Browsers.h"
#include "host/device.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

fs::path g_profile;  // the profile folder on the host

void SetText(HKEY root, const char* key, const char* name, const char* text) {
    HKEY h = 0;
    Check(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) == 0);
    Check(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         static_cast<DWORD>(std::strlen(text) + 1)) == 0);
    RegCloseKey(h);
}

std::string Prefs() {
    std::ifstream in(g_profile / "prefs.js", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines that no rewrite touches: those whose first 511 characters name none of the three
// proxy preferences, each whole, and a line feed after the last when it had none.
std::string Kept(const std::string& file) {
    std::string kept;
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        end = end == std::string::npos ? file.size() : end + 1;
        const std::string line = file.substr(at, end - at);
        const std::string head = line.substr(0, 511);
        at = end;
        if (head.find("user_pref(\"network.proxy.http\",") != std::string::npos ||
            head.find("user_pref(\"network.proxy.http_port\",") != std::string::npos ||
            head.find("user_pref(\"network.proxy.type\",") != std::string::npos)
            continue;
        kept += line;
    }
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    return kept;
}

bool Terminated(const char* buffer, size_t size) {
    return std::memchr(buffer, 0, size) != nullptr;
}

// The proxy the file names now: the result, and host:port when it is 0.
int Settings(std::string& proxy) {
    char host[129], port[33];
    std::memset(host, 'h', sizeof host);
    std::memset(port, 'p', sizeof port);
    const int rc = NetscapeSettings(kNetscape45, host, port);
    Check(rc == 0 || rc == 1 || rc == -4 || rc == -5 || rc == -6);
    if (rc == 0) {
        Check(Terminated(host, sizeof host) && Terminated(port, sizeof port));
        Check(port[0] != 0 && std::strspn(port, "0123456789") == std::strlen(port));
        proxy = std::string(host) + ":" + port;
    }
    return rc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-netscape-prefs-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    static const std::string device = pattern;
    std::atexit([] { fs::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    Check(host::SetDeviceProfile(pattern, "desktop"));
    SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator", "CurrentVersion",
            "4.7 (en)");
    SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator\\4.7 (en)\\Main",
            "Install Directory", "C:\\Netscape\\Program");
    SetText(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\biff", "CurrentUser",
            "fuzz");
    fs::path profile;
    Check(host::MapDevicePath(u"C:\\Netscape\\Users\\fuzz", profile) == 0);
    fs::create_directories(profile);
    g_profile = profile;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::ofstream(g_profile / "prefs.js", std::ios::binary | std::ios::trunc) << file;
    const std::string kept = Kept(file);
    std::string proxy;
    Settings(proxy);

    // Pointed at the local proxy.
    Check(NetscapeToLocalProxy(kNetscape45) == 0);
    Check(Prefs() == kept +
                         "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
                         "user_pref(\"network.proxy.http_port\", 8000);\n"
                         "user_pref(\"network.proxy.type\", 1);\n");
    Check(Settings(proxy) == 0 && proxy == "127.0.0.1:8000");

    // Put back to no proxy: mode 3, or 1 when other protocols have proxies of their own.
    Check(NetscapeRestore(kNetscape45, 0, nullptr, 0) == 0);
    const std::string restored = Prefs();
    Check(restored == kept + "user_pref(\"network.proxy.type\", 3);\n" ||
          restored == kept + "user_pref(\"network.proxy.type\", 1);\n");
    Check(Settings(proxy) == 1);

    // Put back to a saved proxy.
    Check(NetscapeRestore(kNetscape45, 1, "corp.example", 3128) == 0);
    Check(Settings(proxy) == 0 && proxy == "corp.example:3128");

    // Every rewrite went through a file of its own, gone by now.
    Check(std::distance(fs::directory_iterator(g_profile), fs::directory_iterator()) == 1);
    return 0;
}
