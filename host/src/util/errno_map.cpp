// The one errno map of the host. Where a number means the same to both, the file call and the
// socket call report the platform's two names for it (EACCES: ERROR_ACCESS_DENIED,
// WSAEACCES); where one side has no meaning for it the column is 0 and that side's default
// answers.
#include "util/errno_map.h"

#include <cerrno>

#include "host/winerror.h"
#include "host/winsock.h"

namespace host {
namespace {

struct ErrnoRow {
    int err;
    DWORD win;  // 0: ERROR_ACCESS_DENIED
    int wsa;    // 0: WSAEINVAL
};

constexpr ErrnoRow kRows[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND, 0},
    {ENOTDIR, ERROR_PATH_NOT_FOUND, 0},
    {ELOOP, ERROR_PATH_NOT_FOUND, WSAELOOP},
    {EEXIST, ERROR_ALREADY_EXISTS, 0},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY, WSAENOTEMPTY},
    {ENOSPC, ERROR_DISK_FULL, 0},
    {EDQUOT, ERROR_DISK_FULL, WSAEDQUOT},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, WSAENAMETOOLONG},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES, WSAEMFILE},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES, WSAEMFILE},
    {EROFS, ERROR_WRITE_PROTECT, 0},
    {EINVAL, ERROR_INVALID_PARAMETER, WSAEINVAL},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, WSAENOBUFS},
    {EACCES, ERROR_ACCESS_DENIED, WSAEACCES},
    {EPERM, ERROR_ACCESS_DENIED, WSAEACCES},
    {ETXTBSY, ERROR_SHARING_VIOLATION, 0},  // a running program's file opened for writing
    {EINTR, 0, WSAEINTR},
    {EBADF, 0, WSAEBADF},
    {EFAULT, 0, WSAEFAULT},
    {EWOULDBLOCK, 0, WSAEWOULDBLOCK},  // EAGAIN is the same number on Linux
    {EINPROGRESS, 0, WSAEWOULDBLOCK},
    {EALREADY, 0, WSAEALREADY},
    {ENOTSOCK, 0, WSAENOTSOCK},
    {EDESTADDRREQ, 0, WSAEDESTADDRREQ},
    {EMSGSIZE, 0, WSAEMSGSIZE},
    {EPROTOTYPE, 0, WSAEPROTOTYPE},
    {ENOPROTOOPT, 0, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, 0, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, 0, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, 0, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, 0, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, 0, WSAEAFNOSUPPORT},
    {EADDRINUSE, 0, WSAEADDRINUSE},
    {EADDRNOTAVAIL, 0, WSAEADDRNOTAVAIL},
    {ENETDOWN, 0, WSAENETDOWN},
    {ENETUNREACH, 0, WSAENETUNREACH},
    {ENETRESET, 0, WSAENETRESET},
    {ECONNABORTED, 0, WSAECONNABORTED},
    {ECONNRESET, 0, WSAECONNRESET},
    {ENOBUFS, 0, WSAENOBUFS},
    {EISCONN, 0, WSAEISCONN},
    {ENOTCONN, 0, WSAENOTCONN},
    {ESHUTDOWN, 0, WSAESHUTDOWN},
    {EPIPE, 0, WSAESHUTDOWN},
    {ETOOMANYREFS, 0, WSAETOOMANYREFS},
    {ETIMEDOUT, 0, WSAETIMEDOUT},
    {ECONNREFUSED, 0, WSAECONNREFUSED},
    {EHOSTDOWN, 0, WSAEHOSTDOWN},
    {EHOSTUNREACH, 0, WSAEHOSTUNREACH},
    {EUSERS, 0, WSAEUSERS},
    {ESTALE, 0, WSAESTALE},
    {EREMOTE, 0, WSAEREMOTE},
};

const ErrnoRow* Find(int err) {
    for (const ErrnoRow& row : kRows)
        if (row.err == err) return &row;
    return nullptr;
}

}  // namespace

DWORD WinErrorFromErrno(int err) {
    const ErrnoRow* row = Find(err);
    return row != nullptr && row->win != 0 ? row->win : ERROR_ACCESS_DENIED;
}

int WsaErrorFromErrno(int err) {
    const ErrnoRow* row = Find(err);
    return row != nullptr && row->wsa != 0 ? row->wsa : WSAEINVAL;
}

}  // namespace host
