// Finding and loading an optimisation plug-in: its registration below the dialer's root, named
// by the resource library's identity strings, and the object its library's GetInterface makes.
#pragma once

#include "dialer/app/ConnectionManager.h"
#include "dialer/core/Text.h"

// "SOFTWARE\<first>\<second>\<third>\Optimization", each string (at most 255 characters) from
// the framework's current resource library. Made afresh at every call: three long strings give
// a key of almost 800 characters.
tstring BuildOptimizationKey(UINT firstId, UINT secondId, UINT thirdId);

// The new object of the plug-in registered under the name (HKEY_LOCAL_MACHINE, the key of the
// three ids, value DLL), or null: no registration, an empty path, a library that does not load,
// no GetInterface or a null object. A library once loaded stays loaded for the rest of the
// process.
COptimizationPlugin* LoadOptimizationPlugin(LPCTSTR name, int companyId, int productId,
                                            int versionId);
