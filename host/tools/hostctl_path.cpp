#include <cstdio>

#include "host/device.h"
#include "hostctl.h"

namespace hostctl {

int Path(const Args& args) {
    if (args.size() != 1) return Fail("usage: hostctl path DEVICE-PATH");
    std::filesystem::path hostPath;
    if (DWORD err = host::MapDevicePathA(args[0], hostPath))
        return Fail("path: '" + args[0] + "' names no file of the device (error " +
                    std::to_string(err) + ")");
    std::printf("%s\n", hostPath.c_str());
    return 0;
}

}  // namespace hostctl
