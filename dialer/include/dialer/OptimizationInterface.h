// COptimizationInterface: what an optimisation plug-in gives the Windows dialer. A connection
// entry names a plug-in; the dialer starts it before the entry is dialled, asks it once the
// connection is up, and stops it around the hang-up. The plug-in library exports GetInterface,
// which creates the object, and ReleaseInterface; the Windows dialer destroys the object
// through its destructor. Slots 3, 4 and 6 exist for the plug-ins' sake and are never called.
#pragma once

#include "host/tchar.h"

struct Connectoid;

// GetStartResult: the optimisation software is not installed.
inline constexpr int kOptimizationNotInstalled = -98;
// QueryState: the plug-in has no answer; the next one is asked.
inline constexpr int kOptimizationNoAnswer = -99;

class COptimizationInterface {
public:
    virtual ~COptimizationInterface() = default;
    // The entry being dialled, and the resource string ids of the dialer's company, product and
    // version, from which the plug-in may build the dialer's registry root.
    virtual int Start(Connectoid* entry, int companyId, int productId, int versionId) = 0;
    virtual int GetStartResult() = 0;
    virtual int Reserved3() = 0;
    virtual int Reserved4() = 0;
    // Once the connection is up: 0 success, kOptimizationNoAnswer, anything else failure.
    virtual int QueryState() = 0;
    virtual int Reserved6() = 0;
    // Before and after the hang-up.
    virtual int PrepareStop() = 0;
    virtual int Stop() = 0;
};

// The plug-in library's exports.
using GetOptimizationInterfaceProc = COptimizationInterface* (*)();
using ReleaseOptimizationInterfaceProc = void (*)(COptimizationInterface*);
