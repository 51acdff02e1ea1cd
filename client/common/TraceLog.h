// The client's trace log: "HVLog.txt" in My Documents, UTF-16LE with a byte-order mark, one
// line per traced event. The registry value `Trace`, read once at start, decides which lines
// reach the file; with it absent or 0 the file is never touched.
#pragma once

#include <cstdarg>
#include <string>

#include "host/sync.h"
#include "host/wintypes.h"

// Bits of `Trace`; other bits have no effect on the log.
inline constexpr DWORD TRACE_FILE = 0x02;     // lines go to the file
inline constexpr DWORD TRACE_APPEND = 0x04;   // keep the existing file at start
inline constexpr DWORD TRACE_TRAFFIC = 0x08;  // traffic dumps; also turns file output on
inline constexpr DWORD TRACE_ERROR = 0x10;
inline constexpr DWORD TRACE_WARNING = 0x20;
inline constexpr DWORD TRACE_INFO = 0x40;
inline constexpr DWORD TRACE_SCOPE = 0x80;  // "Entered" and "Exit" of every scope

// Characters of a trace line, prefix and "\r\n" included, without the terminator.
inline constexpr int TRACE_LINE_MAX = 204;
inline constexpr int TRACE_ERROR_MAX = 229;
inline constexpr int TRACE_INFO_MAX = 125;
// Bytes of relayed data that one dump shows.
inline constexpr DWORD TRACE_DUMP_MAX = 458;

// Written once by LogOpen on the main thread before any other thread starts; read without a
// lock afterwards.
extern DWORD g_dwTraceFlags;
extern WCHAR g_szLogPath[MAX_PATH];
// The log lock that serialises every append. A program exports it with the two above, so that
// the platform library it loads appends under the program's lock: the file is opened for
// writing by one line at a time, and a line never finds it held by another module.
extern CRITICAL_SECTION* g_pLogLock;

// First thing at start-up: reads `Trace`, builds the log path and, with file output on, starts
// the file (emptied unless TRACE_APPEND) with the byte-order mark and the header.
void LogOpen();
// HKEY_CURRENT_USER "Software\Halvoran\Proxy\Parameters" `Trace`; *flags is left alone when
// the value is absent or unreadable.
void LogReadTraceFlags(DWORD* flags);
BOOL LogFileEnabled();
// With `create`: CREATE_ALWAYS (OPEN_ALWAYS under TRACE_APPEND) and the byte-order mark
// written at the start. Returns INVALID_HANDLE_VALUE on failure.
HANDLE LogOpenFile(BOOL create);
// Appends the text (no terminator) under the log lock; the file is opened and closed around
// every line so that the log survives a crash and can be read while the client runs.
BOOL LogWriteLine(LPCWSTR text);

// "%02d:%02d:%02d [0x%x] %s: %s\r\n" into `line` (TRACE_LINE_MAX + 1 characters). A longer line
// keeps as much of its start as leaves room for "..." and "\r\n", so every line still ends
// one. Returns the characters written.
int TraceFormatLine(WCHAR* line, const SYSTEMTIME& time, DWORD threadId, LPCWSTR scope,
                    LPCWSTR text);
// The text of a traffic dump. Values of the headers that carry credentials or session state
// (Authorization, Proxy-Authorization, Cookie, Set-Cookie) are written as "<hidden>".
std::u16string TraceFormatDump(const BYTE* data, DWORD length, BOOL toHost, DWORD firstSocket,
                               DWORD secondSocket, DWORD threadId);

// Constructed on the stack at the entry of each traced function.
class CTraceScope {
public:
    // `name` is constant text owned by the caller ("CMySocket::Connect").
    explicit CTraceScope(LPCWSTR name);
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;
    virtual ~CTraceScope();

    void Print(LPCWSTR text);
    void Error(LPCWSTR format, ...);
    void Warning(LPCWSTR format, ...);
    void Info(LPCWSTR format, ...);
    // `toHost` non-zero: browser to host. Written whenever TRACE_TRAFFIC is set.
    void DumpTraffic(const BYTE* data, DWORD length, BOOL toHost, DWORD firstSocket,
                     DWORD secondSocket);

private:
    // "ERROR: " or "WARNING: " and the message, cut to TRACE_ERROR_MAX characters.
    void PrintMessage(LPCWSTR prefix, LPCWSTR format, va_list args);

    LPCWSTR m_pszName;
};
