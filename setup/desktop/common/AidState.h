// What the installer and uninstaller support libraries keep between calls, and their
// diagnostics. Each library has its own copy of this state (the code is linked into both).
#pragma once

#include <string>

#include "host/win32.h"

// The exports the installers bind by name: plain C names, and the few bound by their
// decorated (C++) names.
#define AID_EXPORT extern "C" __attribute__((visibility("default")))
#define AID_EXPORT_DECORATED __attribute__((visibility("default")))

// Browser codes of GetBrowserType.
enum BrowserCode {
    kNetscape40 = 0,
    kNetscape45 = 1,
    kIExplorer4 = 2,
    kIExplorer5 = 3,
    kOtherBrowser = 4,
    kNoBrowser = 5,
    kBrowserError = 6,
};

struct AidState {
    bool verbose = false;         // doVerbose: each step prints a line
    bool sameProxy = false;       // one proxy served all protocols (set by the uninstaller only)
    std::string netscapeVersion;  // of the last version check, at most 24 characters
    int windowCount = 0;          // RunningBrowsers' count
    HANDLE blockHandle = 0;       // the mutex handle of the last ChkBlock (closed by it)
};

AidState& Aid();

// A diagnostics line on the standard output when doVerbose has been called.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A REG_SZ value of at most 259 characters; false when missing, longer or of another type.
bool ReadRegText(HKEY root, const std::string& path, const char* name, std::string& text);

// The name of a browser code, as the diagnostics print it.
const char* BrowserName(int code);
