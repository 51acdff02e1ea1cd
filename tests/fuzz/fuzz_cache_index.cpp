// The page cache's start over any "index.che": it never crashes, and once the store is closed
// again its index and body files agree (every record with a body has its whole file, every body
// file a record).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "HVCache.h"
#include "desktop/cache_files.h"
#include "host/device.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::filesystem::path g_dir;

void Write(const std::string& name, const char* bytes, size_t size) {
    std::ofstream(g_dir / name, std::ios::binary).write(bytes, static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-cache-index-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    // The device is memory and goes when the run ends.
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    g_dir = std::filesystem::path(pattern) / "fs" / "C" / "cache";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::filesystem::remove_all(g_dir);
    std::filesystem::create_directories(g_dir);
    Write("index.che", reinterpret_cast<const char*>(data), size);
    // Bodies for the ids a record most likely names, of the sizes it most likely gives.
    Write("c0000001.htm", "body1", 5);
    Write("c0000002.htm", "body of two", 11);
    Write("c0000077.htm", "", 0);
    McCacheConfig config{"C:\\cache", 0, 100000};
    Check(fnMcCacheInit(&config) == 0);
    Check(fnMcCacheShutdown() == 0);
    std::string why;
    if (!cache_files::IndexAgreesWithBodies(g_dir, why)) {
        std::fprintf(stderr, "after the shutdown: %s\n", why.c_str());
        __builtin_trap();
    }
    return 0;
}
