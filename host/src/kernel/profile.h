// profile.ini of the current device: what the device is, for the host's own use.
#pragma once

#include <string>
#include <string_view>

namespace host {

// [section] key=value of DeviceRoot()/profile.ini, read again whenever the file changes.
std::string ProfileString(std::string_view section, std::string_view key,
                          std::string_view defaultValue);
// The value as a number (decimal, or 0x hex); defaultValue when missing or not a number.
long ProfileInt(std::string_view section, std::string_view key, long defaultValue);

}  // namespace host
