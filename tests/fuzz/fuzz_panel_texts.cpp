// The control panel's typed registry layer and branding texts over values of any type and size
// (none, 0 bytes, unterminated, past every buffer) and any text: nothing is read or written past
// a buffer, a value of the wrong kind leaves the caller's default, and a branded text stays
// within 499 characters.
//
// Input: for each of the values ProductName, CompanyName (ID key) and Probe (client key) one
// byte of type (0 none, 1 REG_SZ, 2 REG_DWORD, 3 REG_BINARY, else REG_EXPAND_SZ), two bytes of
// length and that many bytes (as stored: text as UTF-16); the rest is the text to brand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Branding.h"
#include "PanelRegistry.h"
#include "host/device.h"
#include "host/win32.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// Stores one value as the input describes it; its type (REG_NONE when absent).
DWORD StoreValue(Input& in, const char16_t* key, const char16_t* name) {
    uint8_t kind = in.Byte();
    size_t length = in.Byte() | in.Byte() << 8;
    length = std::min(length % 1200, in.size - std::min(in.at, in.size));
    const uint8_t* bytes = in.data + in.at;
    in.at += length;
    HKEY handle = 0;
    Check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                          nullptr) == ERROR_SUCCESS);
    RegDeleteValueW(handle, name);
    const DWORD types[] = {REG_NONE, REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ};
    DWORD type = types[std::min<size_t>(kind, 4)];
    if (type != REG_NONE) RegSetValueExW(handle, name, 0, type, bytes, static_cast<DWORD>(length));
    RegCloseKey(handle);
    return type;
}

// Calls read(buffer, size) on a heap block of exactly `size` bytes, so that the address
// checker sees any byte past it; the text must end inside.
template <class Read>
std::string Bounded(size_t size, Read read) {
    std::vector<char> block(size, '#');
    read(block.data(), size);
    Check(std::memchr(block.data(), 0, size) != nullptr);
    return block.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-panel-texts-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    DWORD productType = StoreValue(in, u"SOFTWARE\\Halvoran\\Client\\ID", u"ProductName");
    DWORD companyType = StoreValue(in, u"SOFTWARE\\Halvoran\\Client\\ID", u"CompanyName");
    DWORD probeType = StoreValue(in, u"SOFTWARE\\Halvoran\\Client\\hvclient", u"Probe");
    std::string text(reinterpret_cast<const char*>(data) + std::min(in.at, size),
                     size - std::min(in.at, size));

    std::string product =
        Bounded(50, [](char* b, size_t n) { GetProductName(b, static_cast<DWORD>(n)); });
    std::string company =
        Bounded(50, [](char* b, size_t n) { GetCompanyName(b, static_cast<DWORD>(n)); });
    if (productType != REG_SZ) Check(product == "Halvoran");
    if (companyType != REG_SZ) Check(company == HVPANEL_COMPANY_NAME);

    DWORD number = 0xDEADBEEF;
    if (!ReadClientDword("Probe", &number)) Check(number == 0xDEADBEEF);
    if (probeType != REG_DWORD) Check(number == 0xDEADBEEF);
    CString kept = "kept";
    if (!ReadClientString("Probe", kept)) Check(kept == "kept");
    if (probeType != REG_SZ) Check(kept == "kept");
    Bounded(7, [](char* b, size_t n) {
        std::memset(b, 0, n);
        ReadRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\hvclient", "Probe", b,
                      static_cast<DWORD>(n));
    });

    std::string branded = SubstituteBranding(text, product.c_str(), company.c_str());
    Check(branded.size() <= 499);
    Bounded(20, [](char* b, size_t n) { LoadBrandedText(2307, b, static_cast<int>(n)); });
    return 0;
}
