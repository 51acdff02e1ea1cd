// 8-bit text of the A functions: code page 1252, fixed for the device.
#include <cstring>

#include "host/text.h"
#include "user/internal.h"

namespace host::win {

std::u16string WideFromAnsi(const char* text, int length) {
    if (text == nullptr) return {};
    size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
    return AnsiToWide(std::string_view(text, n));
}

std::string AnsiFromWide(std::u16string_view text) {
    return WideToAnsi(text);
}

bool IsAtomName(const void* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

}  // namespace host::win
