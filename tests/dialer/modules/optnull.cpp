// An optimisation plug-in library whose GetInterface makes no object, for the loader's tests;
// it counts the calls, so that a test sees the loader got that far.
#include "dialer/OptimizationInterface.h"

namespace {

int g_calls = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) COptimizationInterface* GetInterface() {
    ++g_calls;
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void ReleaseInterface(COptimizationInterface* p) {
    delete p;
}

extern "C" __attribute__((visibility("default"))) int GetInterfaceCalls() {
    return g_calls;
}
