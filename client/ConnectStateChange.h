// Changes of the connection state and the switching of the browser's proxy.
#pragma once

#include "ConnectState.h"

class HvProxy;

// Result codes of the shell's proxy switching, kept in g_dwLastResult.
inline constexpr DWORD SHELL_NOTIFY_FAILED = 0x20050005;
inline constexpr DWORD SHELL_HOST_NOT_CONVERTED = 0x20050007;
inline constexpr DWORD SHELL_NO_PORT_IN_TARGET = 0x20050009;

DWORD ProcessConnectState(BOOL bSet, DWORD wSetting);
DWORD SetProxyServer(HvProxy* pProxy, BOOL bConnect);
void SetBrowserProxy(BOOL bOn);
void SetOptimize(BOOL bOn);
// Tells the system and the browser that the proxy setting changed: 0 or the system error of
// the last step.
DWORD NotifySettingsChange();
