/*
 * Defines the connection-state word, which starts with no bit set.
 */
#include "ConnectState.h"

std::atomic<WORD> gConnectState{0};
