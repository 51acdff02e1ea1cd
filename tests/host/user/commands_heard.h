// The WM_COMMAND notifications that a window test's parent or dialog heard, as (control id,
// notification code) in the order they came.
#pragma once

#include <utility>
#include <vector>

// How many of them came from control `id` with code `code`.
inline int CountCommands(const std::vector<std::pair<int, int>>& commands, int id, int code) {
    int n = 0;
    for (const auto& c : commands) n += c.first == id && c.second == code;
    return n;
}
