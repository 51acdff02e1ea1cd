/*
 * Turns a failure into SOCKET_ERROR plus the last error; call FailErrno before errno changes.
 */
#include "ws/socket.h"

#include "host/base.h"
#include "util/errno_map.h"

namespace host::net {

int Fail(int wsaError) {
    SetLastError(static_cast<DWORD>(wsaError));
    return SOCKET_ERROR;
}

int FailErrno() {
    return Fail(WsaErrorFromErrno(errno));
}

}  // namespace host::net
