/*
 * Reads a registry value into a caller's buffer, then settles its termination from the byte count
 * returned.
 */
#include "RegText.h"

#include "RegFunctions.h"

LONG QueryRegText(HKEY key, LPCWSTR name, LPWSTR szText, DWORD cchText) {
    if (szText == nullptr || cchText == 0) return ERROR_INVALID_PARAMETER;
    DWORD cbText = cchText * sizeof(WCHAR);
    LONG rc = QueryRegValue(key, name, szText, &cbText);
    if (rc == ERROR_SUCCESS) {
        // With cchText 4, six stored bytes give cch 3 and a terminator at index 3; eight bytes
        // pass only if the fourth character is zero.
        const DWORD cch = cbText / sizeof(WCHAR);
        if (cch < cchText)
            szText[cch] = 0;
        else if (szText[cchText - 1] != 0)
            rc = ERROR_MORE_DATA;  // all of the buffer and no terminator: the text is longer
    }
    if (rc != ERROR_SUCCESS) szText[0] = 0;
    return rc;
}
