/*
 * Holds the one state object of the library and the small helpers built around it. The state is
 * created on the first call of Aid(), so no caller depends on initialisation order. Trace prints
 * nothing until the state's verbose flag is set.
 */
#include "AidState.h"

#include <cstdarg>
#include <cstdio>

AidState& Aid() {
    static AidState state;
    return state;
}

void Trace(const char* format, ...) {
    if (!Aid().verbose) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

const char* BrowserName(int code) {
    static const char* const kNames[] = {"Netscape40",   "Netscape45",    "IExplorer4",
                                         "IExplorer5",   "Other Browser", "No Browser",
                                         "Browser Error"};
    return code >= 0 && code <= kBrowserError ? kNames[code] : "Browser Error";
}

bool ReadRegText(HKEY root, const std::string& path, const char* name, std::string& text) {
    HKEY key = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // One byte larger than the size offered to the query and filled with zeros, so a value stored
    // without its terminator still ends properly. `text` is left untouched on failure.
    char buffer[MAX_PATH + 1] = {};
    DWORD type = 0, size = MAX_PATH;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    text = buffer;
    return true;
}
