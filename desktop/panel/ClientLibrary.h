// The desktop client's libraries as the panel binds them: where they are when the system's
// search does not find them, and their exports by name.
#pragma once

#include <cstddef>

#include "afx/afxstr.h"
#include "host/win32.h"

// The client key's SystemDirectory followed by `fileName` ("\HVCache.dll"); else, when
// DataDirectory is set, that directory cut just after the backslash that begins its first
// "\Data", then "Client" and `fileName` (without "\Data" only "Client" and `fileName`, a path
// relative to the current directory); else `fileName` without its backslash.
CString ClientLibraryPath(LPCSTR fileName);

// Binds each of `names` in `module` into `entries`, in order; false at the first one missing.
bool BindExports(HMODULE module, const char* const* names, size_t count, FARPROC* entries);
