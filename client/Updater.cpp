// The update check is not part of this build: it asks no server and opens nothing.
#include "Updater.h"

#include "TraceLog.h"

BOOL CheckForUpdate(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR, BOOL) {
    CTraceScope trace(u"CheckForUpdate");
    trace.Info(u"not available in this build (%s %s)", pszAppName, pszAppVersion);
    return 0;
}
