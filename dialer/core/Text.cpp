// The conversions between the build's text and 8-bit text of the code page.
#include "dialer/core/Text.h"

#ifdef UNICODE

std::string ToAnsi(tstring_view text) {
    return host::WideToAnsi(text);
}

tstring FromAnsi(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    tstring wide(static_cast<size_t>(length), u'\0');
    const int converted = MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), length);
    wide.resize(converted > 0 ? static_cast<size_t>(converted) : 0);
    return wide;
}

#else

std::string ToAnsi(tstring_view text) {
    return std::string(text);
}

tstring FromAnsi(std::string_view text) {
    return tstring(text);
}

#endif
