// HKEY_PERFORMANCE_DATA: the device's processes as the platform's performance block, and the
// names of its counters under "Perflib\009" (see host/registry.h).
#include <cstring>
#include <string>
#include <vector>

#include "advapi/registry_core.h"
#include "host/clock.h"
#include "host/registry.h"
#include "kernel/process_list.h"
#include "util/utf.h"

namespace host::registry {
namespace {

// Relative to HKEY_LOCAL_MACHINE: the lookup starts at that root and splits this path at its
// backslashes.
constexpr char16_t kCounterNames[] =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib\\009";

// Each instance's counter block: its length, then "% Processor Time" (8 bytes) and
// "ID Process".
constexpr DWORD kTimeOffset = 8;
constexpr DWORD kIdOffset = 16;
// The ID takes bytes 16 to 19; the length is rounded up from 20 to 24 so that the next instance
// starts on an 8-byte boundary again.
constexpr DWORD kCounterBlockLength = 24;

// Growing fills any gap with zeros, so parts may be written in any order. The source must not lie
// inside the buffer, because growing may move it.
void Put(std::vector<BYTE>& out, size_t at, const void* data, size_t size) {
    if (out.size() < at + size) out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

// 34 becomes 41 & ~7 = 40, and 40 stays 40.
size_t Align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

// The image name without its extension.
std::u16string InstanceName(const std::u16string& exeFile) {
    size_t dot = exeFile.find_last_of(u'.');
    // "a.b.exe" gives "a.b"; ".exe" is kept whole, so that the name does not come out empty.
    return dot == std::u16string::npos || dot == 0 ? exeFile : exeFile.substr(0, dot);
}

// Lays out the data header, the object header and the two counter definitions, then for each
// process an instance definition, its name, padding and a counter block. Both headers hold total
// lengths, which are known only after the loop, so they are written last.
std::vector<BYTE> ProcessBlock() {
    const std::vector<ProcessRecord> processes = DeviceProcesses();
    std::vector<BYTE> out;
    PERF_DATA_BLOCK head{};
    std::memcpy(head.Signature, u"PERF", sizeof head.Signature);
    head.LittleEndian = 1;
    head.Version = 1;
    head.Revision = 1;
    head.HeaderLength = sizeof head;
    head.NumObjectTypes = 1;
    head.DefaultObject = PERF_PROCESS_OBJECT_INDEX;
    GetSystemTime(&head.SystemTime);
    // Ticks are milliseconds, hence the frequency of 1000.
    head.PerfTime = GetTickCount();
    head.PerfFreq = 1000;

    PERF_OBJECT_TYPE object{};
    PERF_COUNTER_DEFINITION counters[2] = {};
    counters[0].ByteLength = sizeof counters[0];
    counters[0].CounterNameTitleIndex = PERF_PROCESSOR_TIME_INDEX;
    counters[0].CounterHelpTitleIndex = PERF_PROCESSOR_TIME_INDEX + 1;
    counters[0].CounterSize = 8;
    counters[0].CounterOffset = kTimeOffset;
    counters[1].ByteLength = sizeof counters[1];
    counters[1].CounterNameTitleIndex = PERF_ID_PROCESS_INDEX;
    counters[1].CounterHelpTitleIndex = PERF_ID_PROCESS_INDEX + 1;
    counters[1].CounterSize = 4;
    counters[1].CounterOffset = kIdOffset;
    object.DefinitionLength = sizeof object + sizeof counters;
    object.HeaderLength = sizeof object;
    object.ObjectNameTitleIndex = PERF_PROCESS_OBJECT_INDEX;
    object.ObjectHelpTitleIndex = PERF_PROCESS_OBJECT_INDEX + 1;
    object.NumCounters = 2;
    object.DefaultCounter = 0;
    object.NumInstances = static_cast<LONG>(processes.size());
    object.PerfFreq = 1000;

    const size_t objectAt = sizeof head;
    size_t at = objectAt + object.DefinitionLength;
    // This first write lies beyond both headers and so leaves zeroed room for them.
    Put(out, objectAt + sizeof object, counters, sizeof counters);
    for (const ProcessRecord& process : processes) {
        std::u16string name = InstanceName(process.exeFile);
        PERF_INSTANCE_DEFINITION instance{};
        instance.NameOffset = sizeof instance;
        // Counted in bytes with the terminating zero: "calc" takes (4 + 1) * 2 = 10.
        instance.NameLength = static_cast<DWORD>((name.size() + 1) * sizeof(char16_t));
        instance.UniqueID = -1;
        instance.ByteLength = static_cast<DWORD>(Align8(sizeof instance + instance.NameLength));
        Put(out, at, &instance, sizeof instance);
        Put(out, at + instance.NameOffset, name.c_str(), instance.NameLength);
        // The padding may still lie past the end of the buffer; the next Put creates it as zeros.
        at += instance.ByteLength;
        BYTE block[kCounterBlockLength] = {};
        DWORD length = kCounterBlockLength;
        std::memcpy(block, &length, sizeof length);
        std::memcpy(block + kIdOffset, &process.pid, sizeof process.pid);
        Put(out, at, block, sizeof block);
        at += sizeof block;
    }
    object.TotalByteLength = static_cast<DWORD>(at - objectAt);
    Put(out, objectAt, &object, sizeof object);
    head.TotalByteLength = static_cast<DWORD>(at);
    Put(out, 0, &head, sizeof head);
    return out;
}

bool Answer(ValueRow& row, std::u16string_view name, DWORD type, std::vector<BYTE> data) {
    row.name = std::u16string(name);
    row.type = type;
    // The size must be read before the move empties the vector.
    row.size = static_cast<DWORD>(data.size());
    row.data = std::move(data);
    return true;
}

bool PerformanceValue(std::u16string_view, std::u16string_view value, ValueRow& row) {
    // False here becomes ERROR_FILE_NOT_FOUND in QueryValue. The block is built anew for each
    // call, so its size can change between a size query and the read that follows.
    if (value != u"230" && !EqualNoCase(value, u"Global")) return false;
    return Answer(row, value, REG_BINARY, ProcessBlock());
}

bool CounterNamesValue(std::u16string_view, std::u16string_view value, ValueRow& row) {
    static const std::u16string kPairs[] = {
        u"1",   u"1847",    u"2",   u"System",    u"6",   u"% Processor Time",
        u"230", u"Process", u"238", u"Processor", u"784", u"ID Process",
    };
    std::u16string text;
    for (const std::u16string& item : kPairs) text += item + u'\0';
    // Each string already has its own zero; this second one ends the REG_MULTI_SZ list.
    text += u'\0';
    std::vector<BYTE> data(text.size() * sizeof(char16_t));
    std::memcpy(data.data(), text.data(), data.size());
    return Answer(row, value, REG_MULTI_SZ, std::move(data));
}

const bool kRegistered = [] {
    // The empty path has no parts and so names the root itself. Without a list of value names,
    // every value queried there goes to the provider; under Perflib only "Counters" does.
    SetComputedValues(HKEY_PERFORMANCE_DATA, {u""}, PerformanceValue);
    SetComputedValues(HKEY_LOCAL_MACHINE, {kCounterNames}, CounterNamesValue, {u"Counters"});
    return true;
}();

}  // namespace
}  // namespace host::registry
