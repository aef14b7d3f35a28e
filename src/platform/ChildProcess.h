// A child process made by fork that runs one function and reports to its parent
// through a pipe, for tests and tools that need a process to die at an arbitrary
// moment (SIGKILL). The parent side is used by one thread, the one that started
// it; the child runs only the function and then exits without unwinding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"

namespace os {

class ChildProcess {
public:
    // The child's end of the report pipe.
    class Reporter {
    public:
        explicit Reporter(int fd) : m_fd(fd) {}
        // Writes every byte (a short write is retried); false when the parent's
        // end is gone. Child process.
        bool Write(const void* data, size_t size);

    private:
        int m_fd;
    };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills a child still running and waits for it. Starting thread.
    ~ChildProcess();

    // Forks. The child runs body and exits with its answer (0..255) at once, so
    // nothing of the parent's state is unwound or flushed twice. The parent
    // keeps the pipe's reading end. False, with LastError set, when the pipe or
    // the fork fails or a child is already running. Starting thread. REQUIRES:
    // the process runs no other thread that the child would need (a forked
    // child has only the calling thread).
    bool Start(const std::function<int(Reporter&)>& body);
    // Starts the program at path with args after its name and this process's
    // environment, its stdout and stderr written to the file output (made
    // afresh). Nothing runs between the fork and the program, so other threads
    // of this process are no hazard. Read answers 0 for such a child. False,
    // with LastError set, when the output cannot be made, the program cannot be
    // run or a child is already running. Starting thread.
    bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::string& output);
    // Blocks until size bytes have arrived or every writer is gone; the count
    // read (less than size only at the end). Starting thread.
    size_t Read(void* buffer, size_t size);
    // Sends SIGKILL; false when no child is running. Starting thread.
    bool Kill();
    // Waits for the child to end. True when it has: *pExitCode gets its exit
    // code (-1 when a signal ended it), *pSignal the signal (0 when it exited).
    // Starting thread.
    bool Wait(int* pExitCode, int* pSignal);
    // As Wait, without blocking: false while the child still runs (or when none
    // was started). Starting thread.
    bool HasEnded(int* pExitCode, int* pSignal);

private:
    // waitpid with flags (0 or WNOHANG); true when the child has ended.
    bool Reap(int flags, int* pExitCode, int* pSignal);

    ThreadChecker m_thread;
    int m_pid = -1;
    int m_readFd = -1;
};

// When a killed run gets its SIGKILL: msAfter milliseconds after the child's
// reports-th report has arrived (reports 0: after it started).
struct KillMoment {
    int reports = 0;
    uint32_t msAfter = 0;
};

// How a killed run ended.
struct KilledRun {
    bool started = false;  // false: the pipe or the fork failed
    bool killed = false;   // ended by the SIGKILL sent to it
    int exitCode = -1;     // its exit code when it ended by itself first
    int signal = 0;        // the signal that ended it, when one did
};

// Runs body in a child that reports int64_t values through its pipe, kills it at
// `when` and waits for it. Each value it reported goes to onReport, those still
// in the pipe after its end too. A child that ends by itself before the moment
// is waited for, its exit code kept. Calling thread, with the REQUIRES of
// ChildProcess::Start.
KilledRun RunKilled(const std::function<int(ChildProcess::Reporter&)>& body, KillMoment when,
                    const std::function<void(int64_t)>& onReport);

}  // namespace os
