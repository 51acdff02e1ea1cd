// The shell's error box as the proxy tests have it: counted, not shown. The program's own shows
// the box on its main window.
#include "proxy_support.h"
#include "ResultError.h"
#include "Shell.h"

int g_proxyErrorBoxes = 0;

void ShowErrorBox(const CResultError&) {
    ++g_proxyErrorBoxes;
}
