// oiTOLVHV, the Windows CE dialer's optimisation plug-in for H/PC devices: its two exports, which
// the dialer binds by name.
#include <new>

#include "ClientLauncher.h"

#define OITOLVHV_API extern "C" __attribute__((visibility("default")))

OITOLVHV_API ce::COptimizationInterface* GetInterface() {
    return new (std::nothrow) CClientLauncher;
}

OITOLVHV_API void ReleaseInterface(ce::COptimizationInterface* object) {
    delete object;
}
