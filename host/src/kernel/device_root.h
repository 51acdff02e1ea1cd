// The rule that finds the device directory, for this process and for another process whose
// environment is known.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace host {

// $HOST_DEVICE, else ${XDG_STATE_HOME:-$HOME/.local/state}/halvoran/device, else (no HOME)
// /tmp/.local/state/halvoran/device; an empty HOST_DEVICE or XDG_STATE_HOME counts as unset.
// `variable` gives the value of a variable, nullopt when it is not set. A relative result is
// relative to the current directory of the process whose environment it is.
std::filesystem::path DeviceRootIn(
    const std::function<std::optional<std::string>(const char* name)>& variable);

}  // namespace host
