// Changes of the connection state and the switching of the browser's proxy.
#pragma once

#include "ConnectState.h"

class HvProxy;

DWORD ProcessConnectState(BOOL bSet, DWORD wSetting);
DWORD SetProxyServer(HvProxy* pProxy, BOOL bConnect);
void SetBrowserProxy(BOOL bOn);
