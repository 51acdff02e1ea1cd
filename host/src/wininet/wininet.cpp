// Stands in for wininet: the few calls of an HTTP GET, over libcurl.
//
// WinINet over libcurl: one easy transfer per InternetOpenUrl, the body kept for
// InternetReadFile.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "host/base.h"
#include "host/device.h"
#include "host/wininet.h"
#include "kernel/object.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

// What InternetOpen was given, kept until OpenUrl applies it to a transfer; no connection belongs
// to it.
class InternetSession : public KernelObject {
public:
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
    std::string proxy;
    std::string bypass;
};

// A finished download. OpenUrl fills body before the handle exists, so lock only has to keep
// concurrent reads from moving offset together. offset never passes body.size().
class InternetFile : public KernelObject {
public:
    std::mutex lock;
    std::string body;
    size_t offset = 0;
};

std::string Narrow(LPCWSTR text) {
    return text ? WideToUtf8(text) : std::string();
}

// A length of 0xFFFFFFFF means up to the NUL; otherwise length counts UTF-16 units, and the text
// needs no NUL.
std::string Headers(LPCWSTR text, DWORD length) {
    if (text == nullptr) return {};
    std::u16string_view view =
        length == 0xFFFFFFFFu ? std::u16string_view(text) : std::u16string_view(text, length);
    return WideToUtf8(view);
}

// libcurl's write callback, called once per piece of the body. Returning anything but the full
// byte count would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Several libcurl codes share one WinINet error, and those not listed become
// ERROR_INTERNET_INTERNAL_ERROR. OpenUrl calls this only for a failed transfer, so CURLE_OK has no
// case.
DWORD ErrorFromCurl(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_OUT_OF_MEMORY:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// WinINet separates bypass entries with ';' or blanks, libcurl with ','.
std::string CurlNoProxy(std::string list) {
    for (char& c : list)
        if (c == ';' || c == ' ') c = ',';
    return list;
}

// The W and A forms both end here. libcurl's global setup belongs to the process, so call_once
// runs it before the first session exists and not again, even when threads open sessions together.
HINTERNET Open(std::string agent, DWORD accessType, std::string proxy, std::string bypass) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto session = std::make_shared<InternetSession>();
    session->agent = std::move(agent);
    session->accessType = accessType;
    session->proxy = std::move(proxy);
    session->bypass = std::move(bypass);
    return AddHandle(std::move(session));
}

// Runs the whole transfer before it returns: the caller waits here, and InternetReadFile later
// only copies from memory. An HTTP error status such as 404 still yields a handle with the body
// the server sent, because libcurl is not told to fail on it.
HINTERNET OpenUrl(HINTERNET hInternet, const std::string& url, const std::string& headers,
                  DWORD flags) {
    auto session = LookupHandleAs<InternetSession>(hInternet);
    if (!session) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (url.empty()) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return 0;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto file = std::make_shared<InternetFile>();
    curl_slist* list = nullptr;
    size_t start = 0;
    // libcurl takes one header per list node without its line end, so the block is cut at each
    // "\r\n". Empty pieces are skipped: "A: 1\r\n\r\nB: 2" gives two nodes. After the last piece
    // start lies beyond the size, which ends the loop.
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) end = headers.size();
        if (end > start) list = curl_slist_append(list, headers.substr(start, end - start).c_str());
        start = end + 2;
    }
    if (flags & INTERNET_FLAG_PRAGMA_NOCACHE) list = curl_slist_append(list, "Pragma: no-cache");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Other schemes, such as file, fail with CURLE_UNSUPPORTED_PROTOCOL. The redirect list is
    // narrower: a server may not send the transfer on to ftp.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION,
                     (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
    // There is no limit on the total time, so a long download may go on; one that stays below 1
    // byte per second for 60 seconds ends as a timeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    if (!session->agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, session->agent.c_str());
    if (list != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // Any other access type, or a proxy type with an empty proxy name, connects directly.
    if (session->accessType == INTERNET_OPEN_TYPE_PROXY && !session->proxy.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, session->proxy.c_str());
        // libcurl copies string options, so the temporary list may go at the end of this
        // statement.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, CurlNoProxy(session->bypass).c_str());
    } else {
        // An empty proxy and "*" keep http_proxy, https_proxy and all_proxy of the
        // environment out.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    // The body is written straight into the new object, which file keeps alive during the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file->body);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Unlike strings, the header list is not copied by libcurl, so it must live until the transfer
    // is over. It is freed before the result is checked, so the failure path frees it too.
    curl_slist_free_all(list);
    if (code != CURLE_OK) {
        SetLastError(ErrorFromCurl(code));
        return 0;
    }
    return AddHandle(std::move(file));
}

// Accepts only the two notifications, which carry no value: each call adds 1 to that option's
// counter, and InternetOptionNotices reads it. Handle 0 is accepted, while any other must be open.
BOOL SetOption(HINTERNET hInternet, DWORD option) {
    if (option != INTERNET_OPTION_REFRESH && option != INTERNET_OPTION_SETTINGS_CHANGED) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    if (hInternet != 0 && !LookupHandle(hInternet)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A counter file per option, counted up under a lock by every process of the device.
    auto path = DeviceRunDir() / ("internet-option-" + std::to_string(option));
    // Opened without O_TRUNC, since the lock is not yet held and emptying the file here could wipe
    // another process's count.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return FALSE;
    }
    ::flock(fd, LOCK_EX);
    // The last byte stays 0, so strtoul finds an end. A new file reads as 0 bytes and counts from
    // 0, so the first notice writes "1\n".
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    unsigned long count = n > 0 ? std::strtoul(text, nullptr, 10) : 0;
    std::string next = std::to_string(count + 1) + "\n";
    // Written over the old text from position 0, then cut to the new length so that no old digits
    // remain behind. Closing the descriptor afterwards releases the lock.
    bool ok = ::pwrite(fd, next.data(), next.size(), 0) == static_cast<ssize_t>(next.size()) &&
              ::ftruncate(fd, static_cast<off_t>(next.size())) == 0;
    ::close(fd);
    if (!ok) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// The shared lock waits for a writer in SetOption to finish, so a half-written number is not read.
// Without a file, as before the first notice, the count is 0.
unsigned long InternetOptionNotices(DWORD option) {
    auto path = DeviceRunDir() / ("internet-option-" + std::to_string(option));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ::flock(fd, LOCK_SH);
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    return n > 0 ? std::strtoul(text, nullptr, 10) : 0;
}

}  // namespace host

HOSTAPI HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy,
                                LPCWSTR lpszProxyBypass, DWORD) {
    return host::Open(host::Narrow(lpszAgent), dwAccessType, host::Narrow(lpszProxy),
                      host::Narrow(lpszProxyBypass));
}

// The converted texts are temporaries that live until InternetOpenW returns, which is enough
// because Open stores its own UTF-8 copies. Byte E9 of an agent thus ends up as C3 A9.
HOSTAPI HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy,
                                LPCSTR lpszProxyBypass, DWORD dwFlags) {
    return InternetOpenW(host::WideArg(lpszAgent), dwAccessType, host::WideArg(lpszProxy),
                         host::WideArg(lpszProxyBypass), dwFlags);
}

HOSTAPI HINTERNET InternetOpenUrlW(HINTERNET hInternet, LPCWSTR lpszUrl, LPCWSTR lpszHeaders,
                                   DWORD dwHeadersLength, DWORD dwFlags, DWORD_PTR) {
    return host::OpenUrl(hInternet, host::Narrow(lpszUrl),
                         host::Headers(lpszHeaders, dwHeadersLength), dwFlags);
}

HOSTAPI HINTERNET InternetOpenUrlA(HINTERNET hInternet, LPCSTR lpszUrl, LPCSTR lpszHeaders,
                                   DWORD dwHeadersLength, DWORD dwFlags, DWORD_PTR dwContext) {
    // Each byte is one character, so the length carries over (-1 stays "up to the NUL").
    return InternetOpenUrlW(hInternet, host::WideArg(lpszUrl),
                            host::WideArg(lpszHeaders, static_cast<int>(dwHeadersLength)),
                            dwHeadersLength, dwFlags, dwContext);
}

HOSTAPI BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                              LPDWORD lpdwNumberOfBytesRead) {
    auto file = host::LookupHandleAs<host::InternetFile>(hFile);
    if (!file) {
        // An open handle of another kind, such as a session, is told apart from one that is not
        // open at all.
        SetLastError(host::LookupHandle(hFile) ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE
                                               : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpdwNumberOfBytesRead == nullptr || (lpBuffer == nullptr && dwNumberOfBytesToRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(file->lock);
    // Gives what is left when less remains than asked for: 10 bytes with offset 8 and a request
    // for 5 give 2. At the end n is 0 and the call still returns TRUE, which is how a caller sees
    // the end of the body.
    size_t n = std::min<size_t>(dwNumberOfBytesToRead, file->body.size() - file->offset);
    if (n > 0) std::memcpy(lpBuffer, file->body.data() + file->offset, n);
    file->offset += n;
    *lpdwNumberOfBytesRead = static_cast<DWORD>(n);
    return TRUE;
}

// Only the two kinds of object made here are closed; a handle to another kernel object is refused
// and stays open. A file holds no reference to its session, so its body does not depend on the
// session object.
HOSTAPI BOOL InternetCloseHandle(HINTERNET hInternet) {
    auto object = host::LookupHandle(hInternet);
    if (!std::dynamic_pointer_cast<host::InternetFile>(object) &&
        !std::dynamic_pointer_cast<host::InternetSession>(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    host::RemoveHandle(hInternet);
    return TRUE;
}

// The buffer and its length are ignored, as the accepted options carry no data; the A form can
// therefore pass them on unconverted.
HOSTAPI BOOL InternetSetOptionW(HINTERNET hInternet, DWORD dwOption, LPVOID, DWORD) {
    return host::SetOption(hInternet, dwOption);
}

HOSTAPI BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                                DWORD dwBufferLength) {
    return InternetSetOptionW(hInternet, dwOption, lpBuffer, dwBufferLength);
}
