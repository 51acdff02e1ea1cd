// The dial-up page's nine values of the client key at their defaults: with them stored, opening
// the settings sheet writes nothing of the dial-up page's own (its first opening writes them).
#pragma once

#include <utility>

#include "host/win32.h"
#include "support/registry.h"

namespace panel_testing {

inline void StoreDialupDefaults() {
    const std::pair<const char16_t*, DWORD> values[] = {{u"HighSpeedOn", 1},
                                                        {u"HighSpeedSlotMgmt", 0},
                                                        {u"LinkRecoveryEnabled", 1},
                                                        {u"ConnectionOptimizationEnabled", 1},
                                                        {u"LanEnabled", 0},
                                                        {u"ReconnectDelay", 20},
                                                        {u"ReconnectInterval", 5},
                                                        {u"IdleDisconnect", 1},
                                                        {u"IdleDisconnectMinutes", 20}};
    for (const auto& [name, value] : values)
        testing_support::registry::SetDword(u"SOFTWARE\\Halvoran\\Client\\hvclient", name, value,
                                            HKEY_LOCAL_MACHINE);
}

}  // namespace panel_testing
