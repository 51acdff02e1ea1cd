// A REG_SZ of the device registry as the dialer's tests read it back.
#pragma once

#include <string>

#include "host/text.h"
#include "support/registry.h"

namespace dialer_tests {

// The text as stored (UTF-16), without its terminator; "missing" or "not a text" otherwise.
inline std::string StoredText(HKEY hive, const std::u16string& path, const char16_t* name) {
    const testing_support::registry::Value value =
        testing_support::registry::Read(path, name, hive);
    if (value.rc != ERROR_SUCCESS) return "missing";
    if (value.type != REG_SZ) return "not a text";
    std::u16string text(reinterpret_cast<const char16_t*>(value.bytes.data()),
                        value.bytes.size() / 2);
    return host::WideToUtf8(text.substr(0, text.find(u'\0')));
}

}  // namespace dialer_tests
