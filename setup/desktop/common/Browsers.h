// The browser work both support libraries share: which browser is the default one and which
// windows it has open, Internet Explorer's proxy settings in the registry, and Netscape
// Navigator 4's preferences file. The libraries export these under their own names.
#pragma once

#include <string>

int BrowserType();
int CountBrowserWindows(int code);

// Internet Explorer. Buffers: host 129 characters, port 33.
int IExplorerSettings(char* host, char* port);
int SetIExplorerProxy(int enable, const char* host, const char* port);

// Netscape Navigator 4.
int NetscapeVersion();
// The preferences file of the current user's profile, or a negative error.
int NetscapePrefsPath(int code, std::string& path);
int NetscapeSettings(int code, char* host, char* port);
int NetscapeToLocalProxy(int code);
int NetscapeRestore(int code, int useProxy, const char* host, int port);
