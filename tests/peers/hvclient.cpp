// A stand-in of the desktop optimiser client: it loads HVCache and HVShare by name, binds their
// exports by name and drives them as the client does, one command per argument (fields split by
// '|'), answering each on its standard output. It also plays the server's side of a page delta,
// so that a test can carry a changed page through the cache.
//
// It runs under the client's image name: started without a program path of its own
// (HOST_MODULE_FILE), it starts itself again as "C:\Program Files\Halvoran\HVCLIENT.EXE", so that
// the process list shows HVCLIENT.EXE.
//
// Commands:
//   bare                  only as the first command: neither library is loaded (a client whose
//                         HVCache and HVShare are missing); the mutex "HalvoranClient" is made.
//                         Only apppath, ignoreclose, mainwindow, send and hold work then.
//   share|MODE            HVShare_Init (answered with the modes it found), then client mode 1,
//                         operating mode MODE and the mutex "HalvoranClient"
//   watch                 HVShare_Init only, answered with the modes it found
//   modes                 the four modes: connect operating client re-read-dns
//   setmode|MODE          operating mode
//   waitmode|MODE         waits (at most ten seconds) until another process sets that mode
//   cache|DIR|MAXMEMORY   fnMcDiffInit and fnMcCacheInit
//   page|BASE|ID|URL|BODY a reply stored as page ID (base BASE) for "GET http://URL"
//   same|BASE|ID|URL      the server answered "not modified": page ID takes BASE's body
//   flood|FROM|COUNT|BODY pages FROM to FROM+COUNT-1 for URLs h/FROM, h/FROM+1, ...
//   lookup|URL            the page found for URL and its HTTP body
//   diff|BASE|ID|URL|BODY the server sends BODY as a delta against page BASE; the rebuilt
//                         page is stored as ID
//   m304|URL              the server's "not modified" marker for the request
//   delete|ID, purge, window, mask|FIRST|HEX, shutdown
//   arm                   from here on, every file call of the process counts; the call
//                         numbered $HVCLIENT_STOP_AT is not made: "stopped N" is written and the
//                         program waits to be killed. At the end "finished N" gives the count.
//   hold                  "holding", then wait to be killed
//   apppath[|DIR]         the App Paths entry "hvclient.exe" with `Path` DIR (the folder of the
//                         client's image when not given): "apppath DIR"
//   ignoreclose           from here on the window ignores WM_CLOSE (a client that hangs)
//   send|TITLE[|MESSAGE]  sends MESSAGE (5031 when not given), wParam 0, lParam 0, to the
//                         top-level window titled TITLE: "sent RESULT", or "no window TITLE"
//   mainwindow            the client's window "hvclient", served until WM_CLOSE: "mainwindow"
//                         when it is up; every message it gets from WM_USER on, and WM_CLOSE,
//                         is written as "message N WPARAM LPARAM"; after 5039 a cache made by
//                         "cache" is emptied ("emptied R"); after 5043 the log switches are
//                         read as the client reads them then: "logswitches" and DataLogEnabled,
//                         DataLogToFile, DataLogAppend, NetLogEnabled, NetLogToFile,
//                         NetLogAppend of the client key ("-" for one that is absent);
//                         "closed" at the end
// At a normal end the client mode goes back to 0.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CrcByte.h"
#include "DeltaCodec.h"
#include "HVCache.h"
#include "HVShare.h"
#include "host/base.h"
#include "host/files.h"
#include "host/modules.h"
#include "host/process.h"
#include "host/registry.h"
#include "host/sync.h"
#include "host/window.h"

namespace {

// ---- Stopping at a chosen file call, for the tests that kill the client part way.

bool g_armed = false;
long g_calls = 0;
long g_stopAt = 0;

void FileCallPoint() {
    if (!g_armed) return;
    ++g_calls;
    if (g_calls != g_stopAt) return;
    std::printf("stopped %ld\n", g_calls);
    std::fflush(stdout);
    for (;;) pause();
}

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// These take the place of the host's own for HVCache too (the program exports them), so that
// every file call of the library passes FileCallPoint.
HOSTAPI HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                           DWORD disposition, DWORD flags, HANDLE templateFile) {
    FileCallPoint();
    static auto real = Real<decltype(&CreateFileA)>("CreateFileA");
    return real(name, access, share, security, disposition, flags, templateFile);
}
HOSTAPI BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                       LPVOID overlapped) {
    FileCallPoint();
    static auto real = Real<decltype(&WriteFile)>("WriteFile");
    return real(file, bytes, count, written, overlapped);
}
HOSTAPI BOOL FlushFileBuffers(HANDLE file) {
    FileCallPoint();
    static auto real = Real<decltype(&FlushFileBuffers)>("FlushFileBuffers");
    return real(file);
}
HOSTAPI BOOL CloseHandle(HANDLE handle) {
    FileCallPoint();
    static auto real = Real<decltype(&CloseHandle)>("CloseHandle");
    return real(handle);
}
HOSTAPI BOOL DeleteFileA(LPCSTR name) {
    FileCallPoint();
    static auto real = Real<decltype(&DeleteFileA)>("DeleteFileA");
    return real(name);
}
HOSTAPI BOOL MoveFileA(LPCSTR from, LPCSTR to) {
    FileCallPoint();
    static auto real = Real<decltype(&MoveFileA)>("MoveFileA");
    return real(from, to);
}

namespace {

// ---- The two libraries, bound by name as the client binds them.

struct Libraries {
    decltype(&fnMcCacheInit) McCacheInit;
    decltype(&fnMcCachePurge) McCachePurge;
    decltype(&fnMcCacheShutdown) McCacheShutdown;
    decltype(&fnMcUpdateCacheEntry) McUpdateCacheEntry;
    decltype(&fnMcCacheHurlLookupByURL) McCacheHurlLookupByURL;
    decltype(&fnMcDeleteFromCache) McDeleteFromCache;
    decltype(&fnMcReadCachedPage) McReadCachedPage;
    decltype(&fnMcFreePointerByDLL) McFreePointerByDLL;
    decltype(&fnMcHurlRange) McHurlRange;
    decltype(&fnMcMaskCache) McMaskCache;
    decltype(&fnMcDiffInit) McDiffInit;
    decltype(&fnMcDiffShutdown) McDiffShutdown;
    decltype(&fnMcGenPageFromDiff) McGenPageFromDiff;
    decltype(&HVShare_Init) ShareInit;
    decltype(&HVShare_SetClientMode) SetClientMode;
    decltype(&HVShare_SetOperatingMode) SetOperatingMode;
    decltype(&HVShare_GetConnectMode) GetConnectMode;
    decltype(&HVShare_GetOperatingMode) GetOperatingMode;
    decltype(&HVShare_GetClientMode) GetClientMode;
    decltype(&HVShare_GetReReadDNS) GetReReadDNS;
};

template <typename F>
void Bind(HMODULE module, const char* name, F& out) {
    out = reinterpret_cast<F>(GetProcAddress(module, name));
    if (out == nullptr) {
        std::fprintf(stderr, "hvclient: %s is missing\n", name);
        std::exit(2);
    }
}

Libraries Load() {
    HMODULE cache = LoadLibraryA("HVCache.dll");
    HMODULE share = LoadLibraryA("HVShare.dll");
    if (cache == 0 || share == 0) {
        std::fprintf(stderr, "hvclient: cannot load HVCache or HVShare (%u)\n",
                     static_cast<unsigned>(GetLastError()));
        std::exit(2);
    }
    Libraries l{};
    Bind(cache, "fnMcCacheInit", l.McCacheInit);
    Bind(cache, "fnMcCachePurge", l.McCachePurge);
    Bind(cache, "fnMcCacheShutdown", l.McCacheShutdown);
    Bind(cache, "fnMcUpdateCacheEntry", l.McUpdateCacheEntry);
    Bind(cache, "fnMcCacheHurlLookupByURL", l.McCacheHurlLookupByURL);
    Bind(cache, "fnMcDeleteFromCache", l.McDeleteFromCache);
    Bind(cache, "fnMcReadCachedPage", l.McReadCachedPage);
    Bind(cache, "fnMcFreePointerByDLL", l.McFreePointerByDLL);
    Bind(cache, "fnMcHurlRange", l.McHurlRange);
    Bind(cache, "fnMcMaskCache", l.McMaskCache);
    Bind(cache, "fnMcDiffInit", l.McDiffInit);
    Bind(cache, "fnMcDiffShutdown", l.McDiffShutdown);
    Bind(cache, "fnMcGenPageFromDiff", l.McGenPageFromDiff);
    Bind(share, "HVShare_Init", l.ShareInit);
    Bind(share, "HVShare_SetClientMode", l.SetClientMode);
    Bind(share, "HVShare_SetOperatingMode", l.SetOperatingMode);
    Bind(share, "HVShare_GetConnectMode", l.GetConnectMode);
    Bind(share, "HVShare_GetOperatingMode", l.GetOperatingMode);
    Bind(share, "HVShare_GetClientMode", l.GetClientMode);
    Bind(share, "HVShare_GetReReadDNS", l.GetReReadDNS);
    return l;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) return fields;
        start = bar + 1;
    }
}

std::string Request(const std::string& url) {
    return "GET http://" + url + " HTTP/1.0\r\nHost: h\r\n\r\n";
}

std::string Reply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
}

std::string BodyOf(const std::string& reply) {
    uint32_t at = HttpBodyOffset(reply.data(), static_cast<uint32_t>(reply.size()));
    return reply.substr(at);
}

// The image the client runs as, and the folder its App Paths entry names.
constexpr const char* kImage = "C:\\Program Files\\Halvoran\\HVCLIENT.EXE";
constexpr const char* kAppPaths =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hvclient.exe";

std::string ImageFolder() {
    char image[MAX_PATH] = {};
    GetModuleFileNameA(0, image, sizeof image);
    std::string folder = image;
    size_t slash = folder.find_last_of('\\');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

class Client {
public:
    // Without libraries (a bare run) only the commands that need neither library work.
    explicit Client(const Libraries* l) : l_(l != nullptr ? *l : none_), bare_(l == nullptr) {}

    void Run(const std::vector<std::string>& f) {
        const std::string& c = f[0];
        auto num = [&](size_t i) { return i < f.size() ? std::atoi(f[i].c_str()) : 0; };
        auto arg = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
        if (c == "apppath") {
            std::string folder = f.size() > 1 ? f[1] : ImageFolder();
            HKEY key = 0;
            LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE,
                                      nullptr, &key, nullptr);
            if (rc == ERROR_SUCCESS) {
                rc = RegSetValueExA(key, "Path", 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(folder.c_str()),
                                    static_cast<DWORD>(folder.size() + 1));
                RegCloseKey(key);
            }
            std::printf(rc == ERROR_SUCCESS ? "apppath %s\n" : "apppath failed %s\n",
                        folder.c_str());
        } else if (c == "ignoreclose") {
            ignoreClose_ = true;
            std::printf("ignoreclose\n");
        } else if (c == "send") {
            HWND window = FindWindowA(nullptr, arg(1).c_str());
            UINT message = f.size() > 2 ? static_cast<UINT>(num(2)) : 5031;
            if (window == 0) {
                std::printf("no window %s\n", arg(1).c_str());
            } else {
                std::printf("sent %ld\n", static_cast<long>(SendMessageA(window, message, 0, 0)));
            }
        } else if (c == "mainwindow") {
            ServeWindow();
        } else if (c == "hold") {
            std::printf("holding\n");
            std::fflush(stdout);
            for (;;) pause();
        } else if (bare_) {
            std::printf("without libraries %s\n", c.c_str());
        } else if (c == "share" || c == "watch") {
            int rc = l_.ShareInit();
            std::printf("%s %d ", c.c_str(), rc);
            PrintModes();
            if (c == "share") {
                sharing = true;
                l_.SetClientMode(1);
                l_.SetOperatingMode(num(1));
                CreateMutexA(nullptr, FALSE, "HalvoranClient");
            }
        } else if (c == "modes") {
            std::printf("modes ");
            PrintModes();
        } else if (c == "waitmode") {
            int polls = 0;
            while (l_.GetOperatingMode() != num(1) && ++polls < 10000) usleep(1000);
            std::printf(polls < 10000 ? "saw %d\n" : "timeout %d\n", num(1));
        } else if (c == "setmode") {
            l_.SetOperatingMode(num(1));
            std::printf("setmode\n");
        } else if (c == "cache") {
            McCacheConfig config{};
            config.pszCacheDir = f[1].c_str();
            config.dwMaxMemorySize = static_cast<DWORD>(num(2));
            l_.McDiffInit();
            int rc = l_.McCacheInit(&config);
            cached_ = cached_ || rc == 0;
            std::printf("cache %d\n", rc);
        } else if (c == "page") {
            std::printf("page %d\n", Store(num(1), num(2), arg(3), Reply(arg(4))));
        } else if (c == "same") {
            std::string request = Request(arg(3));
            std::printf("same %d\n",
                        l_.McUpdateCacheEntry(static_cast<WORD>(num(1)), static_cast<WORD>(num(2)),
                                              request.data(), static_cast<int>(request.size()),
                                              nullptr, 0, 1));
        } else if (c == "flood") {
            int failures = 0;
            for (int id = num(1); id < num(1) + num(2); ++id) {
                failures += Store(0, id, "h/" + std::to_string(id), Reply(arg(3))) != 0;
            }
            std::printf("flood %d\n", failures);
        } else if (c == "lookup") {
            Lookup(arg(1));
        } else if (c == "diff") {
            Diff(num(1), num(2), arg(3), Reply(arg(4)));
        } else if (c == "m304") {
            std::string request = Request(arg(1));
            McPageDiff diff{5, 0, const_cast<char*>("M304")};
            char* page = nullptr;
            unsigned length = 0;
            int is304 = 0;
            int rc = l_.McGenPageFromDiff(0, 0, 0, &diff, &page, &length, &is304, request.c_str());
            std::printf(
                "m304 %d %d %s\n", rc, is304,
                page != nullptr && std::string(page, length) == request ? "same" : "differs");
            l_.McFreePointerByDLL(page);
        } else if (c == "delete") {
            std::printf("delete %d\n", l_.McDeleteFromCache(static_cast<WORD>(num(1)), 0));
        } else if (c == "purge") {
            std::printf("purge %d\n", l_.McCachePurge());
        } else if (c == "window") {
            WORD lo = 0, hi = 0;
            l_.McHurlRange(&lo, &hi);
            std::printf("window %u %u\n", lo, hi);
        } else if (c == "mask") {
            std::vector<BYTE> mask;
            for (size_t i = 0; i + 1 < arg(2).size(); i += 2)
                mask.push_back(static_cast<BYTE>(std::stoi(arg(2).substr(i, 2), nullptr, 16)));
            std::printf("mask %d\n", l_.McMaskCache(mask.data(), static_cast<WORD>(num(1)),
                                                    static_cast<int>(mask.size())));
        } else if (c == "shutdown") {
            int rc = l_.McCacheShutdown();
            l_.McDiffShutdown();
            std::printf("shutdown %d\n", rc);
        } else if (c == "arm") {
            const char* stopAt = std::getenv("HVCLIENT_STOP_AT");
            g_stopAt = stopAt != nullptr ? std::atol(stopAt) : 0;
            g_armed = true;
        } else {
            std::printf("unknown %s\n", c.c_str());
        }
        std::fflush(stdout);
    }

    bool sharing = false;

private:
    // Every message another program sends the client (from WM_USER on, and WM_CLOSE) is written
    // down; 5039 (the control panel asks for an empty page cache) empties the cache this client
    // made.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message >= WM_USER || message == WM_CLOSE) {
            std::printf("message %u %lu %ld\n", message, static_cast<unsigned long>(wParam),
                        static_cast<long>(lParam));
            std::fflush(stdout);
        }
        Client& self = *current_;
        switch (message) {
            case 5039:
                if (self.cached_) std::printf("emptied %d\n", self.l_.McCachePurge());
                break;
            case 5043:
                PrintLogSwitches();
                break;
            case WM_CLOSE:
                if (self.ignoreClose_) break;
                return DefWindowProcA(window, message, wParam, lParam);
            case WM_DESTROY:
                PostQuitMessage(0);
                break;
            default:
                return DefWindowProcA(window, message, wParam, lParam);
        }
        std::fflush(stdout);
        return 0;
    }

    // The six log switches of the client key, as the client reads them when told of a change.
    static void PrintLogSwitches() {
        std::string line = "logswitches";
        HKEY key = 0;
        const bool open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\hvclient",
                                        0, KEY_READ, &key) == ERROR_SUCCESS;
        for (const char* name : {"DataLogEnabled", "DataLogToFile", "DataLogAppend",
                                 "NetLogEnabled", "NetLogToFile", "NetLogAppend"}) {
            DWORD value = 0, type = 0, size = sizeof value;
            const bool read =
                open &&
                RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                 &size) == ERROR_SUCCESS &&
                type == REG_DWORD && size == sizeof value;
            line += read ? " " + std::to_string(value) : std::string(" -");
        }
        if (open) RegCloseKey(key);
        std::printf("%s\n", line.c_str());
    }

    void ServeWindow() {
        current_ = this;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.lpszClassName = "HVClientWindow";
        RegisterClassA(&windowClass);
        HWND window = CreateWindowExA(0, "HVClientWindow", "hvclient", WS_OVERLAPPEDWINDOW, 0, 0,
                                      200, 100, 0, 0, 0, nullptr);
        std::printf(window != 0 ? "mainwindow\n" : "no window\n");
        std::fflush(stdout);
        MSG message;
        while (window != 0 && GetMessageA(&message, 0, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        std::printf("closed\n");
    }

    static Client* current_;

    void PrintModes() {
        std::printf("%d %d %d %d\n", l_.GetConnectMode(), l_.GetOperatingMode(), l_.GetClientMode(),
                    l_.GetReReadDNS());
    }

    int Store(int base, int id, const std::string& url, const std::string& reply) {
        std::string request = Request(url);
        int rc = l_.McUpdateCacheEntry(static_cast<WORD>(base), static_cast<WORD>(id),
                                       request.data(), static_cast<int>(request.size()),
                                       reply.data(), static_cast<int>(reply.size()), 0);
        if (rc == 0) served_[id] = reply;
        return rc;
    }

    void Lookup(const std::string& url) {
        std::string request = Request(url);
        McCacheEntry* entry =
            l_.McCacheHurlLookupByURL(request.data(), static_cast<int>(request.size()));
        if (entry == nullptr) {
            std::printf("lookup none\n");
            return;
        }
        std::string body(entry->dwBodySize, '\0');
        int rc = l_.McReadCachedPage(entry, body.data(), static_cast<int>(body.size()));
        std::printf("lookup %u %d %s\n", entry->wId, rc, BodyOf(body).c_str());
    }

    // The server's side: the delta from the page it served as BASE to the new reply, with the
    // check byte of the base body after it; then the client's side rebuilds and stores it.
    void Diff(int base, int id, const std::string& url, const std::string& reply) {
        const std::string& old = served_[base];
        uint32_t length = 0;
        char* delta = DeltaEncode(8, 50, old.data(), static_cast<uint32_t>(old.size()),
                                  reply.data(), static_cast<uint32_t>(reply.size()), &length);
        std::string bytes(delta, length);
        std::free(delta);
        bytes.push_back(static_cast<char>(
            CrcByte(old.data(), static_cast<uint32_t>(old.size()), CrcSpan::HttpBody)));
        McPageDiff diff{
            static_cast<DWORD>(bytes.size()),
            CrcByte(reply.data(), static_cast<uint32_t>(reply.size()), CrcSpan::HttpBody),
            bytes.data()};
        char* page = nullptr;
        unsigned pageLength = 0;
        int is304 = 0;
        int rc = l_.McGenPageFromDiff(0, static_cast<WORD>(base), 0, &diff, &page, &pageLength,
                                      &is304, nullptr);
        std::string rebuilt = page != nullptr ? std::string(page, pageLength) : std::string();
        l_.McFreePointerByDLL(page);
        int stored = rc == 0 ? Store(base, id, url, rebuilt) : -1;
        std::printf("diff %d %d %s %s\n", rc, stored, rebuilt == reply ? "same" : "differs",
                    BodyOf(rebuilt).c_str());
    }

    static inline const Libraries none_{};
    const Libraries& l_;
    const bool bare_;
    bool cached_ = false;  // a cache was made by "cache"
    bool ignoreClose_ = false;
    std::map<int, std::string> served_;  // what the server sent for each page id
};

Client* Client::current_ = nullptr;

}  // namespace

int main(int argc, char** argv) {
    const char* image = std::getenv("HOST_MODULE_FILE");
    if (image == nullptr || *image == 0) {
        setenv("HOST_MODULE_FILE", kImage, 1);
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "hvclient: cannot start as %s\n", kImage);
        return 2;
    }
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    Libraries libraries{};
    if (bare) {
        CreateMutexA(nullptr, FALSE, "HalvoranClient");
        std::printf("bare\n");
        std::fflush(stdout);
    } else {
        libraries = Load();
    }
    Client client(bare ? nullptr : &libraries);
    for (int i = bare ? 2 : 1; i < argc; ++i) client.Run(Split(argv[i]));
    if (client.sharing) libraries.SetClientMode(0);
    if (g_armed) std::printf("finished %ld\n", g_calls);
    return 0;
}
