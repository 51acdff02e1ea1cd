// ShellExecute(Ex): opening programs and the handheld's shortcut files, recorded in run/ui.log.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/base.h"
#include "host/device.h"
#include "host/process.h"
#include "host/shell.h"
#include "host/text.h"
#include "user/uilog.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

constexpr HINSTANCE kSuccess = 33;

// Quotes one argument so that SplitCommandLine gives it back unchanged: backslashes count
// only before a quote, where they are doubled, and a quote is escaped by one more.
std::u16string QuoteArgument(std::u16string_view arg) {
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    return out + u"\"";
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

// "scheme:..." with a scheme of two or more letters: a URL, not a drive path.
bool IsUrl(std::u16string_view file) {
    size_t colon = file.find(u':');
    if (colon == std::u16string_view::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char16_t c = file[i];
        bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                  (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!ok) return false;
    }
    return true;
}

// The command of a shortcut file: the text after "<count>#", cut to <count> characters.
DWORD ReadShortcut(std::u16string_view file, std::u16string& command) {
    std::filesystem::path hostPath;
    DWORD err = MapDevicePath(file, hostPath);
    if (err != 0) return err;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(hostPath, ec)) {
        return std::filesystem::is_directory(hostPath.parent_path(), ec) ? ERROR_FILE_NOT_FOUND
                                                                         : ERROR_PATH_NOT_FOUND;
    }
    std::ifstream in(hostPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (!in.good() && !in.eof()) return ERROR_ACCESS_DENIED;
    bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
    size_t digits = 0;
    while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9 || digits >= bytes.size() || bytes[digits] != '#')
        return ERROR_BAD_FORMAT;
    size_t count = std::stoul(bytes.substr(0, digits));
    command = AnsiToWide(std::string_view(bytes).substr(digits + 1));
    if (count < command.size()) command.resize(count);
    return command.find_first_not_of(u" \t") == std::u16string::npos ? ERROR_BAD_FORMAT : 0;
}

struct Request {
    std::u16string verb, file, parameters, directory;
    int show = 0;
    ULONG mask = 0;
};

DWORD Open(const Request& r, PROCESS_INFORMATION& started) {
    if (!r.verb.empty() && !EqualNoCase(r.verb, u"open")) return ERROR_NO_ASSOCIATION;
    if (r.file.empty()) return ERROR_FILE_NOT_FOUND;
    if (IsUrl(r.file)) {
        fprintf(stderr, "host: ShellExecute: no program is associated with URLs (%s)\n",
                WideToUtf8(r.file).c_str());
        return ERROR_NO_ASSOCIATION;
    }
    const std::u16string argument = r.parameters.empty() ? u"" : QuoteArgument(r.parameters);
    LPCWSTR directory = r.directory.empty() ? nullptr : r.directory.c_str();
    BOOL ok;
    if (EndsWithNoCase(r.file, u".lnk")) {
        std::u16string line;
        if (DWORD err = ReadShortcut(r.file, line); err != 0) return err;
        if (!argument.empty()) line += u" " + argument;
        ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory,
                            nullptr, &started);
    } else {
        std::u16string line = argument;
        ok = CreateProcessW(r.file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory, nullptr, &started);
    }
    if (ok) return 0;
    DWORD err = GetLastError();
    // A file that is there but is no program is a document, and documents have no programs.
    return err == ERROR_BAD_EXE_FORMAT && !EndsWithNoCase(r.file, u".exe") ? ERROR_NO_ASSOCIATION
                                                                           : err;
}

HINSTANCE ResultOf(DWORD err) {
    switch (err) {
        case 0:
            return kSuccess;
        case ERROR_FILE_NOT_FOUND:
            return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND:
            return SE_ERR_PNF;
        case ERROR_ACCESS_DENIED:
            return SE_ERR_ACCESSDENIED;
        case ERROR_NOT_ENOUGH_MEMORY:
            return SE_ERR_OOM;
        case ERROR_NO_ASSOCIATION:
            return SE_ERR_NOASSOC;
        default:
            // Other failures answer with their error number where it is a small one, as the
            // platform's older call does.
            return err <= 32 ? static_cast<HINSTANCE>(err) : SE_ERR_NOASSOC;
    }
}

// Opens the request, records it, and sets the last error. Returns the started process's
// handle (keepProcess) or 0, and the error through `error`.
HANDLE Execute(const char* call, const Request& r, bool keepProcess, DWORD& error) {
    PROCESS_INFORMATION started{};
    error = Open(r, started);
    if (error == 0) {
        CloseHandle(started.hThread);
        if (!keepProcess) {
            CloseHandle(started.hProcess);
            started.hProcess = 0;
        }
    }
    char numbers[128];
    snprintf(numbers, sizeof numbers, " show=%d mask=0x%X error=%u process=%u", r.show, r.mask,
             error, error == 0 ? started.dwProcessId : 0u);
    win::AppendUiLog(std::string(call) + " pid=" + std::to_string(getpid()) +
                     " verb=" + win::QuoteForLog(r.verb) + " file=" + win::QuoteForLog(r.file) +
                     " parameters=" + win::QuoteForLog(r.parameters) +
                     " directory=" + win::QuoteForLog(r.directory) + numbers);
    SetLastError(error);
    return started.hProcess;
}

std::u16string TextOf(LPCWSTR text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

}  // namespace
}  // namespace host

HOSTAPI BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::Request r{host::TextOf(info->lpVerb),
                    host::TextOf(info->lpFile),
                    host::TextOf(info->lpParameters),
                    host::TextOf(info->lpDirectory),
                    info->nShow,
                    info->fMask};
    DWORD error = 0;
    info->hProcess =
        host::Execute("ShellExecuteEx", r, (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0, error);
    info->hInstApp = host::ResultOf(error);
    return error == 0;
}

HOSTAPI BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::WideArg verb(info->lpVerb), file(info->lpFile), parameters(info->lpParameters),
        directory(info->lpDirectory), cls(info->lpClass);
    SHELLEXECUTEINFOW wide{
        sizeof wide, info->fMask,     info->hwnd,     verb,        file,
        parameters,  directory,       info->nShow,    0,           info->lpIDList,
        cls,         info->hkeyClass, info->dwHotKey, info->hIcon, 0};
    BOOL ok = ShellExecuteExW(&wide);
    DWORD error = GetLastError();
    info->hInstApp = wide.hInstApp;
    info->hProcess = wide.hProcess;
    SetLastError(error);
    return ok;
}

HOSTAPI HINSTANCE ShellExecuteW(HWND, LPCWSTR lpVerb, LPCWSTR lpFile, LPCWSTR lpParameters,
                                LPCWSTR lpDirectory, int nShow) {
    host::Request r{host::TextOf(lpVerb),
                    host::TextOf(lpFile),
                    host::TextOf(lpParameters),
                    host::TextOf(lpDirectory),
                    nShow,
                    0};
    DWORD error = 0;
    host::Execute("ShellExecute", r, false, error);
    return host::ResultOf(error);
}

HOSTAPI HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpVerb, LPCSTR lpFile, LPCSTR lpParameters,
                                LPCSTR lpDirectory, int nShow) {
    return ShellExecuteW(hwnd, host::WideArg(lpVerb), host::WideArg(lpFile),
                         host::WideArg(lpParameters), host::WideArg(lpDirectory), nShow);
}
