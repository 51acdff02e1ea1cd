// A transport library's exports, bound by name as the client binds them, for tests that drive
// a transport library directly.
#pragma once

#include <gtest/gtest.h>

#include "host/modules.h"
#include "transport/HVTransport.h"

namespace transport_test {

struct TransportExports {
#define TRANSPORT_EXPORT_MEMBER(ret, name, args) PFN_##name name = nullptr;
    HVTRANSPORT_FUNCTIONS(TRANSPORT_EXPORT_MEMBER)
#undef TRANSPORT_EXPORT_MEMBER
};

// Binds every function of the loaded library `module`; one it lacks fails the test.
inline void BindTransport(HMODULE module, TransportExports& t) {
#define TRANSPORT_EXPORT_BIND(ret, name, args)                            \
    t.name = reinterpret_cast<PFN_##name>(GetProcAddress(module, #name)); \
    ASSERT_NE(t.name, nullptr) << #name;
    HVTRANSPORT_FUNCTIONS(TRANSPORT_EXPORT_BIND)
#undef TRANSPORT_EXPORT_BIND
}

}  // namespace transport_test
