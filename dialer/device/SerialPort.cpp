// CSerialPort: opens the modem's port for single-byte exchanges that never wait.
#include "dialer/device/SerialPort.h"

CSerialPort::~CSerialPort() {
    Close();
}

int CSerialPort::Open(const tstring& portName, const DCB* dcb) {
    Close();
    // A name from the registry longer than any port's is refused, never cut to another port.
    if (portName.empty() || portName.size() > kMaxPortName) return 1;
#ifdef DIALER_CE
    // Windows CE names its ports "COM5:" and opens them as they stand.
    const tstring& path = portName;
#else
    tstring path = _T("\\\\.\\") + portName;
#endif
    HANDLE port =
        CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (port == INVALID_HANDLE_VALUE) return 1;
    m_hPort = port;

    DCB current{};
    current.DCBlength = sizeof(DCB);
    bool ok = GetCommState(port, &current) != FALSE;
    if (ok && dcb != nullptr) {
#ifdef DIALER_CE
        // The port keeps its own settings but for the line's shape and its flow control.
        current.DCBlength = dcb->DCBlength;
        current.BaudRate = dcb->BaudRate;
        current.fParity = dcb->fParity;
        current.ByteSize = dcb->ByteSize;
        current.Parity = dcb->Parity;
        current.StopBits = dcb->StopBits;
        current.fDtrControl = dcb->fDtrControl;
        current.fRtsControl = dcb->fRtsControl;
        current.fOutxCtsFlow = dcb->fOutxCtsFlow;
        current.fOutxDsrFlow = dcb->fOutxDsrFlow;
        current.fOutX = dcb->fOutX;
        current.fInX = dcb->fInX;
#else
        current = *dcb;
#endif
        ok = SetCommState(port, &current) != FALSE;
    }
    ok = ok && SetupComm(port, 10000, 10000) &&
         PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    ok = ok && SetCommTimeouts(port, &timeouts);
    if (!ok) {
        Close();
        return 1;
    }
    m_dcb = current;
    m_portName = portName;
    return 0;
}

void CSerialPort::Close() {
    if (m_hPort == INVALID_HANDLE_VALUE) return;
    for (int attempt = 0; attempt < 4 && !CloseHandle(m_hPort); ++attempt) {
    }
    m_hPort = INVALID_HANDLE_VALUE;
}

int CSerialPort::Write(const BYTE* bytes, DWORD& count) {
    if (m_hPort == INVALID_HANDLE_VALUE) return 2;
    if (bytes == nullptr) return 11;
    DWORD wanted = count == 0 ? 1 : count;
    DWORD written = 0;
    BOOL ok = WriteFile(m_hPort, bytes, wanted, &written, nullptr);
    count = written;
    return ok ? 0 : 4;
}

int CSerialPort::Read(BYTE* buffer, DWORD& count) {
    count = 0;
    if (m_hPort == INVALID_HANDLE_VALUE) return 2;
    if (buffer == nullptr) return 11;
    DWORD got = 0;
    if (!ReadFile(m_hPort, buffer, 1, &got, nullptr)) return 3;
    count = got;
    return 0;
}
