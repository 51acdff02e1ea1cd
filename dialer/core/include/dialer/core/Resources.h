// The symbols of the dialer's resource library: the Windows CE build's (DIALER_CE) names its
// strings, dialogs, controls, menus and pictures with its own numbers.
#pragma once

#ifdef DIALER_CE
#include "ceDialRes001.h"
#else
#include "DialRes001.h"
#endif
