// The device's 8-bit code page (1252) and the thunk through which every A function reaches
// its W twin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/text.h"
#include "host/wintypes.h"

namespace host {

// Code page 1252 to UTF-16; every byte has a character. (WideToAnsi, the way back, is in
// host/text.h for programs too.)
std::u16string AnsiToWide(std::string_view text);
// One byte of code page 1252 as UTF-16.
char16_t AnsiChar(unsigned char byte);
// 1252 text of a UTF-16 text; a character 1252 cannot hold becomes defaultChar and sets
// *usedDefault (a surrogate pair gets one default character).
std::string WideToAnsiWith(std::u16string_view text, char defaultChar, bool* usedDefault);

// An A function's 8-bit argument as its W twin takes it: the text converted with code page
// 1252, and a null pointer still null. Pass it straight on: `CreateEventW(..., WideArg(name))`;
// the converted text lives until the end of the call.
class WideArg {
public:
    explicit WideArg(LPCSTR text) : WideArg(text, -1) {}
    // length -1: up to the NUL.
    WideArg(LPCSTR text, int length);
    // A name that may be an atom or a resource number (a "pointer" below 0x10000), which
    // passes through as the same number.
    static WideArg NameOrAtom(LPCSTR name);

    operator LPCWSTR() const { return converted_ ? text_.c_str() : other_; }
    // The converted text; empty for a null or an atom.
    const std::u16string& Text() const { return text_; }

private:
    WideArg() = default;
    std::u16string text_;
    LPCWSTR other_ = nullptr;  // null, or the atom, when nothing was converted
    bool converted_ = false;
};

}  // namespace host
