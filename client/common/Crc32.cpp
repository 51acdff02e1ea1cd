#include "Crc32.h"

#include <array>
#include <string>

#include "host/text.h"

namespace {

constexpr DWORD kPolynomial = 0x04C11DB7u;

// Built at compile time, so no thread ever sees it half made.
constexpr std::array<DWORD, 256> MakeTable() {
    std::array<DWORD, 256> table{};
    for (DWORD i = 0; i < 256; ++i) {
        DWORD value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : value << 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<DWORD, 256> kTable = MakeTable();

// The 8-bit form is cut here; asset texts and host names are far shorter.
constexpr size_t kMaxAnsiBytes = 260;

}  // namespace

DWORD Crc32(const void* bytes, int length) {
    if (bytes == nullptr || length <= 0) return 0;
    const BYTE* p = static_cast<const BYTE*>(bytes);
    DWORD crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        crc = kTable[(crc >> 24) ^ p[i]] ^ (crc << 8);
    }
    return ~crc;
}

DWORD WideTextCrc32(LPCWSTR text) {
    if (text == nullptr) return 0;
    std::string ansi = host::WideToAnsi(std::u16string_view(text));
    if (ansi.size() > kMaxAnsiBytes) ansi.resize(kMaxAnsiBytes);
    return Crc32(ansi.data(), static_cast<int>(ansi.size()));
}
