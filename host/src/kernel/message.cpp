// FormatMessage: the system's message texts for the error numbers the host gives. Only texts
// from the system into the caller's buffer are offered; these texts have no inserts.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "host/base.h"
#include "host/text.h"
#include "util/codepage.h"

namespace host {
namespace {

// The text has no line break of its own; SystemText appends it.
struct SystemMessage {
    DWORD id;
    const char* text;
};

// The table is searched from the front, so its order is free, but of two entries with one number
// only the first would be found. Texts must stay plain ASCII: FormatMessageA checks the room in
// UTF-16 characters and then copies bytes, which fits only while the two counts are equal.
constexpr SystemMessage kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_KEY_DELETED,
     "Illegal operation attempted on a registry key that has been marked for "
     "deletion."},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_INVALID_MENU_HANDLE, "Invalid menu handle."},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_CLASS_HAS_WINDOWS, "Class still has open windows."},
    {ERROR_CONTROL_ID_NOT_FOUND, "Control ID not found."},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND,
     "The specified resource type cannot be found in the image "
     "file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND,
     "The specified resource name cannot be found in the image "
     "file."},
};

// The languages the table is in: neutral, the user's or system's default, U.S. English.
bool KnownLanguage(DWORD language) {
    // The comparison is on the whole identifier, primary language and sublanguage together. U.S.
    // English is 0x0409, so a bare LANG_ENGLISH (9) is not accepted.
    return language == 0 || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) ||
           language == MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT) ||
           language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

// The text as FormatMessage gives it, ending in a line break, or an error number.
DWORD SystemText(DWORD flags, DWORD id, DWORD language, std::u16string& out) {
    // Allocated buffers, other sources, argument arrays and line widths: no caller uses them.
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM)
        return ERROR_INVALID_PARAMETER;
    // The checks run in the order flags, language, message number, and the first that fails
    // decides the error. `out` is written only after all have passed.
    if (!KnownLanguage(language)) return ERROR_RESOURCE_LANG_NOT_FOUND;
    // The search runs over a plain array, so the result is a pointer, and the array's end means
    // that no entry has the number.
    const SystemMessage* found = std::find_if(std::begin(kMessages), std::end(kMessages),
                                              [id](const SystemMessage& m) { return m.id == id; });
    if (found == std::end(kMessages)) return ERROR_MR_MID_NOT_FOUND;
    // The line break counts towards the length: "The handle is invalid." has 22 characters and
    // comes out as 24.
    out = AnsiToWide(found->text) + u"\r\n";
    // This 0 means that a text was found, whatever its number; error number 0 has a text of its
    // own in the table.
    return 0;
}

}  // namespace
}  // namespace host

// The source and the argument list are unnamed because nothing here reads them. The last error is
// set only on failure; a successful call leaves it as it was.
HOSTAPI DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId,
                             LPWSTR lpBuffer, DWORD nSize, va_list*) {
    std::u16string text;
    DWORD err = host::SystemText(dwFlags, dwMessageId, dwLanguageId, text);
    // The NUL needs room too: "Access is denied." with its line break is 19 characters, so nSize
    // must be at least 20. A buffer that is too small gets no partial text.
    if (err == 0 && (lpBuffer == nullptr || text.size() + 1 > nSize))
        err = ERROR_INSUFFICIENT_BUFFER;
    if (err != 0) {
        SetLastError(err);
        return 0;
    }
    // The added 1 copies the terminator that c_str() guarantees.
    std::memcpy(lpBuffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    // The length leaves out the NUL. It is never 0, since each text ends in a line break, so a
    // return of 0 can only mean failure.
    return static_cast<DWORD>(text.size());
}

// Has the wide version do all the checks and the look-up in a temporary buffer, then converts the
// result, so both report the same errors.
HOSTAPI DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                             LPSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    // The temporary buffer has as many characters as the caller's has bytes, so the wide version's
    // size check serves for both. With nSize 0 it fails there for lack of room.
    std::u16string wide(nSize, u'\0');
    DWORD n =
        FormatMessageW(dwFlags, lpSource, dwMessageId, dwLanguageId, wide.data(), nSize, Arguments);
    // FormatMessageW has already set the last error, so it is not set again here.
    if (n == 0) return 0;
    // Every text of the table is plain ASCII: one byte a character.
    std::string text = host::WideToAnsi(std::u16string_view(wide.data(), n));
    // The wide version made sure that n + 1 is at most nSize, and the conversion keeps the length
    // at n, so text and NUL fit.
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
