// The one export of the dialer's resource libraries: a string of the library's own table.
// Built 8-bit for DialRes001 and UTF-16 (DIALRES_WIDE) for ceDialRes001.
#include <string>

#include "host/win32.h"

#define DIALRES_API extern "C" __attribute__((visibility("default")))

namespace {

HINSTANCE g_self = 0;

}  // namespace

DIALRES_API BOOL DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_self = self;
    return TRUE;
}

// One text object per library, private to the export: valid until the next call. A missing
// id gives an empty text.
template <typename Char, typename Load>
const Char* GetString(UINT id, Load load) {
    static std::basic_string<Char> text;
    Char buffer[1024];
    int length = load(g_self, id, buffer, 1024);
    text.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return text.c_str();
}

#ifdef DIALRES_WIDE
DIALRES_API const WCHAR* DLLGetString(UINT id) {
    return GetString<WCHAR>(id, LoadStringW);
}
#else
DIALRES_API const char* DLLGetString(UINT id) {
    return GetString<char>(id, LoadStringA);
}
#endif
