// ShellExecute(Ex): opening programs and the handheld's shortcut files, recorded in run/ui.log.
#include <unistd.h>
#include "host/false_reports.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/base.h"
#include "host/device.h"
#include "host/process.h"
#include "host/registry.h"
#include "host/shell.h"
#include "host/text.h"
#include "kernel/command_line.h"
#include "user/uilog.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

// Opens files, shortcuts and URLs by working out a command line for CreateProcessW, and finds the
// program that would open a file without starting it. The opening calls meet in Execute, which
// runs Open, logs the outcome and sets the last error; the lookups meet in FindAndRecord. Both
// ways use Association to read a command template from HKEY_CLASSES_ROOT. Inside, an outcome is an
// error number with 0 for success, and ResultOf turns it into the HINSTANCE answer, where values
// above 32 mean success; hence 33 here.
constexpr HINSTANCE kSuccess = 33;

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
    // The length test comes first because the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

// "scheme:..." with a scheme of two or more letters: a URL, not a drive path.
bool IsUrl(std::u16string_view file) {
    size_t colon = file.find(u':');
    // In "C:\a" the colon is at 1, so it is a drive path; in "mailto:x" it is at 6, so the letters
    // before it are checked as a scheme.
    if (colon == std::u16string_view::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char16_t c = file[i];
        bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                  (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!ok) return false;
    }
    return true;
}

// The host file of a device file that exists: 0, or the error of a missing file or folder.
DWORD FindFile(std::u16string_view file, std::filesystem::path& hostPath) {
    // An error from the mapping is passed on unchanged, and the host file system is not asked.
    if (DWORD err = MapDevicePath(file, hostPath); err != 0) return err;
    std::error_code ec;
    if (std::filesystem::exists(hostPath, ec)) return 0;
    // A missing name in an existing folder is a missing file; without the folder it is a missing
    // path. ResultOf keeps the two apart.
    return std::filesystem::is_directory(hostPath.parent_path(), ec) ? ERROR_FILE_NOT_FOUND
                                                                     : ERROR_PATH_NOT_FOUND;
}

// The command of a shortcut file: the text after "<count>#", cut to <count> characters.
DWORD ReadShortcut(std::u16string_view file, std::u16string& command) {
    std::filesystem::path hostPath;
    if (DWORD err = FindFile(file, hostPath); err != 0) return err;
    std::ifstream in(hostPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A stream that failed to open is neither good nor at its end, which is how an unreadable file
    // shows here.
    if (!in.good() && !in.eof()) return ERROR_ACCESS_DENIED;
    // Only the first line counts. Without a line break find_first_of gives npos and the whole text
    // stays.
    bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
    size_t digits = 0;
    while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
    // Nine digits at most keep the number below 1,000,000,000, so std::stoul cannot overflow. The
    // "#" must follow the digits directly.
    if (digits == 0 || digits > 9 || digits >= bytes.size() || bytes[digits] != '#')
        return ERROR_BAD_FORMAT;
    size_t count = std::stoul(bytes.substr(0, digits));
    command = AnsiToWide(std::string_view(bytes).substr(digits + 1));
    // The count is applied after the conversion, so it counts UTF-16 units and not bytes.
    // "17#\Windows\calc.exe -x" keeps the 17 characters of "\Windows\calc.exe"; a count larger
    // than the text changes nothing.
    if (count < command.size()) command.resize(count);
    // A command of blanks alone would name no program, so it is refused as a bad file.
    return command.find_first_not_of(u" \t") == std::u16string::npos ? ERROR_BAD_FORMAT : 0;
}

// The default value of a key below HKEY_CLASSES_ROOT, when it is text.
bool ClassText(const std::u16string& path, std::u16string& text) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    // The first query passes no buffer and fetches only the type and the size in bytes; the second
    // reads the text into a buffer of that size.
    bool ok = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    std::u16string value(size / sizeof(char16_t), u'\0');
    ok = ok && RegQueryValueExW(key, nullptr, nullptr, &type,
                                reinterpret_cast<LPBYTE>(value.data()), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!ok) return false;
    // Cuts at the first zero, which drops the stored terminator. Variables in a REG_EXPAND_SZ are
    // left as they stand.
    text = value.substr(0, value.find(u'\0'));
    // An empty text counts as no value, so Association goes on to its next choice.
    return !text.empty();
}

// The command line template of a verb for a URL (by its scheme) or a document (by its
// extension's class, else the extension's own key): "<class>\shell\<verb>\command".
bool Association(std::u16string_view file, const std::u16string& verb, std::u16string& command) {
    const std::u16string tail = u"\\shell\\" + verb + u"\\command";
    if (IsUrl(file))
        return ClassText(std::u16string(file.substr(0, file.find(u':'))) + tail, command);
    size_t name = file.find_last_of(u"\\/");
    size_t dot = file.find_last_of(u'.');
    // A dot before the last separator belongs to a folder: "\my.dir\readme" has no extension.
    if (dot == std::u16string_view::npos || (name != std::u16string_view::npos && dot < name))
        return false;
    const std::u16string extension(file.substr(dot));
    std::u16string progId;
    // If ".txt" has the default value "txtfile", "txtfile\shell\open\command" is tried first. When
    // that class has no command for the verb, the extension's own key is used instead.
    if (ClassText(extension, progId) && ClassText(progId + tail, command)) return true;
    return ClassText(extension + tail, command);
}

// The template with %1 (or %L) as the file and %* as the parameters. Without %1 the file
// comes last, quoted; without %* the parameters follow as one argument.
std::u16string Expand(std::u16string_view command, std::u16string_view file,
                      std::u16string_view parameters, bool split) {
    std::u16string line;
    bool hasFile = false, hasParameters = false;
    for (size_t i = 0; i < command.size(); ++i) {
        // Zero marks the end of the template, so a percent sign in last place is copied as it is.
        char16_t next = i + 1 < command.size() ? command[i + 1] : 0;
        if (command[i] != u'%' || next == 0) {
            line += command[i];
        } else if (next == u'1' || next == u'L' || next == u'l') {
            // The file goes in without quotes, because a template brings its own: p.exe "%1" with
            // \a b.txt becomes p.exe "\a b.txt".
            line += file;
            hasFile = true;
            ++i;
        } else if (next == u'*') {
            line += parameters;
            hasParameters = true;
            ++i;
        } else {
            line += next;  // "%%" and unknown forms
            ++i;
        }
    }
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    if (!hasFile) line += u" " + QuoteArgument(file);
    if (!hasParameters && !parameters.empty())
        line += u" " + (split ? std::u16string(parameters) : QuoteArgument(parameters));
    HOST_STRING_COPY_FALSE_REPORTS_END
    return line;
}

// One opening request, with null texts already made empty. It is filled by position in
// ShellExecuteExW and PlainExecute, so the order of the members matters; ShellExecuteExW leaves
// out the last one, which stays false. The show and mask values are only logged.
struct Request {
    std::u16string verb, file, parameters, directory;
    int show = 0;
    ULONG mask = 0;
    // The 8-bit callers' parameters are a command line of their own, split into arguments;
    // the UTF-16 (handheld) callers' are one argument.
    bool splitParameters = false;
};

// The line is taken by value because CreateProcessW may write into the buffer it is given. The
// result is 0 or the last error, read straight after the failed call.
DWORD Start(std::u16string line, LPCWSTR application, LPCWSTR directory,
            PROCESS_INFORMATION& started) {
    if (CreateProcessW(application, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory,
                       nullptr, &started))
        return 0;
    return GetLastError();
}

// Tries the direct way first and the registry second. With the verb open, a file that is no URL is
// started as a shortcut or program, and only one that turns out to be no program goes on to
// Association. URLs and other verbs go there at once.
DWORD Open(const Request& r, PROCESS_INFORMATION& started) {
    const std::u16string verb = r.verb.empty() ? u"open" : r.verb;
    const bool open = EqualNoCase(verb, u"open");
    if (r.file.empty()) return ERROR_FILE_NOT_FOUND;
    LPCWSTR directory = r.directory.empty() ? nullptr : r.directory.c_str();
    const bool url = IsUrl(r.file);
    if (!url && open) {
        // A program, or a shortcut to one.
        const std::u16string argument = r.parameters.empty() ? u""
                                        : r.splitParameters  ? r.parameters
                                                             : QuoteArgument(r.parameters);
        if (EndsWithNoCase(r.file, u".lnk")) {
            std::u16string line;
            if (DWORD err = ReadShortcut(r.file, line); err != 0) return err;
            // No application is given, so the program is taken from the start of the shortcut's
            // own command; the caller's parameters follow that command.
            return Start(argument.empty() ? line : line + u" " + argument, nullptr, directory,
                         started);
        }
        // The program goes in as the application, and the line holds the parameters alone.
        DWORD err = Start(argument, r.file.c_str(), directory, started);
        // A file that is there but is no program is a document.
        if (err != ERROR_BAD_EXE_FORMAT || EndsWithNoCase(r.file, u".exe")) return err;
    } else if (!url) {
        std::filesystem::path hostPath;
        // Checked before the association, so that a missing file is reported as missing and not as
        // a file without a program. URLs skip this test.
        if (DWORD err = FindFile(r.file, hostPath); err != 0) return err;
    }
    std::u16string command;
    if (!Association(r.file, verb, command)) return ERROR_NO_ASSOCIATION;
    return Start(Expand(command, r.file, r.parameters, r.splitParameters), nullptr, directory,
                 started);
}

// A failure must end at 32 or below, or the caller would take it for success. ERROR_BAD_EXE_FORMAT
// is 193 and so becomes ERROR_BAD_FORMAT, 11; a number with no case of its own, such as 87,
// becomes SE_ERR_NOASSOC.
HINSTANCE ResultOf(DWORD err) {
    switch (err) {
        case 0:
            return kSuccess;
        case ERROR_FILE_NOT_FOUND:
            return SE_ERR_FNF;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return SE_ERR_PNF;
        case ERROR_BAD_EXE_FORMAT:
            return ERROR_BAD_FORMAT;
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

// The program that opens a file (relative names are taken in `directory`).
HINSTANCE FindProgramOf(const std::u16string& file, const std::u16string& directory,
                        std::u16string& program) {
    if (file.empty()) return SE_ERR_FNF;
    std::u16string path = file;
    // The look at path[0] relies on the empty name having been refused above. "a.txt" in "\Docs"
    // becomes "\Docs\a.txt", while a name with a leading separator or a colon ignores the
    // directory.
    const bool relative = path[0] != u'\\' && path[0] != u'/' && path.find(u':') == path.npos;
    if (relative && !directory.empty()) {
        path = directory;
        if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
        path += file;
    }
    std::filesystem::path hostPath;
    if (DWORD err = FindFile(path, hostPath); err != 0) return ResultOf(err);
    // A program opens itself, so no association is looked up.
    if (EndsWithNoCase(path, u".exe")) {
        program = path;
        return kSuccess;
    }
    std::u16string command;
    if (Association(path, u"open", command)) program = ProgramOfCommandLine(command);
    // Success is judged by program alone, so it must come in empty; both exported callers pass a
    // new string.
    return program.empty() ? SE_ERR_NOASSOC : kSuccess;
}

HINSTANCE FindAndRecord(LPCWSTR file, LPCWSTR directory, std::u16string& program) {
    const std::u16string f = file != nullptr ? file : u"",
                         d = directory != nullptr ? directory : u"";
    HINSTANCE result = FindProgramOf(f, d, program);
    win::AppendUiLog("FindExecutable pid=" + std::to_string(getpid()) + " file=" + win::Quote(f) +
                     " directory=" + win::Quote(d) + " result=" + std::to_string(result) +
                     " program=" + win::Quote(program));
    return result;
}

// Opens the request, records it, and sets the last error. Returns the started process's
// handle (keepProcess) or 0, and the error through `error`.
HANDLE Execute(const char* call, const Request& r, bool keepProcess, DWORD& error) {
    // Zeroed because Open can return before it reaches CreateProcessW, and hProcess is returned in
    // either case.
    PROCESS_INFORMATION started{};
    error = Open(r, started);
    if (error == 0) {
        // The thread handle is never handed out. The process handle survives only with
        // keepProcess, and then the caller has to close it.
        CloseHandle(started.hThread);
        if (!keepProcess) {
            CloseHandle(started.hProcess);
            started.hProcess = 0;
        }
    }
    char numbers[128];
    // With 32-bit values the four fields need at most 69 characters, so the buffer does not cut
    // them.
    snprintf(numbers, sizeof numbers, " show=%d mask=0x%X error=%u process=%u", r.show, r.mask,
             error, error == 0 ? started.dwProcessId : 0u);
    win::AppendUiLog(std::string(call) + " pid=" + std::to_string(getpid()) +
                     " verb=" + win::Quote(r.verb) + " file=" + win::Quote(r.file) +
                     " parameters=" + win::Quote(r.parameters) +
                     " directory=" + win::Quote(r.directory) + numbers);
    // Set after the log is written, because that work could change the last error.
    SetLastError(error);
    return started.hProcess;
}

std::u16string TextOf(LPCWSTR text) {
    return text != nullptr ? std::u16string(text) : std::u16string();
}

}  // namespace
}  // namespace host

HOSTAPI BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
    // The size is checked before other fields are read, since it tells whether the caller's
    // structure has this layout.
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
    // The handle is 0 unless the caller set SEE_MASK_NOCLOSEPROCESS and a process was started.
    info->hProcess =
        host::Execute("ShellExecuteEx", r, (info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0, error);
    // Filled in on failure as well, so the caller can read the reason here or from the last error.
    info->hInstApp = host::ResultOf(error);
    return error == 0;
}

HOSTAPI BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Named variables, so that the converted texts live until ShellExecuteExW has returned.
    host::WideArg verb(info->lpVerb), file(info->lpFile), parameters(info->lpParameters),
        directory(info->lpDirectory), cls(info->lpClass);
    // Filled by position, so the order must follow SHELLEXECUTEINFOW. The two zeros stand where
    // the call puts hInstApp and hProcess, which are copied back below.
    SHELLEXECUTEINFOW wide{
        sizeof wide, info->fMask,     info->hwnd,     verb,        file,
        parameters,  directory,       info->nShow,    0,           info->lpIDList,
        cls,         info->hkeyClass, info->dwHotKey, info->hIcon, 0};
    BOOL ok = ShellExecuteExW(&wide);
    // Kept aside and set again last, so that the caller sees the error of the wide call.
    DWORD error = GetLastError();
    info->hInstApp = wide.hInstApp;
    info->hProcess = wide.hProcess;
    SetLastError(error);
    return ok;
}

namespace host {
namespace {

// Shared by both plain calls. They have no way to return a process handle, so keepProcess is false
// and Execute closes it.
HINSTANCE PlainExecute(LPCWSTR lpVerb, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                       int nShow, bool split) {
    Request r{TextOf(lpVerb), TextOf(lpFile), TextOf(lpParameters), TextOf(lpDirectory), nShow, 0,
              split};
    DWORD error = 0;
    Execute("ShellExecute", r, false, error);
    return ResultOf(error);
}

}  // namespace
}  // namespace host

HOSTAPI HINSTANCE ShellExecuteW(HWND, LPCWSTR lpVerb, LPCWSTR lpFile, LPCWSTR lpParameters,
                                LPCWSTR lpDirectory, int nShow) {
    // The parameters count as one argument here: "a b" is quoted as a whole.
    return host::PlainExecute(lpVerb, lpFile, lpParameters, lpDirectory, nShow, false);
}

HOSTAPI HINSTANCE ShellExecuteA(HWND, LPCSTR lpVerb, LPCSTR lpFile, LPCSTR lpParameters,
                                LPCSTR lpDirectory, int nShow) {
    // The parameters are a ready command line here: "a b" stays two arguments. The converted texts
    // are temporaries that last until PlainExecute returns.
    return host::PlainExecute(host::WideArg(lpVerb), host::WideArg(lpFile),
                              host::WideArg(lpParameters), host::WideArg(lpDirectory), nShow, true);
}

HOSTAPI HINSTANCE FindExecutableW(LPCWSTR lpFile, LPCWSTR lpDirectory, LPWSTR lpResult) {
    if (lpResult == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string program;
    HINSTANCE result = host::FindAndRecord(lpFile, lpDirectory, program);
    // One place is kept for the closing zero, so the caller's buffer must hold MAX_PATH
    // characters. After a failed lookup program is empty and the caller gets an empty text.
    program.resize(std::min<size_t>(program.size(), MAX_PATH - 1));
    std::copy(program.begin(), program.end(), lpResult);
    lpResult[program.size()] = 0;
    return result;
}

HOSTAPI HINSTANCE FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult) {
    if (lpResult == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string program;
    HINSTANCE result =
        host::FindAndRecord(host::WideArg(lpFile), host::WideArg(lpDirectory), program);
    std::string text = host::WideToAnsi(program);
    // Cut after the conversion, because the limit is in bytes here and one character can take more
    // than one byte.
    text.resize(std::min<size_t>(text.size(), MAX_PATH - 1));
    std::copy(text.begin(), text.end(), lpResult);
    lpResult[text.size()] = 0;
    return result;
}
