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
