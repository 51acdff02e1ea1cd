// Server discovery is not part of this build: it finds no name, so start-up takes the
// settings' default server name.
#include "ServerDiscovery.h"

#include "TraceLog.h"

char* DiscoverServer() {
    CTraceScope trace(u"DiscoverServer");
    trace.Info(u"not available in this build: no server found");
    return nullptr;
}
