// Little-endian bytes with 32-bit alignment, as the platform's resource layouts are built: the
// resource generator's output, and the dialog templates the host makes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class ByteWriter {
public:
    void Word(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    void Text(const std::u16string& text) {  // with its NUL
        for (char16_t c : text) Word(c);
        Word(0);
    }
    void Align4() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    void PatchWord(size_t at, uint32_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    std::vector<uint8_t> bytes;
};

}  // namespace host
