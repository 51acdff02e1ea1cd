// The registry root from the resource library's identity strings.
#include "DialerRoot.h"

#include <iterator>

#include "dialer/core/Resources.h"
#include "host/modules.h"

namespace {

tstring ResourceString(HINSTANCE resources, UINT id) {
    TCHAR text[256] = {};
    LoadString(resources, id, text, static_cast<int>(std::size(text)));
    return text;
}

}  // namespace

tstring BuildDialerRoot(HINSTANCE resources) {
    return _T("Software\\") + ResourceString(resources, IDS_COMPANY) + _T("\\") +
           ResourceString(resources, IDS_PRODUCT) + _T("\\") +
           ResourceString(resources, IDS_VERSION_NUMBER);
}
