// The optimisation plug-in interface each build of the dialer drives: the Windows CE dialer the
// later revision (CeInterfaces.h), the Windows dialer its own (OptimizationInterface.h).
#pragma once

#include "dialer/app/ConnectionManager.h"

#ifdef DIALER_CE
#include "dialer/CeInterfaces.h"
using ce::kOptimizationNoAnswer;
using ce::kOptimizationNotInstalled;
using GetOptimizationPluginProc = ce::GetOptimizationInterfaceProc;
#else
#include "dialer/OptimizationInterface.h"
using GetOptimizationPluginProc = GetOptimizationInterfaceProc;
#endif
