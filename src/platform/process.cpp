#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Pointers to the texts of a string list, ending in a null pointer, for exec.
std::vector<char *> c_strings(const std::vector<std::string> &list) {
    std::vector<char *> out;
    for (const std::string &s : list)
        out.push_back(const_cast<char *>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// The signal state of the parent while a child runs: like system(), the parent ignores the
// terminal's interrupt and quit keys (they belong to the child) and holds SIGCHLD back.
struct WaitSignals {
    struct sigaction old_int, old_quit;
    sigset_t old_mask;
};

// Enters the waiting signal state, remembering the old one.
void hold_signals(WaitSignals &w) {
    struct sigaction ign;
    std::memset(&ign, 0, sizeof(ign));
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &w.old_int);
    sigaction(SIGQUIT, &ign, &w.old_quit);
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &w.old_mask);
}

// Puts back the signal state remembered by hold_signals.
void release_signals(const WaitSignals &w) {
    sigaction(SIGINT, &w.old_int, nullptr);
    sigaction(SIGQUIT, &w.old_quit, nullptr);
    sigprocmask(SIG_SETMASK, &w.old_mask, nullptr);
}

// In the child between fork and exec (async-signal-safe calls only): the parent's signal
// dispositions as they were before the wait, default SIGPIPE, no signal blocked, optional null
// output, then exec; an exec failure reports errno through the close-on-exec pipe.
[[noreturn]] void exec_child(const WaitSignals &w, int report_fd, const char *path,
                             char *const *argv, char *const *envp, bool stdout_to_null) {
    sigaction(SIGINT, &w.old_int, nullptr);
    sigaction(SIGQUIT, &w.old_quit, nullptr);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Output that must be thrown away never reaches the screen: without the null device the
    // child does not start at all.
    bool ready = !stdout_to_null;
    if (stdout_to_null) {
        int fd = open("/dev/null", O_WRONLY);
        ready = fd == 1 || (fd >= 0 && dup2(fd, 1) == 1);
        if (fd > 1) close(fd);
    }
    if (ready) execve(path, argv, envp);
    int e = errno;
    ssize_t ignored = write(report_fd, &e, sizeof(e));
    (void)ignored;
    _exit(127);
}

// Reads the exec failure report of the child: its errno, or 0 when exec succeeded.
int read_exec_report(int fd) {
    int e = 0;
    ssize_t n;
    while ((n = read(fd, &e, sizeof(e))) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof(e)) ? e : 0;
}

// Waits for a child and turns its status into an exit code (128 + signal when killed).
int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int process_run(const std::string &path, const std::vector<std::string> &argv,
                const std::vector<std::string> &env, bool stdout_to_null) {
    std::vector<std::string> args = argv.empty() ? std::vector<std::string>{path} : argv;
    std::vector<char *> c_argv = c_strings(args), c_env = c_strings(env);
    char *const *envp = env.empty() ? environ : c_env.data();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    WaitSignals w;
    hold_signals(w);
    pid_t pid = fork();
    if (pid == 0) exec_child(w, report[1], path.c_str(), c_argv.data(), envp, stdout_to_null);
    close(report[1]);
    int result = -1;
    if (pid > 0) {
        int exec_error = read_exec_report(report[0]);
        result = wait_child(pid);
        if (exec_error != 0) result = -1;
    }
    close(report[0]);
    release_signals(w);
    return result;
}

std::string process_command_interpreter() {
    for (const char *var : {"COMSPEC", "SHELL"}) {
        const char *v = std::getenv(var);
        if (v && *v) return v;
    }
    return "/bin/sh";
}

int process_run_shell(const std::string &command_line) {
    std::string shell = process_command_interpreter();
    int r = process_run(shell, {shell, "-c", command_line}, {});
    return r < 0 ? -1 : r;
}

std::string process_executable_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "";
    return std::string(buf, static_cast<size_t>(n));
}

bool process_is_native_executable(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[4] = {};
    ssize_t n = read(fd, head, sizeof(head));
    close(fd);
    if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
    return n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

std::string process_search_path(const std::string &name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}
