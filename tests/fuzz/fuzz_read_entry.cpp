// The connection manager's reading of an entry key whose values are any bytes of any type and
// length: texts longer than their fields or without a terminator, numbers of any size, and a
// Password of random bytes, of sealed random bytes, or of another type. Every text field comes
// back terminated inside its field, and a password read and saved reads back the same.
//
// Input: one byte of flags (bit 0: the machine's key 1 is named "Fuzz" too), then records of a
// value byte (bits 0-3 the value's name, bit 4 the machine's key, bit 5 through the 8-bit call,
// bit 6 the bytes sealed for the user first), a type byte, a length byte and the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "dialer/app/ConnectionManager.h"
#include "dialer/core/RegKey.h"
#include "dialer/scripted_engine.h"
#include "host/crypt.h"
#include "host/device.h"
#include "host/modules.h"
#include "host/text.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr const char* kValueNames[] = {"Name",     "Control",      "Device",   "DisplayPhone",
                                       "Domain",   "Optimization", "Password", "PhoneNumber",
                                       "UserName", "Other"};
constexpr DWORD kTypes[] = {REG_SZ, REG_BINARY, REG_DWORD, REG_NONE, REG_MULTI_SZ, REG_EXPAND_SZ};

HINSTANCE g_resources = 0;
std::string g_entries;  // the root's Connectoids key

template <size_t N>
void CheckTerminated(const TCHAR (&field)[N]) {
    Check(std::memchr(field, 0, N) != nullptr);
}

void CheckFields(const Connectoid& entry) {
    CheckTerminated(entry.szName);
    CheckTerminated(entry.szDevice);
    CheckTerminated(entry.szDeviceType);
    CheckTerminated(entry.szDisplayPhone);
    CheckTerminated(entry.szPhoneNumber);
    CheckTerminated(entry.szOptimization);
    CheckTerminated(entry.szUserName);
    CheckTerminated(entry.szPassword);
    CheckTerminated(entry.szDomain);
    CheckTerminated(entry.szPortName);
    CheckTerminated(entry.szLoadedName);
}

Connectoid Named(const char* name) {
    Connectoid entry;
    entry.Clear();
    lstrcpyn(entry.szName, name, static_cast<int>(std::size(entry.szName)));
    lstrcpyn(entry.szLoadedName, name, static_cast<int>(std::size(entry.szLoadedName)));
    return entry;
}

void Put(HKEY key, bool ansi, const char* name, DWORD type, const BYTE* bytes, DWORD length) {
    if (ansi) {
        RegSetValueExA(key, name, 0, type, bytes, length);
    } else {
        RegSetValueExW(key, host::Utf8ToWide(name).c_str(), 0, type, bytes, length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-read-entry-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    setenv("HOST_MODULE_PATH", FUZZ_LIB_DIR, 1);
    Check(host::InitDevice(pattern));
    g_resources = LoadLibraryA("DialRes001.dll");
    Check(g_resources != 0);
    CConnectionManager manager;
    ScriptedEngine engine;
    manager.Load(g_resources, &engine, nullptr);
    g_entries = manager.GetRoot() + "\\Connectoids\\1";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    HKEY hives[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    HKEY keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        RegDeleteKeyA(hives[i], g_entries.c_str());
        Check(RegCreateKeyExA(hives[i], g_entries.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &keys[i], nullptr) == ERROR_SUCCESS);
    }
    static const BYTE kName[] = "Fuzz";
    Put(keys[0], true, "Name", REG_SZ, kName, sizeof kName);
    if (data[0] & 1) Put(keys[1], true, "Name", REG_SZ, kName, sizeof kName);
    for (size_t at = 1; at + 3 <= size;) {
        const uint8_t what = data[at], type = data[at + 1];
        size_t length = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        const BYTE* bytes = data + at;
        at += length;
        DATA_BLOB sealed = {};
        if (what & 0x40) {
            DATA_BLOB in = {static_cast<DWORD>(length), const_cast<BYTE*>(bytes)};
            Check(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &sealed));
            bytes = sealed.pbData;
            length = sealed.cbData;
        }
        const DWORD regType = type < std::size(kTypes) ? kTypes[type] : type;
        Put(keys[(what >> 4) & 1], (what & 0x20) != 0,
            kValueNames[(what & 15) % std::size(kValueNames)], regType, bytes,
            static_cast<DWORD>(length));
        if (sealed.pbData != nullptr) LocalFree(sealed.pbData);
    }
    for (HKEY key : keys) RegCloseKey(key);

    ScriptedEngine engine;
    CConnectionManager manager;
    manager.Load(g_resources, &engine, nullptr);
    Connectoid entry = Named("Fuzz");
    const int found = manager.ReadEntry(entry);
    CheckFields(entry);
    // Only an entry that has its key is saved: a new one would be a key of its own, left for the
    // next input.
    if (found == 1 && manager.SaveEntry(entry) == 1) {
        Connectoid again = Named("Fuzz");
        manager.ReadEntry(again);
        CheckFields(again);
        Check(std::strcmp(again.szPassword, entry.szPassword) == 0);
    }
    return 0;
}
