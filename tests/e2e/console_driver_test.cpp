// The console modules in a real terminal, through the console driver: frames and their
// colours, the line editor, number entry, Yes/No answers and the inactivity time-out, seen as a
// person at an xterm sees them.
#include "e2e/support/vterm_session.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The driver started in an 80 x 25 terminal with its arguments.
std::unique_ptr<VtermSession> start_driver(const TempDir &dir,
                                           const std::vector<std::string> &args = {}) {
    SessionOptions options;
    options.path = CONSOLE_DRIVER_BINARY;
    options.args = args;
    options.env = {"DARO_PAUSE_SCALE=0"};
    options.workdir = dir.path;
    return std::make_unique<VtermSession>(options);
}

// Waits until the line editor shows the field after "Name: ". The editor throws away keys
// typed before it starts, and the prompt may reach the screen before that, so a test types
// only once the field is drawn (which the editor does after throwing them away).
testing::AssertionResult wait_for_name_field(VtermSession &s, const std::string &text = "SMITH") {
    std::string expected = "Name: " + text;
    int length = 6 + static_cast<int>(text.size());
    return s.wait_until([&s, expected, length] { return s.text_at(1, 25, length) == expected; },
                        "the field \"" + expected + "\" on the status line");
}

// Answers the number and the Yes/No question, then waits for the result line.
testing::AssertionResult finish_questions(VtermSession &s, const std::string &number,
                                          const std::string &answer, const std::string &result) {
    testing::AssertionResult r = s.wait_for_text_at(1, 25, "Number: ");
    if (!r) return r;
    s.type(number);
    r = s.wait_for_text_at(1, 25, "Keep it? [Y/n] ");
    if (!r) return r;
    s.type(answer);
    return s.wait_for_text_at(1, 25, result);
}

// Ends the driver with a key and expects exit code 0.
void expect_clean_end(VtermSession &s) {
    s.type("x");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 0) << s.dump();
}

// The attribute of a cell, with the screen shown when it differs.
void expect_attr(const VtermSession &s, int column, int row, int attr) {
    EXPECT_EQ(s.cell(column, row).pc_attr(), attr) << "cell (" << column << ", " << row << ")\n"
                                                   << s.dump() << s.dump_attrs();
}

TEST(ConsoleDriver, FrameIsDrawnInItsColours) {
    TempDir dir;
    auto s = start_driver(dir);
    ASSERT_TRUE(s->wait_for_text_at(12, 7, "Console driver"));
    ASSERT_TRUE(wait_for_name_field(*s));

    // Corners and lines of the double frame, black on light grey.
    EXPECT_EQ(s->cp437_at(10, 5, 3), "\xC9\xCD\xCD");
    EXPECT_EQ(s->cp437_at(68, 5, 3), "\xCD\xCD\xBB");
    EXPECT_EQ(s->cp437_at(10, 15, 2), "\xC8\xCD");
    EXPECT_EQ(s->cp437_at(70, 15, 1), "\xBC");
    for (int row = 6; row <= 14; ++row) {
        EXPECT_EQ(s->cell(10, row).cp437(), 0xBA) << "row " << row;
        EXPECT_EQ(s->cell(70, row).cp437(), 0xBA) << "row " << row;
        expect_attr(*s, 10, row, 0x70);
        expect_attr(*s, 70, row, 0x70);
    }
    for (int column : {10, 11, 40, 69, 70}) {
        expect_attr(*s, column, 5, 0x70);
        expect_attr(*s, column, 15, 0x70);
    }
    // The interior, bright green on blue, text included.
    for (int column : {11, 12, 25, 69})
        expect_attr(*s, column, 7, 0x1A);
    expect_attr(*s, 11, 6, 0x1A);
    expect_attr(*s, 69, 14, 0x1A);
    EXPECT_EQ(s->cell(11, 6).ch, U' ');
    // The shadow to the right and below, dark grey; outside it the field stays grey on black.
    expect_attr(*s, 71, 6, 0x08);
    expect_attr(*s, 72, 15, 0x08);
    expect_attr(*s, 12, 16, 0x08);
    expect_attr(*s, 72, 16, 0x08);
    expect_attr(*s, 71, 5, 0x07);
    expect_attr(*s, 11, 16, 0x07);
    expect_attr(*s, 73, 10, 0x07);
}

TEST(ConsoleDriver, FieldIsShownInYellowWithTheCursorOnIt) {
    TempDir dir;
    auto s = start_driver(dir);
    ASSERT_TRUE(wait_for_name_field(*s));
    for (int column = 7; column <= 11; ++column)
        expect_attr(*s, column, 25, 0x0E);
    EXPECT_EQ(s->cursor_column(), 7);
    EXPECT_EQ(s->cursor_row(), 25);
    EXPECT_TRUE(s->cursor_visible());

    s->type("jo");
    ASSERT_TRUE(s->wait_until([&] { return s->text_at(7, 25, 6) == "Jo    "; },
                              "the old text replaced by Jo"));
    ASSERT_TRUE(s->wait_until([&] { return s->cursor_column() == 9; }, "the cursor after Jo"));
    expect_attr(*s, 7, 25, 0x0E);
    expect_attr(*s, 8, 25, 0x0E);
}

TEST(ConsoleDriver, InsShowsTheBlockCursor) {
    TempDir dir;
    auto s = start_driver(dir);
    ASSERT_TRUE(wait_for_name_field(*s));
    EXPECT_FALSE(s->cursor_block()) << "overwrite mode: the normal cursor";
    s->press(Key::Ins);
    ASSERT_TRUE(s->wait_until([&] { return s->cursor_block(); }, "the block cursor"));
    s->press(Key::Ins);
    ASSERT_TRUE(s->wait_until([&] { return !s->cursor_block(); }, "the normal cursor"));
    s->press(Key::Ins);
    ASSERT_TRUE(s->wait_until([&] { return s->cursor_block(); }, "the block cursor again"));
    s->press(Key::Enter);
    ASSERT_TRUE(s->wait_for_text_at(1, 25, "Number: "));
    EXPECT_FALSE(s->cursor_block()) << "the normal cursor is back after the edit";
}

// Keys typed into the name field holding SMITH, and what the editor makes of them.
struct EditCase {
    const char *name;
    std::vector<std::string> args;
    std::function<void(VtermSession &)> keys;
    const char *result; // the start of the result line
};

TEST(ConsoleDriver, LineEditorKeys) {
    auto press = [](VtermSession &s, std::initializer_list<Key> keys) {
        for (Key k : keys)
            s.press(k);
    };
    const EditCase cases[] = {
        {"typing at once replaces the text",
         {},
         [](VtermSession &s) { s.type("jo\r"); },
         "edit 1 [Jo]"},
        {"Enter alone keeps it", {}, [](VtermSession &s) { s.type("\r"); }, "edit 0 [SMITH]"},
        {"a moving key first keeps it, overwrite mode",
         {},
         [&](VtermSession &s) {
             press(s, {Key::Right});
             s.type("j\r");
         },
         "edit 1 [SjITH]"},
        {"Ins inserts",
         {},
         [&](VtermSession &s) {
             press(s, {Key::Ins, Key::Right});
             s.type("x\r");
         },
         "edit 1 [SxMITH]"},
        {"End and Backspace",
         {},
         [&](VtermSession &s) {
             press(s, {Key::End, Key::Backspace, Key::Backspace, Key::Enter});
         },
         "edit 1 [SMI]"},
        {"Home, and a capital in the first cell",
         {},
         [&](VtermSession &s) {
             press(s, {Key::End});
             s.type("y");
             press(s, {Key::Home});
             s.type("z\r");
         },
         "edit 1 [ZMITHy]"},
        {"Del",
         {},
         [&](VtermSession &s) {
             press(s, {Key::Del, Key::Enter});
         },
         "edit 1 [MITH]"},
        {"F6 cuts the rest",
         {},
         [&](VtermSession &s) {
             press(s, {Key::Right, Key::F6, Key::Enter});
         },
         "edit 1 [S]"},
        {"one space clears the field", {}, [](VtermSession &s) { s.type(" \r"); }, "edit 1 []"},
        {"a full field overwrites in insert mode",
         {"--size", "6"},
         [&](VtermSession &s) {
             press(s, {Key::Ins});
             s.type("x\r");
         },
         "edit 1 [XMITH]"},
        {"capitalise after blanks and stops, not after - or '",
         {"--capitalise"},
         [](VtermSession &s) { s.type("mary-jo o'neil st.x\r"); },
         "edit 1 [Mary-jo O'neil St.X]"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto s = start_driver(dir, c.args);
        ASSERT_TRUE(wait_for_name_field(*s));
        c.keys(*s);
        ASSERT_TRUE(finish_questions(*s, "42\r", "y", std::string(c.result) + " number 42"));
        expect_clean_end(*s);
    }
}

TEST(ConsoleDriver, EscLeavesTheTextAlone) {
    TempDir dir;
    auto s = start_driver(dir);
    ASSERT_TRUE(wait_for_name_field(*s));
    s->type("abc");
    ASSERT_TRUE(s->wait_for_text_at(7, 25, "Abc"));
    s->press(Key::Esc);
    ASSERT_TRUE(finish_questions(*s, "7\r", "n", "edit -1 [SMITH] number 7 answer N"));
    expect_clean_end(*s);
}

// Keys typed at the number prompt and the Yes/No question, and the result.
struct AnswerCase {
    const char *number;
    const char *answer;
    const char *result;
};

TEST(ConsoleDriver, NumbersAndAnswers) {
    const AnswerCase cases[] = {
        {"42\r", "y", "number 42 answer Y"},
        {"4a-2\r", "Y", "number 42 answer Y"}, // other keys are ignored
        {"439\x7f"
         "2\r",
         "N", "number 432 answer N"},                    // Backspace takes back a digit
        {"123456\r", "\r", "number 12345 answer Enter"}, // five digits at most
        {"70000\r", "\x1b", "number 4464 answer Esc"},   // the low 16 bits
        {"\r", "xqy", "number -2 answer Y"},             // empty; keys outside Y/N/Enter/Esc wait
        {"\x1b", "n", "number -1 answer N"},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.number);
        TempDir dir;
        auto s = start_driver(dir);
        ASSERT_TRUE(wait_for_name_field(*s));
        s->type("\r");
        ASSERT_TRUE(
            finish_questions(*s, c.number, c.answer, std::string("edit 0 [SMITH] ") + c.result));
        expect_clean_end(*s);
    }
}

TEST(ConsoleDriver, NumberEntryEchoesAndRubsOut) {
    TempDir dir;
    auto s = start_driver(dir);
    ASSERT_TRUE(wait_for_name_field(*s));
    s->type("\r");
    ASSERT_TRUE(s->wait_for_text_at(1, 25, "Number: "));
    s->type("439");
    ASSERT_TRUE(s->wait_for_text_at(9, 25, "439"));
    s->press(Key::Backspace);
    ASSERT_TRUE(s->wait_until([&] { return s->text_at(9, 25, 3) == "43 "; }, "the 9 rubbed out"));
    EXPECT_EQ(s->cursor_column(), 11);
}

TEST(ConsoleDriver, YesNoIgnoresExtendedKeys) {
    TempDir dir;
    auto s = start_driver(dir);
    ASSERT_TRUE(wait_for_name_field(*s));
    s->type("\r");
    ASSERT_TRUE(s->wait_for_text_at(1, 25, "Number: "));
    s->type("1\r");
    ASSERT_TRUE(s->wait_for_text_at(1, 25, "Keep it? [Y/n] "));
    s->press(Key::Up);
    s->press(Key::F1);
    s->type("n");
    ASSERT_TRUE(s->wait_for_text_at(1, 25, "edit 0 [SMITH] number 1 answer N"));
    expect_clean_end(*s);
}

TEST(ConsoleDriver, InactivityEndsTheRunWithCode1) {
    TempDir dir;
    auto s = start_driver(dir, {"--inactivity", "1"});
    ASSERT_TRUE(wait_for_name_field(*s));
    ASSERT_TRUE(s->wait_for_text("Inactive for 1 seconds..."));
    ASSERT_TRUE(s->wait_exit());
    EXPECT_EQ(s->exit_code(), 1) << s->dump();
    EXPECT_TRUE(s->contains("Errorlevel: 1")) << s->dump();
    EXPECT_GE(s->bell_count(), 1) << "the warning bell";
}

TEST(ConsoleDriver, BiosMethodShowsTheSameScreen) {
    TempDir dir;
    auto s = start_driver(dir, {"--method", "bios"});
    ASSERT_TRUE(s->wait_for_text_at(12, 7, "Console driver"));
    ASSERT_TRUE(wait_for_name_field(*s));
    EXPECT_EQ(s->cp437_at(10, 5, 2), "\xC9\xCD");
    expect_attr(*s, 10, 5, 0x70);
    expect_attr(*s, 12, 7, 0x1A);
    s->type("jo\r");
    ASSERT_TRUE(finish_questions(*s, "5\r", "y", "edit 1 [Jo] number 5 answer Y"));
    expect_clean_end(*s);
}

TEST(ConsoleDriver, MonoMethodShowsAttributesAsTheMonochromeAdapter) {
    TempDir dir;
    auto s = start_driver(dir, {"--method", "mono"});
    ASSERT_TRUE(s->wait_for_text_at(12, 7, "Console driver"));
    ASSERT_TRUE(wait_for_name_field(*s));
    CellView border = s->cell(10, 5);
    EXPECT_TRUE(border.reverse) << "light grey background: reverse video";
    EXPECT_EQ(border.fg, -1);
    EXPECT_EQ(border.bg, -1);
    CellView inside = s->cell(12, 7);
    EXPECT_TRUE(inside.bold) << "bright foreground: intensity";
    EXPECT_FALSE(inside.reverse);
    EXPECT_EQ(inside.fg, -1);
    EXPECT_TRUE(s->cell(7, 25).bold) << "the field";
}

TEST(ConsoleDriver, DosMethodUsesTheTeletypeEditor) {
    const struct {
        const char *keys;
        const char *result;
    } cases[] = {
        {"jo\r", "edit 1 [Jo]"},
        {"\r", "edit 0 [SMITH]"},
        {"\x0c", "edit 1 []"}, // Ctrl+L confirms an empty entry
        {"ab\x7f"
         "c\r",
         "edit 1 [Ac]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        TempDir dir;
        auto s = start_driver(dir, {"--method", "dos"});
        ASSERT_TRUE(s->wait_for_text("Console driver"));
        // Nothing shows when the teletype editor starts; the driver sends the screen just
        // before the prompt, so the prompt arrives with the editor's first key wait.
        ASSERT_TRUE(s->wait_until([&] { return s->contains("Name: "); }, "the name prompt"));
        EXPECT_FALSE(s->contains("Name: SMITH")) << "the old value is not shown";
        EXPECT_EQ(s->cp437_at(10, 5, 2), "\xC9\xCD");
        expect_attr(*s, 10, 5, 0x07); // only characters are sent
        expect_attr(*s, 12, 7, 0x07);
        s->type(c.keys);
        ASSERT_TRUE(s->wait_for_text("Number: "));
        s->type("3\r");
        ASSERT_TRUE(s->wait_for_text("Keep it? [Y/n] "));
        s->type("y");
        ASSERT_TRUE(s->wait_for_text(std::string(c.result) + " number 3 answer Y"));
        expect_clean_end(*s);
    }
}

} // namespace
