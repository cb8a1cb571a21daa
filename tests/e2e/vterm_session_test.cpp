// The terminal harness itself, proven with small shell scripts.
#include "e2e/support/vterm_session.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

namespace {

// A session running one shell script.
std::unique_ptr<VtermSession> shell(const std::string &script,
                                    const std::vector<std::string> &env = {},
                                    const std::string &workdir = "") {
    SessionOptions options;
    options.path = "/bin/sh";
    // The script is a single argument to -c, so its quotes and backslashes reach the shell
    // unchanged. A closing "read x" in a script keeps the shell alive, because a wait for text
    // that has not appeared fails as soon as the program ends.
    options.args = {"-c", script};
    options.env = env;
    options.workdir = workdir;
    return std::make_unique<VtermSession>(options);
}

TEST(VtermSession, StartsAtEightyByTwentyFiveWithXtermType) {
    auto s = shell("stty size; echo \"term=$TERM\"; read x");
    ASSERT_TRUE(s->started()) << s->start_error();
    // stty prints rows before columns, the reverse of the (column, row) order used by the session.
    ASSERT_TRUE(s->wait_for_text_at(1, 1, "25 80"));
    ASSERT_TRUE(s->wait_for_text_at(1, 2, "term=xterm-256color"));
    EXPECT_EQ(s->columns(), 80);
    EXPECT_EQ(s->rows(), 25);
}

TEST(VtermSession, ReadsATypedLine) {
    auto s = shell("printf 'Name? '; read x; echo \"Got [$x]\"; exit 0");
    ASSERT_TRUE(s->wait_for_text("Name? "));
    // The prompt fills columns 1 to 6, its blank included, so the cursor rests on column 7.
    EXPECT_EQ(s->cursor_column(), 7);
    EXPECT_EQ(s->cursor_row(), 1);
    s->type("hello world");
    s->press(Key::Enter);
    ASSERT_TRUE(s->wait_for_text_at(1, 2, "Got [hello world]"));
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->exit_code(), 0);
    // Six prompt characters and eleven typed ones make the 17 compared. The script never prints
    // the typed text on this row; the terminal's own echo puts it there.
    EXPECT_EQ(s->row_text(1).substr(0, 17), "Name? hello world") << "the terminal echoes";
}

// SGR sequences as the renderer sends them, and the PC attribute a cell stands for.
struct SgrCase {
    // Only the parameters; the loop that builds the script adds the escape prefix and the final m.
    const char *sgr;
    int pc_attr;
    // These are the cell's raw flags, kept apart from pc_attr because different flags can give one
    // attribute: 0x1A comes from bold green as well as from bright green without bold.
    bool bold, blink, underline, reverse;
};

TEST(VtermSession, CellColoursReadAsPcAttributes) {
    // Each entry starts with 0 so that nothing carries over from the cell before. The terminal
    // palette and the PC attribute number colours differently: in "0;93;41;5" bright yellow
    // becomes 0x0E, red (palette 1) becomes 4 in bits 4-6, and blink sets bit 7, so 0x40 + 0x0E +
    // 0x80 = 0xCE.
    const SgrCase cases[] = {
        {"0;30;47", 0x70, false, false, false, false},  // black on light grey: a frame border
        {"0;1;32;44", 0x1A, true, false, false, false}, // bright green by bold, on blue
        {"0;92;44", 0x1A, false, false, false, false},  // bright green by the bright palette
        {"0;93;41;5", 0xCE, false, true, false, false}, // yellow on red, blinking
        {"0;33", 0x06, false, false, false, false},     // brown
        {"0;36;45", 0x53, false, false, false, false},  // cyan on magenta
        {"0;90", 0x08, false, false, false, false},     // dark grey
        {"0;37;104", 0x97, false, false, false, false}, // a bright background counts as bit 7
        {"0;4", 0x07, false, false, true, false},       // underlined default colours
        {"0;7", 0x70, false, false, false, true},       // reverse video of the defaults
        {"0", 0x07, false, false, false, false},        // default colours
        {"0;38;5;200", -1, false, false, false, false}, // outside the 16 PC colours
    };
    // One X is printed per case, so the case at index i lands in column i + 1 of row 1. The
    // doubled backslashes leave \033 for the shell's printf to decode.
    std::string script = "printf '";
    for (const SgrCase &c : cases)
        script += std::string("\\033[") + c.sgr + "mX";
    script += "\\033[0m|end\\n'; read x";
    auto s = shell(script);
    // The marker is printed after the last X, so once it shows, all the cells before it are in
    // place.
    ASSERT_TRUE(s->wait_for_text("|end"));
    int column = 1;
    for (const SgrCase &c : cases) {
        CellView cell = s->cell(column++, 1);
        SCOPED_TRACE(c.sgr);
        EXPECT_EQ(cell.ch, U'X');
        EXPECT_EQ(cell.pc_attr(), c.pc_attr);
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.blink, c.blink);
        EXPECT_EQ(cell.underline, c.underline);
        EXPECT_EQ(cell.reverse, c.reverse);
    }
}

TEST(VtermSession, Cp437GlyphsArriveAsUnicode) {
    // Box corners and lines, a shade, a smiley (the glyph of 0x01) and a middle dot.
    auto s = shell("printf '\\342\\225\\224\\342\\225\\220\\342\\225\\227\\342\\226\\222"
                   "\\342\\230\\272\\302\\267\\n'; read x");
    ASSERT_TRUE(s->wait_for_text("╔═╗▒☺·"));
    // The script spells out UTF-8 in octal: \342\225\224 is E2 95 94, which decodes to U+2554.
    EXPECT_EQ(s->cell(1, 1).ch, 0x2554u);
    EXPECT_EQ(s->cell(2, 1).ch, 0x2550u);
    EXPECT_EQ(s->cell(3, 1).ch, 0x2557u);
    EXPECT_EQ(s->cell(4, 1).ch, 0x2592u);
    EXPECT_EQ(s->cell(5, 1).ch, 0x263Au);
    EXPECT_EQ(s->cell(6, 1).ch, 0x00B7u);
    EXPECT_EQ(s->text_at(1, 1, 3), "╔═╗");
    EXPECT_EQ(s->cell(1, 1).cp437(), 0xC9);
    // Seven cells are read but only six were printed; the seventh is empty and comes back as a
    // blank, 0x20.
    EXPECT_EQ(s->cp437_at(1, 1, 7), "\xC9\xCD\xBB\xB1\x01\xFA ");
    // With a timeout of 0 the wait can only pass on what has already been read.
    EXPECT_TRUE(s->wait_for_cp437_at(2, 1, "\xCD\xBB", 0));
    EXPECT_EQ(s->cell(7, 1).ch, U' ') << "an empty cell reads as a space";
}

TEST(VtermSession, GlyphOutsideTheCodePage) {
    // Unlike the test above, single backslashes let the compiler make the bytes E2 82 AC, so
    // printf receives the character itself.
    auto s = shell("printf 'a\342\202\254b\n'; read x"); // the euro sign
    ASSERT_TRUE(s->wait_for_text("a€b"));
    EXPECT_EQ(s->cell(2, 1).cp437(), -1);
    // The length is given because the 0x00 standing for the euro sign would otherwise end the
    // string after "a".
    EXPECT_EQ(s->cp437_at(1, 1, 3), std::string("a\0b", 3));
}

// A named key and the bytes an xterm sends for it.
struct KeyCase {
    const char *name;
    // A callable lets named keys, Ctrl, Alt and plain bytes share one table.
    std::function<void(VtermSession &)> send;
    const char *hex; // as od -An -tx1 prints it
};

TEST(VtermSession, KeysArriveAsXtermSequences) {
    // The inner lambda holds its own copy of k, since it is called long after this helper has
    // returned.
    auto key = [](Key k) { return [k](VtermSession &s) { s.press(k); }; };
    const KeyCase cases[] = {
        {"Up", key(Key::Up), "1b 5b 41"},
        {"Down", key(Key::Down), "1b 5b 42"},
        {"Right", key(Key::Right), "1b 5b 43"},
        {"Left", key(Key::Left), "1b 5b 44"},
        {"Home", key(Key::Home), "1b 5b 48"},
        {"End", key(Key::End), "1b 5b 46"},
        {"Ins", key(Key::Ins), "1b 5b 32 7e"},
        {"Del", key(Key::Del), "1b 5b 33 7e"},
        {"PageUp", key(Key::PageUp), "1b 5b 35 7e"},
        {"F1", key(Key::F1), "1b 4f 50"},
        {"F2", key(Key::F2), "1b 4f 51"},
        {"F6", key(Key::F6), "1b 5b 31 37 7e"},
        {"F9", key(Key::F9), "1b 5b 32 30 7e"},
        {"F12", key(Key::F12), "1b 5b 32 34 7e"},
        {"Ctrl+Left", key(Key::CtrlLeft), "1b 5b 31 3b 35 44"},
        {"Ctrl+Right", key(Key::CtrlRight), "1b 5b 31 3b 35 43"},
        {"Esc", key(Key::Esc), "1b"},
        {"Enter", key(Key::Enter), "0d"},
        {"Tab", key(Key::Tab), "09"},
        {"Backspace", key(Key::Backspace), "7f"},
        {"Ctrl+A", [](VtermSession &s) { s.ctrl('A'); }, "01"},
        {"Ctrl+z", [](VtermSession &s) { s.ctrl('z'); }, "1a"},
        {"Alt+X", [](VtermSession &s) { s.alt('x'); }, "1b 78"},
        {"bytes", [](VtermSession &s) { s.type("a\x7f"); }, "61 7f"},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // n bytes print as 3n - 1 characters, two digits each with blanks between: "1b 5b 41" has
        // 8, and (8 + 1) / 3 = 3. od must be told the exact count, or it would go on waiting for
        // input and print nothing.
        int count = static_cast<int>((std::string(c.hex).size() + 1) / 3);
        // Raw mode delivers each byte at once and unaltered; otherwise 0d would turn into a
        // newline, and 7f and 1a would act as erase and suspend. Without -echo off, the typed
        // bytes would also appear on the screen.
        auto s = shell("stty raw -echo; echo ready; od -An -tx1 -N" + std::to_string(count) +
                       "; read x");
        // "ready" is printed after stty has run, so no key is sent while the terminal is still in
        // line mode.
        ASSERT_TRUE(s->wait_for_text("ready"));
        c.send(*s);
        EXPECT_TRUE(s->wait_for_text(c.hex));
    }
}

TEST(VtermSession, AnswersTheCursorPositionRequest) {
    // The script moves to row 3, column 7 and asks for the position. The answer is six bytes,
    // hence -N6. od starts its line with a blank at column 7, which puts the first digit in column
    // 8.
    auto s = shell("stty raw -echo; printf '\\033[3;7H\\033[6n'; od -An -tx1 -N6; read x");
    ASSERT_TRUE(s->wait_for_text_at(8, 3, "1b 5b 33 3b 37 52")) << "ESC [ 3 ; 7 R";
}

TEST(VtermSession, ResizeReachesTheProgram) {
    // The trap is set before "ready" is printed, so the signal cannot arrive too early. A shell
    // may return from read when a trapped signal comes in; the second read then keeps it running.
    auto s = shell("trap 'stty size' WINCH; echo ready; read x; read x");
    ASSERT_TRUE(s->wait_for_text("ready"));
    s->resize(100, 30);
    EXPECT_EQ(s->columns(), 100);
    EXPECT_EQ(s->rows(), 30);
    ASSERT_TRUE(s->wait_for_text("30 100"));
}

TEST(VtermSession, ExitCodesAndSignals) {
    const struct {
        const char *script;
        // The last script kills its own shell, so this is a real death by signal, reported as 128
        // + 15 = 143.
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        auto s = shell(c.script);
        ASSERT_TRUE(s->wait_exit());
        EXPECT_TRUE(s->exited());
        EXPECT_EQ(s->exit_code(), c.code);
    }
}

TEST(VtermSession, LastOutputIsOnTheScreenAfterExit) {
    auto s = shell("printf '\\033[2;1Hlast words'; exit 5");
    // No wait for the text comes first, so wait_exit itself must have read the output to its end.
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->exit_code(), 5);
    EXPECT_EQ(s->text_at(1, 2, 10), "last words");
}

TEST(VtermSession, EnvironmentAndWorkingFolder) {
    TempDir dir;
    // The form ${NAME-unset} without a colon yields "unset" only for a variable that does not
    // exist; one that was merely emptied would print nothing. The slash after pwd matches the one
    // that ends dir.path.
    auto s = shell("echo \"[$DARO_E2E_PROBE|${DARO_E2E_GONE-unset}|$(pwd)/]\"; read x",
                   {"DARO_E2E_PROBE=hello", "DARO_E2E_GONE"}, dir.path);
    ASSERT_TRUE(s->wait_for_text("[hello|unset|" + dir.path + "]"));
}

TEST(VtermSession, ProgramThatCannotRunEndsWith127) {
    SessionOptions options;
    options.path = "/nonexistent/daro-e2e-program";
    VtermSession s(options);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 127);
    EXPECT_TRUE(s.contains("cannot execute /nonexistent/daro-e2e-program"));
}

TEST(VtermSession, FailedWaitShowsTheScreen) {
    auto s = shell("echo visible-line; read x");
    ASSERT_TRUE(s->wait_for_text("visible-line"));
    // The shell still sits in read, so this wait fails by running out of time and not because the
    // program ended.
    testing::AssertionResult r = s->wait_for_text("never shown", 100);
    EXPECT_FALSE(r);
    std::string message = r.message();
    EXPECT_NE(message.find("waited 100 ms for \"never shown\""), std::string::npos) << message;
    EXPECT_NE(message.find(" 1 |visible-line"), std::string::npos) << message;
    EXPECT_NE(message.find("cursor at column 1, row 2"), std::string::npos) << message;
}

TEST(VtermSession, WaitOnAnEndedProgramFailsAtOnce) {
    auto s = shell("echo bye");
    auto begin = std::chrono::steady_clock::now();
    // The timeout is twice the limit checked below: a wait that sat out its 20 seconds fails the
    // test, while a slow machine still has 10 seconds to notice the end.
    testing::AssertionResult r = s->wait_for_text("never shown", 20000);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("ended (exit code 0)"), std::string::npos)
        << r.message();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

TEST(VtermSession, WaitExitFailsWhileTheProgramRuns) {
    auto s = shell("echo waiting; read x");
    ASSERT_TRUE(s->wait_for_text("waiting"));
    testing::AssertionResult r = s->wait_exit(100);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("for the program to end"), std::string::npos);
    EXPECT_FALSE(s->exited());
}

TEST(VtermSession, CursorVisibilityAndBells) {
    auto s = shell("printf '\\a\\a\\a\\033[?25l\\033[10;20Hhere'; read x");
    // "here" is printed last, so the bells and the hidden cursor have been handled once it shows.
    // Its four letters fill columns 20 to 23, leaving the cursor on 24.
    ASSERT_TRUE(s->wait_for_text_at(20, 10, "here"));
    EXPECT_EQ(s->cursor_column(), 24);
    EXPECT_EQ(s->cursor_row(), 10);
    EXPECT_FALSE(s->cursor_visible());
    EXPECT_EQ(s->bell_count(), 3);
    EXPECT_FALSE(s->alt_screen());
}

TEST(VtermSession, CursorShape) {
    auto s =
        shell("printf '\\033[3 q'; echo underline; read x; printf '\\033[1 q'; echo block; read x");
    // Each shape sequence precedes its word, so seeing the word means the shape has been applied.
    ASSERT_TRUE(s->wait_for_text("underline"));
    EXPECT_FALSE(s->cursor_block());
    s->type("\r");
    ASSERT_TRUE(s->wait_for_text("block"));
    EXPECT_TRUE(s->cursor_block());
}

TEST(VtermSession, TypingMoreThanTheTerminalBuffers) {
    auto s = shell("stty raw -echo; echo ready; head -c 20000 | wc -c; read x");
    ASSERT_TRUE(s->wait_for_text("ready"));
    // This is more than a Linux terminal's input queue holds, so the bytes cannot go over in one
    // write; the count from wc shows whether any were lost on the way.
    s->type(std::string(20000, 'k'));
    ASSERT_TRUE(s->wait_for_text("20000"));
}

TEST(VtermSession, EndsARunningProgramWhenDestroyed) {
    int pid;
    {
        // exec puts sleep in the shell's place under the same pid, so the pid checked below is
        // that of the program still running.
        auto s = shell("echo started; exec sleep 60");
        ASSERT_TRUE(s->wait_for_text("started"));
        pid = s->pid();
    }
    errno = 0;
    // Signal 0 only asks whether the process exists. A child that was killed but not yet reaped
    // would still count as existing, so ESRCH proves that the destructor did both.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
