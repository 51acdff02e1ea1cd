// Serial ports: the communication functions over the device's COM map.
//
// "\\.\COMn" and "COMn:" (any case) name the character device that HKEY_LOCAL_MACHINE
// "Host\SerialPorts" maps the port to (value "COMn", REG_SZ, a host path such as /dev/ttyUSB0 or
// a pseudo-terminal's link); a port without an entry, or whose device is missing, fails with 2.
// An open is exclusive whatever the share mode: it holds flock(LOCK_EX) on the device, as the
// dial-up daemon does, so a port in use by any process fails with 5 (also for root).
// The line is raw: 8 data bits, no echo, no translation; the DCB sets speed, parity, stop bits
// and flow control. Pseudo-terminals have no modem lines: DTR and RTS requests that the device
// refuses are ignored. A line the far end has dropped fails a read with 1117
// (ERROR_IO_DEVICE).
//
// Time-outs: a read interval of MAXDWORD with zero multiplier and constant returns at once with
// what has arrived; otherwise a read waits up to multiplier * count + constant milliseconds
// (all zero: until the count has come). Writes do not time out.
//
// GetDefaultCommConfig reads a modem's configuration from HKEY_LOCAL_MACHINE
// "Host\CommConfig", value named like the modem (REG_BINARY, a COMMCONFIG).
#pragma once

#include "wintypes.h"

#pragma pack(push, 4)
typedef struct _DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;

typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

typedef struct _COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

typedef struct _COMMCONFIG {
    DWORD dwSize;
    WORD wVersion;
    WORD wReserved;
    DCB dcb;
    DWORD dwProviderSubType;
    DWORD dwProviderOffset;
    DWORD dwProviderSize;
    WCHAR wcProviderData[1];
} COMMCONFIG, *LPCOMMCONFIG;
#pragma pack(pop)

#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

#define CBR_110 110
#define CBR_300 300
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0
#define DTR_CONTROL_ENABLE 1
#define DTR_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_DISABLE 0
#define RTS_CONTROL_ENABLE 1
#define RTS_CONTROL_HANDSHAKE 2
#define RTS_CONTROL_TOGGLE 3

#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define SETBREAK 8
#define CLRBREAK 9

#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010

HOSTAPI BOOL GetCommState(HANDLE hFile, LPDCB lpDCB);
HOSTAPI BOOL SetCommState(HANDLE hFile, LPDCB lpDCB);
// "baud=19200 parity=N data=8 stop=1" or the short form "19200,n,8,1"; fields not given keep
// their value in the DCB.
HOSTAPI BOOL BuildCommDCBA(LPCSTR lpDef, LPDCB lpDCB);
HOSTAPI BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
HOSTAPI BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
// The queue sizes are the driver's: accepted and not changed.
HOSTAPI BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue);
HOSTAPI BOOL PurgeComm(HANDLE hFile, DWORD dwFlags);
HOSTAPI BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc);
HOSTAPI BOOL ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat);
// 122 with the size needed in *lpdwSize when the buffer is too small; 2 for a modem without a
// configuration.
HOSTAPI BOOL GetDefaultCommConfigA(LPCSTR lpszName, LPCOMMCONFIG lpCC, LPDWORD lpdwSize);
