// The host layer: what the system's code calls on the platform.
#pragma once

// clang-format off
#include "wintypes.h"
#include "winerror.h"
#include "base.h"
#include "text.h"
#include "sync.h"
#include "clock.h"
#include "registry.h"
#include "files.h"
#include "section.h"
#include "modules.h"
#include "winsock.h"
#include "wininet.h"
#include "icmp.h"
#include "window.h"
#include "gdi.h"
#include "dialog.h"
#include "menu.h"
#include "commctrl.h"
#include "shell.h"
#include "htmlhelp.h"
#include "commdlg.h"
#include "system.h"
#include "process.h"
#include "comm.h"
// clang-format on
