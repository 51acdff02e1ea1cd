// The dialer's log store over any bytes as "call.log": opened, read to the end, searched,
// appended to, ended and resized. Nothing is read or written past a record, every loop ends
// within the ring, and a file that is refused stays as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialer/core/LogWriters.h"
#include "host/device.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::filesystem::path g_file;

// Reads the whole log: never more records than slots, each from a slot of the ring.
void ReadAll(CLogStore& store) {
    CallRecord record;
    int result = store.BeginRead();
    int32_t count = 0;
    while (result == 0 && (result = store.ReadNext(&record)) == 0) {
        ++count;
        Check(count <= store.GetCapacity());
        Check(store.GetLastIndex() >= 0 && store.GetLastIndex() < store.GetCapacity());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/fuzz-log-store-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    // The device is memory and goes when the run ends.
    static const std::string device = pattern;
    std::atexit([] { std::filesystem::remove_all(device); });
    setenv("HOST_DEVICE", pattern, 1);
    Check(host::InitDevice(pattern));
    g_file = std::filesystem::path(pattern) / "fs" / "call.log";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The last byte chooses the capacity to resize to; small, so that a huge ring in the
    // header does not turn into a huge file.
    const int32_t resizeTo = size > 0 ? 1 + data[size - 1] % 12 : 3;
    CLogStore store;
    CCallLogWriter writer;
    if (store.Open("call.log", kCallLogTag, kLogRecordVersion, writer.GetRecordLength(), 5) != 0) {
        // Refused: the file is as it was.
        Check(!store.IsOpen());
        std::ifstream in(g_file, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), {});
        Check(now.size() == size && std::memcmp(now.data(), data, size) == 0);
        return 0;
    }
    Check(store.GetRecordLength() == static_cast<int32_t>(sizeof(CallRecord)));
    ReadAll(store);
    writer.Bind(&store);
    uint32_t key = 1;
    CallRecord found;
    for (int more = 0; store.Find(0, 4, &key, more, &found) == 1; more = 1)
        Check(found.sequence == key);
    const int32_t call = writer.StartCall("5551234", "Fuzz", 1000);
    if (call != -1) writer.EndCall(call, 1, 2, 1001);
    writer.EndCall(2, 3, 4, 1002);
    ReadAll(store);
    store.Resize(resizeTo);
    ReadAll(store);
    if (writer.StartCall("5554321", "Again", 2000) != -1) ReadAll(store);
    store.Clear();
    ReadAll(store);
    return 0;
}
