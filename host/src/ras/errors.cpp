// RasGetErrorString: a text of our own for each RAS error this library or its daemon gives.
#include <string_view>

#include "host/ras.h"
#include "host/winerror.h"

namespace {

// Turns an error code into a fixed English sentence in the caller's buffer. The codes and their
// texts sit in one constant table, which the exported function searches from the top; it keeps no
// state and asks nobody else, so calls may come from several threads at once.
struct Text {
    UINT code;
    std::u16string_view text;
};

// A code missing here makes the lookup fail, so a newly returned error needs its row. The search
// stops at the first match.
constexpr Text kTexts[] = {
    {PENDING, u"An operation is pending."},
    {ERROR_INVALID_PORT_HANDLE, u"The port handle is invalid."},
    {ERROR_BUFFER_TOO_SMALL, u"The caller's buffer is too small."},
    {ERROR_DEVICE_DOES_NOT_EXIST, u"The device does not exist."},
    {ERROR_CANNOT_OPEN_PHONEBOOK, u"Cannot open the phone book file."},
    {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, u"Cannot find the phone book entry."},
    {ERROR_CANNOT_WRITE_PHONEBOOK, u"Cannot write the phone book file."},
    {ERROR_DISCONNECTION, u"The port was disconnected."},
    {ERROR_REMOTE_DISCONNECTION, u"The port was disconnected by the remote machine."},
    {ERROR_USER_DISCONNECTION, u"The port was disconnected by the user."},
    {ERROR_INVALID_SIZE, u"The structure size is incorrect."},
    {ERROR_PORT_NOT_AVAILABLE, u"The port is already in use or is not configured for dialing out."},
    {ERROR_UNKNOWN, u"Unknown error."},
    {ERROR_REQUEST_TIMEOUT, u"The request has timed out."},
    {ERROR_NO_CONNECTION, u"The connection was dropped."},
    {ERROR_LINE_BUSY, u"The line is busy."},
    {ERROR_NO_ANSWER, u"The remote computer did not respond."},
    {ERROR_NO_CARRIER, u"No carrier was detected."},
    {ERROR_NO_DIALTONE, u"There is no dial tone."},
    {ERROR_AUTHENTICATION_FAILURE,
     u"Access was denied because the user name or password is not valid."},
    {ERROR_PORT_OR_DEVICE, u"There was a hardware failure in the modem."},
    {ERROR_RASMAN_CANNOT_INITIALIZE, u"The remote access service could not be started."},
};

}  // namespace

// cBufSize counts UTF-16 units, terminator included. On any failure the buffer is left untouched.
HOSTAPI DWORD RasGetErrorStringW(UINT uErrorValue, LPWSTR lpszErrorString, DWORD cBufSize) {
    if (lpszErrorString == nullptr || cBufSize == 0) return ERROR_INVALID_PARAMETER;
    for (const Text& t : kTexts) {
        if (t.code != uErrorValue) continue;
        // "Unknown error." has 14 characters, so a buffer of 15 passes and one of 14 is refused
        // rather than given a cut text.
        if (t.text.size() + 1 > cBufSize) return ERROR_BUFFER_TOO_SMALL;
        // string_view::copy writes no terminator, hence the next line.
        t.text.copy(lpszErrorString, t.text.size());
        lpszErrorString[t.text.size()] = 0;
        return 0;
    }
    return ERROR_INVALID_PARAMETER;
}
