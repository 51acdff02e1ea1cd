// A network of the test's own: the test process, and every program it starts from then on, see
// only a loopback device of their own. Tests whose programs bind fixed ports (the client's local
// proxy on 127.0.0.1:8000) take one, so that they run beside each other and beside another run.
#pragma once

#include <string>

namespace testing_support {

// Moves the calling process into a new network namespace with its loopback device up. Returns
// an empty string, or why it could not (not root, namespaces refused): the caller skips then.
std::string EnterOwnNetwork();

}  // namespace testing_support
