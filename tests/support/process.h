// Other processes for tests: started without a shell, their output captured.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Waits up to two seconds for a thread of this process (its kernel id) to go to sleep in the
// kernel, blocked in some call; false when it never does.
bool WaitUntilAsleep(pid_t tid);

// Moves the virtual clock on by ms once every thread of this process named threadName sleeps in
// the kernel: a relative wait that such a thread began after the clock moved would count from
// there.
void AdvanceClockWhenAsleep(const std::string& threadName, uint64_t ms);

// Runs a program to its end (at most timeoutMs) and returns its exit status and output.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs = 30000);

// Whether the display gives its keyboard to the window (an HWND) now (xdotool getwindowfocus).
inline bool HasTheDisplaysKeys(uint32_t window) {
    const ProcessResult focus = RunProcess({"xdotool", "getwindowfocus"});
    return focus.exitCode == 0 && std::stoul("0" + focus.out) == window;
}

// Starts a program in the background with its standard output on a pipe (and, when asked, its
// standard input on another).
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, bool withInput = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Reads one line of the child's output (without the newline); false at its end or time-out.
    bool ReadLine(std::string& line, int timeoutMs = 30000);
    // Writes the whole text to the child's input; false when it has none or it was closed.
    bool Write(const std::string& text);
    void Kill(int signal);
    // Waits for the end; the exit code, or -1 when it ended by a signal.
    int Wait();
    // Whether it has ended, without waiting (then Wait returns at once).
    bool Ended();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int inFd_ = -1;
    std::string buffered_;
    bool waited_ = false;
    int status_ = -1;
};

// An X server of the caller's own on a free display (a lock left by a server that was killed
// does not hold its display). Null when Xvfb could not be started.
std::unique_ptr<ChildProcess> StartXvfb(const std::string& screen, std::string& display);

}  // namespace testing_support
