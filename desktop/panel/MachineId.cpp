// The machine number and the client identifier.
#include "MachineId.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Crc32.h"
#include "host/winsock.h"

namespace {

constexpr char kSymbols[] = "23456789ABCDEFGHIJKLMNPRSTUVWXYZ";

}  // namespace

DWORD GetMachineNumber() {
    DWORD serial = 0, maxComponent = 0, flags = 0;
    if (!GetVolumeInformationA("c:\\", nullptr, 0, &serial, &maxComponent, &flags, nullptr, 0))
        return 0;
    const ws::hostent* host = ws::gethostbyname("localhost");
    if (host == nullptr || host->h_name == nullptr) return serial ^ maxComponent;
    std::string name = host->h_name;
    name = name.substr(0, name.find('.'));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return serial ^ Crc32(name.data(), static_cast<int>(name.size()));
}

char* EncodeClientId(const char* text) {
    const size_t n = std::strlen(text);
    const size_t bits = 8 * n;
    char* out = new char[bits / 5 + 2 + 1]();
    size_t length = 0;
    // Each group of five bits in order; the group at the end of the bits is the padded last
    // one, or an empty one when the bits ended on a group boundary.
    for (size_t at = 0; at <= bits; at += 5) {
        unsigned value = 0;
        for (size_t bit = at; bit < at + 5; ++bit) {
            unsigned b =
                bit < bits ? (static_cast<unsigned char>(text[bit / 8]) >> (7 - bit % 8)) & 1 : 0;
            value = value << 1 | b;
        }
        out[length++] = kSymbols[value];
    }
    out[length] = 0;
    return out;
}

char* ClientIdOf(DWORD number) {
    char text[24];
    std::snprintf(text, sizeof text, "%.6lu", static_cast<unsigned long>(number));
    int sum = 0;
    for (const char* c = text; *c != 0; ++c) sum += *c - '0';
    const size_t digits = std::strlen(text);
    std::snprintf(text + digits, sizeof text - digits, "%.2d", sum);
    return EncodeClientId(text);
}

char* GetClientIdString() {
    return ClientIdOf(GetMachineNumber());
}
