// The Windows dialer program, "Corvex Dialer.exe": its one application object.
#include "DialerApp.h"

CDialerApp theApp;
