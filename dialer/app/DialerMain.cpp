// The Windows dialer program, "Corvex Dialer.exe": its one application object.
#include "dialer/app/DialerApp.h"

CDialerApp theApp;
