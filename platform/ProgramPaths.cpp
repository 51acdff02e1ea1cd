/*
 * Reads one named text value from the client's registry key into the caller's buffer, records a
 * failure in the inherited error state and returns the registry's code.
 */
#include "ProgramPaths.h"

#include "RegFunctions.h"
#include "RegText.h"
#include "host/base.h"
#include "host/text.h"
#include "platform/PlatformExports.h"

LONG CProgramPaths::Lookup(LPCWSTR pszValue, LPWSTR pszBuffer) {
    ClearError();
    if (pszBuffer == nullptr) return static_cast<LONG>(SetFailure(ERROR_INVALID_PARAMETER));
    pszBuffer[0] = 0;

    HKEY hKey = 0;
    LONG rc = OpenRegKey(HKEY_CURRENT_USER, u"Software\\Halvoran\\Proxy\\Parameters", &hKey, FALSE);
    const bool opened = rc == ERROR_SUCCESS;
    if (opened) {
        // Read into a local first, so a failed query leaves the caller's buffer empty.
        WCHAR szValue[PLAT_PATH_CHARS];
        rc = QueryRegText(hKey, pszValue, szValue, PLAT_PATH_CHARS);
        if (rc == ERROR_SUCCESS) wcscpy(pszBuffer, szValue);
    }
    if (rc != ERROR_SUCCESS) SetFailure(static_cast<DWORD>(rc), GetLastError());
    if (opened) RegCloseKey(hKey);
    return rc;
}
