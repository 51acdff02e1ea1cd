// Provisioning files as they may arrive: any bytes. The reader must never crash and must keep
// only well-formed entries.
#include <cstddef>
#include <cstdint>

#include "ConfigFile.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CConfigFile file;
    file.SetPath(u"\\Program Files\\Halvoran\\client.ini");
    DWORD result = file.ProcessBytes(data, size, FALSE);
    Check(result == 0 || result == CONFIG_VALUE_NO_EQUALS || result == CONFIG_DIRECTIVE_NO_EQUALS ||
          result == CONFIG_BAD_LINE);
    for (DWORD i = 0; i < file.EntryCount(); ++i) {
        const ConfigEntry& e = *file.Entry(i);
        Check(e.type >= CONFIG_KEY && e.type <= CONFIG_DIRECTIVE);
        // Names and strings come from one line each, and a line never holds its LF.
        Check(e.name.size() < static_cast<size_t>(CConfigFile::kLineMax));
        Check(e.text.size() < static_cast<size_t>(CConfigFile::kLineMax));
        Check(e.name.find(u'\n') == std::u16string::npos);
        Check(e.text.find(u'\n') == std::u16string::npos);
        Check(e.byteLength == e.bytes.size());
        Check(e.type == CONFIG_BINARY || e.bytes.empty());
        Check(e.type == CONFIG_STRING || e.text.empty());
    }
    // A name holding a NUL character cannot be asked for by its C string.
    if (file.EntryCount() > 0 && file.Entry(0)->name.find(u'\0') == std::u16string::npos)
        Check(file.FindEntry(file.Entry(0)->name.c_str(), FALSE) != nullptr);
    return 0;
}
