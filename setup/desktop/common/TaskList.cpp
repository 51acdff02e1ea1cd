// The process list from the performance data (the "Process" object's instances and their
// "ID Process" counter), process termination, and the name pattern test.
#include "TaskList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kCounterNames[] = "software\\microsoft\\windows nt\\currentversion\\perflib";
constexpr DWORD kLanguage = 9;
constexpr DWORD kInitialBuffer = 51200;
constexpr DWORD kBufferStep = 25600;
// GetTaskList leaves the last slot of an array unfilled, so this size gives ShutdownProcess at
// most 255 processes to look through.
constexpr int kMaxTasks = 256;

// The indexes of the "process" and "id process" counters (0 when not found).
void CounterIndexes(DWORD& process, DWORD& idProcess) {
    // Both start at 0, which also marks "not found yet" in the loop below: the first pair with a
    // matching name wins, and later ones are passed over.
    process = idProcess = 0;
    char path[300];
    // "%03x" pads the language to three hex digits, so 9 gives the subkey "009".
    std::snprintf(path, sizeof path, "%s\\%03x", kCounterNames, static_cast<unsigned>(kLanguage));
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD type = 0, size = 0;
    std::vector<char> names;
    if (RegQueryValueExA(key, "Counters", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        // The two extra zero bytes stay behind whatever is read, so the strlen calls below stop
        // inside the buffer even when the stored text lacks its final NULs.
        names.assign(size + 2, 0);
        DWORD got = size;
        if (RegQueryValueExA(key, "Counters", nullptr, &type, reinterpret_cast<BYTE*>(names.data()),
                             &got) != ERROR_SUCCESS ||
            type != REG_MULTI_SZ)
            names.clear();
    }
    RegCloseKey(key);
    // Pairs of index and name, each NUL-terminated.
    const char* at = names.data();
    const char* end = names.data() + names.size();
    // An empty string ends the list. For "230", "Process", the first step takes "230" as the
    // index, the second takes the name, and process becomes 230.
    while (!names.empty() && at < end && *at != 0) {
        const char* index = at;
        at += std::strlen(at) + 1;
        if (at >= end || *at == 0) break;
        const char* name = at;
        at += std::strlen(at) + 1;
        if (process == 0 && lstrcmpiA(name, "process") == 0)
            process = std::strtoul(index, nullptr, 10);
        if (idProcess == 0 && lstrcmpiA(name, "id process") == 0)
            idProcess = std::strtoul(index, nullptr, 10);
    }
}

// Copies a T out of the data, or answers false when it would not fit whole. All structures go
// through here because their offsets come from the data itself; memcpy also makes unaligned
// offsets harmless.
template <class T>
bool ReadAt(const std::vector<BYTE>& data, size_t at, T& out) {
    // The first test keeps the subtraction from wrapping below zero. With 10 bytes of data and a
    // DWORD at 8, only 2 bytes remain and the answer is false.
    if (at > data.size() || data.size() - at < sizeof(T)) return false;
    std::memcpy(&out, data.data() + at, sizeof(T));
    return true;
}

// The process list of the state kept for shutdownProcess.
TASK_LIST g_tasks[kMaxTasks];

}  // namespace

// Fills pTask from the front and returns the number of complete entries, at most dwNumTasks - 1. A
// failed query or a foreign signature gives 0. The walk goes from the data block to its first
// object, through the counter definitions to find where the process id lies, then over the
// instances, each followed by its counter block.
AID_EXPORT_DECORATED DWORD GetTaskList(PTASK_LIST pTask, DWORD dwNumTasks) {
    DWORD processIndex = 0, idIndex = 0;
    CounterIndexes(processIndex, idIndex);
    char valueName[16];
    std::snprintf(valueName, sizeof valueName, "%u", static_cast<unsigned>(processIndex));
    std::vector<BYTE> data(kInitialBuffer);
    LONG rc;
    for (;;) {
        // The size is set again in each round because the call overwrites it.
        DWORD size = static_cast<DWORD>(data.size()), type = 0;
        rc = RegQueryValueExA(HKEY_PERFORMANCE_DATA, valueName, nullptr, &type, data.data(), &size);
        if (rc != ERROR_MORE_DATA) {
            // Cut to the bytes really delivered, so that ReadAt checks against them and not
            // against the buffer's capacity.
            if (rc == ERROR_SUCCESS) data.resize(size);
            break;
        }
        // Performance data does not report the size it needs, so the buffer grows by a fixed step
        // until the data fits: 51200, 76800, 102400 and so on.
        data.resize(data.size() + kBufferStep);
    }
    DWORD filled = 0;
    PERF_DATA_BLOCK block;
    // The signature is four UTF-16 units without a terminator, hence a memcmp over its own size.
    if (rc == ERROR_SUCCESS && ReadAt(data, 0, block) &&
        std::memcmp(block.Signature, u"PERF", sizeof block.Signature) == 0) {
        const size_t objectAt = block.HeaderLength;
        PERF_OBJECT_TYPE object;
        DWORD idOffset = 0;
        bool found = false;
        if (ReadAt(data, objectAt, object)) {
            size_t counterAt = objectAt + object.HeaderLength;
            for (DWORD i = 0; i < object.NumCounters; ++i) {
                PERF_COUNTER_DEFINITION counter;
                // A zero length would keep the walk on the same definition, so it ends the search.
                if (!ReadAt(data, counterAt, counter) || counter.ByteLength == 0) break;
                if (counter.CounterNameTitleIndex == idIndex) {
                    // This offset counts from the start of an instance's counter block, not from
                    // the start of the data; it is added to blockAt below.
                    idOffset = counter.CounterOffset;
                    found = true;
                }
                counterAt += counter.ByteLength;
            }
        }
        DWORD count = 0;
        if (found && object.NumInstances > 0 && dwNumTasks > 0)
            count = std::min<DWORD>(static_cast<DWORD>(object.NumInstances), dwNumTasks - 1);
        size_t at = objectAt + object.DefinitionLength;
        for (DWORD i = 0; i < count; ++i) {
            PERF_INSTANCE_DEFINITION instance;
            if (!ReadAt(data, at, instance) || instance.ByteLength < sizeof instance) break;
            // The name: UTF-16, inside the instance's definition.
            std::u16string name;
            for (size_t c = at + instance.NameOffset;
                 c + 1 < data.size() && c < at + instance.ByteLength; c += 2) {
                // The bytes are put together low byte first, which needs no alignment of the name
                // within the buffer.
                char16_t unit = static_cast<char16_t>(data[c] | (data[c + 1] << 8));
                if (unit == 0) break;
                name.push_back(unit);
            }
            char narrow[260] = {};
            // One byte less than the buffer is offered, so the last stays 0. A name that cannot be
            // converted becomes "unknown", and its entry is still listed.
            if (WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow, sizeof narrow - 1, nullptr,
                                    nullptr) == 0)
                std::strcpy(narrow, "unknown");
            TASK_LIST& entry = pTask[i];
            // A name of at most 12 characters gets ".exe"; the field keeps 15 and its NUL.
            if (std::strlen(narrow) <= 12) {
                std::string withExe = std::string(narrow) + ".exe";
                lstrcpynA(entry.ProcessName, withExe.c_str(), sizeof entry.ProcessName);
            }
            entry.flags = 0;
            size_t blockAt = at + instance.ByteLength;
            PERF_COUNTER_BLOCK counters;
            DWORD pid = 0;
            // An entry counts only once its id has been read; breaking here leaves filled at the
            // entries before it.
            if (!ReadAt(data, blockAt, counters) || !ReadAt(data, blockAt + idOffset, pid)) break;
            // Id 0 is stored as -2 (0xFFFFFFFE), so no entry of the list carries 0.
            entry.dwProcessId = pid == 0 ? static_cast<DWORD>(-2) : pid;
            filled = i + 1;
            // The entry just read stays counted, but without a length the next instance cannot be
            // found.
            if (counters.ByteLength == 0) break;
            at = blockAt + counters.ByteLength;
        }
    }
    // Closing this predefined key ends the performance query and lets the system release what it
    // loaded for it. It runs after a failed query too.
    RegCloseKey(HKEY_PERFORMANCE_DATA);
    Trace("GetTaskList(): %u entries\n", static_cast<unsigned>(filled));
    return filled;
}

// Enables the debug privilege in this process's own token, which lets OpenProcess reach processes
// of other accounts. It can only switch on a privilege the account already holds; otherwise the
// answer is FALSE.
AID_EXPORT_DECORATED BOOL EnableDebugPriv() {
    HANDLE token = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        std::printf("OpenProcessToken failed with %u\n", static_cast<unsigned>(GetLastError()));
        return FALSE;
    }
    LUID debug{};
    if (!LookupPrivilegeValueA(nullptr, SE_DEBUG_NAME, &debug)) {
        std::printf("LookupPrivilegeValue failed with %u\n", static_cast<unsigned>(GetLastError()));
        CloseHandle(token);
        return FALSE;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = debug;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    // AdjustTokenPrivileges reports success even when it did not assign the privilege; only the
    // last error (ERROR_NOT_ALL_ASSIGNED) tells. It must be read before CloseHandle can change it.
    DWORD error = GetLastError();
    CloseHandle(token);
    if (error != ERROR_SUCCESS) {
        std::printf("AdjustTokenPrivileges failed with %u\n", static_cast<unsigned>(error));
        return FALSE;
    }
    return TRUE;
}

AID_EXPORT_DECORATED BOOL KillProcess(PTASK_LIST tlist) {
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, tlist->dwProcessId);
    if (process == 0) return FALSE;
    // Termination only begins here: the process may still exist for a moment after TRUE, so a
    // caller that needs it gone has to wait.
    BOOL killed = TerminateProcess(process, 1);
    CloseHandle(process);
    return killed;
}

namespace {

// Called by EnumWindows for each top-level window; lParam is the TASK_LIST_ENUM given to
// GetWindowTitles. When a process has several windows, the last one enumerated stays in its entry.
BOOL CALLBACK AttachWindow(HWND hwnd, LPARAM lParam) {
    auto* te = reinterpret_cast<PTASK_LIST_ENUM>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    for (DWORD i = 0; i < te->numtasks; ++i) {
        TASK_LIST& entry = te->tlist[i];
        if (entry.dwProcessId != pid) continue;
        entry.hwnd = hwnd;
        char title[64] = {};
        if (GetWindowTextA(hwnd, title, sizeof title) > 0)
            std::memcpy(entry.WindowTitle, title, sizeof title);
        break;
    }
    // TRUE keeps the enumeration going, also after a match.
    return TRUE;
}

// One character of the string against a set "[...]" at pattern; the set's end through `end`.
bool InSet(char c, const char* pattern, const char*& end) {
    bool match = false;
    const char* p = pattern + 1;
    while (*p != 0 && *p != ']') {
        // A '-' makes a range only with a character on both sides: "[A-C5]" takes A to C and 5,
        // while "[A-]" takes just A and '-'.
        if (p[1] == '-' && p[2] != 0 && p[2] != ']') {
            if (c >= p[0] && c <= p[2]) match = true;
            p += 3;
        } else {
            if (c == *p) match = true;
            ++p;
        }
    }
    if (*p != ']') return false;  // an unclosed set matches nothing
    end = p + 1;
    return match;
}

}  // namespace

AID_EXPORT_DECORATED void GetWindowTitles(PTASK_LIST_ENUM te) {
    EnumWindows(AttachWindow, reinterpret_cast<LPARAM>(te));
}

// Tests the whole string against a pattern of '*', '?' and "[...]" sets. Only the string's letters
// are raised to capitals, so a pattern must be written in capitals to match letters.
AID_EXPORT_DECORATED BOOL MatchPattern(const char* String, const char* Pattern) {
    // Greedy with one step back to the last '*': linear in practice, never recursive.
    const char *s = String, *p = Pattern;
    const char *starPattern = nullptr, *starString = nullptr;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    while (*s != 0) {
        const char* next = nullptr;
        if (*p == '*') {
            starPattern = ++p;
            starString = s;
            continue;
        }
        if (*p == '?') {
            next = p + 1;
        } else if (*p == '[') {
            const char* end = nullptr;
            if (InSet(upper(*s), p, end)) next = end;
        } else if (*p != 0 && *p == upper(*s)) {
            next = p + 1;
        }
        if (next != nullptr) {
            p = next;
            ++s;
        } else if (starPattern != nullptr) {
            // The last '*' takes in one more character and the rest is tried again. For "HVCLIENT"
            // and "HV*T", the star grows over "CLIEN" until the final T matches.
            p = starPattern;
            s = ++starString;
        } else {
            return FALSE;
        }
    }
    while (*p == '*') ++p;
    // The string is used up, so anything but stars left in the pattern is a mismatch: "HVCLIENT?"
    // does not match "HVCLIENT".
    return *p == 0;
}

// Ends the first process whose name matches and looks no further, so further processes of that
// name keep running. The name is a MatchPattern pattern, in capitals and without ".exe".
int ShutdownProcess(const char* name) {
    char pattern[260] = {};
    lstrcpynA(pattern, name, sizeof pattern);
    // The result is not needed: without the privilege, processes this account may open can still
    // be ended.
    EnableDebugPriv();
    std::memset(g_tasks, 0, sizeof g_tasks);
    DWORD count = GetTaskList(g_tasks, kMaxTasks);
    TASK_LIST_ENUM te{g_tasks, count};
    GetWindowTitles(&te);
    const DWORD self = GetCurrentProcessId();
    for (DWORD i = 0; i < count; ++i) {
        if (g_tasks[i].dwProcessId == self) continue;
        char cut[16] = {};
        // Copies 15 bytes and keeps the last 0. Cutting at the first dot turns "hvclient.exe" into
        // "hvclient", and also removes an extension that was stored shortened.
        std::memcpy(cut, g_tasks[i].ProcessName, sizeof cut - 1);
        if (char* dot = std::strchr(cut, '.')) *dot = 0;
        if (!MatchPattern(cut, pattern)) continue;
        Trace("shutdownProcess(): %s is process %u\n", cut,
              static_cast<unsigned>(g_tasks[i].dwProcessId));
        return KillProcess(&g_tasks[i]) ? 0 : -2;
    }
    return -1;
}
