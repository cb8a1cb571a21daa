// The real program in batch runs, as cron starts it: no terminal, standard input from
// /dev/null or closed, output captured. Exit codes and messages of start-up and the batch end.
#include "e2e/support/daro_run.h"
#include "platform/dos_file.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test gets a demo board of its own with the program installed in it, runs the program there
// and checks the exit code, the captured output and what is left on disk. SetUp builds the board
// before it installs the program; run() turns the arguments and the kind of standard input into
// options and hands them to run_batch. A test that needs another environment makes the options
// itself. Because gtest creates a new fixture for each test, a test may delete or replace the
// database or the settings without disturbing the others.
class Batch : public ::testing::Test {
  protected:
    DemoBoard board;

    void SetUp() override {
        ASSERT_TRUE(board.build());
        ASSERT_TRUE(board.install_daro());
    }
    std::string database() const { return board.path() + "USER.DAT"; }

    // A run with these arguments and standard input.
    BatchResult run(const std::vector<std::string> &args, BatchInput input = BatchInput::DevNull) {
        BatchOptions options = daro_batch_options(board, args);
        options.input = input;
        return run_batch(options);
    }
};

// True when text holds part.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST_F(Batch, BatchOperationsEndWithZero) {
    struct Case {
        std::vector<std::string> args;
        BatchInput input;
        bool saves; // auto-save is on in the demo's settings; /NS turns it off for the run
    } cases[] = {
        {{"/E"}, BatchInput::DevNull, true},
        {{"/E30+"}, BatchInput::Closed, true},
        {{"/O"}, BatchInput::Closed, true},
        {{"-ONL+,C", "/PN-"}, BatchInput::DevNull, true},
        {{"/E", "/O", "/NS"}, BatchInput::Closed, false},
    };
    // Taken once, before the first run. The cases work one after another on the same board, so
    // each is held to the starting size.
    auto size = std::filesystem::file_size(database());
    for (const Case &c : cases) {
        BatchResult r = run(c.args, c.input);
        std::string what = c.args[0] + "\n" + r.describe();
        EXPECT_FALSE(r.timed_out) << what;
        EXPECT_EQ(r.exit_code, 0) << what;
        EXPECT_TRUE(has(r.out, "Quillmarsh User Editor v1.17 ")) << what;
        // The failing runs further down print an "Errorlevel" line for most codes; a run that ends
        // with 0 must not.
        EXPECT_FALSE(has(r.out, "Errorlevel")) << what;
        EXPECT_FALSE(has(r.out, "\x1b")) << "plain lines, no screen: " << what;
        // Comparing with c.saves checks both directions: the line must appear in the first four
        // cases and must be missing with /NS.
        EXPECT_EQ(has(r.out, "Saving Options... "), c.saves) << what;
        EXPECT_FALSE(has(r.out, "Record:")) << "the editor never shows: " << what;
        EXPECT_EQ(std::filesystem::file_size(database()), size) << what;
    }
}

TEST_F(Batch, MissingOpusVariableIsNotedAndTheConfiguredFileUsed) {
    BatchOptions options = daro_batch_options(board, {"/E"});
    // daro_batch_options sets OPUS for a run. This entry is the bare name without "=" and a value,
    // and the run must then report the variable as not set.
    options.env.push_back("OPUS");
    BatchResult r = run_batch(options);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(has(r.out, "\nOPUS Environment Variable NOT Set!\n  Using: C:\\OPUS.PRM\n"))
        << r.describe();
}

TEST_F(Batch, UnknownOptionPrintsTheUsageAndEndsWithOne) {
    // The bad option follows a good /E, so one unknown argument is enough to end the run with the
    // usage.
    for (const char *option : {"/X", "/V", "-vq", "hello"}) {
        BatchResult r = run({"/E", option});
        EXPECT_EQ(r.exit_code, 1) << option << "\n" << r.describe();
        EXPECT_TRUE(has(r.out, "\nUse as:\n  DARO [<opt>] [<opt>] [...]\n")) << r.describe();
        EXPECT_TRUE(has(r.out, "See documentation for more details.\n")) << r.describe();
        // Code 1 comes without an "Errorlevel" line here, unlike the code 1 of the missing
        // terminal below.
        EXPECT_FALSE(has(r.out, "Errorlevel")) << r.describe();
    }
}

TEST_F(Batch, MissingDatabaseEndsWithFour) {
    std::filesystem::remove(database());
    BatchResult r = run({"/E"}, BatchInput::Closed);
    // With standard input closed nobody can answer a question, so a run that asked and waited
    // would show up as a time-out.
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_TRUE(has(r.out, "Error: USER.DAT NOT Found\n")) << r.describe();
    EXPECT_TRUE(has(r.out, "\nErrorlevel: 4\n")) << r.describe();
    EXPECT_FALSE(has(r.out, "Create in Current Directory")) << "no question in a batch run";
    // The failed run must not leave a new, empty database behind either.
    EXPECT_FALSE(std::filesystem::exists(database()));
}

TEST_F(Batch, DatabaseThatCannotBeOpenedEndsWithFive) {
    // Held by the board for its own exclusive use.
    int fd = dos_open(database(), DOS_READ_WRITE | DOS_DENY_ALL, 0);
    ASSERT_GE(fd, 0);
    BatchResult r = run({"/E"});
    // The lock has to last until run_batch has returned, and it is released before the file is
    // replaced by a folder.
    dos_close(fd);
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(has(r.out, "Error: Opening ")) << r.describe();
    EXPECT_TRUE(has(r.out, "USER.DAT\n")) << r.describe();
    EXPECT_TRUE(has(r.out, "\nErrorlevel: 5\n")) << r.describe();

    // A folder where the file should be.
    std::filesystem::remove(database());
    // The name still exists, so the expected code is 5 for a failed opening and not 4 for a
    // missing database.
    std::filesystem::create_directory(database());
    r = run({"/O"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(has(r.out, "\nErrorlevel: 5\n")) << r.describe();
}

// The zap and the sort refuse to work while a caller is online on the board.
TEST_F(Batch, UserOnlineDuringABatchZapOrSortEndsWithEight) {
    for (const char *option : {"/Z", "/O"}) {
        std::filesystem::create_directories(board.path() + "STATUS");
        // The caller is copied from record 5 of the database itself. On the second pass the folder
        // already exists, which create_directories accepts.
        put_user_online(board.path() + "STATUS/", 1, read_record_at(database(), 5));
        BatchResult r = run({option});
        EXPECT_EQ(r.exit_code, 8) << option << "\n" << r.describe();
        EXPECT_TRUE(has(r.out, "Error: User Currently Online\n")) << r.describe();
        EXPECT_TRUE(has(r.out, "\nErrorlevel: 8\n")) << r.describe();
    }
}

TEST_F(Batch, FirstRunFromCronEndsWithAMessageInsteadOfWaiting) {
    // No configuration file anywhere: the installation dialog would need a terminal.
    std::filesystem::remove(board.path() + "DARO.INI");
    // Both inputs run on the same board. The second pass is still a first run only because the
    // first one must not have created DARO.INI.
    for (BatchInput input : {BatchInput::DevNull, BatchInput::Closed}) {
        BatchResult r = run({"/E"}, input);
        EXPECT_FALSE(r.timed_out) << r.describe();
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_TRUE(has(r.out, "The installation dialog of DARO needs a terminal")) << r.describe();
        EXPECT_TRUE(has(r.out, "Start DARO once at a terminal to create it.")) << r.describe();
        EXPECT_TRUE(has(r.out, "\nErrorlevel: 1\n")) << r.describe();
        EXPECT_FALSE(std::filesystem::exists(board.path() + "DARO.INI"));
    }
}

TEST_F(Batch, InstallOptionWithoutTerminalEndsWithOne) {
    // Kept to show that the refused installation leaves the settings exactly as they were.
    std::string before = read_file(board.path() + "DARO.INI");
    BatchResult r = run({"/I"});
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(has(r.out, "The installation dialog of DARO needs a terminal")) << r.describe();
    EXPECT_EQ(read_file(board.path() + "DARO.INI"), before);
}

} // namespace
