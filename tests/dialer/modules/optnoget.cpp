// An optimisation plug-in library without GetInterface, for the loader's tests: it has only
// the release entry.
#include "dialer/OptimizationInterface.h"

extern "C" __attribute__((visibility("default"))) void ReleaseInterface(COptimizationInterface* p) {
    delete p;
}
