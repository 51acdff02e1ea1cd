// Prints the program's own string 1 and whether it finds its own version block:
// "TEXT|LENGTH|version" (or "none").
#include <cstdio>
#include <string>

#include "host/win32.h"

int main() {
    WCHAR text[64];
    int n = LoadStringW(0, 1, text, 64);
    std::string ascii;
    for (int i = 0; i < n; ++i) ascii.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    HRSRC version =
        FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    std::printf("%s|%d|%s\n", ascii.c_str(), n, version != 0 ? "version" : "none");
    return 0;
}
