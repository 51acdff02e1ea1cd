// Where the desktop client's libraries are when the system's search does not find them.
#pragma once

#include "afx/afxstr.h"

// The client key's SystemDirectory followed by `fileName` ("\HVCache.dll"); else, when
// DataDirectory is set, that directory cut just after the backslash that begins its first
// "\Data", then "Client" and `fileName` (without "\Data" only "Client" and `fileName`, a path
// relative to the current directory); else `fileName` without its backslash.
CString ClientLibraryPath(LPCSTR fileName);
