// CSerialPort: the modem's serial port, moving single bytes without waiting.
#pragma once

#include <string>

#include "dialer/core/Text.h"

class CSerialPort {
public:
    CSerialPort() = default;
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the port ("COM3") with the given DCB, or with the port's own settings when dcb is
    // null: 0, or nonzero when it cannot be opened or set up.
    int Open(const tstring& portName, const DCB* dcb);
    void Close();
    // Writes count bytes (one when count is 0) in one call; count comes back as the number
    // written. 0, 2 not open, 11 no buffer, 4 write failed.
    int Write(const BYTE* bytes, DWORD& count);
    // Reads at most one byte, without waiting; count comes back as 0 or 1. 0, 2 not open,
    // 11 no buffer, 3 read failed (the line was dropped).
    int Read(BYTE* buffer, DWORD& count);

    bool IsOpen() const { return m_hPort != INVALID_HANDLE_VALUE; }
    const tstring& PortName() const { return m_portName; }

    // Longest port name the dialer keeps ("COM3", "COM12", ...).
    static constexpr size_t kMaxPortName = 63;

private:
    tstring m_portName;
    HANDLE m_hPort = INVALID_HANDLE_VALUE;
    DCB m_dcb{};
};
