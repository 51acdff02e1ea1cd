// Processes: starting installed programs, waiting for them, and the program's own file name.
//
// How a device path names a program: the path is mapped onto the device's fs/ like any file
// (a missing ".exe" is tried as well, as Windows does). The file found there is either
//   - an executable file (a copy of a built program, or a symbolic link inside fs/), which is
//     started itself, or
//   - a launcher: a small text file whose first line is exactly "#host-program" and whose
//     second line is the absolute host path of the built program to start. Installs write
//     these, so that an installed program follows the build without copies or links that
//     lead out of the device.
// Anything else fails with ERROR_BAD_EXE_FORMAT. The program is started with posix_spawn,
// never through a shell. Its argument vector is the program's device path followed by the
// command-line arguments, split as the platform's C run-time splits them (SplitCommandLine).
// With lpApplicationName, lpCommandLine holds only the arguments (as on Windows CE); without
// it, the program is the command line's first word, quoted or not ("\Program Files\A.exe x"
// tries each blank as the end of the name, as Windows does).
//
// The child inherits the environment with HOST_DEVICE set to this device,
// HOST_CURRENT_DIRECTORY set to lpCurrentDirectory or else to the program's own folder, and
// HOST_MODULE_FILE set to the program's device path. Handles are never inherited.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync.h"
#include "winerror.h"
#include "wintypes.h"

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

#define PROCESS_TERMINATE 0x0001
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_ALL_ACCESS 0x001F0FFF

#define STARTF_USESHOWWINDOW 0x00000001

typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The process and thread handles are signalled when the program ends; the thread id is the
// process id (the program's first thread). lpEnvironment must be null (ERROR_INVALID_PARAMETER
// otherwise); the creation flags and the start-up record are accepted and not used.
HOSTAPI BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                            LPSECURITY_ATTRIBUTES lpProcessAttributes,
                            LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                            DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                            LPSTARTUPINFOW lpStartupInfo,
                            LPPROCESS_INFORMATION lpProcessInformation);
HOSTAPI BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                            LPSECURITY_ATTRIBUTES lpProcessAttributes,
                            LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                            DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                            LPSTARTUPINFOA lpStartupInfo,
                            LPPROCESS_INFORMATION lpProcessInformation);

// Starts a command line, never through a shell. The program is the line's first word when
// quoted; else everything up to the first ".exe" that ends a word; else the first word, which
// gets ".exe" only when nothing follows it (so an unquoted path with blanks is never cut at a
// blank into a shorter program: "C:\Program Files\x" does not run "C:\Program.exe"). The rest
// of the line is split into arguments. Above 31 on success; else 2, 3, 11 (no program) or 0.
// The show command is not used.
HOSTAPI UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);

// A waitable handle to a running process of this device and of this user, by id; an unknown
// id, or one of another device, fails with ERROR_INVALID_PARAMETER, another user's process with
// ERROR_ACCESS_DENIED. The exit code of a process that this process did not start is not
// known here: after its end it reads as the code TerminateProcess gave it through this
// process, else 0.
HOSTAPI HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// STILL_ACTIVE (259) while the process runs; its exit status afterwards, or 128 plus the
// signal number when a signal ended it (the code TerminateProcess imposed, when it did).
HOSTAPI BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Kills the process (SIGKILL); uExitCode is what GetExitCodeProcess reads afterwards. A test
// makes a process unkillable through HKEY_LOCAL_MACHINE "Host\Failures": the REG_SZ value
// "TerminateProcess" lists process ids or image names ("HVCLIENT.EXE"; case ignored, separated
// by commas; "*" for every process), whose termination fails with ERROR_ACCESS_DENIED.
HOSTAPI BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);

// The device path of the running program (hModule 0 or the program's handle) or of a loaded
// module: $HOST_MODULE_FILE when set; else the host file mapped back into a device path when
// it lies below the device's fs/; else "\Windows\" followed by the file's name (programs run
// straight from a build, as tests do, count as built into the device). At most nSize
// characters with the terminator; a longer name is cut to nSize - 1 characters and
// terminated, and the call returns nSize with ERROR_INSUFFICIENT_BUFFER. Otherwise it returns
// the length without the terminator. An unknown module handle gives 0 with
// ERROR_MOD_NOT_FOUND.
HOSTAPI DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
HOSTAPI DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The process list (toolhelp). A snapshot holds the processes of this device as they were when
// it was taken: every process whose HOST_DEVICE names this device (one without it belongs to the
// device its home folder would give), this process included. szExeFile is the base name of the
// program's device path ("iexplore.exe" for "\windows\iexplore.exe"), or of the host file it
// runs when it was not started through the host. Only TH32CS_SNAPPROCESS is offered.
#define TH32CS_SNAPPROCESS 0x00000002

// Grows on a 64-bit build (th32DefaultHeapID); dwSize must hold at least its size.
typedef struct tagPROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
    DWORD th32MemoryBase;
    DWORD th32AccessKey;
} PROCESSENTRY32W, *LPPROCESSENTRY32W;

// INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER for other flags.
HOSTAPI HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// The first and the next process of the snapshot; ERROR_NO_MORE_FILES past the last,
// ERROR_BAD_LENGTH when dwSize is short.
HOSTAPI BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
HOSTAPI BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
HOSTAPI BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot);

// One entry of the process list that the desktop installers' support libraries keep, 96 bytes.
typedef struct _TASK_LIST {
    DWORD dwProcessId;  // 0xFFFFFFFE for the process whose id reads 0
    DWORD dwInheritedFromProcessId;
    BOOL flags;
    HWND hwnd;  // its top-level window
    CHAR ProcessName[16];
    CHAR WindowTitle[64];
} TASK_LIST, *PTASK_LIST;

// The list and its count. Holds a pointer, so it grows on a 64-bit build; it never leaves the
// process as bytes.
typedef struct _TASK_LIST_ENUM {
    PTASK_LIST tlist;
    DWORD numtasks;
} TASK_LIST_ENUM, *PTASK_LIST_ENUM;

namespace host {

// Splits arguments the way the platform's C run-time does: blanks and tabs separate words;
// double quotes group; 2n backslashes before a quote give n backslashes and the quote groups,
// 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal quote; other
// backslashes are literal.
HOSTCPP std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// One argument as SplitCommandLine reads it back unchanged: as it is when it holds no blank, tab
// or quote and is not empty, else in quotes, with backslashes doubled only before a quote and a
// quote escaped by one more.
HOSTCPP std::u16string QuoteArgument(std::u16string_view arg);

}  // namespace host
