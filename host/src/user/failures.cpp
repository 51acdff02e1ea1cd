// Failures that tests ask for: calls that can fail on the platform for want of resources, and
// never do here unless the device's registry names them (see host/window.h).
#include <string>
#include <string_view>

#include "host/registry.h"
#include "user/queue.h"
#include "util/utf.h"

namespace host::win {

bool FailureAsked(const char16_t* call, std::u16string_view item) {
    HKEY key{};
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Host\\Failures", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char16_t list[512] = {};
    DWORD type = 0, size = sizeof(list) - sizeof(char16_t);
    LONG rc = RegQueryValueExW(key, call, nullptr, &type, reinterpret_cast<BYTE*>(list), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    // The list's items are separated by commas; blanks around them do not count.
    std::u16string_view rest(list);
    while (!rest.empty()) {
        size_t comma = rest.find(u',');
        std::u16string_view entry = rest.substr(0, comma);
        rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
        size_t first = entry.find_first_not_of(u" \t");
        if (first == std::u16string_view::npos) continue;
        entry = entry.substr(first, entry.find_last_not_of(u" \t") - first + 1);
        if (entry == u"*" || EqualNoCase(entry, item)) return true;
    }
    return false;
}

}  // namespace host::win
