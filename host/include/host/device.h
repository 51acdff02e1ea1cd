// The device: one directory that is the whole world of the processes started with it.
//   registry.db   the registry
//   fs/           the device's file system ("\X\Y" is fs/X/Y, "C:\X" is fs/C/X)
//   run/          named objects, locks, sockets
//   profile.ini   what the device is
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "wintypes.h"

namespace host {

// $HOST_DEVICE, else ${XDG_STATE_HOME:-$HOME/.local/state}/halvoran/device. Read once per process.
HOSTCPP std::filesystem::path DeviceRoot();
// DeviceRoot()/run, created when missing.
HOSTCPP std::filesystem::path DeviceRunDir();
// Appends one line (UTF-8, without its newline) to the device's run/ui.log, where message boxes
// and the other dialogs for a person are recorded, in one write.
HOSTCPP void RecordUiLine(std::string_view line);
// Creates the layout and a profile.ini with defaults where missing. Idempotent.
HOSTCPP bool InitDevice(const std::filesystem::path& root);
// Replaces the device's profile.ini with a named kind of device: "pocketpc" (a Pocket PC on
// Windows CE 3.0, what a new device is), "hpc" (an H/PC 2000 on Windows CE 3.0, 640 x 240) or
// "desktop" (Windows 2000, platform id 2, version 5.0). False for another name or when the file
// cannot be written.
HOSTCPP bool SetDeviceProfile(const std::filesystem::path& root, std::string_view name);

// Maps a device path (CE "\X\Y", drive "C:\X" or "C:/X", or relative to the current
// directory) to a host path below DeviceRoot()/fs. Existing components are matched ignoring
// case; missing ones keep the caller's spelling. Returns 0 or a Windows error: 3 for a missing
// drive, an empty path or ".." above the root, 5 for a symbolic link leading out of fs/, 123 for
// an invalid name, 161 for "\\server\share" forms, 206 for an over-long path (see files.h).
HOSTCPP DWORD MapDevicePath(std::u16string_view devicePath, std::filesystem::path& hostPath);
HOSTCPP DWORD MapDevicePathA(std::string_view devicePath, std::filesystem::path& hostPath);

}  // namespace host
