// The registry root from the resource library's identity strings.
#include "DialerRoot.h"

#include "host/modules.h"

namespace {

std::string ResourceString(HINSTANCE resources, UINT id) {
    char text[256] = {};
    LoadStringA(resources, id, text, sizeof text);
    return text;
}

}  // namespace

std::string BuildDialerRoot(HINSTANCE resources) {
    return "Software\\" + ResourceString(resources, 4) + "\\" + ResourceString(resources, 5) +
           "\\" + ResourceString(resources, 1);
}
