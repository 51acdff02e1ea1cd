// Another process of the device for the named-object tests. Runs one action on an ASCII name,
// reports each step as a line on standard output, and either ends or stays until killed.
//   mutex NAME owned|free   create the mutex, report "created ERR", stay
//   wait-event NAME         open the event, report "waiting", wait up to 30 s, report the result
//   section NAME TEXT       create a 20-byte section, report "created ERR", write TEXT, report
//                           "written", stay
//   read NAME               open the section, report "text T" with its bytes up to the first 0
//   count NAME N            N times: take mutex NAME, add 1 to the LONG at the start of section
//                           NAME (slowly), release; then report "done"
//   fds                     report "leaked N": descriptors that name something under run/
//   mutex-shared NAME       create the mutex, report "created ERR", then start a process that
//                           shares this one's memory and none of its descriptors, which reports
//                           "sharer PID"; both stay until killed
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/device.h"
#include "host/win32.h"

namespace {

std::u16string Wide(const char* text) {
    std::u16string wide;
    for (; *text; ++text) wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

void Report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void Stay() {
    for (;;) pause();
}

// Starts a process that shares this one's memory and none of its descriptors, as a child of
// vfork before its exec: it reports "sharer PID" and stays, and this process waits for it,
// which is until it is killed. The child runs on this stack while the parent waits, so it
// calls nothing but raw system calls (no instrumented code, no library state).
__attribute__((noinline, no_sanitize("address", "thread", "undefined"))) void StartSharer() {
    if (syscall(SYS_clone, CLONE_VM | CLONE_VFORK | SIGCHLD, 0, 0, 0, 0) != 0) return;
    char line[32] = "sharer ";
    long pid = syscall(SYS_getpid);
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid > 0);
    int at = 7;
    while (n > 0) line[at++] = digits[--n];
    line[at++] = '\n';
    // Reported once nothing but the standard descriptors is left.
    syscall(SYS_close_range, 3u, ~0u, 0u);
    syscall(SYS_write, 1, line, at);
    syscall(SYS_close_range, 0u, 2u, 0u);
    for (;;) syscall(SYS_pause);
}

int LeakedDescriptors() {
    const std::string run = host::DeviceRunDir().string();
    int leaked = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        char link[4096];
        std::string path = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = 0;
        if (std::strncmp(link, run.c_str(), run.size()) == 0) ++leaked;
    }
    closedir(dir);
    return leaked;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string action = argv[1];
    if (action == "fds") {
        Report("leaked " + std::to_string(LeakedDescriptors()));
        return 0;
    }
    if (argc < 3) return 2;
    const std::u16string name = Wide(argv[2]);
    if (action == "mutex" && argc == 4) {
        HANDLE m = CreateMutexW(nullptr, std::strcmp(argv[3], "owned") == 0, name.c_str());
        Report("created " + std::to_string(m != 0 ? GetLastError() : 0xFFFFFFFFu));
        Stay();
    }
    if (action == "mutex-shared") {
        HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
        Report("created " + std::to_string(m != 0 ? GetLastError() : 0xFFFFFFFFu));
        StartSharer();
        Stay();
    }
    if (action == "wait-event") {
        HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
        if (e == 0) {
            Report("open failed " + std::to_string(GetLastError()));
            return 1;
        }
        Report("waiting");
        Report("result " + std::to_string(WaitForSingleObject(e, 30000)));
        return 0;
    }
    if (action == "section" && argc == 4) {
        HANDLE s =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 20, name.c_str());
        Report("created " + std::to_string(s != 0 ? GetLastError() : 0xFFFFFFFFu));
        auto* bytes = static_cast<char*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (bytes == nullptr) return 1;
        std::strncpy(bytes, argv[3], 19);
        Report("written");
        Stay();
    }
    if (action == "count" && argc == 4) {
        HANDLE m = CreateMutexW(nullptr, FALSE, (name + u"-lock").c_str());
        HANDLE s =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, name.c_str());
        auto* counter = static_cast<volatile LONG*>(MapViewOfFile(s, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (m == 0 || counter == nullptr) return 1;
        for (int i = std::atoi(argv[3]); i > 0; --i) {
            DWORD r = WaitForSingleObject(m, INFINITE);
            if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return 1;
            LONG value = *counter;
            sched_yield();  // invites the other processes in, were the mutex not excluding them
            *counter = value + 1;
            if (!ReleaseMutex(m)) return 1;
        }
        Report("done");
        return 0;
    }
    if (action == "read") {
        HANDLE s = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
        if (s == 0) {
            Report("open failed " + std::to_string(GetLastError()));
            return 1;
        }
        auto* bytes = static_cast<const char*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 20));
        if (bytes == nullptr) return 1;
        Report("text " + std::string(bytes, strnlen(bytes, 20)));
        return 0;
    }
    return 2;
}
