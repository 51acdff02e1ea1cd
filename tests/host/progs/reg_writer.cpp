// Writes to the registry of $HOST_DEVICE from another process, for the registry tests.
//   reg_writer set KEY NAME NUMBER        HKCU\KEY NAME = NUMBER (REG_DWORD)
//   reg_writer many KEY PREFIX COUNT      HKCU\KEY PREFIX0..PREFIX<COUNT-1> = 0..COUNT-1, each
//                                         through a key opened for that one write
//   reg_writer acked KEY PREFIX COUNT     reads HKCU\KEY, then as many through one key,
//                                         printing each number once its write has succeeded
//   reg_writer deletekey KEY              deletes HKCU\KEY
//   reg_writer deletevalue KEY NAME       deletes HKCU\KEY NAME
//   reg_writer atexit KEY NAME NUMBER     as set, from the destructor of a global object as the
//                                         program ends (exit status 3 when it failed)
// Exits 0 when every call succeeded, else prints the failing call's error and exits 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/registry.h"

namespace {

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

bool Check(LONG rc, const char* what) {
    if (rc == ERROR_SUCCESS) return true;
    std::fprintf(stderr, "reg_writer: %s failed: %ld\n", what, static_cast<long>(rc));
    return false;
}

bool SetDword(const std::u16string& key, const std::u16string& name, DWORD value) {
    HKEY h = 0;
    if (!Check(
            RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, 0, nullptr, &h, nullptr),
            "RegCreateKeyExW"))
        return false;
    bool ok = Check(RegSetValueExW(h, name.c_str(), 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&value), sizeof value),
                    "RegSetValueExW");
    return Check(RegCloseKey(h), "RegCloseKey") && ok;
}

// A global object that writes as the program ends, after main has returned.
struct AtExit {
    std::u16string key, name;
    DWORD value = 0;
    bool armed = false;
    ~AtExit() {
        if (armed && !SetDword(key, name, value)) std::_Exit(3);
    }
} g_atExit;

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "set" && argc == 5)
        return SetDword(Wide(argv[2]), Wide(argv[3]), std::strtoul(argv[4], nullptr, 0)) ? 0 : 1;
    if (mode == "many" && argc == 5) {
        int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i)
            if (!SetDword(Wide(argv[2]), Wide(argv[3] + std::to_string(i)), i)) return 1;
        return 0;
    }
    if (mode == "acked" && argc == 5) {
        HKEY h = 0;
        // As a program does, it reads before it writes.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(argv[2]).c_str(), 0, 0, &h) == ERROR_SUCCESS)
            RegCloseKey(h);
        if (!Check(RegCreateKeyExW(HKEY_CURRENT_USER, Wide(argv[2]).c_str(), 0, nullptr, 0, 0,
                                   nullptr, &h, nullptr),
                   "RegCreateKeyExW"))
            return 1;
        for (DWORD i = 0, count = std::strtoul(argv[4], nullptr, 0); i < count; ++i) {
            std::u16string name = Wide(argv[3] + std::to_string(i));
            if (!Check(RegSetValueExW(h, name.c_str(), 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&i), sizeof i),
                       "RegSetValueExW"))
                return 1;
            std::printf("%u\n", i);
            std::fflush(stdout);
        }
        return Check(RegCloseKey(h), "RegCloseKey") ? 0 : 1;
    }
    if (mode == "deletevalue" && argc == 4) {
        HKEY h = 0;
        if (!Check(RegOpenKeyExW(HKEY_CURRENT_USER, Wide(argv[2]).c_str(), 0, 0, &h),
                   "RegOpenKeyExW"))
            return 1;
        bool ok = Check(RegDeleteValueW(h, Wide(argv[3]).c_str()), "RegDeleteValueW");
        return Check(RegCloseKey(h), "RegCloseKey") && ok ? 0 : 1;
    }
    if (mode == "atexit" && argc == 5) {
        g_atExit = {Wide(argv[2]), Wide(argv[3]),
                    static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0)), true};
        return 0;
    }
    if (mode == "deletekey" && argc == 3)
        return Check(RegDeleteKeyW(HKEY_CURRENT_USER, Wide(argv[2]).c_str()), "RegDeleteKeyW") ? 0
                                                                                               : 1;
    std::fprintf(
        stderr,
        "usage: reg_writer set KEY NAME NUMBER | many KEY PREFIX COUNT | acked KEY PREFIX COUNT | "
        "deletekey KEY | deletevalue KEY NAME | atexit KEY NAME NUMBER\n");
    return 2;
}
