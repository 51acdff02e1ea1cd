// The login-server key's format test over any text: nothing is read past the text's NUL (each
// text lies in a heap block of its own size), a NUL ends the text, blanks before it change
// nothing, and an accepted key stays accepted whatever follows it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ServerKeyDlg.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The test over `text` in a block of exactly its size with its NUL.
int Parse(const std::string& text, WORD groups[8]) {
    std::vector<char> block(text.begin(), text.end());
    block.push_back('\0');
    return ParseServerKey(block.data(), groups);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The key as the test sees it: up to the first NUL.
    const std::string text = input.substr(0, input.find('\0'));
    WORD groups[8];
    const int result = Parse(text, groups);
    Check(result == 0 || result == 1);
    {
        // The same bytes with whatever lay behind the NUL still there.
        std::vector<char> block(input.begin(), input.end());
        block.push_back('\0');
        WORD again[8];
        Check(ParseServerKey(block.data(), again) == result);
    }
    WORD blanked[8];
    Check(Parse("   " + text, blanked) == result);
    if (result == 1) {
        Check(std::memcmp(groups, blanked, sizeof groups) == 0);
        WORD longer[8];
        Check(Parse(text + "-0123 zz", longer) == 1);
    }
    return 0;
}
