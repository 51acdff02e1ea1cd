// Drives a CPageCache with texts in buffers of exactly their length (so that a read past the
// end is caught), and takes back what it returns: the text itself or a buffer to free.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Crc32.h"
#include "PageCache.h"

namespace page_cache_support {

struct Result {
    std::optional<std::string> text;  // none when the cache gave none
    bool same = false;                // the text passed in came back
    DWORD key = 0;
    DWORD flag = 0;
    DWORD saved = 0;
    DWORD ratio = 0;
};

// A pointer equal to in is not freed, since the caller owns that storage. Any other non-null
// result is a malloc block, freed once its length bytes are copied, so embedded NULs survive.
inline std::optional<std::string> Take(char* in, char* out, DWORD length, bool* same) {
    *same = out == in;
    if (out == nullptr) return std::nullopt;
    std::string text(out, length);
    if (out != in) std::free(out);
    return text;
}

enum class Step { ClientRequest, ServerRequest, ServerReply, ClientReply };

inline Result Pass(CPageCache& cache, Step step, const std::string& text, DWORD key = 0,
                   DWORD flag = 0) {
    std::vector<char> buffer(text.begin(), text.end());
    // data() of an empty vector may be null, so the vector's own address serves as a non-null
    // pointer to go with length 0.
    char* in = buffer.empty() ? reinterpret_cast<char*>(&buffer) : buffer.data();
    DWORD length = static_cast<DWORD>(text.size());
    Result r;
    r.key = key;
    char* out = nullptr;
    // The request steps write r.key; the reply steps take key by value, so r.key keeps what was
    // passed in. Only ServerRequest fills r.flag, and only ServerReply uses the flag argument.
    switch (step) {
        case Step::ClientRequest:
            out = cache.ClientRequest(in, &length, &r.saved, &r.ratio, &r.key);
            break;
        case Step::ServerRequest:
            out = cache.ServerRequest(in, &length, &r.key, &r.flag);
            break;
        case Step::ServerReply:
            out = cache.ServerReply(in, &length, key, flag);
            break;
        case Step::ClientReply:
            out = cache.ClientReply(in, &length, key, &r.saved, &r.ratio);
            break;
    }
    // out may point into buffer, so the text is copied out before buffer is destroyed, using the
    // length as the call left it.
    r.text = Take(in, out, length, &r.same);
    return r;
}

// Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
// higher ones. Bytes 00 00 01 2C give 300.
inline DWORD Big(const std::string& bytes, size_t at) {
    return static_cast<DWORD>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<DWORD>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<DWORD>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
}

inline DWORD Little(const std::string& bytes, size_t at) {
    DWORD value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// declared is written as given, whatever the size of delta, so a test can build a record whose
// length field is wrong. Tag, four big-endian values and closing zeros add 24 bytes to the delta.
inline std::string Record(DWORD key, DWORD flag, DWORD crc, const std::string& delta,
                          DWORD declared) {
    std::string record = "DLTA";
    for (DWORD value : {key, flag, crc, declared}) {
        for (int shift = 24; shift >= 0; shift -= 8) record += static_cast<char>(value >> shift);
    }
    return record + delta + std::string(4, '\0');
}

inline std::string Record(DWORD key, DWORD flag, DWORD crc, const std::string& delta) {
    return Record(key, flag, crc, delta, static_cast<DWORD>(delta.size()));
}

inline DWORD Crc(const std::string& text) {
    return Crc32(text.data(), static_cast<int>(text.size()));
}

}  // namespace page_cache_support
