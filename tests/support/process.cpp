/*
 * Starts other programs with their output on pipes, either to run them to their end or to talk to
 * them while they run. Both ways go through one spawn helper, and the parent closes its copies of
 * the child's pipe ends at once, since otherwise the end of the output would never show. A
 * background child is reaped at most once: whichever call sees it end stores the decoded status,
 * and later calls answer from that. Further helpers watch the states of threads in /proc, so that
 * the virtual clock moves only after a wait for them to sleep, and find a free display for an X
 * server.
 */
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/clock.h"

extern char** environ;

namespace testing_support {
namespace {

// A descriptor below 0 leaves that stream as the parent has it. The pipes are close-on-exec, but
// the copies that dup2 makes are not, so the child keeps just its standard streams.
pid_t Spawn(const std::vector<std::string>& argv, int outFd, int errFd, int inFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inFd >= 0) posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An exit with code 3 gives 3; an end by a signal gives -1.
int DecodeStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Both outputs are drained together: reading one to its end first could leave the child blocked on
// the other's full pipe. After a time-out the result keeps the output read so far, with exit code
// -1 if the kill ended the child.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs) {
    ProcessResult result;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;
    pid_t pid = Spawn(argv, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        // A time-out or an interrupted poll goes back to the deadline test, which decides whether
        // to give up.
        if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll passes over negative descriptors, so this takes the finished stream out of
                // the set.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = DecodeStatus(status);
    return result;
}

// When the pipe, the socket pair or the spawn fails, pid_ stays below 0, which callers can test
// with Pid(). Standard error is not captured; the child shares the parent's.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool withInput) {
    int out[2];
    int in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return;
    // A socket rather than a pipe, so that writing to a child that has ended fails instead of
    // raising SIGPIPE here.
    if (withInput && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    pid_ = Spawn(argv, out[1], -1, in[0]);
    close(out[1]);
    if (in[0] >= 0) close(in[0]);
    outFd_ = out[0];
    inFd_ = in[1];
}

// A child still running is killed and reaped, so none outlives its object or stays a zombie.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !waited_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (outFd_ >= 0) close(outFd_);
    if (inFd_ >= 0) close(inFd_);
}

// One read may bring several lines or part of one. The rest stays in buffered_ for the next call,
// so a time-out loses nothing.
bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || outFd_ < 0) return false;
        pollfd fd = {outFd_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(outFd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        buffered_.append(buffer, static_cast<size_t>(n));
    }
}

// send may take only part of the text, so the loop goes on from what was taken.
bool ChildProcess::Write(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        if (inFd_ < 0) return false;
        const ssize_t n = send(inFd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Once reaped, the process id may belong to another process, hence the test of waited_.
void ChildProcess::Kill(int signal) {
    if (pid_ > 0 && !waited_) kill(pid_, signal);
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    if (!waited_) {
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = DecodeStatus(status);
        waited_ = true;
    }
    return status_;
}

bool ChildProcess::Ended() {
    if (pid_ <= 0 || waited_) return true;
    int status = 0;
    // With WNOHANG a result of 0 means still running. An end seen here is stored, as a second
    // waitpid could not fetch it again.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = DecodeStatus(status);
    waited_ = true;
    return true;
}

bool WaitUntilAsleep(pid_t tid) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The thread's name stands in parentheses and may itself contain one, so the last is
        // sought; the state letter follows after a space. In "41 (a) b) S 1" that gives S.
        auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The clock moves in the end whatever the waits returned, also when no thread has the name.
void AdvanceClockWhenAsleep(const std::string& threadName, uint64_t ms) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == threadName)
            WaitUntilAsleep(std::stoi(task.path().filename().string()));
    }
    host::AdvanceClock(ms);
}

std::unique_ptr<ChildProcess> StartXvfb(const std::string& screen, std::string& display) {
    // A display number of its own, taken with the server's lock file (/tmp/.XN-lock), which
    // servers in every network namespace see: left to pick one itself (-displayfd alone), a
    // server in a namespace of its own takes display 0 and replaces the socket file of the
    // server already there. The numbers start clear of scripts/xvfb.sh's (10-59) and at a
    // point of this process's own, so that tests starting together seldom try the same one.
    constexpr int kFirst = 60, kCount = 140;
    // Process id 1000 gives 1000 % 140 = 20, so display 80 is tried first, then up to 199, then 60
    // to 79.
    const int start = static_cast<int>(getpid() % kCount);
    for (int i = 0; i < kCount; ++i) {
        const std::string number = std::to_string(kFirst + (start + i) % kCount);
        // A server that cannot have the display (its lock is held) ends at once and writes
        // nothing; one that can writes its number once it takes connections.
        auto xvfb = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", ":" + number, "-displayfd", "1", "-screen", "0",
                                     screen, "-nolisten", "tcp", "-r", "-noreset"});
        // No process could be started at all, which another number would not change.
        if (xvfb->Pid() < 0) return nullptr;
        std::string line;
        // A server that fails this test is killed and reaped by its destructor before the next
        // number is tried.
        if (xvfb->ReadLine(line, 10000) && line == number) {
            display = ":" + number;
            return xvfb;
        }
    }
    return nullptr;
}

}  // namespace testing_support
