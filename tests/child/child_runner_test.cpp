/*
 * Runs real scripts and command lines through the child runner and checks exit codes, arguments,
 * environment and output. The fixture maps drive C: to a temporary folder, so DOS paths resolve to
 * scripts written there; these report what they received through log files. Command lines are run
 * with the process's own output redirected to a file, which also covers the TYPE command. The last
 * tests drive the filter behind TYPE directly, where one TypeFilter has to carry its state from
 * one piece of text to the next.
 */
#include "child/child_runner.h"

#include "support/test_program.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A temporary folder mapped as drive C:, with helpers for small programs in it.
struct ChildRunnerTest : ::testing::Test {
    // Must stay ahead of drive_c, which takes its path from here: members are initialised in the
    // order of their declaration.
    TempDir dir;
    ScopedEnv drive_c{"DARO_DRIVE_C", dir.path.c_str()};
    ScopedEnv runner{"DARO_DOS_RUNNER", nullptr};
    ScopedEnv comspec{"COMSPEC", nullptr};
    ScopedEnv shell{"SHELL", "/bin/sh"};

    // Writes a shell script with the given mode and returns its path.
    std::string script(const std::string &name, const std::string &body, mode_t mode = 0755) {
        std::string path = dir.file(name);
        write_file(path, "#!/bin/sh\n" + body + "\n");
        // Set explicitly so that the umask has no say; tests rely on 0644 leaving the script
        // without an execute bit.
        chmod(path.c_str(), mode);
        return path;
    }

    // Runs a command line with standard output captured into a file (error output kept out of
    // the test's log), and returns that output.
    std::string captured_command(const std::string &line, int *result) {
        std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
        // Truncating matters because a test may capture several commands in turn, all into the
        // same file.
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Works on descriptors 1 and 2 because a child process inherits those. The duplicates keep
        // the real outputs so they can be put back.
        int saved = dup(1), saved_err = dup(2);
        dup2(fd, 1);
        dup2(err_fd, 2);
        close(fd);
        close(err_fd);
        *result = run_command(line);
        // Restored before returning, so that failures the caller reports reach the test's log and
        // not the captured file.
        dup2(saved, 1);
        dup2(saved_err, 2);
        close(saved);
        close(saved_err);
        return read_file(out);
    }
};

// The first non-empty value wins, in the order SWAPDIR, the given folder, TEMP, TMP. An empty
// string counts as not set, and with nothing left the result is empty.
TEST_F(ChildRunnerTest, SwapDirectoryRule) {
    struct {
        const char *swapdir, *given, *temp, *tmp, *want;
    } cases[] = {
        {"/swap", "C:\\DARO\\", "/temp", "/tmp", "/swap"},
        {nullptr, "C:\\DARO\\", "/temp", "/tmp", "C:\\DARO\\"},
        {"", ".", "/temp", "/tmp", "."},
        {nullptr, "", "/temp", "/tmp", "/temp"},
        {nullptr, nullptr, nullptr, "/tmp", "/tmp"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        ScopedEnv swapdir{"SWAPDIR", c.swapdir}, temp{"TEMP", c.temp}, tmp{"TMP", c.tmp};
        auto prog = make_program();
        set_swap_directory(*prog, c.given, 0xFF);
        EXPECT_EQ(prog->child.swap_directory, c.want);
        EXPECT_EQ(prog->child.swap_types, 0xFF);
    }
}

TEST_F(ChildRunnerTest, RunsProgramsByDosPathAndReturnsTheirExitCode) {
    mkdir(dir.file("bin").c_str(), 0755);
    std::string log = dir.file("log.txt");
    script("bin/index.sh", "echo \"$#:$1:$2\" > '" + log + "'; exit 3");
    // The upper-case DOS path has to find the lower-case bin/index.sh. The first list entry is the
    // program's own name, so the script counts one argument.
    EXPECT_EQ(run_program("C:\\BIN\\INDEX.SH", {"C:\\BIN\\INDEX.SH", "USER.DAT"}, {}), 3);
    EXPECT_EQ(read_file(log), "1:USER.DAT:\n");
    // 255 is the largest exit code and must stay distinct from the -1 that means the program did
    // not start.
    for (int code : {0, 1, 2, 255}) {
        script("bin/code.sh", "exit " + std::to_string(code));
        EXPECT_EQ(run_program(dir.file("bin/code.sh"), {"code"}, {}), code);
    }
}

TEST_F(ChildRunnerTest, EnvironmentIsPassedOrInherited) {
    std::string log = dir.file("env.txt");
    std::string p = script("env.sh", "echo \"[$DARO_PROBE]\" > '" + log + "'");
    ScopedEnv probe{"DARO_PROBE", "own"};
    // An empty list hands on the caller's own environment; below, an entry in the list overrides
    // the caller's value.
    EXPECT_EQ(run_program(p, {p}, {}), 0);
    EXPECT_EQ(read_file(log), "[own]\n");
    EXPECT_EQ(run_program(p, {p}, {"DARO_PROBE=given"}), 0);
    EXPECT_EQ(read_file(log), "[given]\n");
}

TEST_F(ChildRunnerTest, EmptyOwnNameBecomesTheProgramPath) {
    std::string log = dir.file("cmdline.txt");
    // The kernel ends each argument in cmdline with a NUL, which tr turns into a bar so that the
    // own name can be compared as text.
    std::string cmd = "tr '\\000' '|' < /proc/$$/cmdline > '" + log + "'";
    EXPECT_EQ(run_program("/bin/sh", {"", "-c", cmd}, {}), 0);
    EXPECT_EQ(read_file(log), "/bin/sh|-c|" + cmd + "|");
}

TEST_F(ChildRunnerTest, ProgramsThatCannotStartGiveMinusOne) {
    std::string dos_exe = dir.file("USERNDX.EXE");
    // The length is given because the bytes contain NULs, at which a plain literal would be cut
    // off. MZ marks a DOS program.
    write_file(dos_exe, std::string("MZ\x90\0\3\0", 6));
    chmod(dos_exe.c_str(), 0755);
    script("noexec.sh", "exit 0", 0644);
    ScopedEnv unmapped{"DARO_DRIVE_Q", nullptr};
    // In turn: a missing file, a DOS program with no runner, a script without its execute bit, an
    // unmapped drive, a name not found anywhere, and an empty name.
    for (const char *p : {"C:\\MISSING.EXE", "C:\\USERNDX.EXE", "C:\\NOEXEC.SH", "Q:\\USERNDX.EXE",
                          "NO-SUCH-PROGRAM-ANYWHERE", ""})
        EXPECT_EQ(run_program(p, {p, "USER.DAT"}, {}), -1) << p;
}

TEST_F(ChildRunnerTest, DosProgramsRunThroughTheDosRunner) {
    std::string dos_exe = dir.file("userndx.exe");
    write_file(dos_exe, std::string("MZ\x90\0\3\0", 6));
    std::string log = dir.file("runner.txt");
    std::string r = script("runner.sh", "echo \"$*\" > '" + log + "'; exit 5");
    // Mixed blanks and a tab check that the value is split into a program and its options at any
    // run of white space.
    std::string value = r + "  -exit\t-quiet";
    ScopedEnv runner_set{"DARO_DOS_RUNNER", value.c_str()};
    EXPECT_EQ(run_program("C:\\USERNDX.EXE", {"C:\\USERNDX.EXE", "USER.DAT"}, {}), 5);
    // The runner gets its own options first, then the Linux path of the program and the arguments
    // after the own name. Its exit code 5 is passed back as the program's.
    EXPECT_EQ(read_file(log), "-exit -quiet " + dos_exe + " USER.DAT\n");
    // A script without its execute bit is no Linux program either.
    std::string plain = script("plain.sh", "exit 0", 0644);
    EXPECT_EQ(run_program(plain, {plain}, {}), 5);
    EXPECT_EQ(read_file(log), "-exit -quiet " + plain + "\n");
    // Linux programs never go through the runner.
    std::string native = script("native.sh", "exit 7");
    EXPECT_EQ(run_program(native, {native}, {}), 7);
    ScopedEnv broken{"DARO_DOS_RUNNER", "/no/such/runner"};
    EXPECT_EQ(run_program("C:\\USERNDX.EXE", {"C:\\USERNDX.EXE"}, {}), -1);
}

TEST_F(ChildRunnerTest, CommandLinesGoToTheInterpreter) {
    int result = 0;
    std::string out = captured_command("echo hello; exit 6", &result);
    EXPECT_EQ(result, 6);
    EXPECT_EQ(out, "hello\n");
    // SHELL still names a working /bin/sh, so the -1 shows that COMSPEC comes first and that there
    // is no falling back.
    ScopedEnv broken{"COMSPEC", "/no/such/interpreter"};
    EXPECT_EQ(run_command("true"), -1);
}

TEST_F(ChildRunnerTest, TypeShowsTheFileConvertedAndFiltered) {
    std::string picture = "\xC9\xCD\xBB\r\n"                     // box corners and line
                          "\x1b[1;31mRed\x1b[0m\n"               // colours pass, bare LF gains a CR
                          "\x1b[2J\x1b[10;5HAt\x1b[3C\x1b[K\r\n" // clear, position, move, erase
                          "\x1b]0;evil title\x07"                // title: ESC and BEL dropped
                          "\x1b[6n\x1b[?25l\x1b[3J" // report, private mode, scroll-back: dropped
                          "\x1b[20t\x1b[4h"         // window report and insert mode: dropped
                          "bell\x07 bs\x08 ff\x0c nul\x01";
    // The NUL needs its own string because a literal would end there. 0x1A ends the text: nothing
    // after it is shown.
    picture += std::string(1, '\0') + " tab\t.\r\n\x1a SAUCE00 after the end";
    write_file(dir.file("pic.ans"), picture);
    int result = -1;
    std::string out = captured_command("TYPE C:\\PIC.ANS", &result);
    EXPECT_EQ(result, 0);
    // Box characters come out as UTF-8, 0xC9 as E2 95 94. A dropped title loses only its ESC,
    // bracket and BEL, so its text remains. The last line is a closing colour reset.
    std::string want = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n"
                       "\x1b[1;31mRed\x1b[0m\r\n"
                       "\x1b[2J\x1b[10;5HAt\x1b[3C\x1b[K\r\n"
                       "0;evil title"
                       "bell bs ff nul tab\t.\r\n"
                       "\x1b[0m";
    EXPECT_EQ(out, want);
    for (char c : out) // no control character but the ones allowed
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n' || c == '\t' ||
                    c == 0x1b)
            << static_cast<int>(c);
}

TEST_F(ChildRunnerTest, TypeCommandForms) {
    write_file(dir.file("12.bbs"), "plain text\r\n");
    // A missing file gives 1 and no output. Text without escape sequences gets no closing reset,
    // unlike the picture above.
    struct {
        std::string line;
        int result;
        std::string out;
    } cases[] = {
        {"TYPE C:\\12.BBS", 0, "plain text\r\n"},
        {"  type   c:/12.bbs  ", 0, "plain text\r\n"},
        {"Type \"C:\\12.BBS\"", 0, "plain text\r\n"},
        {"TYPE C:\\13.BBS", 1, ""},
        {"TYPEC:\\12.BBS", 127, ""}, // not TYPE: the interpreter cannot find such a command
    };
    for (const auto &c : cases) {
        int result = -1;
        EXPECT_EQ(captured_command(c.line, &result), c.out) << c.line;
        EXPECT_EQ(result, c.result) << c.line;
    }
}

TEST(TypeFilter, SequencesSplitAcrossPiecesAreHandledTheSame) {
    std::string text = "a\x1b[1;32mgreen\x1b[?25l\x1b[40;1H\x1b]x\r\nb\xB0\x1b[0m\n\x1b";
    std::string whole;
    TypeFilter f;
    type_filter_feed(f, text, whole);
    type_filter_finish(f, whole);
    std::string pieces;
    TypeFilter g;
    // Feeding single bytes splits every sequence at every possible place, so any state kept
    // outside the filter object would make the two results differ.
    for (char c : text)
        type_filter_feed(g, std::string_view(&c, 1), pieces);
    type_filter_finish(g, pieces);
    EXPECT_EQ(pieces, whole);
    // The unfinished ESC at the end of the input vanishes, and type_filter_finish adds the final
    // reset.
    EXPECT_EQ(whole, "a\x1b[1;32mgreen\x1b[40;1Hx\r\nb\xE2\x96\x91\x1b[0m\r\n\x1b[0m");
}

TEST(TypeFilter, OverlongSequencesAreDropped) {
    // The first sequence is 43 bytes long and goes entirely, its final m included; the second is
    // 32 bytes and passes unchanged.
    std::string text = "\x1b[" + std::string(40, '1') + "mx\x1b[" + std::string(29, '1') + "my";
    std::string out;
    TypeFilter f;
    type_filter_feed(f, text, out);
    // No closing reset is expected, as the filter was fed but not finished.
    EXPECT_EQ(out, "x\x1b[" + std::string(29, '1') + "my");
}

} // namespace
