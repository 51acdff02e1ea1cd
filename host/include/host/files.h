// Files, folders and volumes of the device, over the path mapping of device.h.
//
// Every path argument is a device path: "\X\Y" (the Windows CE tree), "C:\X" or "C:/X" (a
// drive, which exists when the device has the folder fs/C), "\X" on the current directory's
// drive, or relative to the current directory. '\' and '/' are both separators; names are
// matched ignoring case and created with the caller's spelling. A functions take code page 1252
// text. Errors, through GetLastError:
//   2   ERROR_FILE_NOT_FOUND      the file (last component) is missing
//   3   ERROR_PATH_NOT_FOUND      a folder on the way is missing, the drive does not exist, the
//                                 path is empty, or ".." climbs above the root
//   5   ERROR_ACCESS_DENIED       read-only file written or deleted; a folder opened as a file;
//                                 a symbolic link that leads out of the device's tree
//   32  ERROR_SHARING_VIOLATION   an open of the file elsewhere (any process) forbids this
//   80  ERROR_FILE_EXISTS         CREATE_NEW or CopyFile(failIfExists) found the file
//   123 ERROR_INVALID_NAME        control characters or <>:"|?* in a name
//   145 ERROR_DIR_NOT_EMPTY       RemoveDirectory of a folder with entries
//   161 ERROR_BAD_PATHNAME        "\\server\share" and other paths that name nothing here
//   183 ERROR_ALREADY_EXISTS      CreateDirectory/MoveFile target exists; also left by a
//                                 successful CREATE_ALWAYS/OPEN_ALWAYS that found the file
//   206 ERROR_FILENAME_EXCED_RANGE  more than 259 characters, or a name over 255
// Descriptors are close-on-exec: no file handle reaches a child process.
#pragma once

#include "winerror.h"
#include "wintypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define ERROR_NEGATIVE_SEEK 131L

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004

// The desktop layout; the Windows CE one has dwOID in place of the two reserved words and no
// short name. Nothing reads these records as raw bytes.
typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef struct STORE_INFORMATION {
    DWORD dwStoreSize;
    DWORD dwFreeSize;
} STORE_INFORMATION, *LPSTORE_INFORMATION;

// Opening. lpOverlapped must be NULL (no asynchronous file I/O on the device).
HOSTAPI HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
HOSTAPI HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// The end of the file is a successful read of 0 bytes.
HOSTAPI BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                      LPDWORD lpNumberOfBytesRead, LPVOID lpOverlapped);
HOSTAPI BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                       LPDWORD lpNumberOfBytesWritten, LPVOID lpOverlapped);
HOSTAPI DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                             DWORD dwMoveMethod);
HOSTAPI DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
HOSTAPI BOOL SetEndOfFile(HANDLE hFile);
HOSTAPI BOOL FlushFileBuffers(HANDLE hFile);
// Reads one line of an 8-bit text file as the C library's fgets does: at most nSize - 1 bytes,
// up to and including a line feed, followed by a NUL; a longer line comes in pieces, one a
// call. *lpRead is the bytes stored (NULs inside the line count). FALSE with ERROR_HANDLE_EOF
// when nothing is left (and on a read error with its error). The file's position stays right
// after the piece, so ReadFile and this may be mixed.
HOSTAPI BOOL ReadLineA(HANDLE hFile, LPSTR lpBuffer, DWORD nSize, LPDWORD lpRead);
// The creation time is the file's birth time where the host keeps one, else its write time;
// SetFileTime cannot change it.
HOSTAPI BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                         LPFILETIME lpLastWriteTime);
HOSTAPI BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime,
                         const FILETIME* lpLastAccessTime, const FILETIME* lpLastWriteTime);

// Whole files. A file may be moved while open (the open stays on it); deleting needs every
// open of it to share delete. The image of a running program (its program file, a library a
// process has loaded, the launcher it started through) cannot be deleted (32) but can be moved.
HOSTAPI BOOL DeleteFileW(LPCWSTR lpFileName);
HOSTAPI BOOL DeleteFileA(LPCSTR lpFileName);
HOSTAPI BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
HOSTAPI BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
// MOVEFILE_REPLACE_EXISTING replaces a file (not a folder, not a read-only file: 5) in one step:
// a reader opening the new name meets the old file or the new one, never none.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
HOSTAPI BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
HOSTAPI BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
HOSTAPI BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
HOSTAPI BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// Folders.
HOSTAPI BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
HOSTAPI BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
HOSTAPI BOOL RemoveDirectoryW(LPCWSTR lpPathName);
HOSTAPI BOOL RemoveDirectoryA(LPCSTR lpPathName);

// Listing. '*' and '?' in the last component match ignoring case; "*.*" matches names without
// a dot too. Entries come in name order, "." and ".." first in any folder but a root. Symbolic
// links are listed as files. No match gives 2, a missing folder 3, the end 18.
HOSTAPI HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
HOSTAPI HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
HOSTAPI BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
HOSTAPI BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
HOSTAPI BOOL FindClose(HANDLE hFindFile);

// Attributes: FILE_ATTRIBUTE_DIRECTORY, and FILE_ATTRIBUTE_READONLY for a file whose owner
// may not write it; FILE_ATTRIBUTE_NORMAL for a file with neither.
HOSTAPI DWORD GetFileAttributesW(LPCWSTR lpFileName);
HOSTAPI DWORD GetFileAttributesA(LPCSTR lpFileName);
HOSTAPI BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
HOSTAPI BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

// The current directory, a device path ("\" unless $HOST_CURRENT_DIRECTORY says otherwise
// when the process starts). Answers the length without NUL, or the size needed with it.
HOSTAPI DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
HOSTAPI DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
HOSTAPI BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
HOSTAPI BOOL SetCurrentDirectoryA(LPCSTR lpPathName);
namespace host {
// Back to "\" of the Windows CE tree, which no path can name once the current directory is on
// a drive ("\" then means the drive's root).
HOSTCPP void ResetCurrentDirectory();
}  // namespace host

// The object store: free bytes from profile.ini [Device] StoreFreeBytes, size from StoreSize
// (default: twice the free bytes).
HOSTAPI BOOL GetStoreInformation(LPSTORE_INFORMATION lpsi);
// A drive root ("c:\") or "\": serial from [Device] VolumeSerial, label from VolumeLabel,
// maximum component length 255, file system "FAT".
HOSTAPI BOOL GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer,
                                   DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                   LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                   LPWSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);
HOSTAPI BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                   DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                   LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                   LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);
// "C:\Windows". Answers the length without NUL, or the size needed with it.
HOSTAPI UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
HOSTAPI UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);

// 8-bit INI files. Sections and keys match ignoring case, the first of a name wins, blanks
// around names and values and one pair of quotes around a value are dropped, ';' starts a
// comment line. A file name without a folder is in the Windows folder. A NULL section lists
// the sections, a NULL key the keys of the section: NUL-separated names ending in an empty one.
// Answers the characters copied; size - 1 for a cut value, size - 2 for a cut list.
HOSTAPI DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                       LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
HOSTAPI UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                   LPCSTR lpFileName);
HOSTAPI DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                             LPCSTR lpFileName);
