// The panel's process-wide state and the look-up of its texts.
#include "PanelState.h"

HINSTANCE g_hTextLibrary = 0;
HINSTANCE g_hFormLibrary = 0;
DWORD g_dwEMailOptimizationEnabled = 0;

int LoadPanelText(UINT id, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = 0;
    if (g_hTextLibrary == 0) return 0;
    return LoadStringA(g_hTextLibrary, id, buffer, size);
}
