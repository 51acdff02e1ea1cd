// The Windows CE modem device's port search over a driver tree of any values (wrong types, texts
// without a terminator, names of 255 characters, keys that name each other): the port found
// always fits its 64 characters and is the Name of a loaded driver. Its answers are read by the
// modem device's readers, which fuzz_modem_answers covers; here the plug-in's results as shown.
//
// Input: one byte of flags (bit 0: also search by the identifier prefix "ca"), then records of
// a value byte (bits 0-1 the tree: BuiltIn, PCMCIA, Active, Active; bits 2-4 the key, the upper
// four of the first two trees a "Unimodem" key below the lower four; bits 5-7 the value's name),
// a type byte (bits 0-2 the type; bit 6 the text "Card"; bit 7 the path of the key the first
// data byte names), a length byte and the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "dialer/ce/ModemDevice.h"
#include "host/device.h"
#include "host/text.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr const char16_t* kTrees[] = {u"Drivers\\BuiltIn", u"Drivers\\PCMCIA", u"Drivers\\Active",
                                      u"Drivers\\Active"};
constexpr const char16_t* kValueNames[] = {u"FriendlyName", u"Key", u"Name", u"PnpId",
                                           u"FriendlyName", u"Key", u"Name", u"Other"};
constexpr DWORD kTypes[] = {REG_SZ,       REG_SZ,        REG_DWORD, REG_BINARY,
                            REG_MULTI_SZ, REG_EXPAND_SZ, REG_NONE,  REG_SZ};

// The path of key `index` (0-7) of tree `tree`.
std::u16string KeyPath(int tree, int index) {
    std::u16string path = kTrees[tree];
    if (tree >= 2) return path + u"\\0" + static_cast<char16_t>(u'0' + index);
    path += u"\\K";
    path += static_cast<char16_t>(u'0' + (index & 3));
    if (index >= 4) path += u"\\Unimodem";
    return path;
}

void ClearTrees() {
    for (int tree = 0; tree < 3; ++tree)
        for (int index = 7; index >= 0; --index)
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyPath(tree, index).c_str());
}

// The Name values of the loaded drivers that could be a port.
std::vector<std::u16string> ActiveNames() {
    std::vector<std::u16string> names;
    for (int index = 0; index < 8; ++index) {
        HKEY key = 0;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(2, index).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            continue;
        WCHAR text[300] = {};
        DWORD size = sizeof text - sizeof(WCHAR), type = 0;
        if (RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
            ERROR_SUCCESS)
            names.emplace_back(text);
        RegCloseKey(key);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-ce-modem-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    for (int result : {0, 308, 321, 322, 329, 330, static_cast<int>(data[0]) + 200}) {
        const int shown = ce::CModemDevice::DeviceResult(result);
        Check(shown == (result >= 322 && result <= 329 ? 308 : result));
    }

    ClearTrees();
    for (size_t at = 1; at + 3 <= size;) {
        const uint8_t what = data[at], type = data[at + 1];
        size_t length = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        const uint8_t* bytes = data + at;
        at += length;
        const int tree = what & 3, index = (what >> 2) & 7;
        HKEY key = 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(tree, index).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            continue;
        const DWORD regType = kTypes[type & 7];
        std::u16string text;
        if (type & 0x40) {
            text = u"Card";
        } else if ((type & 0x80) && length > 0) {
            text = KeyPath(bytes[0] & 1, (bytes[0] >> 1) & 7);
        } else {
            // Each byte a character; no terminator unless the bytes hold one.
            for (size_t i = 0; i < length; ++i) text += static_cast<char16_t>(bytes[i]);
        }
        if (regType == REG_SZ || (type & 0xC0) != 0) {
            RegSetValueExW(key, kValueNames[what >> 5], 0, regType,
                           reinterpret_cast<const BYTE*>(text.data()),
                           static_cast<DWORD>(text.size() * sizeof(char16_t)));
        } else {
            RegSetValueExW(key, kValueNames[what >> 5], 0, regType, bytes,
                           static_cast<DWORD>(length));
        }
        RegCloseKey(key);
    }

    const std::vector<std::u16string> names = ActiveNames();
    for (const char16_t* name : {u"Card", (data[0] & 1) ? u"ca" : u""}) {
        TCHAR port[ce::CModemDevice::kPortChars + 4];
        std::fill(std::begin(port), std::end(port), u'#');
        ce::CModemDevice device(nullptr);
        const int found = device.FindPort(name, port);
        // Nothing written past the buffer, and what is in it ends inside it.
        for (size_t i = ce::CModemDevice::kPortChars; i < std::size(port); ++i)
            Check(port[i] == u'#');
        const std::u16string got(port, std::char_traits<char16_t>::length(port));
        Check(got.size() < ce::CModemDevice::kPortChars);
        Check(found == (got.empty() ? 0 : 1));
        if (found) {
            bool named = false;
            for (const std::u16string& candidate : names) named = named || candidate == got;
            Check(named);
        }
    }
    return 0;
}
