// Stands in for comctl32: the common controls (list view, tab control, progress bar, up-down
// control, tool tips, the Windows CE command bar) and image lists.
//
// The controls' classes are registered with the host's own controls when a process makes its
// first window, so the entry points only check what they are given.
#include "comctl/comctl.h"
#include "user/controls/controls.h"

namespace host::win {

void RegisterCommonControlClasses() {
    RegisterListViewClass();
    RegisterProgressClass();
    RegisterUpDownClass();
    RegisterToolTipClass();
    RegisterTabClass();
    RegisterCommandBarClass();
}

}  // namespace host::win

HOSTAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::win::RegisterControlClasses();
    return TRUE;
}
