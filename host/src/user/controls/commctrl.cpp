// The common controls' entry points. Their classes are registered with the host's own controls
// when a process makes its first window, so these only check what they are given.
#include "user/controls/controls.h"

HOSTAPI void InitCommonControls(void) {
    host::win::RegisterControlClasses();
}

HOSTAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::win::RegisterControlClasses();
    return TRUE;
}
