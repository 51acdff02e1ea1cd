// Placeholder until the path and registry commands land.
#include "hostctl.h"
namespace hostctl {
int Path(const Args&) { return Fail("path: not built yet"); }
int Reg(const Args&) { return Fail("reg: not built yet"); }
}  // namespace hostctl
