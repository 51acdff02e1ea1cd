// A resource-only module for the dialog, control and drawing tests (resources in dlgtest.rc).
#include "host/win32.h"

extern "C" __attribute__((visibility("default"))) int DlgTestVersion() {
    return 1;
}
