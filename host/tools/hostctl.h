// hostctl: creates devices and reads and writes them from the shell.
#pragma once

#include <string>
#include <vector>

#include "host/window.h"

namespace hostctl {

using Args = std::vector<std::string>;

// Each command gets the words after its name and returns the exit status.
int Init(const Args& args);
int Path(const Args& args);
int Reg(const Args& args);
int Install(const Args& args);
int Run(const Args& args);
int Shot(const Args& args);
int Ctl(const Args& args);
int Tray(const Args& args);
int Modem(const Args& args);
int Ras(const Args& args);

// Copies rasapi32, rnaph and pdh into the device's "\Windows"; false on failure (reported).
bool InstallRasLibraries();

// A window of the device named on the command line: by its title, else its class, else its
// handle (hexadecimal with 0x, or decimal); 0 when there is none.
HWND FindWindowArg(const std::string& name);

// Prints "hostctl: <message>" on stderr and returns 2.
int Fail(const std::string& message);

}  // namespace hostctl
