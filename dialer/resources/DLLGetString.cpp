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

#ifdef DIALRES_WIDE
// The text stays valid until the next call; a missing id gives an empty text.
DIALRES_API const WCHAR* DLLGetString(UINT id) {
    static std::u16string text;
    WCHAR buffer[1024];
    int length = LoadStringW(g_self, id, buffer, 1024);
    text.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return text.c_str();
}
#else
// The text stays valid until the next call; a missing id gives an empty text.
DIALRES_API const char* DLLGetString(UINT id) {
    static std::string text;
    char buffer[1024];
    int length = LoadStringA(g_self, id, buffer, 1024);
    text.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    return text.c_str();
}
#endif
