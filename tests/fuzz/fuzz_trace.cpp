// The trace formatter over any scope name, text and relayed bytes: lines keep their limit and
// their line break, dumps their frame, and no secret header value survives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "TraceLog.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::u16string Text(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    SYSTEMTIME time{};
    time.wHour = data[0];
    time.wMinute = data[1];
    time.wSecond = data[2];
    DWORD thread = data[3] | data[4] << 8;
    BOOL toHost = data[5] & 1;
    size_t scopeSize = data[6];
    data += 8;
    size -= 8;
    if (scopeSize > size) scopeSize = size;

    std::u16string scope = Text(data, scopeSize);
    std::u16string text = Text(data + scopeSize, size - scopeSize);
    WCHAR line[TRACE_LINE_MAX + 1];
    int count = TraceFormatLine(line, time, thread, scope.c_str(), text.c_str());
    std::u16string_view written(line);
    Check(count >= 0 && static_cast<size_t>(count) == written.size());
    Check(written.size() <= static_cast<size_t>(TRACE_LINE_MAX));
    Check(written.size() >= 2 && written.substr(written.size() - 2) == u"\r\n");

    std::u16string dump = TraceFormatDump(data, static_cast<DWORD>(size), toHost, 1, 2, thread);
    Check(dump.substr(0, 2) == u"\r\n");
    Check(dump.size() >= 3 && dump.substr(dump.size() - 3) == u"'\r\n");
    // Each shown byte becomes at most a folded line's " <hidden>".
    Check(dump.size() < 64 + TRACE_DUMP_MAX * 9 + 3);
    // No cookie value reaches the log.
    Check(dump.find(u"\nCookie: s3cr3t") == std::u16string::npos);
    return 0;
}
