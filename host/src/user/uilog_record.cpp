// The device's record of the user interface (run/ui.log) for the host's tools.
#include "host/device.h"
#include "user/uilog.h"

HOSTCPP void host::RecordUiLine(std::string_view line) {
    host::win::AppendUiLog(std::string(line));
}
