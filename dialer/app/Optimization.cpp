// The connection manager's optimisation plug-ins. Not built yet: each call says so on standard
// error.
#include <cstdio>

#include "dialer/OptimizationInterface.h"
#include "dialer/app/ConnectionManager.h"

void CConnectionManager::StartOptimization(Connectoid& entry) {
    if (entry.szOptimization[0] != 0) {
        std::fprintf(stderr, "dialer: optimisation plug-ins are not built yet: none started\n");
    }
}

int CConnectionManager::PollOptimization() {
    std::fprintf(stderr, "dialer: optimisation plug-ins are not built yet: none asked\n");
    return kOptimizationNoAnswer;
}

COptimizationInterface* CConnectionManager::FindOptimization(const Connectoid&) {
    return nullptr;
}
