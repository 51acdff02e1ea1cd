// Stands in for the data protection calls of advapi32: libsodium's secretbox under a key of the
// user's own, kept in the device with mode 0600.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/crypt.h"
#include "host/device.h"
#include "host/winerror.h"
#include "kernel/local_heap.h"

namespace host {
namespace {

// First byte of every blob. CryptUnprotectData refuses any other value, so changing it makes blobs
// already stored unreadable.
constexpr BYTE kVersion = 1;
// The version byte and the nonce, both stored in clear: 1 + 24 = 25 bytes.
constexpr size_t kHeader = 1 + crypto_secretbox_NONCEBYTES;

// Fails on a missing file, a symbolic link (O_NOFOLLOW) or a file shorter than a key. After a
// failure the buffer may be partly filled and must not be used.
bool ReadKey(const std::filesystem::path& file, unsigned char* key) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    ssize_t n = read(fd, key, crypto_secretbox_KEYBYTES);
    close(fd);
    return n == crypto_secretbox_KEYBYTES;
}

// The user's key, made at first use. A key is written whole to a file of its own and then
// linked in place, so a process racing another never reads half a key: the loser of the link
// reads the winner's.
bool UserKey(unsigned char* key) {
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return false;
    std::filesystem::path dir = DeviceRoot() / "keys";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // create_directories leaves the mode to the umask, so the directory is narrowed to its owner
    // afterwards.
    chmod(dir.c_str(), 0700);
    std::filesystem::path file = dir / (std::to_string(getuid()) + ".key");
    if (ReadKey(file, key)) return true;
    // The process number keeps two processes from writing the same temporary file; O_TRUNC clears
    // one left by an earlier process with the same number.
    std::filesystem::path temporary =
        dir / (std::to_string(getuid()) + ".key." + std::to_string(getpid()) + ".new");
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    unsigned char fresh[crypto_secretbox_KEYBYTES];
    randombytes_buf(fresh, sizeof fresh);
    // The data is flushed before the link, so the final name is not given to a key still waiting
    // to be written.
    bool written = write(fd, fresh, sizeof fresh) == ssize_t(sizeof fresh) && fsync(fd) == 0;
    close(fd);
    sodium_memzero(fresh, sizeof fresh);
    // link fails when the name exists, where rename would replace the winner's key and make blobs
    // sealed under it unreadable. The result is not needed: the read below settles which key
    // counts.
    if (written) link(temporary.c_str(), file.c_str());
    unlink(temporary.c_str());
    return ReadKey(file, key);
}

// The key for one call: the user's key, with the caller's entropy mixed in when given.
bool CallKey(const DATA_BLOB* entropy, unsigned char* key) {
    if (!UserKey(key)) return false;
    // No entropy and empty entropy give the same key, so a blob sealed with one opens with the
    // other.
    if (entropy == nullptr || entropy->cbData == 0) return true;
    if (entropy->pbData == nullptr) return false;
    unsigned char mixed[crypto_secretbox_KEYBYTES];
    // A hash of the entropy, keyed with the user's key. The same entropy bytes must be given again
    // to open the blob.
    crypto_generichash(mixed, sizeof mixed, entropy->pbData, entropy->cbData, key,
                       crypto_secretbox_KEYBYTES);
    std::memcpy(key, mixed, sizeof mixed);
    sodium_memzero(mixed, sizeof mixed);
    return true;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace
}  // namespace host

// Builds the plain record, seals it and returns version, nonce, authentication tag and ciphertext
// in one LocalAlloc block that the caller frees. The unnamed parameters, flags included, have no
// effect. Ten bytes of data without a description make a 14-byte record and a blob of 25 + 16 + 14
// = 55 bytes.
HOSTAPI BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                              LPVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB* pDataOut) {
    if (pDataIn == nullptr || pDataOut == nullptr ||
        (pDataIn->pbData == nullptr && pDataIn->cbData != 0))
        return host::Fail(ERROR_INVALID_PARAMETER);
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!host::CallKey(pOptionalEntropy, key)) return host::Fail(ERROR_INVALID_PARAMETER);
    // Sealed: the description's length in bytes, the description (UTF-16), the data.
    std::u16string description = szDataDescr ? szDataDescr : u"";
    // Counted in bytes without the terminating zero: "ab" gives 4.
    uint32_t descriptionBytes = static_cast<uint32_t>(description.size() * sizeof(char16_t));
    std::vector<unsigned char> plain(4 + descriptionBytes + pDataIn->cbData);
    std::memcpy(plain.data(), &descriptionBytes, 4);
    std::memcpy(plain.data() + 4, description.data(), descriptionBytes);
    if (pDataIn->cbData)
        std::memcpy(plain.data() + 4 + descriptionBytes, pDataIn->pbData, pDataIn->cbData);

    size_t total = host::kHeader + crypto_secretbox_MACBYTES + plain.size();
    auto* out = static_cast<BYTE*>(host::LocalAlloc(LMEM_FIXED, total));
    if (out == nullptr) {
        sodium_memzero(key, sizeof key);
        return FALSE;
    }
    out[0] = host::kVersion;
    unsigned char* nonce = out + 1;
    // A fresh nonce for each call, since one must not be repeated under the same key; equal inputs
    // therefore give different blobs.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + host::kHeader, plain.data(), plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    sodium_memzero(plain.data(), plain.size());
    pDataOut->pbData = out;
    pDataOut->cbData = static_cast<DWORD>(total);
    return TRUE;
}

// Reverses CryptProtectData. The output arguments are written only once nothing more can fail, and
// the data and the description are separate blocks, each for the caller to free.
HOSTAPI BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr,
                                DATA_BLOB* pOptionalEntropy, LPVOID, CRYPTPROTECT_PROMPTSTRUCT*,
                                DWORD, DATA_BLOB* pDataOut) {
    if (pDataIn == nullptr || pDataOut == nullptr || pDataIn->pbData == nullptr)
        return host::Fail(ERROR_INVALID_PARAMETER);
    // 25 + 16 + 4 = 45 bytes. This minimum keeps the size subtractions below from wrapping and
    // guarantees that the length field is there to read.
    size_t least = host::kHeader + crypto_secretbox_MACBYTES + 4;
    if (pDataIn->cbData < least || pDataIn->pbData[0] != host::kVersion)
        return host::Fail(ERROR_INVALID_DATA);
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!host::CallKey(pOptionalEntropy, key)) return host::Fail(ERROR_INVALID_PARAMETER);
    size_t sealed = pDataIn->cbData - host::kHeader;
    std::vector<unsigned char> plain(sealed - crypto_secretbox_MACBYTES);
    // The tag is checked as part of opening: another key, different entropy or an altered
    // ciphertext gives a nonzero result.
    int rc = crypto_secretbox_open_easy(plain.data(), pDataIn->pbData + host::kHeader, sealed,
                                        pDataIn->pbData + 1, key);
    sodium_memzero(key, sizeof key);
    uint32_t descriptionBytes = 0;
    if (rc == 0) std::memcpy(&descriptionBytes, plain.data(), 4);
    // The length must be whole UTF-16 units and fit the record. For the 55-byte blob the record is
    // 14 bytes, so at most 10 can be description.
    if (rc != 0 || descriptionBytes % 2 != 0 || descriptionBytes > plain.size() - 4)
        return host::Fail(ERROR_INVALID_DATA);
    size_t dataBytes = plain.size() - 4 - descriptionBytes;
    auto* data = static_cast<BYTE*>(host::LocalAlloc(LMEM_FIXED, dataBytes));
    if (data == nullptr) return FALSE;
    if (dataBytes) std::memcpy(data, plain.data() + 4 + descriptionBytes, dataBytes);
    if (ppszDataDescr != nullptr) {
        // Two more bytes for the terminating zero, which is not stored in the blob. A blob sealed
        // without a description yields an empty string, not a null pointer.
        auto* text = static_cast<LPWSTR>(host::LocalAlloc(LMEM_FIXED, descriptionBytes + 2));
        if (text == nullptr) {
            // The data block has not been handed out yet, so it is released here.
            LocalFree(data);
            return FALSE;
        }
        std::memcpy(text, plain.data() + 4, descriptionBytes);
        text[descriptionBytes / 2] = 0;
        *ppszDataDescr = text;
    }
    sodium_memzero(plain.data(), plain.size());
    pDataOut->pbData = data;
    pDataOut->cbData = static_cast<DWORD>(dataBytes);
    return TRUE;
}
