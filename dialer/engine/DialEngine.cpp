// What every dial engine shares: its result lists.
#include "dialer/engine/DialEngine.h"

#include <iterator>

// Turns pairs of name and flag into the flat array an engine hands out; the records live in the
// caller's vector, so the pointer holds until that vector changes.
const DialEngineItem* MakeDialEngineList(std::vector<DialEngineItem>& list,
                                         const std::vector<std::pair<CString, DWORD>>& names) {
    list.clear();
    if (names.empty()) return nullptr;
    list.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        list[i].count = static_cast<uint32_t>(names.size());
        list[i].flag = names[i].second;
        lstrcpyn(list[i].name, names[i].first, static_cast<int>(std::size(list[i].name)));
    }
    return list.data();
}
