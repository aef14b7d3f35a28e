/*
 * Runs one child at a time, either a forked function reporting through a pipe or a spawned program
 * writing to a file. m_pid is positive from a successful start until Reap has collected the child,
 * and the starts, Kill and the waits all go by it. m_readFd outlives the child, so reports can
 * still be read after the wait. RunKilled puts these steps together: start, read some reports,
 * kill, wait, drain.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

#include "platform/Clock.h"
#include "platform/base/LastError.h"

namespace os {

bool ChildProcess::Reporter::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The wait after the kill collects the child's status, so no zombie is left behind.
ChildProcess::~ChildProcess() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_pid > 0) {
        Kill();
        int exitCode = 0;
        int signal = 0;
        Wait(&exitCode, &signal);
    }
    if (m_readFd >= 0) ::close(m_readFd);
}

bool ChildProcess::Start(const std::function<int(Reporter&)>& body) {
    ZK_ASSERT_THREAD(m_thread);
    // A child that has ended but was not waited for still counts as running here.
    if (m_pid > 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Taken before the closes, which may change errno.
        SetLastErrorFromErrno(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        Reporter reporter(fds[1]);
        // Runs in the forked copy, so what body changes in captured variables never reaches the
        // parent. Only the low byte of its answer survives: 256 ends as 0, -1 as 255.
        const int code = body(reporter);
        // No destructors, no atexit handlers: they belong to the parent's state.
        ::_exit(code & 0xFF);
    }
    ::close(fds[1]);
    // With the parent's copy of the writing end closed above, the child's exit can show up as end
    // of file in Read; otherwise Read would block forever. The pipe of an earlier child is given
    // up only now, once the new start has succeeded.
    if (m_readFd >= 0) ::close(m_readFd);
    m_readFd = fds[0];
    m_pid = pid;
    return true;
}

bool ChildProcess::StartProgram(const std::string& path, const std::vector<std::string>& args,
                                const std::string& output) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_pid > 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, so words must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) {
        // The posix_spawn calls return their error number instead of setting errno.
        SetLastErrorFromErrno(error);
        return false;
    }
    int error = ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: stderr then shares stdout's file and offset, so the two streams append
    // to each other and do not overwrite.
    if (error == 0)
        error = ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (error == 0)
        error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    if (m_readFd >= 0) ::close(m_readFd);
    // No pipe for a program: -1 makes Read answer 0 at once.
    m_readFd = -1;
    m_pid = pid;
    return true;
}

size_t ChildProcess::Read(void* buffer, size_t size) {
    ZK_ASSERT_THREAD(m_thread);
    auto* bytes = static_cast<char*>(buffer);
    size_t total = 0;
    while (m_readFd >= 0 && total < size) {
        const ssize_t got = ::read(m_readFd, bytes + total, size - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

// The check on m_pid matters beyond the answer: kill with -1 would signal every process the caller
// may signal.
bool ChildProcess::Kill() {
    ZK_ASSERT_THREAD(m_thread);
    return m_pid > 0 && ::kill(m_pid, SIGKILL) == 0;
}

bool ChildProcess::Wait(int* pExitCode, int* pSignal) {
    ZK_ASSERT_THREAD(m_thread);
    return Reap(0, pExitCode, pSignal);
}

bool ChildProcess::HasEnded(int* pExitCode, int* pSignal) {
    ZK_ASSERT_THREAD(m_thread);
    return Reap(WNOHANG, pExitCode, pSignal);
}

bool ChildProcess::Reap(int flags, int* pExitCode, int* pSignal) {
    if (m_pid <= 0) return false;
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(m_pid, &status, flags);
    } while (ended < 0 && errno == EINTR);
    // With WNOHANG waitpid answers 0 for a child still running, which is false without touching
    // LastError.
    if (ended != m_pid) {
        if (ended < 0) SetLastErrorFromErrno(errno);
        return false;
    }
    // Cleared because the system may reuse a collected pid; a later Kill must not hit a stranger.
    m_pid = -1;
    *pExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    *pSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

KilledRun RunKilled(const std::function<int(ChildProcess::Reporter&)>& body, KillMoment when,
                    const std::function<void(int64_t)>& onReport) {
    KilledRun run;
    ChildProcess child;
    if (!child.Start(body)) return run;
    run.started = true;
    int64_t value = 0;
    bool ended = false;
    for (int i = 0; i < when.reports && !ended; ++i) {
        // A short read means the child closed its end before sending a whole value, so the loop
        // stops and the delay below is skipped.
        ended = child.Read(&value, sizeof value) != sizeof value;
        if (!ended) onReport(value);
    }
    // A child that has ended is a zombie until waited for: the kill is harmless.
    if (!ended && when.msAfter) Sleep(when.msAfter);
    (void)child.Kill();
    if (!child.Wait(&run.exitCode, &run.signal)) return run;
    // Judged by the wait status, not by Kill's answer: a child that exited just before the signal
    // has signal 0 and keeps its exit code.
    run.killed = run.signal == SIGKILL;
    // Reports written before the kill landed are still in the pipe.
    while (child.Read(&value, sizeof value) == sizeof value) onReport(value);
    return run;
}

}  // namespace os
