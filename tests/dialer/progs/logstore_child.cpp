// Starts and ends calls on the call log ("call.log", 5 records) until it is killed, printing
// "S n" once StartCall has given call n and "E n" once EndCall of call n has given 1, each
// line in one write. Every field of call n is derived from n (see logstore_calls.h).
//
//   logstore_child SEED [DIE_AT_COMMIT]
//
// With DIE_AT_COMMIT n above 0 the program kills itself with SIGKILL at its n-th commit of the
// file, before that commit reaches the disk, so that a test can stop it at each step of a write.
//
//   logstore_child --fork
//
// Starts once and makes each run a fork of itself, which costs far less than a start: for each
// line "SEED DIE_AT_COMMIT" of its input a child prints "P pid" and runs as above, and once it
// has ended the program prints "X signal N" or "X exit N". It ends at the end of its input.
#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dialer/core/LogWriters.h"
#include "host/files.h"
#include "logstore_calls.h"

namespace {

long g_dieAtCommit = 0;
long g_commits = 0;

void Say(const char* kind, long value) {
    char line[48];
    int n = std::snprintf(line, sizeof line, "%s %ld\n", kind, value);
    if (write(1, line, static_cast<size_t>(n)) != n) std::_Exit(3);
}

void Say(char kind, uint32_t sequence) {
    const char text[] = {kind, 0};
    Say(text, static_cast<long>(sequence));
}

}  // namespace

// Takes the place of the host's for the log store linked into this program.
HOSTAPI BOOL FlushFileBuffers(HANDLE file) {
    if (g_dieAtCommit > 0 && ++g_commits == g_dieAtCommit) raise(SIGKILL);
    static auto real =
        reinterpret_cast<decltype(&FlushFileBuffers)>(dlsym(RTLD_NEXT, "FlushFileBuffers"));
    return real(file);
}

namespace {

int Run(uint32_t seed) {
    std::mt19937 random(seed);
    CLogStore store;
    CCallLogWriter writer;
    int result = store.Open("call.log", kCallLogTag, kLogRecordVersion, writer.GetRecordLength(),
                            kKillLogCapacity);
    if (result != 0) {
        std::fprintf(stderr, "Open gave %d\n", result);
        return 1;
    }
    writer.Bind(&store);
    // Calls of earlier runs that never ended are ended too, found by their numbers.
    std::vector<uint32_t> open;
    CallRecord record;
    if (store.BeginRead() == 0)
        while (store.ReadNext(&record) == 0)
            if (record.endTime == record.startTime) open.push_back(record.sequence);
    if (write(1, "R\n", 2) != 2) return 3;

    for (int step = 0; step < 100000; ++step) {
        const auto next = static_cast<uint32_t>(store.GetAppended()) + 1;
        const KillCall call = KillCall::Started(next);
        int32_t started = writer.StartCall(call.number.c_str(), call.name.c_str(), call.start);
        if (started == -1) {
            std::fprintf(stderr, "StartCall failed\n");
            return 1;
        }
        Say('S', static_cast<uint32_t>(started));
        open.push_back(static_cast<uint32_t>(started));
        // Half the time a call ends: often one whose record a newer one has replaced.
        if (random() % 2 == 0 && !open.empty()) {
            size_t pick = random() % open.size();
            const KillCall ended = KillCall::Ended(open[pick]);
            open.erase(open.begin() + static_cast<long>(pick));
            if (writer.EndCall(static_cast<int32_t>(ended.sequence), ended.received,
                               ended.transmitted, ended.end) == 1)
                Say('E', ended.sequence);
        }
    }
    return 0;
}

// Each line of the input becomes a run in a child of this process.
int ForkRuns() {
    char chunk[64];
    std::string pending;
    for (;;) {
        size_t nl;
        while ((nl = pending.find('\n')) == std::string::npos) {
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) return 0;
            pending.append(chunk, static_cast<size_t>(n));
        }
        unsigned long seed = 0;
        long dieAt = 0;
        if (std::sscanf(pending.substr(0, nl).c_str(), "%lu %ld", &seed, &dieAt) != 2) return 64;
        pending.erase(0, nl + 1);
        const pid_t child = fork();
        if (child < 0) return 2;
        if (child == 0) {
            // A run outlives no test: it goes when the program that forked it goes.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            g_dieAtCommit = dieAt;
            Say("P", static_cast<long>(getpid()));
            std::_Exit(Run(static_cast<uint32_t>(seed)));
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child) return 2;
        if (WIFSIGNALED(status)) {
            Say("X signal", WTERMSIG(status));
        } else {
            Say("X exit", WEXITSTATUS(status));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    if (std::string(argv[1]) == "--fork") return ForkRuns();
    if (argc > 2) g_dieAtCommit = std::strtol(argv[2], nullptr, 10);
    return Run(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)));
}
