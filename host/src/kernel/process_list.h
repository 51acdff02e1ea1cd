// The processes of this device, as the process list (toolhelp), the performance data and
// OpenProcess see them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/wintypes.h"

namespace host {

struct ProcessRecord {
    DWORD pid = 0;
    DWORD parent = 0;
    DWORD threads = 0;
    std::u16string exeFile;  // the base name of the program's device path
};

// In the order of their ids; this process among them.
std::vector<ProcessRecord> DeviceProcesses();
bool IsDeviceProcess(DWORD pid);

// Whether a test has made the process unkillable (process.cpp).
bool TerminationRefused(pid_t pid);

}  // namespace host
