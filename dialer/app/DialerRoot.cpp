// The registry root from the resource library's identity strings.
#include "DialerRoot.h"

#include <iterator>

#include "dialer/core/Resources.h"
#include "host/modules.h"

tstring LoadResourceText(HINSTANCE resources, UINT id) {
    TCHAR text[256] = {};
    LoadString(resources, id, text, static_cast<int>(std::size(text)));
    return text;
}

// An id the library lacks adds an empty part and no error: without a product string the path would
// hold two backslashes in a row between company and version.
tstring BuildDialerRoot(HINSTANCE resources) {
    return _T("Software\\") + LoadResourceText(resources, IDS_COMPANY) + _T("\\") +
           LoadResourceText(resources, IDS_PRODUCT) + _T("\\") +
           LoadResourceText(resources, IDS_VERSION_NUMBER);
}
