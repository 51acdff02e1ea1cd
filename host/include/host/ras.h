// Dial-up networking: the phonebook, dialling, the connection table and its statistics.
//
// Every process of a device reaches one daemon, `rasd` (started at first use; its lock and
// socket are in run/), which owns the RAS devices (HKEY_LOCAL_MACHINE "Host\RasDevices", one key
// per modem with `Port`, `Type` and `Login`), the phonebook (fs/Windows/rasphone.pbk; the saved
// password sealed with the user's data-protection key) and the connections of all processes.
// A call dials by AT commands over the device's serial port; there is no PPP: once connected,
// the connection is the modem's data stream, relayed by `rasd` between the port and
// run/ras/<handle>.sock, and counted at the port (a frame per read or write).
//
// A dial reports RASCS_OpenPort at once, then PortOpened (the port taken, else 633), the init
// commands answered OK (else 692), ConnectDevice ("ATDT<number>"), DeviceConnected and
// AllDevicesConnected at "CONNECT" (BUSY 676, NO ANSWER or no result within `DialTimeoutMs`
// of the dial command 678, NO CARRIER 679,
// NO DIALTONE 680, ERROR 692), Authenticate (on a `Login` device the peer's "login:" and
// "Password:" are answered in the clear; "Login incorrect" or silence 691), Authenticated,
// Projected and Connected; an error comes with the state of the step that failed. A dropped
// line leaves the connections and shows as RASCS_Disconnected with 629 until the hang-up.
// The waits are settings of HKEY_LOCAL_MACHINE "Host\Ras", read at each dial (DWORD, ms):
// `DialTimeoutMs` (60000), `LoginTimeoutMs` (10000), `CommandTimeoutMs` (5000), and
// `IdleExitMs` (10000), after which a daemon with no call and no client ends.
//
// The W functions are the implementation; libhost exports them for the programs that link RAS.
// Their A twins are host::ras::RasXxxA below (through the one code-page thunk); the modules
// rasapi32.so (A names), rnaph.so (plain names, the phonebook functions only) and pdh.so carry
// the names a program binds at run time.
//
// Records are recognised by their dwSize, as the system has them in its two layouts where it
// has two: RASENTRYA 1768 or 2088 bytes (RASENTRYW 3468 or 4048), RASDIALPARAMSA 1052
// (W 2096), RASENTRYNAMEA 264 (W 520), RASDEVINFOA 152 (W 296), RASCONNA 412 (W 816),
// RASCONNSTATUSA 160 (W 304), RAS_STATS 60. A wrong size gives 632; a buffer too small for the
// answer 603 with the size needed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wintypes.h"

typedef HANDLE HRASCONN;
typedef HRASCONN* LPHRASCONN;

#define RAS_MaxEntryName 256
#define RAS_MaxDeviceType 16
#define RAS_MaxDeviceName 128
#define RAS_MaxPhoneNumber 128
#define RAS_MaxCallbackNumber 128
#define RAS_MaxAreaCode 10
#define RAS_MaxPadType 32
#define RAS_MaxX25Address 200
#define RAS_MaxFacilities 200
#define RAS_MaxUserData 200
#define UNLEN 256
#define PWLEN 256
#define DNLEN 15

#define RASEO_UseCountryAndAreaCodes 0x00000001
#define RASEO_SpecificIpAddr 0x00000002
#define RASEO_SpecificNameServers 0x00000004
#define RASEO_IpHeaderCompression 0x00000008
#define RASEO_RemoteDefaultGateway 0x00000010
#define RASEO_DisableLcpExtensions 0x00000020
#define RASEO_TerminalBeforeDial 0x00000040
#define RASEO_TerminalAfterDial 0x00000080
#define RASEO_ModemLights 0x00000100
#define RASEO_SwCompression 0x00000200
#define RASEO_RequireEncryptedPw 0x00000400
#define RASEO_RequireDataEncryption 0x00001000
#define RASEO_NetworkLogon 0x00002000
#define RASNP_NetBEUI 0x00000001
#define RASNP_Ipx 0x00000002
#define RASNP_Ip 0x00000004
#define RASFP_Ppp 0x00000001
#define RASFP_Slip 0x00000002
#define RASDT_Modem "modem"

// The connection states, as RasDial reports them and RasGetConnectStatus answers.
typedef enum tagRASCONNSTATE {
    RASCS_OpenPort = 0,
    RASCS_PortOpened = 1,
    RASCS_ConnectDevice = 2,
    RASCS_DeviceConnected = 3,
    RASCS_AllDevicesConnected = 4,
    RASCS_Authenticate = 5,
    RASCS_Authenticated = 14,
    RASCS_Projected = 18,
    RASCS_PAUSED = 0x1000,
    RASCS_Connected = 0x2000,
    RASCS_Disconnected = 0x2001,
} RASCONNSTATE;

// The notifier of RasDial: a window (progress arrives as the registered "RasDialEvent" message,
// wParam the state, lParam the error), or a RASDIALFUNC called on a thread of the library.
#define RASDIALEVENT "RasDialEvent"
#define RAS_NOTIFIER_WINDOW 0xFFFFFFFFu
typedef void (*RASDIALFUNC)(UINT unMsg, RASCONNSTATE state, DWORD dwError);

#define PENDING 600
#define ERROR_INVALID_PORT_HANDLE 601
#define ERROR_BUFFER_TOO_SMALL 603
#define ERROR_CANNOT_OPEN_PHONEBOOK 621
#define ERROR_CANNOT_FIND_PHONEBOOK_ENTRY 623
#define ERROR_CANNOT_WRITE_PHONEBOOK 624
#define ERROR_DISCONNECTION 628
#define ERROR_REMOTE_DISCONNECTION 629
#define ERROR_USER_DISCONNECTION 631
#define ERROR_INVALID_SIZE 632
#define ERROR_PORT_NOT_AVAILABLE 633
#define ERROR_UNKNOWN 635
#define ERROR_REQUEST_TIMEOUT 638
#define ERROR_DEVICE_DOES_NOT_EXIST 608
#define ERROR_NO_CONNECTION 668
#define ERROR_LINE_BUSY 676
#define ERROR_NO_ANSWER 678
#define ERROR_NO_CARRIER 679
#define ERROR_NO_DIALTONE 680
#define ERROR_AUTHENTICATION_FAILURE 691
#define ERROR_PORT_OR_DEVICE 692
#define ERROR_RASMAN_CANNOT_INITIALIZE 711

#pragma pack(push, 4)
typedef struct tagRASIPADDR {
    BYTE a, b, c, d;
} RASIPADDR;

typedef struct tagRASGUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} RASGUID;

// The full record; the short layout (1768 bytes A, 3468 W) ends after dwReserved2.
#define HOST_RASENTRY(CharT)                          \
    DWORD dwSize;                                     \
    DWORD dwfOptions;                                 \
    DWORD dwCountryID;                                \
    DWORD dwCountryCode;                              \
    CharT szAreaCode[RAS_MaxAreaCode + 1];            \
    CharT szLocalPhoneNumber[RAS_MaxPhoneNumber + 1]; \
    DWORD dwAlternateOffset;                          \
    RASIPADDR ipaddr;                                 \
    RASIPADDR ipaddrDns;                              \
    RASIPADDR ipaddrDnsAlt;                           \
    RASIPADDR ipaddrWins;                             \
    RASIPADDR ipaddrWinsAlt;                          \
    DWORD dwFrameSize;                                \
    DWORD dwfNetProtocols;                            \
    DWORD dwFramingProtocol;                          \
    CharT szScript[MAX_PATH];                         \
    CharT szAutodialDll[MAX_PATH];                    \
    CharT szAutodialFunc[MAX_PATH];                   \
    CharT szDeviceType[RAS_MaxDeviceType + 1];        \
    CharT szDeviceName[RAS_MaxDeviceName + 1];        \
    CharT szX25PadType[RAS_MaxPadType + 1];           \
    CharT szX25Address[RAS_MaxX25Address + 1];        \
    CharT szX25Facilities[RAS_MaxFacilities + 1];     \
    CharT szX25UserData[RAS_MaxUserData + 1];         \
    DWORD dwChannels;                                 \
    DWORD dwReserved1;                                \
    DWORD dwReserved2;                                \
    DWORD dwSubEntries;                               \
    DWORD dwDialMode;                                 \
    DWORD dwDialExtraPercent;                         \
    DWORD dwDialExtraSampleSeconds;                   \
    DWORD dwHangUpExtraPercent;                       \
    DWORD dwHangUpExtraSampleSeconds;                 \
    DWORD dwIdleDisconnectSeconds;                    \
    DWORD dwType;                                     \
    DWORD dwEncryptionType;                           \
    DWORD dwCustomAuthKey;                            \
    RASGUID guidId;                                   \
    CharT szCustomDialDll[MAX_PATH];                  \
    DWORD dwVpnStrategy;

typedef struct tagRASENTRYA {
    HOST_RASENTRY(CHAR)
} RASENTRYA, *LPRASENTRYA;
typedef struct tagRASENTRYW {
    HOST_RASENTRY(WCHAR)
} RASENTRYW, *LPRASENTRYW;
#undef HOST_RASENTRY

typedef struct tagRASDIALPARAMSA {
    DWORD dwSize;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
    CHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
    CHAR szUserName[UNLEN + 1];
    CHAR szPassword[PWLEN + 1];
    CHAR szDomain[DNLEN + 1];
} RASDIALPARAMSA, *LPRASDIALPARAMSA;
typedef struct tagRASDIALPARAMSW {
    DWORD dwSize;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
    WCHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
    WCHAR szCallbackNumber[RAS_MaxCallbackNumber + 1];
    WCHAR szUserName[UNLEN + 1];
    WCHAR szPassword[PWLEN + 1];
    WCHAR szDomain[DNLEN + 1];
} RASDIALPARAMSW, *LPRASDIALPARAMSW;

typedef struct tagRASENTRYNAMEA {
    DWORD dwSize;
    CHAR szEntryName[RAS_MaxEntryName + 1];
} RASENTRYNAMEA, *LPRASENTRYNAMEA;
typedef struct tagRASENTRYNAMEW {
    DWORD dwSize;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
} RASENTRYNAMEW, *LPRASENTRYNAMEW;

typedef struct tagRASDEVINFOA {
    DWORD dwSize;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
} RASDEVINFOA, *LPRASDEVINFOA;
typedef struct tagRASDEVINFOW {
    DWORD dwSize;
    WCHAR szDeviceType[RAS_MaxDeviceType + 1];
    WCHAR szDeviceName[RAS_MaxDeviceName + 1];
} RASDEVINFOW, *LPRASDEVINFOW;

// HRASCONN is a 32-bit handle here as everywhere in the host, so the record keeps its size.
typedef struct tagRASCONNA {
    DWORD dwSize;
    HRASCONN hrasconn;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
} RASCONNA, *LPRASCONNA;
typedef struct tagRASCONNW {
    DWORD dwSize;
    HRASCONN hrasconn;
    WCHAR szEntryName[RAS_MaxEntryName + 1];
    WCHAR szDeviceType[RAS_MaxDeviceType + 1];
    WCHAR szDeviceName[RAS_MaxDeviceName + 1];
} RASCONNW, *LPRASCONNW;

typedef struct tagRASCONNSTATUSA {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
} RASCONNSTATUSA, *LPRASCONNSTATUSA;
typedef struct tagRASCONNSTATUSW {
    DWORD dwSize;
    RASCONNSTATE rasconnstate;
    DWORD dwError;
    WCHAR szDeviceType[RAS_MaxDeviceType + 1];
    WCHAR szDeviceName[RAS_MaxDeviceName + 1];
} RASCONNSTATUSW, *LPRASCONNSTATUSW;

typedef struct tagRASDIALEXTENSIONS {
    DWORD dwSize;
    DWORD dwfOptions;
    HWND hwndParent;
    ULONG_PTR reserved;
} RASDIALEXTENSIONS, *LPRASDIALEXTENSIONS;

typedef struct _RAS_STATS {
    DWORD dwSize;
    DWORD dwBytesXmited;
    DWORD dwBytesRcved;
    DWORD dwFramesXmited;
    DWORD dwFramesRcved;
    DWORD dwCrcErr;
    DWORD dwTimeoutErr;
    DWORD dwAlignmentErr;
    DWORD dwHardwareOverrunErr;
    DWORD dwFramingErr;
    DWORD dwBufferOverrunErr;
    DWORD dwCompressionRatioIn;
    DWORD dwCompressionRatioOut;
    DWORD dwBps;
    DWORD dwConnectDuration;  // milliseconds since the connection was made
} RAS_STATS, *PRAS_STATS;
#pragma pack(pop)

#define RASENTRYA_SHORT_SIZE 1768u
#define RASENTRYW_SHORT_SIZE 3468u

// The phonebook argument is ignored: there is one phonebook, the default.
HOSTAPI DWORD RasDialW(LPRASDIALEXTENSIONS lpRasDialExtensions, LPCWSTR lpszPhonebook,
                       LPRASDIALPARAMSW lpRasDialParams, DWORD dwNotifierType, LPVOID lpvNotifier,
                       LPHRASCONN lphRasConn);
HOSTAPI DWORD RasHangUpW(HRASCONN hrasconn);
HOSTAPI DWORD RasGetConnectStatusW(HRASCONN hrasconn, LPRASCONNSTATUSW lprasconnstatus);
HOSTAPI DWORD RasEnumConnectionsW(LPRASCONNW lprasconn, LPDWORD lpcb, LPDWORD lpcConnections);
HOSTAPI DWORD RasEnumDevicesW(LPRASDEVINFOW lpRasDevInfo, LPDWORD lpcb, LPDWORD lpcDevices);
HOSTAPI DWORD RasEnumEntriesW(LPCWSTR reserved, LPCWSTR lpszPhonebook,
                              LPRASENTRYNAMEW lprasentryname, LPDWORD lpcb, LPDWORD lpcEntries);
HOSTAPI DWORD RasGetEntryPropertiesW(LPCWSTR lpszPhonebook, LPCWSTR lpszEntry,
                                     LPRASENTRYW lpRasEntry, LPDWORD lpdwEntryInfoSize,
                                     LPBYTE lpbDeviceInfo, LPDWORD lpdwDeviceInfoSize);
HOSTAPI DWORD RasSetEntryPropertiesW(LPCWSTR lpszPhonebook, LPCWSTR lpszEntry,
                                     LPRASENTRYW lpRasEntry, DWORD dwEntryInfoSize,
                                     LPBYTE lpbDeviceInfo, DWORD dwDeviceInfoSize);
HOSTAPI DWORD RasDeleteEntryW(LPCWSTR lpszPhonebook, LPCWSTR lpszEntry);
HOSTAPI DWORD RasGetEntryDialParamsW(LPCWSTR lpszPhonebook, LPRASDIALPARAMSW lprasdialparams,
                                     LPBOOL lpfPassword);
HOSTAPI DWORD RasSetEntryDialParamsW(LPCWSTR lpszPhonebook, LPRASDIALPARAMSW lprasdialparams,
                                     BOOL fRemovePassword);
HOSTAPI DWORD RasGetErrorStringW(UINT uErrorValue, LPWSTR lpszErrorString, DWORD cBufSize);
// One form only: it carries no text.
HOSTAPI DWORD RasGetConnectionStatistics(HRASCONN hRasConn, PRAS_STATS lpStatistics);

namespace host::ras {

// The A twins; rasapi32.so exports them as RasXxxA, rnaph.so some of them as RasXxx.
HOSTCPP DWORD RasDialA(LPRASDIALEXTENSIONS lpRasDialExtensions, LPCSTR lpszPhonebook,
                       LPRASDIALPARAMSA lpRasDialParams, DWORD dwNotifierType, LPVOID lpvNotifier,
                       LPHRASCONN lphRasConn);
HOSTCPP DWORD RasHangUpA(HRASCONN hrasconn);
HOSTCPP DWORD RasGetConnectStatusA(HRASCONN hrasconn, LPRASCONNSTATUSA lprasconnstatus);
HOSTCPP DWORD RasEnumConnectionsA(LPRASCONNA lprasconn, LPDWORD lpcb, LPDWORD lpcConnections);
HOSTCPP DWORD RasEnumDevicesA(LPRASDEVINFOA lpRasDevInfo, LPDWORD lpcb, LPDWORD lpcDevices);
HOSTCPP DWORD RasEnumEntriesA(LPCSTR reserved, LPCSTR lpszPhonebook, LPRASENTRYNAMEA lprasentryname,
                              LPDWORD lpcb, LPDWORD lpcEntries);
HOSTCPP DWORD RasGetEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, LPRASENTRYA lpRasEntry,
                                     LPDWORD lpdwEntryInfoSize, LPBYTE lpbDeviceInfo,
                                     LPDWORD lpdwDeviceInfoSize);
HOSTCPP DWORD RasSetEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, LPRASENTRYA lpRasEntry,
                                     DWORD dwEntryInfoSize, LPBYTE lpbDeviceInfo,
                                     DWORD dwDeviceInfoSize);
HOSTCPP DWORD RasDeleteEntryA(LPCSTR lpszPhonebook, LPCSTR lpszEntry);
HOSTCPP DWORD RasGetEntryDialParamsA(LPCSTR lpszPhonebook, LPRASDIALPARAMSA lprasdialparams,
                                     LPBOOL lpfPassword);
HOSTCPP DWORD RasSetEntryDialParamsA(LPCSTR lpszPhonebook, LPRASDIALPARAMSA lprasdialparams,
                                     BOOL fRemovePassword);
HOSTCPP DWORD RasGetErrorStringA(UINT uErrorValue, LPSTR lpszErrorString, DWORD cBufSize);
// The same as ::RasGetConnectionStatistics, for rasapi32.so to export under that name.
HOSTCPP DWORD RasGetConnectionStatistics(HRASCONN hRasConn, PRAS_STATS lpStatistics);

// The daemon's wire, for the daemon, the library and the readers' fuzz targets.
//
// A request is one line: words separated by one space, each word escaped so that it holds no
// space, no control character and no '%' ("%20", "%0A", "%25"; UTF-8 otherwise). The answer is
// one line of the same form: "OK" and words, or "ERR" and a RAS or Windows error number. A dial
// is answered "OK <handle>" and then, on the same stream, "STATE <state> <error>" lines up to
// RASCS_Connected or the first error.
HOSTCPP std::string EscapeWord(std::string_view word);
// The words of a line (without its line end); false when a word is badly escaped, empty, or the
// line holds a control character.
HOSTCPP bool ReadRequest(std::string_view line, std::vector<std::string>& words);

// What a modem's result line means to a dial.
enum class ModemResult {
    None,  // an echo, a blank or unknown line: not an answer
    Ok,
    Connect,
    Busy,
    NoAnswer,
    NoCarrier,
    NoDialtone,
    Error,
};
// One line from the modem, without its line end; `rate` gets the number after "CONNECT " (0
// without one). Verbose words and the numeric forms are both understood.
HOSTCPP ModemResult ReadResultLine(std::string_view line, DWORD& rate);

// The daemon itself; host/tools/rasd is a main around it. It serves the device of the
// environment until killed, or until it has been idle (no connection, no client) for the time
// HKEY_LOCAL_MACHINE "Host\Ras" `IdleExitMs` gives (default 10000).
HOSTCPP int RasdMain(int argc, char** argv);

}  // namespace host::ras

// Performance counters, as pdh.so exports them (PdhOpenQuery also as PdhOpenQueryA): "\RAS
// Port(COMn)\Bytes Received",
// "...\Bytes Transmitted", "...\Bytes Received/Sec", "...\Bytes Transmitted/Sec" of the
// connection on that port. A rate needs two collects (PDH_INVALID_DATA before) and is bytes per
// second between them.
typedef LONG PDH_STATUS;
typedef HANDLE PDH_HQUERY;
typedef HANDLE PDH_HCOUNTER;
#define PDH_FMT_LONG 0x00000100
#define PDH_FMT_DOUBLE 0x00000200
#define PDH_FMT_LARGE 0x00000400
#define PDH_CSTATUS_VALID_DATA 0x00000000
#define PDH_CSTATUS_NEW_DATA 0x00000001
#define PDH_CSTATUS_NO_INSTANCE ((PDH_STATUS)0x800007D1L)
#define PDH_CSTATUS_BAD_COUNTERNAME ((PDH_STATUS)0xC0000BC0L)
#define PDH_INVALID_ARGUMENT ((PDH_STATUS)0xC0000BBDL)
#define PDH_INVALID_HANDLE ((PDH_STATUS)0xC0000BBCL)
#define PDH_INVALID_DATA ((PDH_STATUS)0xC0000BC6L)
#define PDH_NO_DATA ((PDH_STATUS)0x800007D5L)

typedef struct _PDH_FMT_COUNTERVALUE {
    DWORD CStatus;
    union {
        LONG longValue;
        double doubleValue;
        LONGLONG largeValue;
    };
} PDH_FMT_COUNTERVALUE, *PPDH_FMT_COUNTERVALUE;

namespace host::pdh {

HOSTCPP PDH_STATUS PdhOpenQuery(LPCSTR szDataSource, DWORD_PTR dwUserData, PDH_HQUERY* phQuery);
HOSTCPP PDH_STATUS PdhAddCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, DWORD_PTR dwUserData,
                                  PDH_HCOUNTER* phCounter);
HOSTCPP PDH_STATUS PdhCollectQueryData(PDH_HQUERY hQuery);
HOSTCPP PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat,
                                               LPDWORD lpdwType, PPDH_FMT_COUNTERVALUE pValue);
HOSTCPP PDH_STATUS PdhCloseQuery(PDH_HQUERY hQuery);

}  // namespace host::pdh
