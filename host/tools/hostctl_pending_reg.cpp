// Placeholder until the registry commands land.
#include "hostctl.h"
namespace hostctl {
int Reg(const Args&) { return Fail("reg: not built yet"); }
}  // namespace hostctl
