// profile.ini of the current device: what the device is, for the host's own use.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct IniSection;

// profile.ini as it stands when the snapshot is taken: values looked up in one snapshot all come
// from the same contents of the file.
class ProfileSnapshot {
public:
    ProfileSnapshot();

    // [section] key=value, or defaultValue when missing.
    std::string String(std::string_view section, std::string_view key,
                       std::string_view defaultValue) const;
    // The value as a number (decimal, or 0x hex); defaultValue when missing or not a number.
    long Int(std::string_view section, std::string_view key, long defaultValue) const;

private:
    std::shared_ptr<const std::vector<IniSection>> sections_;
};

// One value of DeviceRoot()/profile.ini, read again whenever the file changes.
std::string ProfileString(std::string_view section, std::string_view key,
                          std::string_view defaultValue);
long ProfileInt(std::string_view section, std::string_view key, long defaultValue);

}  // namespace host
