// The page cache's handling of what arrives from the other side: any text as a request record
// on the server side, as a reply on the client side and as a server reply. Nothing is read past
// what arrived, and whatever is rebuilt carries the CRC-32 its record announced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Crc32.h"
#include "PageCache.h"
#include "host/device.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const char kRequest[] =
    "GET http://fuzz.example/page.html HTTP/1.0\r\nHost: fuzz.example\r\nCookie: a=1\r\n\r\n";
const char kReply[] =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>The page that both sides "
    "hold, long enough for a delta to copy from.</body></html>\r\n";
const char kNotModified[] = "HTTP/1.0 304 Not Modified\r\n\r\n";

CPageCache* g_client = nullptr;
CPageCache* g_server = nullptr;
DWORD g_key = 0;

// Runs one step on a copy of the bytes in a buffer of exactly their length; the result is
// checked and freed. Answers whether the text itself came back.
template <typename StepFn>
bool RunStep(const std::string& bytes, StepFn step, std::string* out) {
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.shrink_to_fit();
    char* in = buffer.data();
    DWORD length = static_cast<DWORD>(bytes.size());
    char* result = step(in, &length);
    if (result == nullptr) {
        out->clear();
        return false;
    }
    out->assign(result, length);
    if (result != in) std::free(result);
    return result == in;
}

DWORD Big(const std::string& bytes, size_t at) {
    return static_cast<DWORD>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<DWORD>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<DWORD>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<uint8_t>(bytes[at + 3]);
}

void Exercise(const std::string& bytes) {
    if (bytes.empty()) return;
    bool isRecord = bytes.size() >= 4 && bytes.compare(0, 4, "DLTA") == 0;
    std::string out;
    if (isRecord) {
        DWORD key = 0, holds = 0;
        RunStep(
            bytes,
            [&](char* in, DWORD* length) {
                return g_server->ServerRequest(in, length, &key, &holds);
            },
            &out);
        // A rebuilt request carries the announced CRC.
        if (!out.empty()) {
            Check(bytes.size() >= 24);
            Check(Crc32(out.data(), static_cast<int>(out.size())) == Big(bytes, 12));
            Check(key == g_key);
        }
    }

    DWORD saved = 0, ratio = 0;
    bool same = RunStep(
        bytes,
        [&](char* in, DWORD* length) {
            return g_client->ClientReply(in, length, g_key ^ 0x5A5A5A5Au, &saved, &ratio);
        },
        &out);
    if (bytes.size() >= 5 && bytes.compare(0, 5, "HV304") == 0) {
        Check(out == kNotModified);
    } else if (isRecord) {
        Check(!same);
        if (!out.empty()) {
            Check(Crc32(out.data(), static_cast<int>(out.size())) == Big(bytes, 12));
        }
    } else {
        Check(same);
    }

    // As a server reply for a page the cache does not know: only the status and the content
    // type are read.
    same = RunStep(
        bytes,
        [&](char* in, DWORD* length) {
            return g_server->ServerReply(in, length, g_key ^ 0x5A5A5A5Au, 1);
        },
        &out);
    Check(same || out == std::string("HV304", 6));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = (std::filesystem::temp_directory_path() / "hvfuzz-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    setenv("HOST_DEVICE", dir.c_str(), 1);
    if (!host::InitDevice(dir)) std::abort();
    static std::string s_dir = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    });
    g_client = new CPageCache(u"client");
    g_server = new CPageCache(u"server");
    // One page both sides know, with its request and reply stored.
    std::string out;
    DWORD saved, ratio, holds;
    RunStep(
        kRequest,
        [&](char* in, DWORD* length) {
            return g_client->ClientRequest(in, length, &saved, &ratio, &g_key);
        },
        &out);
    RunStep(
        kRequest,
        [&](char* in, DWORD* length) {
            return g_server->ServerRequest(in, length, &g_key, &holds);
        },
        &out);
    RunStep(
        kReply,
        [&](char* in, DWORD* length) { return g_server->ServerReply(in, length, g_key, 0); }, &out);
    RunStep(
        kReply,
        [&](char* in, DWORD* length) {
            return g_client->ClientReply(in, length, g_key, &saved, &ratio);
        },
        &out);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Exercise(bytes);
    // The same record for the page the caches know, so that its delta is decoded.
    if (size >= 8 && bytes.compare(0, 4, "DLTA") == 0) {
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(g_key >> (24 - 8 * i));
        Exercise(bytes);
    }
    return 0;
}
