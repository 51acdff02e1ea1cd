// The registry root from the resource library's identity strings.
#include "DialerRoot.h"

#include "dialer/core/Resources.h"
#include "host/modules.h"

namespace {

std::string ResourceString(HINSTANCE resources, UINT id) {
    char text[256] = {};
    LoadStringA(resources, id, text, sizeof text);
    return text;
}

}  // namespace

std::string BuildDialerRoot(HINSTANCE resources) {
    return "Software\\" + ResourceString(resources, IDS_COMPANY) + "\\" +
           ResourceString(resources, IDS_PRODUCT) + "\\" +
           ResourceString(resources, IDS_VERSION_NUMBER);
}
