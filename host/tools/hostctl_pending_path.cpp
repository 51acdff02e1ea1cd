// Placeholder until the path command lands.
#include "hostctl.h"
namespace hostctl {
int Path(const Args&) { return Fail("path: not built yet"); }
}  // namespace hostctl
