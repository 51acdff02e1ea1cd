// Stands in for the serial-port calls of the kernel library: ports mapped to host character
// devices through the device registry, with DCB settings carried out as termios.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "comm/port.h"
#include "host/base.h"
#include "host/comm.h"
#include "host/files.h"
#include "host/registry.h"
#include "host/text.h"
#include "kernel/files_internal.h"
#include "util/codepage.h"
#include "util/errno_map.h"
#include "util/utf.h"

namespace host {
namespace {

// Lives under HKEY_LOCAL_MACHINE. A value named like COM3 holds, as REG_SZ text, the path of the
// host device behind that port.
constexpr char16_t kPortMapKey[] = u"Host\\SerialPorts";
// Also under HKEY_LOCAL_MACHINE. A value named after the device holds a whole COMMCONFIG as
// REG_BINARY, provider data included.
constexpr char16_t kConfigKey[] = u"Host\\CommConfig";

struct Speed {
    DWORD baud;
    speed_t code;
};
// Searched in both directions: ApplyDcb goes from baud to code and refuses a rate that is not
// listed, DcbOf goes from code to baud and leaves BaudRate at 0 for one it does not find.
constexpr Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// "COM3" of "\\.\COM3" or "COM3:"; empty when the name is neither.
std::u16string PortOf(std::u16string_view name) {
    // The prefix is tried first, so "\\.\COM12" gives "COM12" and "com3:" gives "COM3". A plain
    // "COM3" has neither mark and gives an empty result, and "\\.\COM3:" fails too, because its
    // colon is not a digit.
    std::u16string_view port;
    if (name.starts_with(u"\\\\.\\"))
        port = name.substr(4);
    else if (name.ends_with(u":"))
        port = name.substr(0, name.size() - 1);
    else
        return {};
    // Four to six characters means "COM" with one to three digits.
    if (port.size() < 4 || port.size() > 6 || !EqualNoCase(port.substr(0, 3), u"COM")) return {};
    for (char16_t c : port.substr(3))
        if (c < u'0' || c > u'9') return {};
    // The prefix is written anew in capitals, so the registry lookup gets the same value name
    // however the caller spelled it.
    return u"COM" + std::u16string(port.substr(3));
}

// The registry value's text, or empty.
std::u16string ReadText(const char16_t* key, const std::u16string& value) {
    HKEY k{};
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    // The buffer is zeroed and the query may fill all but its last character, so the text is
    // terminated even when the stored value has no terminator. A value longer than that makes the
    // query fail, which reads as empty.
    char16_t buffer[1024] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(char16_t);
    LONG rc =
        RegQueryValueExW(k, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    return std::u16string(buffer);
}

// An open port on a non-blocking descriptor. Read and Write add to done and start at the offset it
// comes in with, so the caller sets it to 0 first. The lock guards the three settings below it,
// not the transfers, so settings can be changed while a read is waiting.
class CommPort : public FileObject {
public:
    CommPort(int fd, unsigned access) : FileObject(fd, access) {}

    DWORD Read(void* buffer, DWORD count, DWORD& done) override;
    DWORD Write(const void* buffer, DWORD count, DWORD& done) override;

    std::mutex lock;
    // All zeros, as here at the start, means that Read waits without limit until it has the full
    // count.
    COMMTIMEOUTS timeouts{};
    // The last DCB that SetCommState accepted, meaningful only when dcbSet is true. It keeps what
    // termios has no place for, such as fOutxDsrFlow.
    DCB dcb{};
    bool dcbSet = false;
};

// Waits up to ms milliseconds (-1: no limit) for the descriptor to become ready.
bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        // A hang-up or an error on the descriptor also makes poll return a positive count. That
        // counts as ready, and the caller's next read or write then gets the actual error.
        int n = poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// Reads what is there, then waits for more until count bytes have come or a time-out ends the
// call. A time-out is no error: the result is 0 and done tells how much arrived. On an error, done
// still counts the bytes taken before it.
DWORD CommPort::Read(void* buffer, DWORD count, DWORD& done) {
    COMMTIMEOUTS t;
    {
        // Works on a copy, so the lock is not held through a wait that may last forever. A
        // SetCommTimeouts during the read takes effect with the next one.
        std::lock_guard guard(lock);
        t = timeouts;
    }
    // The Win32 combination for "return what has already arrived": the loop drains the input queue
    // and leaves at the first EAGAIN, even with nothing read.
    bool atOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                  t.ReadTotalTimeoutConstant == 0;
    using Clock = std::chrono::steady_clock;
    // The product is taken in 64 bits because two large DWORDs would wrap. With a multiplier of 2,
    // a constant of 50 and a count of 10, the whole read may take 70 ms. A total of 0 means no
    // overall limit, not an immediate end.
    uint64_t total = uint64_t(t.ReadTotalTimeoutMultiplier) * count + t.ReadTotalTimeoutConstant;
    bool limited = total != 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(total);
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = read(Fd(), out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // The line is raw with VMIN 1 and the descriptor non-blocking: "nothing yet" is
        // EAGAIN, while 0 or EIO means the far end has hung up (a pseudo-terminal's master
        // closed, a modem dropped the line).
        if (n == 0 || (n < 0 && errno == EIO)) return ERROR_IO_DEVICE;
        if (n < 0 && errno != EAGAIN) return WinErrorFromErrno(errno);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (atOnce) break;
        // Stays -1, poll's "no limit", unless one of the two time-outs below shortens it.
        int wait = -1;
        if (limited) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The remainder is cut to whole milliseconds, so less than one counts as expired. This
            // also keeps a negative number, which poll would take as "no limit", from getting
            // through.
            if (left.count() <= 0) break;
            wait = static_cast<int>(left.count());
        }
        // Between bytes, the interval time-out ends the read early.
        if (done > 0 && t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD &&
            (wait < 0 || DWORD(wait) > t.ReadIntervalTimeout))
            wait = static_cast<int>(t.ReadIntervalTimeout);
        // Only an expired interval ends the read here. When the total ran out instead, the loop
        // goes round once more, so bytes that came in at the last moment are still taken before
        // the deadline check breaks off.
        if (!WaitFor(Fd(), POLLIN, wait) && wait >= 0 &&
            (done > 0 && DWORD(wait) == t.ReadIntervalTimeout))
            break;
    }
    return 0;
}

// Returns once the kernel has taken all count bytes or an error stops it; done then tells how far
// it got. Taken does not mean sent: bytes may still sit in the output queue, where PurgeComm can
// drop them.
DWORD CommPort::Write(const void* buffer, DWORD count, DWORD& done) {
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = write(Fd(), in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A full output queue gives EAGAIN on the non-blocking descriptor. Without this wait
            // the loop would spin until the line had drained.
            WaitFor(Fd(), POLLOUT, -1);
            continue;
        }
        if (n < 0) return errno == EIO ? ERROR_IO_DEVICE : WinErrorFromErrno(errno);
        done += static_cast<DWORD>(n);
    }
    return 0;
}

// The first step of the calls that take a handle. On null the last error is already set, so they
// only return FALSE. The shared pointer keeps the port object alive until the call ends, even if
// another thread closes the handle meanwhile.
std::shared_ptr<CommPort> PortOfHandle(HANDLE h) {
    auto port = LookupHandleAs<CommPort>(h);
    if (!port) SetLastError(ERROR_INVALID_HANDLE);
    return port;
}

// Modem lines a pseudo-terminal lacks: failures are of no interest.
void SetLine(int fd, int line, bool on) {
    // TIOCMBIS and TIOCMBIC change just the lines in the mask and leave the others alone, so line
    // may combine several, as OpenCommPort does with DTR and RTS.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

// The reverse of ApplyDcb for what termios can express; the other fields get fixed values.
// BaudRate stays 0 when the line runs at a speed missing from kSpeeds, and a caller that passes
// the result on to ApplyDcb has to replace it.
DCB DcbOf(const termios& tio) {
    DCB d{};
    d.DCBlength = sizeof(DCB);
    speed_t code = cfgetospeed(&tio);
    for (const Speed& s : kSpeeds)
        if (s.code == code) d.BaudRate = s.baud;
    d.fBinary = 1;
    d.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    d.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = (tio.c_cflag & CRTSCTS) ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    d.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    d.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    d.fTXContinueOnXoff = 1;
    d.XonLim = 2048;
    d.XoffLim = 512;
    // CSIZE is a small number within c_cflag, not a set of flags, so it is compared as a whole
    // under its mask.
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            d.ByteSize = 5;
            break;
        case CS6:
            d.ByteSize = 6;
            break;
        case CS7:
            d.ByteSize = 7;
            break;
        default:
            d.ByteSize = 8;
            break;
    }
    // PARODD has two meanings: alone it tells odd from even, with CMSPAR it tells mark from space.
    if (!(tio.c_cflag & PARENB))
        d.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        d.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        d.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    // termios has a single bit for this, so a line set up with ONE5STOPBITS reads back as
    // TWOSTOPBITS.
    d.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    d.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    d.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    return d;
}

// termios of a DCB over the line's current settings; false for a value it cannot carry.
bool ApplyDcb(const DCB& d, termios& tio) {
    // Everything that can be refused is checked before tio is touched, so a false result leaves it
    // as it was.
    const Speed* speed = nullptr;
    for (const Speed& s : kSpeeds)
        if (s.baud == d.BaudRate) speed = &s;
    if (speed == nullptr || d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > SPACEPARITY ||
        d.StopBits > TWOSTOPBITS)
        return false;
    // Turns off echo, line editing, signal characters and newline translation, which would alter
    // binary data. It also resets character size, parity and IXON, so it has to come before the
    // DCB's own settings.
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed->code);
    cfsetospeed(&tio, speed->code);
    // CLOCAL ignores the carrier line, so a cable without it works; CREAD switches the receiver
    // on.
    tio.c_cflag |= CLOCAL | CREAD;
    // tio still holds the previous settings, and the lines below only add bits. Without this,
    // going from odd to even parity would leave PARODD set and the line odd.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // The range check above keeps the index within 0 to 3; a ByteSize of 7 picks entry 2, CS7.
    tio.c_cflag |= kSizes[d.ByteSize - 5];
    // The three tests add up: even sets PARENB alone, odd adds PARODD, space is PARENB with
    // CMSPAR, and mark sets all three.
    if (d.Parity != NOPARITY) tio.c_cflag |= PARENB;
    if (d.Parity == ODDPARITY || d.Parity == MARKPARITY) tio.c_cflag |= PARODD;
    if (d.Parity == MARKPARITY || d.Parity == SPACEPARITY) tio.c_cflag |= CMSPAR;
    if (d.StopBits != ONESTOPBIT) tio.c_cflag |= CSTOPB;
    // CRTSCTS covers both directions at once, so asking for either half of the RTS/CTS handshake
    // turns on both.
    if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | INPCK);
    if (d.fParity) tio.c_iflag |= INPCK;
    if (d.fOutX) tio.c_iflag |= IXON;
    if (d.fInX) tio.c_iflag |= IXOFF;
    // A zero character means "not given" and keeps the one the line already has.
    if (d.XonChar != 0) tio.c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
    if (d.XoffChar != 0) tio.c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
    // Read depends on this pair: with VMIN at 0, an empty queue could return 0 bytes, which Read
    // takes for a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return true;
}

}  // namespace

bool IsCommPortName(LPCWSTR name) {
    // The name must not be null, since it is turned into a string view without a check.
    return !PortOf(name).empty();
}

// Finds the device through the registry, opens and locks it, puts the line into a known raw state
// and only then makes the handle. Failures after open() close the descriptor before returning.
HANDLE OpenCommPort(LPCWSTR name, DWORD desiredAccess, DWORD creationDisposition) {
    // A port can only be opened, not created or truncated. The other valid dispositions get
    // ERROR_ACCESS_DENIED, a number that is no disposition ERROR_INVALID_PARAMETER.
    if (creationDisposition != OPEN_EXISTING) {
        SetLastError(creationDisposition == CREATE_NEW || creationDisposition == CREATE_ALWAYS ||
                             creationDisposition == OPEN_ALWAYS ||
                             creationDisposition == TRUNCATE_EXISTING
                         ? ERROR_ACCESS_DENIED
                         : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string device = ReadText(kPortMapKey, PortOf(name));
    struct stat st {};
    std::string path = WideToUtf8(device);
    // Checked before open(), so a map entry that points to a regular file or a directory is
    // reported as a missing port and not opened.
    if (device.empty() || stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The device itself is opened for both directions below; what the caller asked for travels as
    // flags in the port object.
    unsigned access = 0;
    if (desiredAccess & (GENERIC_READ | GENERIC_ALL)) access |= kAccessRead;
    if (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) access |= kAccessWrite;
    // O_NOCTTY keeps the port from becoming the process's controlling terminal. O_NONBLOCK keeps
    // open() from waiting for a carrier and gives Read and Write the EAGAIN they rely on.
    // O_CLOEXEC matters for the lock below, which a child started with exec would otherwise keep
    // holding.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENXIO is a device node with no device behind it, so it counts as a missing port as well.
        SetLastError(errno == ENOENT || errno == ENXIO ? ERROR_FILE_NOT_FOUND
                                                       : WinErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Exclusive whatever the share mode, between processes and inside one.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    termios tio{};
    // Settings that cannot be read or applied do not fail the open; the line then stays as it is.
    if (tcgetattr(fd, &tio) == 0) {
        DCB current = DcbOf(tio);
        // ApplyDcb refuses a rate of 0, and the line would then never be made raw.
        if (current.BaudRate == 0) current.BaudRate = CBR_19200;
        // Whatever the last user left: no flow control and no parity check until a DCB asks.
        current.fOutX = current.fInX = current.fOutxCtsFlow = current.fParity = 0;
        // Has to be reset along with fOutxCtsFlow, because ApplyDcb turns on CRTSCTS for either of
        // them.
        current.fRtsControl = RTS_CONTROL_ENABLE;
        if (ApplyDcb(current, tio)) tcsetattr(fd, TCSANOW, &tio);
    }
    SetLine(fd, TIOCM_DTR | TIOCM_RTS, true);
    HANDLE h = AddHandle(std::make_shared<CommPort>(fd, access));
    SetLastError(0);
    return h;
}

}  // namespace host

// Speed, size, parity and stop bits come from the device each time, so a change made outside
// SetCommState shows up. The remaining fields come from the stored DCB, once there is one.
HOSTAPI BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
    auto port = host::PortOfHandle(hFile);
    if (!port) return FALSE;
    if (lpDCB == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    termios tio{};
    if (tcgetattr(port->Fd(), &tio) != 0) {
        SetLastError(host::WinErrorFromErrno(errno));
        return FALSE;
    }
    DCB line = host::DcbOf(tio);
    std::lock_guard guard(port->lock);
    if (port->dcbSet) {
        // What the caller set, with what the line really carries.
        DCB kept = port->dcb;
        kept.BaudRate = line.BaudRate;
        kept.ByteSize = line.ByteSize;
        kept.Parity = line.Parity;
        kept.StopBits = line.StopBits;
        line = kept;
    }
    // The stored DCB has whatever length its caller wrote into it, so the length is set for both
    // cases here.
    line.DCBlength = sizeof(DCB);
    *lpDCB = line;
    return TRUE;
}

HOSTAPI BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
    auto port = host::PortOfHandle(hFile);
    if (!port) return FALSE;
    termios tio{};
    // The order matters: the null test guards the dereference, and ApplyDcb needs the current
    // settings in tio because it changes just part of them.
    if (lpDCB == nullptr || tcgetattr(port->Fd(), &tio) != 0 || !host::ApplyDcb(*lpDCB, tio)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (tcsetattr(port->Fd(), TCSANOW, &tio) != 0) {
        SetLastError(host::WinErrorFromErrno(errno));
        return FALSE;
    }
    // With handshake the line is left as it stands; otherwise it is raised for ENABLE and dropped
    // for DISABLE.
    if (lpDCB->fDtrControl != DTR_CONTROL_HANDSHAKE)
        host::SetLine(port->Fd(), TIOCM_DTR, lpDCB->fDtrControl == DTR_CONTROL_ENABLE);
    // For handshake and toggle RTS is not touched here, since setting it by hand would interfere
    // with the driver's flow control.
    if (lpDCB->fRtsControl == RTS_CONTROL_ENABLE || lpDCB->fRtsControl == RTS_CONTROL_DISABLE)
        host::SetLine(port->Fd(), TIOCM_RTS, lpDCB->fRtsControl == RTS_CONTROL_ENABLE);
    // Stored last, so a DCB that was refused leaves the one before it in force for GetCommState.
    std::lock_guard guard(port->lock);
    port->dcb = *lpDCB;
    port->dcbSet = true;
    return TRUE;
}

HOSTAPI BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    auto port = host::PortOfHandle(hFile);
    if (!port) return FALSE;
    if (lpCommTimeouts == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(port->lock);
    *lpCommTimeouts = port->timeouts;
    return TRUE;
}

HOSTAPI BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    auto port = host::PortOfHandle(hFile);
    if (!port) return FALSE;
    if (lpCommTimeouts == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(port->lock);
    // Taken as given, without a range check. A Read already under way keeps the copy it started
    // with.
    port->timeouts = *lpCommTimeouts;
    return TRUE;
}

// The two queue sizes are only recommendations in Win32, so the call just checks the handle.
HOSTAPI BOOL SetupComm(HANDLE hFile, DWORD, DWORD) {
    return host::PortOfHandle(hFile) != nullptr;
}

HOSTAPI BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
    auto port = host::PortOfHandle(hFile);
    if (!port) return FALSE;
    if (dwFlags & ~DWORD(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Nothing is ever pending here (no overlapped transfers): the aborts have nothing to do.
    bool in = (dwFlags & PURGE_RXCLEAR) != 0, out = (dwFlags & PURGE_TXCLEAR) != 0;
    // tcflush takes one of three selectors, not a mask, so the two flags are turned into one
    // choice: PURGE_RXCLEAR alone gives TCIFLUSH and drops received bytes not yet read, both
    // together give TCIOFLUSH.
    if (in || out) tcflush(port->Fd(), in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH);
    return TRUE;
}

HOSTAPI BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
    auto port = host::PortOfHandle(hFile);
    if (!port) return FALSE;
    int fd = port->Fd();
    // A known function returns TRUE whatever the host call says, so a pseudo-terminal without
    // modem lines does not make callers fail.
    switch (dwFunc) {
        case SETDTR:
            host::SetLine(fd, TIOCM_DTR, true);
            return TRUE;
        case CLRDTR:
            host::SetLine(fd, TIOCM_DTR, false);
            return TRUE;
        case SETRTS:
            host::SetLine(fd, TIOCM_RTS, true);
            return TRUE;
        case CLRRTS:
            host::SetLine(fd, TIOCM_RTS, false);
            return TRUE;
        case SETXOFF:
            // Suspends output as if an XOFF had been received; it sends nothing to the far end.
            // SETXON lifts it again.
            tcflow(fd, TCOOFF);
            return TRUE;
        case SETXON:
            tcflow(fd, TCOON);
            return TRUE;
        case SETBREAK:
            // The break lasts until CLRBREAK; no timer ends it.
            ioctl(fd, TIOCSBRK);
            return TRUE;
        case CLRBREAK:
            ioctl(fd, TIOCCBRK);
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

HOSTAPI BOOL ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
    auto port = host::PortOfHandle(hFile);
    if (!port) return FALSE;
    // Line errors are not reported by a raw tty without PARMRK: there are none to clear.
    if (lpErrors != nullptr) *lpErrors = 0;
    if (lpStat != nullptr) {
        *lpStat = COMSTAT{};
        // Bytes received but not yet read, and bytes written but not yet sent. If the device
        // cannot tell, the count keeps the 0 from the cleared structure.
        int in = 0, out = 0;
        if (ioctl(port->Fd(), TIOCINQ, &in) == 0) lpStat->cbInQue = static_cast<DWORD>(in);
        if (ioctl(port->Fd(), TIOCOUTQ, &out) == 0) lpStat->cbOutQue = static_cast<DWORD>(out);
    }
    return TRUE;
}

namespace host {
namespace {

// One "key=value" or positional field of a mode text into the DCB; false when it is not one.
bool DefField(std::u16string key, std::u16string value, DCB& d) {
    // Works on the function's own copies, so keys and values match in either case while the
    // caller's text stays unchanged.
    for (auto* text : {&key, &value})
        for (char16_t& c : *text) c = LowerChar(c);
    auto number = [&](DWORD& out) {
        // Nine digits are the most that surely fit: 999999999 is below the DWORD limit, while ten
        // digits could wrap. An empty value is refused, and out is written only on success.
        if (value.empty() || value.size() > 9) return false;
        DWORD n = 0;
        for (char16_t c : value) {
            if (c < u'0' || c > u'9') return false;
            n = n * 10 + (c - u'0');
        }
        out = n;
        return true;
    };
    // The 1 and 0 are also the values of the ENABLE and DISABLE constants for DTR and RTS, so
    // those keys below can store the result directly.
    auto onOff = [&](DWORD& out) {
        if (value == u"on")
            out = 1;
        else if (value == u"off")
            out = 0;
        else
            return false;
        return true;
    };
    DWORD n = 0;
    if (key == u"baud") {
        if (!number(n)) return false;
        // The mode command's two-digit short forms.
        static constexpr struct {
            DWORD shortForm, baud;
        } kShort[] = {{11, 110},  {15, 150},  {30, 300},  {60, 600},  {12, 1200},
                      {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}};
        // 96 becomes 9600, while 9600 itself matches no short form and stays. Any other number
        // passes too; whether the line can run at that rate is decided when SetCommState applies
        // the DCB.
        for (auto s : kShort)
            if (n == s.shortForm) n = s.baud;
        d.BaudRate = n;
    } else if (key == u"parity") {
        static constexpr char16_t kLetters[] = u"noems";
        if (value.size() != 1) return false;
        // The position in the string is the Win32 parity code: n is 0, o 1, e 2, m 3 and s 4, so
        // "e" gives EVENPARITY.
        auto at = std::u16string_view(kLetters).find(value[0]);
        if (at == std::u16string_view::npos) return false;
        d.Parity = static_cast<BYTE>(at);
    } else if (key == u"data") {
        if (!number(n) || n < 5 || n > 8) return false;
        d.ByteSize = static_cast<BYTE>(n);
    } else if (key == u"stop") {
        if (value == u"1")
            d.StopBits = ONESTOPBIT;
        else if (value == u"1.5")
            d.StopBits = ONE5STOPBITS;
        else if (value == u"2")
            d.StopBits = TWOSTOPBITS;
        else
            return false;
    } else if (key == u"xon") {
        if (!onOff(n)) return false;
        // The single xon key switches both directions together.
        d.fOutX = d.fInX = n;
    } else if (key == u"octs") {
        if (!onOff(n)) return false;
        d.fOutxCtsFlow = n;
    } else if (key == u"odsr") {
        if (!onOff(n)) return false;
        d.fOutxDsrFlow = n;
    } else if (key == u"idsr") {
        if (!onOff(n)) return false;
        d.fDsrSensitivity = n;
    } else if (key == u"dtr") {
        if (value == u"hs")
            d.fDtrControl = DTR_CONTROL_HANDSHAKE;
        else if (onOff(n))
            d.fDtrControl = n;
        else
            return false;
    } else if (key == u"rts") {
        if (value == u"hs")
            d.fRtsControl = RTS_CONTROL_HANDSHAKE;
        else if (value == u"tg")
            d.fRtsControl = RTS_CONTROL_TOGGLE;
        else if (onOff(n))
            d.fRtsControl = n;
        else
            return false;
    } else {
        return false;
    }
    return true;
}

}  // namespace
}  // namespace host

// The DCB from a mode text, as BuildCommDCBA describes it.
static BOOL BuildDcb(LPCWSTR lpDef, LPDCB lpDCB) {
    if (lpDef == nullptr || lpDCB == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Positions 4 to 6 for the colon match "COM1:" to "COM999:". The characters between "COM" and
    // the colon are not checked, and the text goes on right behind it.
    std::u16string_view def(lpDef);
    // An optional "COMn:" in front.
    if (auto colon = def.find(u':'); colon != def.npos && colon <= 6 && colon >= 4 &&
                                     host::EqualNoCase(def.substr(0, 3), u"COM"))
        def.remove_prefix(colon + 1);
    // Starts from the caller's DCB, so fields the text does not name keep their values. The work
    // is done on a copy that is written back at the end, so a bad field halfway through changes
    // nothing.
    DCB d = *lpDCB;
    d.DCBlength = sizeof(DCB);
    d.fBinary = 1;
    static constexpr const char16_t* kPositional[] = {u"baud", u"parity", u"data", u"stop"};
    // One equals sign anywhere selects the keyed form, as in "baud=96 parity=n data=8 stop=1";
    // otherwise the text is read by position, as in "9600,n,8,1,x". Commas separate fields only in
    // the second form.
    bool keyed = def.find(u'=') != def.npos;
    size_t field = 0;
    while (!def.empty()) {
        size_t start = def.find_first_not_of(keyed ? u" \t" : u" \t,");
        if (start == def.npos) break;
        def.remove_prefix(start);
        size_t end = def.find_first_of(keyed ? u" \t" : u" \t,");
        std::u16string_view item = def.substr(0, end);
        // At the last item there is no separator, and npos is no valid length for remove_prefix,
        // so the whole rest is dropped and the loop ends.
        def.remove_prefix(end == def.npos ? def.size() : end);
        bool ok;
        if (keyed) {
            size_t eq = item.find(u'=');
            ok = eq != item.npos && host::DefField(std::u16string(item.substr(0, eq)),
                                                   std::u16string(item.substr(eq + 1)), d);
        } else {
            // The short form's fourth field is the stop bits; a fifth ("x" or "p") the flow.
            if (field < 4) {
                ok = host::DefField(kPositional[field], std::u16string(item), d);
            } else if (field == 4 && (item == u"x" || item == u"X")) {
                d.fOutX = d.fInX = 1;
                ok = true;
            } else if (field == 4 && (item == u"p" || item == u"P")) {
                // Hardware flow control needs both halves: output waits for CTS, and RTS follows
                // the input queue.
                d.fOutxCtsFlow = 1;
                d.fRtsControl = RTS_CONTROL_HANDSHAKE;
                ok = true;
            } else {
                ok = false;
            }
            // Counts the fields taken so far, so a sixth one fails, as does a fifth other than x
            // or p.
            ++field;
        }
        if (!ok) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    *lpDCB = d;
    return TRUE;
}

HOSTAPI BOOL BuildCommDCBA(LPCSTR lpDef, LPDCB lpDCB) {
    // The temporary wide string lives until the call has returned, so the pointer passed on stays
    // valid throughout.
    return BuildDcb(host::WideArg(lpDef), lpDCB);
}

// A modem's stored configuration, as GetDefaultCommConfigA describes it.
static BOOL DefaultCommConfig(LPCWSTR lpszName, LPCOMMCONFIG lpCC, LPDWORD lpdwSize) {
    if (lpszName == nullptr || lpdwSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HKEY k{};
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, host::kConfigKey, 0, KEY_READ, &k);
    if (rc != ERROR_SUCCESS) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    DWORD type = 0, size = 0;
    // Without a data pointer the query returns just type and size, so both can be judged before
    // anything is written to the caller's buffer.
    rc = RegQueryValueExW(k, lpszName, nullptr, &type, nullptr, &size);
    // The entry must at least reach to the provider data, or callers would read header fields that
    // were never stored.
    if (rc != ERROR_SUCCESS || type != REG_BINARY || size < offsetof(COMMCONFIG, wcProviderData)) {
        RegCloseKey(k);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (lpCC == nullptr || *lpdwSize < size) {
        RegCloseKey(k);
        *lpdwSize = size;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Passes the size found above, which is known to fit the buffer. Had the value grown in
    // between, this query would fail instead of writing past that size.
    rc = RegQueryValueExW(k, lpszName, nullptr, &type, reinterpret_cast<BYTE*>(lpCC), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    *lpdwSize = size;
    return TRUE;
}

HOSTAPI BOOL GetDefaultCommConfigA(LPCSTR lpszName, LPCOMMCONFIG lpCC, LPDWORD lpdwSize) {
    return DefaultCommConfig(host::WideArg(lpszName), lpCC, lpdwSize);
}
