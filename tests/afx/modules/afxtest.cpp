// A resource-only module for the class framework's tests (resources in afxtest.rc).
#include "host/win32.h"

extern "C" __attribute__((visibility("default"))) int AfxTestVersion() {
    return 1;
}
