// The Windows CE dialer program, "Corvex Dialer.exe" on the handheld: its one application
// object.
#include "dialer/ce/CeDialerApp.h"

CCeDialerApp theApp;
