// Look-ups of the client's folders in its registry settings.
#pragma once

#include "ResultError.h"
#include "host/wintypes.h"

// The result word is the registry's error code of the last look-up; the error word the last
// system error when that look-up failed.
class CProgramPaths : public CResultError {
public:
    // Each fills a buffer of at least 260 characters and returns 0 or the registry's error;
    // on any failure the buffer holds the empty string.
    LONG ProgramPath(LPWSTR pszBuffer) { return Lookup(u"Programs", pszBuffer); }
    LONG LinkPath(LPWSTR pszBuffer) { return Lookup(u"Link", pszBuffer); }

private:
    LONG Lookup(LPCWSTR pszValue, LPWSTR pszBuffer);
};
