// The client's connection-state word and its bits.
#pragma once

#include <atomic>

#include "host/wintypes.h"

inline constexpr WORD TCONN_OPTIMIZE = 0x0001;
inline constexpr WORD TCONN_CONNECT = 0x0002;
inline constexpr WORD TCONN_SERVER = 0x0004;
inline constexpr WORD TCONN_SERVER_LOST = 0x0008;
inline constexpr WORD TCONN_IE_PROXY = 0x0020;
inline constexpr WORD TCONN_PROXY_SERVER = 0x0040;
inline constexpr WORD TCONN_NEED_LOGIN = 0x0080;
inline constexpr WORD TCONN_FAKE_CONNECT = 0x8000;

// Changed only by the main thread; the proxy's listener thread reads it without a lock, so
// every change is one atomic store.
extern std::atomic<WORD> gConnectState;
