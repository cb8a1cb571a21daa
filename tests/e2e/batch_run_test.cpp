// The batch runner itself, proven with small shell scripts.
#include "e2e/support/batch_run.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

namespace {

// Options running one shell script.
BatchOptions shell(const std::string &script) {
    // The args leave out the program name: the shell must see -c as its first argument, followed
    // by the script as one string.
    BatchOptions options;
    options.path = "/bin/sh";
    options.args = {"-c", script};
    return options;
}

TEST(BatchRun, CapturesOutputErrorAndExitCode) {
    // Text written to the two streams in turn is kept apart, each in its own order, so "more"
    // follows "out" directly.
    BatchResult r = run_batch(shell("echo out; echo err >&2; echo more; exit 4"));
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_EQ(r.out, "out\nmore\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.start_error, "");
}

TEST(BatchRun, HasNoTerminal) {
    // The echo is reached only when all three checks fail, so "none" means that neither input,
    // output nor error is a terminal.
    BatchResult r = run_batch(shell("[ -t 0 ] || [ -t 1 ] || [ -t 2 ] || echo none"));
    EXPECT_EQ(r.out, "none\n") << r.describe();
}

TEST(BatchRun, StandardInputChoices) {
    const struct {
        BatchInput input;
        const char *text;
        const char *out;
    } cases[] = {
        {BatchInput::DevNull, "", "[]open\n"},
        {BatchInput::Closed, "", "[]closed\n"},
        {BatchInput::Text, "y\nsecond line\n", "[y\nsecond line\n]open\n"},
    };
    for (const auto &c : cases) {
        // The brackets show exactly what cat read. An empty input and a closed one both print
        // "[]", so the look at descriptor 0 is what tells them apart. Complaints from cat about a
        // closed input are thrown away.
        BatchOptions options =
            shell("printf '['; cat 2>/dev/null; printf ']';"
                  "if [ -e /proc/self/fd/0 ]; then echo open; else echo closed; fi");
        options.input = c.input;
        options.input_text = c.text;
        BatchResult r = run_batch(options);
        EXPECT_EQ(r.out, c.out) << r.describe();
    }
}

TEST(BatchRun, ProgramThatStopsReadingDoesNotHurt) {
    BatchOptions options = shell("head -c 3; exit 0");
    options.input = BatchInput::Text;
    // The program takes 3 bytes of 1 MiB and exits, so the runner is left with input nobody will
    // read. That must count as a normal end, neither a hang nor an error.
    options.input_text = std::string(1 << 20, 'x');
    BatchResult r = run_batch(options);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "xxx");
}

TEST(BatchRun, KillsAProgramThatRunsTooLong) {
    // With exec, sleep takes the place of the shell, so the kill hits the sleeping process itself.
    // A separate child could live on and hold the output open.
    BatchOptions options = shell("echo begun; exec sleep 30");
    options.timeout_ms = 200;
    auto begin = std::chrono::steady_clock::now();
    BatchResult r = run_batch(options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.exit_code, 128 + SIGKILL);
    EXPECT_EQ(r.out, "begun\n");
    // Ten seconds leaves a slow machine plenty of room over the 200 ms limit, yet is well short of
    // the 30 second sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_NE(r.describe().find("took too long"), std::string::npos);
}

TEST(BatchRun, LargeOutputOnBothStreams) {
    // Each amount is more than a Linux pipe holds by default (64 KiB). A runner that read one
    // stream to its end before the other would wait forever while the program was stuck writing to
    // the second.
    BatchResult r = run_batch(shell("head -c 300000 /dev/zero | tr '\\0' a;"
                                    "head -c 200000 /dev/zero | tr '\\0' b >&2;"
                                    "head -c 100000 /dev/zero | tr '\\0' c"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(300000, 'a') + std::string(100000, 'c'));
    EXPECT_EQ(r.err, std::string(200000, 'b'));
}

TEST(BatchRun, EnvironmentAndWorkingFolder) {
    TempDir dir;
    BatchOptions options = shell("echo \"$DARO_E2E_PROBE|${DARO_E2E_GONE-unset}|$(pwd)/\"");
    // The variable is set here first so that there is something to remove: an entry with "=" sets
    // a variable, a bare name drops it. The script prints "unset" only if the variable is really
    // gone, not merely empty.
    setenv("DARO_E2E_GONE", "here", 1);
    options.env = {"DARO_E2E_PROBE=hello", "DARO_E2E_GONE"};
    options.workdir = dir.path;
    BatchResult r = run_batch(options);
    unsetenv("DARO_E2E_GONE");
    // The script adds a slash to pwd because dir.path ends in one.
    EXPECT_EQ(r.out, "hello|unset|" + dir.path + "\n") << r.describe();
}

TEST(BatchRun, ProgramThatCannotRunEndsWith127) {
    BatchOptions options;
    options.path = "/nonexistent/daro-e2e-program";
    BatchResult r = run_batch(options);
    // A failed start looks like a program that ended with 127, the shell's code for a command not
    // found, with the reason in its error text.
    EXPECT_EQ(r.exit_code, 127);
    EXPECT_EQ(r.err, "cannot execute /nonexistent/daro-e2e-program\n");
}

TEST(BatchRun, EnvironmentEntries) {
    setenv("DARO_E2E_KEPT", "kept", 1);
    setenv("DARO_E2E_REPLACED", "old", 1);
    // DARO_E2E_KEPT_NOT asks to remove a name that merely begins like DARO_E2E_KEPT, which must
    // survive. The replaced variable must appear once, with no old entry left beside the new one.
    std::vector<std::string> env =
        environment_with({"DARO_E2E_REPLACED=new", "DARO_E2E_KEPT_NOT", "DARO_E2E_ADDED=1"});
    unsetenv("DARO_E2E_KEPT");
    unsetenv("DARO_E2E_REPLACED");
    auto count = [&env](const std::string &entry) {
        return std::count(env.begin(), env.end(), entry);
    };
    EXPECT_EQ(count("DARO_E2E_KEPT=kept"), 1);
    EXPECT_EQ(count("DARO_E2E_REPLACED=new"), 1);
    EXPECT_EQ(count("DARO_E2E_REPLACED=old"), 0);
    EXPECT_EQ(count("DARO_E2E_ADDED=1"), 1);
}

} // namespace
