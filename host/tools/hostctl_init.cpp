#include <cstdio>

#include "host/device.h"
#include "hostctl.h"

namespace hostctl {

int Init(const Args& args) {
    if (args.size() > 1) return Fail("usage: hostctl init [DIR]");
    std::filesystem::path root = args.empty() ? host::DeviceRoot() : std::filesystem::path(args[0]);
    if (!host::InitDevice(root)) return Fail("cannot create the device in " + root.string());
    std::printf("%s\n", root.c_str());
    return 0;
}

}  // namespace hostctl
