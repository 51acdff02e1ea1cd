// Sealing and unsealing a text kept in the registry, through the host's data protection.
#include "dialer/core/ProtectedText.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/crypt.h"

namespace {

// Clears plain text that is about to be freed, in a way the compiler keeps.
void Wipe(void* bytes, size_t length) {
    volatile BYTE* at = static_cast<volatile BYTE*>(bytes);
    while (length-- > 0) *at++ = 0;
}

void Unreadable(const CRegValue& value, const char* why) {
    std::fprintf(stderr, "dialer: %s of %s: %s; read as empty\n", ToAnsi(value.GetName()).c_str(),
                 ToAnsi(value.GetPath()).c_str(), why);
}

}  // namespace

bool ProtectText(tstring_view text, std::vector<BYTE>& sealed) {
    // Emptied first, so a caller whose text could not be sealed gets no bytes from an earlier
    // call.
    sealed.clear();
    std::string plain = ToAnsi(text);
    DATA_BLOB in = {static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
    DATA_BLOB out = {};
    const BOOL ok =
        CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    // Comes before the result is tested, so the plain copy is cleared on failure too.
    Wipe(plain.data(), plain.size());
    if (!ok) return false;
    // The system allocated the output, so it is copied into the vector and then given back with
    // LocalFree.
    sealed.assign(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return true;
}

tstring ReadProtectedText(const CRegValue& value) {
    // A value held as an ordinary string is returned as it stands; only REG_BINARY goes through
    // unsealing.
    if (value.GetType() == REG_SZ) return value.GetString();
    if (value.GetType() != REG_BINARY) {
        Unreadable(value, "neither a text nor sealed");
        return {};
    }
    std::vector<BYTE> sealed = value.GetBinary();
    DATA_BLOB in = {static_cast<DWORD>(sealed.size()), sealed.data()};
    DATA_BLOB out = {};
    // The empty test comes first, so a value without bytes never reaches the system call.
    if (sealed.empty() || !CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                              CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        Unreadable(value, "cannot be unsealed");
        return {};
    }
    // The text ends at its first zero byte, if any.
    const char* plain = reinterpret_cast<const char*>(out.pbData);
    // With no output bytes the search is skipped and the length is 0. For the four bytes 'a', 'b',
    // 0, 'c' the zero is found at offset 2, so the text is "ab".
    const void* zero = out.cbData > 0 ? std::memchr(plain, 0, out.cbData) : nullptr;
    const size_t length =
        zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - plain) : out.cbData;
    // The view points into the system's buffer, so the conversion has to finish before that buffer
    // is wiped and freed.
    tstring text = FromAnsi(std::string_view(plain, length));
    Wipe(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return text;
}

// Returns FALSE with the value untouched when sealing fails, otherwise the result of SetBinary.
BOOL WriteProtectedText(CRegValue& value, tstring_view text) {
    std::vector<BYTE> sealed;
    if (!ProtectText(text, sealed)) {
        std::fprintf(stderr, "dialer: %s of %s: cannot be sealed; not written\n",
                     ToAnsi(value.GetName()).c_str(), ToAnsi(value.GetPath()).c_str());
        return FALSE;
    }
    return value.SetBinary(sealed.data(), static_cast<DWORD>(sealed.size()));
}
