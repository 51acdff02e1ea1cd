// Reads the little-endian words, texts and numbers of resource templates (dialogs, menus).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wintypes.h"

namespace host::win {

// A cursor over bytes that it borrows, so the data must outlive the reader. A read past the end
// gives zero or nothing and clears ok_, which is not set again, so a caller can read a whole
// record and check ok() once.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    WORD Word() {
        if (pos_ + 2 > size_) {
            ok_ = false;
            return 0;
        }
        WORD w = static_cast<WORD>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return w;
    }
    // Low word first: bytes 78 56 34 12 give 0x12345678. Separate statements fix the order of the
    // two reads.
    DWORD Dword() {
        DWORD lo = Word();
        return lo | (static_cast<DWORD>(Word()) << 16);
    }
    BYTE Byte() {
        if (pos_ >= size_) {
            ok_ = false;
            return 0;
        }
        return data_[pos_++];
    }
    // A text, or 0xFFFF and a number (kept as those two units).
    std::u16string TextOrNumber() {
        WORD first = Word();
        if (first == 0xFFFF) return std::u16string{0xFFFF, static_cast<char16_t>(Word())};
        std::u16string text;
        for (WORD c = first; c != 0 && ok_; c = Word()) text.push_back(static_cast<char16_t>(c));
        return text;
    }
    // Counts from the start of the data, not from its address: 5 becomes 8, and 8 stays.
    void Align4() { pos_ = (pos_ + 3) & ~size_t{3}; }
    std::vector<uint8_t> Bytes(size_t n) {
        if (pos_ + n > size_) {
            ok_ = false;
            return {};
        }
        std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace host::win
