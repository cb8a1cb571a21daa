#include "e2e/support/batch_run.h"
#include "support/scratch_dir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline (0 when passed).
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes a text to standard error without the C library (after fork).
void child_say(const char *a, const char *b) {
    ssize_t ignored = write(2, a, strlen(a));
    ignored = write(2, b, strlen(b));
    ignored = write(2, "\n", 1);
    (void)ignored;
}

// Reads what a pipe holds now into out; closes it and sets fd to -1 at its end.
void drain(int &fd, std::string &out) {
    char buf[8192];
    while (fd >= 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            return;
        else {
            close(fd);
            fd = -1;
        }
    }
}

// Writes as much of the pending input as the pipe takes; closes it when all is written.
void feed_input(int &fd, std::string &pending) {
    while (fd >= 0 && !pending.empty()) {
        ssize_t n = write(fd, pending.data(), pending.size());
        if (n > 0)
            pending.erase(0, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            return;
        else
            pending.clear(); // the program closed its input
    }
    if (fd >= 0 && pending.empty()) {
        close(fd);
        fd = -1;
    }
}

// A NULL-terminated array of pointers into strings, for exec.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (std::string &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Sets up standard input, output and error in the child, then executes the program.
[[noreturn]] void exec_child(const BatchOptions &options, char **argv, char **envp, int in_fd,
                             int out_fd, int err_fd) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGCHLD, SIGHUP, SIGTERM})
        signal(sig, SIG_DFL);
    if (options.input == BatchInput::Closed)
        close(0);
    else
        dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (options.file_size_limit > 0 &&
        !limit_child_file_size(static_cast<rlim_t>(options.file_size_limit))) {
        child_say("cannot limit the file size", "");
        _exit(127);
    }
    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) {
        child_say("cannot enter ", options.workdir.c_str());
        _exit(127);
    }
    execve(argv[0], argv, envp);
    child_say("cannot execute ", argv[0]);
    _exit(127);
}

} // namespace

std::vector<std::string> environment_with(const std::vector<std::string> &entries) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string &entry : entries) {
        std::string name = entry.substr(0, entry.find('='));
        std::erase_if(env, [&name](const std::string &e) {
            return e.size() > name.size() && e[name.size()] == '=' &&
                   e.compare(0, name.size(), name) == 0;
        });
        if (entry.find('=') != std::string::npos) env.push_back(entry);
    }
    return env;
}

namespace {

// Waits (at most timeout_ms) until process pid is blocked in one of the system calls.
bool wait_for_syscall(int pid, int timeout_ms, std::initializer_list<long> calls) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    do {
        // The first field is the number of the system call the process is blocked in.
        long call = -1;
        if (FILE *f = fopen(path.c_str(), "r")) {
            if (fscanf(f, "%ld", &call) != 1) call = -1;
            fclose(f);
        }
        for (long c : calls)
            if (call == c) return true;
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    } while (ms_left(deadline) > 0);
    return false;
}

} // namespace

bool wait_for_timed_pause(int pid, int timeout_ms) {
#ifdef SYS_nanosleep
    return wait_for_syscall(pid, timeout_ms, {SYS_nanosleep, SYS_clock_nanosleep});
#else
    return wait_for_syscall(pid, timeout_ms, {SYS_clock_nanosleep});
#endif
}

bool wait_for_key_wait(int pid, int timeout_ms) {
#ifdef SYS_poll
    return wait_for_syscall(pid, timeout_ms, {SYS_poll, SYS_ppoll});
#else
    return wait_for_syscall(pid, timeout_ms, {SYS_ppoll});
#endif
}

std::string BatchResult::describe() const {
    std::string s = start_error.empty() ? "" : "not started: " + start_error + "\n";
    s += "exit code " + std::to_string(exit_code) + (timed_out ? " (killed: took too long)" : "");
    s += "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err + "\n--------------\n";
    return s;
}

BatchResult run_batch(const BatchOptions &options) {
    BatchResult result;
    std::vector<std::string> argv_s{options.path};
    argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_s = environment_with(options.env);
    std::vector<char *> argv = c_strings(argv_s);
    std::vector<char *> envp = c_strings(env_s);

    int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.start_error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    if (options.input == BatchInput::Text) {
        signal(SIGPIPE, SIG_IGN); // a program that stops reading must not end the test
        if (pipe2(in_pipe, O_CLOEXEC) != 0) {
            result.start_error = std::string("pipe: ") + std::strerror(errno);
            return result;
        }
    } else if (options.input == BatchInput::DevNull) {
        in_pipe[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }

    pid_t pid = fork();
    if (pid < 0) {
        result.start_error = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0)
        exec_child(options, argv.data(), envp.data(), in_pipe[0], out_pipe[1], err_pipe[1]);

    close(out_pipe[1]);
    close(err_pipe[1]);
    if (in_pipe[0] >= 0) close(in_pipe[0]);
    int out_fd = out_pipe[0], err_fd = err_pipe[0], in_fd = in_pipe[1];
    for (int fd : {out_fd, err_fd, in_fd})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::string pending = options.input_text;
    auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);

    int status = 0;
    bool ended = false;
    while (!ended) {
        feed_input(in_fd, pending);
        struct pollfd fds[4];
        nfds_t n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
        // Without a process descriptor the exit is noticed by looking again every 10 ms.
        poll(fds, n, pidfd >= 0 ? ms_left(deadline) : std::min(ms_left(deadline), 10));
        size_t had = result.out.size();
        drain(out_fd, result.out);
        drain(err_fd, result.err);
        if (options.on_output && result.out.size() > had) options.on_output(result.out, pid);
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended && ms_left(deadline) == 0) {
            result.timed_out = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
    }
    // What the program wrote before it ended; a left-over grandchild holding a pipe does not
    // keep us waiting.
    drain(out_fd, result.out);
    drain(err_fd, result.err);
    for (int fd : {out_fd, err_fd, in_fd, pidfd})
        if (fd >= 0) close(fd);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
