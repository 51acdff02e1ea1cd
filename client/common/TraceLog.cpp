#include "TraceLog.h"

#include <cstdarg>
#include <string_view>

#include "CritSecLock.h"
#include "RegistryKey.h"
#include "host/win32.h"

DWORD g_dwTraceFlags = 0;
WCHAR g_szLogPath[MAX_PATH] = {};

CRITICAL_SECTION* g_pLogLock = nullptr;

namespace {

// This module's log lock. It is made on first use, so that a static object of any module may
// trace from its constructor whatever the order of initialisation. It is deleted at exit.
struct LogLockHolder {
    LogLockHolder() { InitializeCriticalSection(&cs); }
    ~LogLockHolder() { DeleteCriticalSection(&cs); }
    LogLockHolder(const LogLockHolder&) = delete;
    LogLockHolder& operator=(const LogLockHolder&) = delete;
    CRITICAL_SECTION cs{};
};

CRITICAL_SECTION* ModuleLogLock() {
    static LogLockHolder holder;
    return &holder.cs;
}

// The process's log lock: the program's, when the program shares it with the libraries it
// loads (a library's g_pLogLock is then the program's, set before the library was loaded),
// else this module's. Each module sets it up before main runs or as it is loaded, while no
// other thread traces through it yet.
CRITICAL_SECTION* LogLock() {
    if (g_pLogLock == nullptr) g_pLogLock = ModuleLogLock();
    return g_pLogLock;
}

[[maybe_unused]] CRITICAL_SECTION* const g_pLogLockAtStart = LogLock();

constexpr WCHAR kByteOrderMark = 0xFEFF;

bool Flag(DWORD bit) {
    return (g_dwTraceFlags & bit) != 0;
}

bool WriteAll(HANDLE file, const void* data, DWORD bytes) {
    DWORD written = 0;
    return WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

// Formats into `buffer` of `limit` + 1 characters, cutting a longer text at `limit`.
void FormatLimited(WCHAR* buffer, int limit, LPCWSTR format, va_list args) {
    _vsnwprintf(buffer, static_cast<size_t>(limit), format, args);
    // A text of exactly `limit` characters, and a cut one, come without a terminator.
    buffer[limit] = 0;
}

bool IsHeaderSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

// True when the line starting at `text` is a header line whose name is `name`.
bool HeaderNameIs(std::u16string_view line, std::u16string_view name) {
    if (line.size() <= name.size() || line[name.size()] != u':') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (towlower(line[i]) != towlower(name[i])) return false;
    }
    return true;
}

bool IsSecretHeader(std::u16string_view line) {
    static constexpr std::u16string_view kSecret[] = {u"Authorization", u"Proxy-Authorization",
                                                      u"Cookie", u"Set-Cookie"};
    for (std::u16string_view name : kSecret) {
        if (HeaderNameIs(line, name)) return true;
    }
    return false;
}

// Replaces the value of every secret header line, and of the folded lines that continue it,
// with "<hidden>". A value cut off at the end of the dump is hidden as far as it goes.
std::u16string HideSecrets(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool hiding = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view line = text.substr(pos, end - pos);
        if (hiding && !line.empty() && IsHeaderSpace(line[0])) {
            out += u" <hidden>";
        } else if (IsSecretHeader(line)) {
            hiding = true;
            out += line.substr(0, line.find(u':') + 1);
            out += u" <hidden>";
        } else {
            hiding = false;
            out += line;
        }
        // Copy the line break as it stands.
        size_t next = end;
        while (next < text.size() && (text[next] == u'\r' || text[next] == u'\n')) {
            out += text[next];
            if (text[next++] == u'\n') break;
        }
        pos = next;
    }
    return out;
}

}  // namespace

void LogReadTraceFlags(DWORD* flags) {
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, u"Software\\Halvoran\\Proxy\\Parameters") != 0) return;
    BOOL exists = FALSE;
    if (key.ValueExists(u"Trace", &exists) != 0 || !exists) return;
    DWORD value = 0;
    if (key.GetDword(u"Trace", &value) == 0) *flags = value;
}

BOOL LogFileEnabled() {
    return (g_dwTraceFlags & (TRACE_FILE | TRACE_TRAFFIC)) != 0 ? TRUE : FALSE;
}

HANDLE LogOpenFile(BOOL create) {
    DWORD disposition = OPEN_ALWAYS;
    if (create && !Flag(TRACE_APPEND)) disposition = CREATE_ALWAYS;
    HANDLE file = CreateFileW(g_szLogPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                              FILE_FLAG_WRITE_THROUGH, 0);
    if (file == INVALID_HANDLE_VALUE || !create) return file;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteAll(file, &kByteOrderMark, sizeof kByteOrderMark)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

BOOL LogWriteLine(LPCWSTR text) {
    BOOL ok = FALSE;
    CCritSecLock lock(LogLock());
    HANDLE file = LogOpenFile(FALSE);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
        // A log deleted while the client runs comes back as a new file: give it its mark.
        bool marked = end != 0 || WriteAll(file, &kByteOrderMark, sizeof kByteOrderMark);
        DWORD bytes = static_cast<DWORD>(wcslen(text) * sizeof(WCHAR));
        ok = end != INVALID_SET_FILE_POINTER && marked && WriteAll(file, text, bytes);
        CloseHandle(file);
    }
    return ok;
}

void LogOpen() {
    LogReadTraceFlags(&g_dwTraceFlags);

    SYSTEMTIME now{};
    GetLocalTime(&now);

    g_szLogPath[0] = 0;
    if (!SHGetSpecialFolderPathW(0, g_szLogPath, CSIDL_PERSONAL, FALSE)) g_szLogPath[0] = 0;
    if (g_szLogPath[0] == 0) wcscpy(g_szLogPath, u"\\My Documents");
    // A folder path that leaves no room for the name drops the log rather than a wrong file.
    if (wcslen(g_szLogPath) + wcslen(u"\\HVLog.txt") >= MAX_PATH)
        wcscpy(g_szLogPath, u"\\My Documents");
    wcscat(g_szLogPath, u"\\HVLog.txt");

    WCHAR header[128];
    wsprintfW(header, u"*****\r\nLog file opened: %02d/%02d/%d %02d:%02d:%02d\r\n*****\r\n",
              now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond);

    if (!LogFileEnabled()) return;
    HANDLE file = LogOpenFile(TRUE);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    LogWriteLine(header);
}

int TraceFormatLine(WCHAR* line, const SYSTEMTIME& time, DWORD threadId, LPCWSTR scope,
                    LPCWSTR text) {
    int count = _snwprintf(line, TRACE_LINE_MAX, u"%02d:%02d:%02d [0x%x] %s: %s\r\n", time.wHour,
                           time.wMinute, time.wSecond, threadId, scope, text);
    if (count >= 0) {
        line[count] = 0;
        return count;
    }
    // Cut: the first characters, then "..." and the line break, all within the limit.
    wcscpy(line + TRACE_LINE_MAX - 5, u"...\r\n");
    return TRACE_LINE_MAX;
}

std::u16string TraceFormatDump(const BYTE* data, DWORD length, BOOL toHost, DWORD firstSocket,
                               DWORD secondSocket, DWORD threadId) {
    DWORD shown = length < TRACE_DUMP_MAX ? length : TRACE_DUMP_MAX;
    // The text ends at the first zero byte; the "..." of a longer dump only shows when the
    // bytes before it all do.
    DWORD bytes = 0;
    while (bytes < shown && data[bytes] != 0) ++bytes;
    std::u16string text;
    if (bytes > 0) {
        text.resize(bytes);
        int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(data),
                                    static_cast<int>(bytes), text.data(), static_cast<int>(bytes));
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    text = HideSecrets(text);
    if (bytes == shown && length > TRACE_DUMP_MAX) text += u"...";

    WCHAR head[128];
    wsprintfW(head,
              toHost ? u"\r\nC(%u) >S(%u) (%d bytes) [0x%x]\r\n'"
                     : u"\r\nS(%u) >C(%u) (%d bytes) [0x%x]\r\n'",
              firstSocket, secondSocket, static_cast<int>(length), threadId);
    std::u16string out = head;
    out += text;
    out += u"'\r\n";
    return out;
}

CTraceScope::CTraceScope(LPCWSTR name) : m_pszName(name) {
    if (Flag(TRACE_SCOPE)) Print(u"Entered");
}

CTraceScope::~CTraceScope() {
    if (Flag(TRACE_SCOPE)) Print(u"Exit");
}

void CTraceScope::Print(LPCWSTR text) {
    if (!LogFileEnabled()) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR line[TRACE_LINE_MAX + 1];
    TraceFormatLine(line, now, GetCurrentThreadId(), m_pszName, text);
    LogWriteLine(line);
}

void CTraceScope::PrintMessage(LPCWSTR prefix, LPCWSTR format, va_list args) {
    WCHAR message[TRACE_ERROR_MAX + 1];
    FormatLimited(message, TRACE_ERROR_MAX, format, args);
    WCHAR text[TRACE_ERROR_MAX + 16];
    wsprintfW(text, u"%s%s", prefix, message);
    Print(text);
}

void CTraceScope::Error(LPCWSTR format, ...) {
    if (!Flag(TRACE_ERROR)) return;
    va_list args;
    va_start(args, format);
    PrintMessage(u"ERROR: ", format, args);
    va_end(args);
}

void CTraceScope::Warning(LPCWSTR format, ...) {
    if (!Flag(TRACE_WARNING)) return;
    va_list args;
    va_start(args, format);
    PrintMessage(u"WARNING: ", format, args);
    va_end(args);
}

void CTraceScope::Info(LPCWSTR format, ...) {
    if (!Flag(TRACE_INFO)) return;
    WCHAR message[TRACE_INFO_MAX + 1];
    va_list args;
    va_start(args, format);
    int count = _vsnwprintf(message, TRACE_INFO_MAX, format, args);
    va_end(args);
    if (count < 0) {
        wcscpy(message + TRACE_INFO_MAX - 8, u"!OO BIG");
    } else {
        message[count] = 0;
    }
    Print(message);
}

void CTraceScope::DumpTraffic(const BYTE* data, DWORD length, BOOL toHost, DWORD firstSocket,
                              DWORD secondSocket) {
    if (!Flag(TRACE_TRAFFIC) || data == nullptr) return;
    std::u16string dump =
        TraceFormatDump(data, length, toHost, firstSocket, secondSocket, GetCurrentThreadId());
    LogWriteLine(dump.c_str());
}
