// The registry: keys and values of the device, shared by all its processes.
//
// Every call is one short transaction on DeviceRoot()/registry.db, so a write of one process is
// seen by every other process at its next call; nothing is cached between calls.
//
// Names of keys and values ignore case and keep the spelling they were created with; '\'
// separates keys. Types and bytes are stored exactly. Enumeration is in creation order.
//
// Error numbers the system relies on:
//   RegQueryValueEx without a data buffer (size only) of a missing value   87
//   RegQueryValueEx with a data buffer of a missing value                  2
//   RegOpenKeyEx of a missing key                                          2
//   RegDeleteValue of a missing value                                      87
//   a data or name buffer too small                      234 (the size needed in the count)
//   after the last item of an enumeration                                  259
//   a call through a handle whose key was deleted (by any process)         1018
//   a remote machine in RegConnectRegistry                                 53
//
// Access masks are accepted and not enforced. When profile.ini says [Device] HklmReadOnly=1,
// HKEY_LOCAL_MACHINE is read-only for the caller: creating a key there, asking RegCreateKeyEx
// for write access to an existing one, writing and deleting fail with 5; reads still work.
//
// The A forms take 8-bit text in code page 1252. Strings are kept as UTF-16 in either form, so
// each form reads the other's names and REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data.
#pragma once

#include "winerror.h"
#include "wintypes.h"

typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)0x80000002u)
#define HKEY_USERS ((HKEY)0x80000003u)
#define HKEY_PERFORMANCE_DATA ((HKEY)0x80000004u)
#define HKEY_CURRENT_CONFIG ((HKEY)0x80000005u)
#define HKEY_DYN_DATA ((HKEY)0x80000006u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7

#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L

#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_EXECUTE 0x00020019
#define KEY_ALL_ACCESS 0x000F003F

HOSTAPI LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                             DWORD dwOptions, REGSAM samDesired,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                             LPDWORD lpdwDisposition);
HOSTAPI LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                             DWORD dwOptions, REGSAM samDesired,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                             LPDWORD lpdwDisposition);
HOSTAPI LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                           PHKEY phkResult);
HOSTAPI LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                           PHKEY phkResult);
HOSTAPI LONG RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
HOSTAPI LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
HOSTAPI LONG RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
HOSTAPI LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);

// A null lpSubKey or "" names hKey's own key. Closing a predefined root succeeds.
HOSTAPI LONG RegCloseKey(HKEY hKey);
HOSTAPI LONG RegFlushKey(HKEY hKey);
// Only the local machine: a null or empty lpMachineName gives a closable handle to hKey's root.
HOSTAPI LONG RegConnectRegistryW(LPCWSTR lpMachineName, HKEY hKey, PHKEY phkResult);
HOSTAPI LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult);

// The default value is the one with the empty (or null) name.
HOSTAPI LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData);
HOSTAPI LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData);
HOSTAPI LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                            const BYTE* lpData, DWORD cbData);
HOSTAPI LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                            const BYTE* lpData, DWORD cbData);
HOSTAPI LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
HOSTAPI LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Deletes the key with every key and value below it.
HOSTAPI LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
HOSTAPI LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

// Name counts are in characters: in, the buffer's size with room for the terminator; out, the
// name's length without it.
HOSTAPI LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                           LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                           LPFILETIME lpftLastWriteTime);
HOSTAPI LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                           LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                           LPFILETIME lpftLastWriteTime);
HOSTAPI LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
HOSTAPI LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
HOSTAPI LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                           LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
HOSTAPI LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                           LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Name lengths in characters without the terminator; data lengths in bytes (of the W form).
HOSTAPI LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                              LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                              LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                              LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                              LPFILETIME lpftLastWriteTime);
HOSTAPI LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                              LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                              LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                              LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                              LPFILETIME lpftLastWriteTime);

// ---- Performance data
//
// HKEY_PERFORMANCE_DATA answers the value named by the "Process" counter's index ("230"; also
// "Global") with a performance block of the device's processes: a PERF_DATA_BLOCK ("PERF"),
// one PERF_OBJECT_TYPE (Process), its counter definitions ("% Processor Time", "ID Process"),
// and for each process an instance: its PERF_INSTANCE_DEFINITION, its name (UTF-16, the image
// name without its extension, as "HVCLIENT" for "HVCLIENT.EXE") and its counter block. A
// buffer too short gives 234 with the size needed. The counters' names come from HKEY_LOCAL_
// MACHINE "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Perflib\009" `Counters` (REG_MULTI_SZ,
// index and name pairs), which the host computes too; the key itself is the desktop's.
// The title fields are 32-bit in the platform's 64-bit layout as well, so these keep their
// sizes.
#define PERF_PROCESS_OBJECT_INDEX 230
#define PERF_PROCESSOR_TIME_INDEX 6
#define PERF_ID_PROCESS_INDEX 784

typedef struct _PERF_DATA_BLOCK {
    WCHAR Signature[4];
    DWORD LittleEndian;
    DWORD Version;
    DWORD Revision;
    DWORD TotalByteLength;
    DWORD HeaderLength;
    DWORD NumObjectTypes;
    LONG DefaultObject;
    SYSTEMTIME SystemTime;
    LONGLONG PerfTime;
    LONGLONG PerfFreq;
    LONGLONG PerfTime100nSec;
    DWORD SystemNameLength;
    DWORD SystemNameOffset;
} PERF_DATA_BLOCK;

typedef struct _PERF_OBJECT_TYPE {
    DWORD TotalByteLength;
    DWORD DefinitionLength;
    DWORD HeaderLength;
    DWORD ObjectNameTitleIndex;
    DWORD ObjectNameTitle;
    DWORD ObjectHelpTitleIndex;
    DWORD ObjectHelpTitle;
    DWORD DetailLevel;
    DWORD NumCounters;
    LONG DefaultCounter;
    LONG NumInstances;
    DWORD CodePage;
    LONGLONG PerfTime;
    LONGLONG PerfFreq;
} PERF_OBJECT_TYPE;

typedef struct _PERF_COUNTER_DEFINITION {
    DWORD ByteLength;
    DWORD CounterNameTitleIndex;
    DWORD CounterNameTitle;
    DWORD CounterHelpTitleIndex;
    DWORD CounterHelpTitle;
    LONG DefaultScale;
    DWORD DetailLevel;
    DWORD CounterType;
    DWORD CounterSize;
    DWORD CounterOffset;
} PERF_COUNTER_DEFINITION;

typedef struct _PERF_INSTANCE_DEFINITION {
    DWORD ByteLength;
    DWORD ParentObjectTitleIndex;
    DWORD ParentObjectInstance;
    LONG UniqueID;
    DWORD NameOffset;
    DWORD NameLength;
} PERF_INSTANCE_DEFINITION;

typedef struct _PERF_COUNTER_BLOCK {
    DWORD ByteLength;
} PERF_COUNTER_BLOCK;
