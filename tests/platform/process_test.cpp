/*
 * Runs small shell scripts as child processes and checks what comes back: exit codes, signals,
 * failures to start, arguments, environment and output. The scripts are written to the fixture's
 * scratch folder, and those with something to report write it to a file there, which the test
 * reads after the child has ended. Further tests cover the choice of command interpreter, the
 * search along PATH and the path of the running program.
 */
#include "platform/process.h"

#include "../support/scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder for small test programs.
struct ProcessTest : ::testing::Test {
    ScratchDir dir;

    // Writes an executable shell script and returns its path.
    std::string script(const std::string &name, const std::string &body) {
        std::string path = dir.file(name);
        scratch_write(path, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0755);
        return path;
    }
};

TEST_F(ProcessTest, ExitCodesComeBack) {
    for (int code : {0, 1, 2, 7, 255}) {
        std::string p = script("exit.sh", "exit " + std::to_string(code));
        EXPECT_EQ(process_run(p, {p}, {}), code);
    }
    // The shell kills itself through its own process id. Death by a signal is reported as 128 plus
    // its number, here 137, as shells do.
    std::string killed = script("kill.sh", "kill -9 $$");
    EXPECT_EQ(process_run(killed, {killed}, {}), 128 + 9);
}

TEST_F(ProcessTest, ProgramsThatCannotStartGiveANegativeResult) {
    std::string not_exec = dir.file("plain.sh");
    scratch_write(not_exec, "#!/bin/sh\nexit 0\n");
    std::string bad_elf = dir.file("bad.elf");
    scratch_write(bad_elf, "\x7f"
                           "ELF garbage");
    chmod(bad_elf.c_str(), 0755);
    // script() is called for its execute permission; the second write then replaces the text with
    // one that names a missing interpreter.
    std::string bad_interp = script("interp.sh", "");
    scratch_write(bad_interp, "#!/no/such/interpreter\n");
    // The last entry is the folder itself, which exists but cannot be run.
    for (const std::string &p : {dir.file("missing"), not_exec, bad_elf, bad_interp, dir.path})
        EXPECT_LT(process_run(p, {p}, {}), 0) << p;
}

TEST_F(ProcessTest, ArgumentsAndEnvironmentReachTheChild) {
    std::string out = dir.file("out.txt");
    std::string p = script("args.sh", "echo \"$1|$2|$DARO_PROBE\" > '" + out + "'");
    EXPECT_EQ(process_run(p, {p, "one", "two words"}, {"DARO_PROBE=given"}), 0);
    EXPECT_EQ(scratch_read(out), "one|two words|given\n");
    ScopedEnv probe{"DARO_PROBE", "inherited"};
    // With no arguments $1 and $2 are empty, and with no extra variables the child still gets the
    // parent's environment.
    EXPECT_EQ(process_run(p, {}, {}), 0);
    EXPECT_EQ(scratch_read(out), "||inherited\n");
    // The first argument is the name the child sees for itself.
    std::string cmd = "tr '\\000' '|' < /proc/$$/cmdline > '" + out + "'";
    // The name given differs from the path run, and the kernel ends each argument in cmdline with
    // a zero byte, which tr turns into a bar. That explains the bar at the end of the expected
    // text.
    EXPECT_EQ(process_run("/bin/sh", {"OWN-NAME", "-c", cmd}, {}), 0);
    EXPECT_EQ(scratch_read(out), "OWN-NAME|-c|" + cmd + "|");
}

TEST_F(ProcessTest, StandardOutputCanBeThrownAway) {
    std::string p = script("talk.sh", "echo to-stdout; echo to-stderr >&2");
    std::string captured = dir.file("captured.txt"), errors = dir.file("errors.txt");
    // The child inherits descriptors 1 and 2, so the test points its own at files and keeps copies
    // to put back. No expectation runs until they are back, or its message would land in the
    // captured files.
    int saved_out = dup(1), saved_err = dup(2);
    int out_fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    int quiet = process_run(p, {p}, {}, true);
    int loud = process_run(p, {p}, {}, false);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    for (int fd : {saved_out, saved_err, out_fd, err_fd})
        close(fd);
    EXPECT_EQ(quiet, 0);
    EXPECT_EQ(loud, 0);
    EXPECT_EQ(scratch_read(captured), "to-stdout\n");
    // Both runs reach the error file, since only standard output is thrown away.
    EXPECT_EQ(scratch_read(errors), "to-stderr\nto-stderr\n");
}

TEST_F(ProcessTest, CommandInterpreterChoice) {
    // COMSPEC goes before SHELL, and an empty value counts as unset.
    struct {
        const char *comspec, *shell, *want;
    } cases[] = {
        {"/opt/cmd", "/bin/bash", "/opt/cmd"},
        {nullptr, "/bin/bash", "/bin/bash"},
        {"", "", "/bin/sh"},
        {nullptr, nullptr, "/bin/sh"},
    };
    for (const auto &c : cases) {
        ScopedEnv comspec{"COMSPEC", c.comspec};
        ScopedEnv shell{"SHELL", c.shell};
        EXPECT_EQ(process_command_interpreter(), c.want);
    }
}

TEST_F(ProcessTest, ShellRunsACommandLine) {
    // COMSPEC is cleared because it would win over SHELL.
    ScopedEnv comspec{"COMSPEC", nullptr};
    ScopedEnv shell{"SHELL", "/bin/sh"};
    std::string out = dir.file("shell.txt");
    EXPECT_EQ(process_run_shell("echo hello > '" + out + "'; exit 4"), 4);
    EXPECT_EQ(scratch_read(out), "hello\n");
    ScopedEnv broken{"SHELL", "/no/such/shell"};
    EXPECT_EQ(process_run_shell("true"), -1);
}

TEST_F(ProcessTest, NativeExecutablesAndPathSearch) {
    std::string sh = script("native.sh", "exit 0");
    std::string dos = dir.file("USERNDX.EXE");
    // The execute permission is set here, so only the contents can rule this file out.
    scratch_write(dos, "MZ\x90\x00");
    chmod(dos.c_str(), 0755);
    std::string no_x = dir.file("noexec.sh");
    scratch_write(no_x, "#!/bin/sh\n");
    EXPECT_TRUE(process_is_native_executable(sh));
    EXPECT_TRUE(process_is_native_executable(process_executable_path()));
    EXPECT_FALSE(process_is_native_executable(dos));
    EXPECT_FALSE(process_is_native_executable(no_x));
    EXPECT_FALSE(process_is_native_executable(dir.file("missing")));

    // The last character of dir.path is cut off so that the path found can equal the one script()
    // returned. The folder that does not exist comes first and has to be passed over.
    std::string path = "/nonexistent:" + dir.path.substr(0, dir.path.size() - 1);
    ScopedEnv env{"PATH", path.c_str()};
    EXPECT_EQ(process_search_path("native.sh"), sh);
    EXPECT_EQ(process_search_path("noexec.sh"), "");
    // A name with a slash is returned as it is, without a search along PATH.
    EXPECT_EQ(process_search_path("/bin/sh"), "/bin/sh");
}

TEST(Process, ExecutablePathIsThisTest) {
    std::string self = process_executable_path();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self.substr(self.rfind('/') + 1), "process_test");
}

} // namespace
