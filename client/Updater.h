// The update check after a login.
#pragma once

#include "host/wintypes.h"

// 1 when the browser was opened on an update, else 0.
BOOL CheckForUpdate(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR pszServer, BOOL fForce);
