// The page cache's readers of what the server sends: the full-page token, page diffs (the
// not-modified marker, or a delta and its check byte), the id mask, and the header helpers over
// request texts. None reads outside what it was given, and a rebuilt page is never longer than
// its cached body and the delta together.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HVCache.h"
#include "host/device.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const char* const kNotModified = "HTTP/1.0 304 Not Modified\r\n\r\n";
const std::string kBody = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>cached</html>";

void StorePages() {
    for (WORD id = 1; id <= 3; ++id) {
        std::string request = "GET http://h/" + std::to_string(id) + " HTTP/1.0\r\n\r\n";
        fnMcDeleteFromCache(id, 0);
        Check(fnMcUpdateCacheEntry(0, id, request.data(), static_cast<int>(request.size()),
                                   kBody.data(), static_cast<int>(kBody.size()), 0) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-cache-replies-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    // The device is memory and goes when the run ends.
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    McCacheConfig config{"C:\\cache", 0, 100000};
    Check(fnMcCacheInit(&config) == 0);
    Check(fnMcDiffInit() == 0);
    StorePages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Exact-size copies, so that any read past the end is caught.
    std::vector<char> text(data, data + size);
    const WORD id = static_cast<WORD>(data[0] % 4);

    char* body = nullptr;
    int bodyLength = 0;
    if (fnCheckFullZeroToken(id, text.data(), static_cast<int>(size), &body, &bodyLength) == 0 &&
        body != nullptr) {
        Check(static_cast<size_t>(bodyLength) == kBody.size());
        fnMcFreePointerByDLL(body);
    }

    std::vector<char> diffBytes(text.begin() + 1, text.end());
    McPageDiff diff{static_cast<DWORD>(diffBytes.size()), data[0], diffBytes.data()};
    char* page = nullptr;
    unsigned pageLength = 0;
    int is304 = 0;
    if (fnMcGenPageFromDiff(0, id, 0, &diff, &page, &pageLength, &is304, kNotModified) == 0) {
        Check(page != nullptr);
        Check(is304 ? pageLength == std::strlen(kNotModified)
                    : pageLength <= kBody.size() + diffBytes.size());
        fnMcFreePointerByDLL(page);
    }

    const char* line = fnGetAcceptEncoding(text.data(), static_cast<int>(size));
    Check(line == nullptr || (line >= text.data() && line < text.data() + size));
    fnIsBinaryPOST(text.data(), static_cast<int>(size));
    std::vector<char> edited = text;
    int length =
        fndeleteHTTPline(edited.data(), static_cast<int>(size), edited.data() + data[0] % size);
    Check(length >= 0 && static_cast<size_t>(length) <= size);

    // Now and then the input is the server's mask; the pages come back afterwards.
    if ((data[0] & 0x0F) == 0 && size >= 3) {
        WORD first = static_cast<WORD>(data[1] | data[2] << 8);
        std::vector<BYTE> mask(data + 3, data + size);
        Check(fnMcMaskCache(mask.data(), first, static_cast<int>(mask.size())) == 0);
        WORD lo, hi;
        fnMcHurlRange(&lo, &hi);
        StorePages();
    }
    return 0;
}
