/*
 * Drives console output from the program's calls to the bytes a terminal gets. Images and console
 * text change an emulated text screen, and a flush sends the differences; Screen pairs a Program
 * with a capture of those bytes, and VtModel replays them so that both sides can be compared.
 * Option flags choose the direct, BIOS or DOS method, while a batch run writes plain text to
 * standard output instead. Since changes wait for a flush, tests that read the bytes flush first
 * unless the call under test has to send by itself. Two tests use a child process on a
 * pseudo-terminal to check modes and resizing.
 */
#include "console/key_input.h"
#include "console/screen_output.h"
#include "editor/help_screens.h"
#include "platform/text_screen.h"
#include "program.h"
#include "support/control_texts.h"
#include "support/key_script.h"
#include "support/pty_child.h"
#include "support/records.h"
#include "support/scratch_dir.h"
#include "support/screen_capture.h"
#include "support/test_program.h"
#include "support/vt_model.h"
#include "userdb/record_screen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Each set includes OPT_VIDEO_FORCED, because a mode bit without it is ignored and the method
// falls back to autodetection.
constexpr uint16_t COLOUR = OPT_VIDEO_FORCED | OPT_VIDEO_COLOR;
constexpr uint16_t BIOS = OPT_VIDEO_FORCED | OPT_VIDEO_BIOS;
constexpr uint16_t DOS = OPT_VIDEO_FORCED | OPT_VIDEO_DOS;

// A program at a captured 80 x 25 colour terminal (or another size).
struct Screen {
    std::unique_ptr<Program> prog = make_program();
    ScreenCapture capture;
    explicit Screen(uint16_t flags = COLOUR, int columns = 80, int rows = 25) {
        prog->config.option_flags = flags;
        attach_screen_capture(*prog, capture, columns, rows);
    }
    Program &p() { return *prog; }
    TextScreen &text() { return prog->screen.text; }
    // Takes positions counted from 1, as the console functions do, while text_screen_cell counts
    // from 0. The pointer is used unchecked, so the position must be on the screen.
    const TextCell &cell(int column, int row) {
        return *text_screen_cell(prog->screen.text, column - 1, row - 1);
    }
};

// An image where every row is recognisable: row r holds 'A' + r - 1 in attribute 0x10 + r,
// column 80 holds '|', row 25 holds 'Q' (a letter no other row has).
ScreenImage pattern_image() {
    ScreenImage image;
    for (int row = 1; row <= 25; row++)
        for (int column = 1; column <= 80; column++) {
            uint8_t *cell = &image.cells[((row - 1) * 80 + column - 1) * 2];
            cell[0] = static_cast<uint8_t>(column == 80 ? '|' : row == 25 ? 'Q' : 'A' + row - 1);
            // Row 17 would get 'A' + 16 = 'Q', so it takes 'R' and looks like row 18. This is why
            // tests below add (row == 17) to the letter they expect.
            if (row == 17 && column != 80) cell[0] = 'R'; // 'Q' is row 25's only
            // Attributes run from 0x11 in row 1 to 0x29 in row 25, so rows 17 and 18 still differ
            // in colour.
            cell[1] = static_cast<uint8_t>(0x10 + row);
        }
    return image;
}

// Empty when the screen's cells 1..80 x 1..25 hold the image.
std::string compare_screen(Screen &s, const ScreenImage &image, int rows = 25) {
    // Callers pass 24 rows after present_work_image, which blanks the status line in row 25 once
    // the image is drawn.
    for (int row = 1; row <= rows; row++)
        for (int column = 1; column <= 80; column++) {
            const TextCell &got = s.cell(column, row);
            if (got.ch != image_char(image, column, row) ||
                got.attr != image_attr(image, column, row))
                return "differs at " + std::to_string(column) + "," + std::to_string(row);
        }
    return "";
}

// The characters of a model terminal's row y (0-based), count from the first column.
std::string screen_row_text(VtModel &vt, int y, int count) {
    std::string text;
    for (int x = 0; x < count; x++)
        text += static_cast<char>(vt.at(x, y).ch);
    return text;
}

// Everything written to standard output while f runs.
std::string capture_stdout(const std::function<void()> &f) {
    // Text already buffered must go out first, or it would land in the temporary file and be taken
    // for output of f.
    std::fflush(stdout);
    int saved = dup(1);
    FILE *tmp = std::tmpfile();
    // Redirecting the descriptor catches stdio text as well as direct writes to descriptor 1.
    dup2(fileno(tmp), 1);
    f();
    // This flush has to come before descriptor 1 is put back; later, the buffered text would go to
    // the real standard output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    // Descriptor 1 shared its file position with tmp, which now stands at the end of the text.
    std::rewind(tmp);
    int c;
    while ((c = std::fgetc(tmp)) != EOF)
        out += static_cast<char>(c);
    std::fclose(tmp);
    return out;
}

// The two mono columns are the expected screen_mono results: first with a colour terminal and
// NO_COLOR unset, then with a colourless terminal or with NO_COLOR set.
struct MethodCase {
    uint16_t flags;
    OutputMethod method;
    bool mono_with_colours, mono_without_colours;
};

TEST(OutputMethod, FollowsTheVideoBitsOfOptionFlags) {
    // A forced colour or mono mode wins over the terminal. The other rows follow what the terminal
    // can show, even where the output method itself is forced.
    const MethodCase cases[] = {
        {0, OUTPUT_DIRECT, false, true}, // autodetect
        {COLOUR, OUTPUT_DIRECT, false, false},
        {OPT_VIDEO_FORCED | OPT_VIDEO_MONO, OUTPUT_DIRECT, true, true},
        {BIOS, OUTPUT_BIOS, false, true},
        {DOS, OUTPUT_DOS, false, true},
        {OPT_VIDEO_FORCED | OPT_VIDEO_DOS_VARIANT, OUTPUT_DOS, false, true},
        {OPT_VIDEO_FORCED, OUTPUT_DIRECT, false, true}, // forced without a mode
        {OPT_VIDEO_BIOS, OUTPUT_DIRECT, false, true},   // not forced: autodetect
    };
    for (const MethodCase &c : cases) {
        SCOPED_TRACE(c.flags);
        auto prog = make_program();
        prog->config.option_flags = c.flags;
        EXPECT_EQ(output_method(*prog), c.method);
        {
            // The inner block ends the life of both settings before the checks below put their own
            // values in place.
            ScopedEnv term("TERM", "xterm-256color");
            ScopedEnv no_color("NO_COLOR", nullptr);
            EXPECT_EQ(screen_mono(*prog), c.mono_with_colours);
        }
        for (const char *term : {"dumb", "vt100"}) {
            ScopedEnv t("TERM", term);
            EXPECT_EQ(screen_mono(*prog), c.mono_without_colours) << term;
        }
        ScopedEnv term("TERM", "xterm-256color");
        ScopedEnv no_color("NO_COLOR", "1");
        EXPECT_EQ(screen_mono(*prog), c.mono_without_colours) << "NO_COLOR";
    }
}

TEST(OutputMethod, AutodetectOnAColourlessTerminalSendsMonochromeAttributes) {
    ScopedEnv term("TERM", "vt100");
    Screen s(0);
    ScreenImage image = pattern_image();
    // Row 1 in 0x70 is black on grey. On a terminal without colours this has to become reverse
    // video, code 7, and not the colour codes 30 and 47.
    image_paint(1, 1, 0x70, 80, &image);
    s.p().screen.work_image = image;
    present_work_image(s.p());
    screen_flush(s.p());
    EXPECT_NE(s.capture.bytes.find("\x1b[0;7m"), std::string::npos);
    EXPECT_EQ(s.capture.bytes.find("\x1b[0;30;47m"), std::string::npos);
}

TEST(ShowImage, DirectAndBiosPutTheImageOnTheScreen) {
    for (uint16_t flags : {COLOUR, BIOS}) {
        SCOPED_TRACE(flags);
        Screen s(flags);
        ScreenImage image = pattern_image();
        // Passing video_memory as the target means the live screen; with another image as the
        // target the call is a plain copy, tested further down.
        show_image(s.p(), &image, video_memory(s.p()));
        EXPECT_EQ(compare_screen(s, image), "");
        EXPECT_EQ(cursor_column(s.p()), 1);
        EXPECT_EQ(cursor_row(s.p()), 25);

        // The same image through present_work_image differs in one point: row 25 ends up blank for
        // messages, so 24 rows are compared.
        s.p().screen.work_image = image;
        present_work_image(s.p());
        EXPECT_EQ(compare_screen(s, image, 24), "");
        for (int column = 1; column <= 80; column++)
            ASSERT_EQ(s.cell(column, 25), (TextCell{' ', 0x07})) << "status line cleared";
        EXPECT_EQ(cursor_row(s.p()), 25);
    }
}

TEST(ShowImage, ConvertGraphicsChangesWhatReachesTheScreenNotTheImage) {
    for (uint16_t flags : {COLOUR, BIOS, DOS}) {
        SCOPED_TRACE(flags);
        Screen s(flags | OPT_CONVERT_GRAPHICS);
        // The DOS method needs this flag to start at the top of the screen. Without it the image
        // begins on the line after the cursor, and the checks of row 1 would read other cells.
        s.p().frame.run_flags |= RUN_ANSI_PRESENT;
        ScreenImage &image = s.p().screen.work_image;
        image = pattern_image();
        // By the table 0xC9 becomes '/', 0xCD '-', 0xBB '\\', 0xBA '|', 0xB0 '=' and 0x1B a blank,
        // while 0x01 stays.
        image_printf(1, 1, &image, "\xC9\xCD\xBB\xBA\xB0\x01\x1B");
        ScreenImage before = image;
        present_work_image(s.p());
        EXPECT_EQ(s.cell(1, 1).ch, '/');
        EXPECT_EQ(s.cell(2, 1).ch, '-');
        EXPECT_EQ(s.cell(3, 1).ch, '\\');
        EXPECT_EQ(s.cell(4, 1).ch, '|');
        EXPECT_EQ(s.cell(5, 1).ch, '=');
        EXPECT_EQ(s.cell(6, 1).ch, 0x01) << "kept by the table";
        EXPECT_EQ(s.cell(7, 1).ch, ' ') << "ESC becomes a blank";
        // The conversion must not be stored in the work image, which keeps its graphics codes for
        // the next drawing.
        EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
    }
}

TEST(ShowImage, WideModeKeepsColumnsBeyond80AndRowsAligned) {
    Screen s(COLOUR, 132, 25);
    // Marks the columns to the right of the image, so that a write there shows.
    for (int row = 1; row <= 25; row++)
        for (int column = 81; column <= 132; column++)
            *text_screen_cell(s.text(), column - 1, row - 1) = TextCell{'~', 0x4F};
    ScreenImage image = pattern_image();
    show_image(s.p(), &image, video_memory(s.p()));
    // If the image were copied as one run of 2000 cells, its second row would start at column 81
    // of screen row 1 instead of column 1 of row 2.
    EXPECT_EQ(compare_screen(s, image), "") << "each image row under the previous one";
    for (int row = 1; row <= 25; row++)
        for (int column = 81; column <= 132; column++)
            ASSERT_EQ(s.cell(column, row), (TextCell{'~', 0x4F})) << column << "," << row;
    EXPECT_EQ(screen_columns(s.p()), 132);
}

TEST(ShowImage, NullReferenceSaysSoAndDrawsNothing) {
    ScopedEnv scale("DARO_PAUSE_SCALE", "0");
    Screen s;
    clear_screen(s.p());
    goto_cell(s.p(), 1, 25);
    ScreenImage image = pattern_image();
    show_image(s.p(), nullptr, video_memory(s.p()));
    EXPECT_EQ(screen_text_at(s.p(), 1, 25, 14), "NULL Pointer! ");
    // A blank in 0x03 is what clear_screen leaves, so the top corner proves that no part of the
    // image was drawn.
    EXPECT_EQ(s.cell(1, 1), (TextCell{' ', 0x03}));
    // Back to the start of the row, so that the second message begins in column 1 again.
    goto_cell(s.p(), 1, 25);
    show_image(s.p(), &image, nullptr);
    EXPECT_EQ(screen_text_at(s.p(), 1, 25, 13), "NULL Pointer!");
    EXPECT_EQ(s.cell(1, 1), (TextCell{' ', 0x03}));
    show_image_dos(s.p(), nullptr);
    EXPECT_EQ(s.cell(1, 1), (TextCell{' ', 0x03}));
}

TEST(ShowImage, AnOrdinaryImageAsTargetIsCopied) {
    Screen s(COLOUR | OPT_CONVERT_GRAPHICS);
    ScreenImage image = pattern_image();
    image_printf(1, 1, &image, "\xC9");
    ScreenImage target = {};
    // The target is not the live screen, yet graphics conversion still applies to it. Cell (80,
    // 25) shows that the copy reaches the last cell.
    show_image(s.p(), &image, &target);
    EXPECT_EQ(image_char(target, 1, 1), '/');
    EXPECT_EQ(image_attr(target, 80, 25), image_attr(image, 80, 25));
}

TEST(ShowImageDos, WithAnAnsiDriverRow25AndColumn80AreNeverWritten) {
    Screen s(DOS);
    s.p().frame.run_flags |= RUN_ANSI_PRESENT;
    // No row of the pattern contains 'Z', so a 'Z' that is left marks a cell the output did not
    // touch.
    text_screen_clear(s.text(), 'Z', 0x07);
    goto_cell(s.p(), 1, 10); // wherever the cursor was: ESC [ H starts at the top
    s.p().screen.work_image = pattern_image();
    present_work_image(s.p());
    for (int row = 1; row <= 24; row++) {
        for (int column = 1; column <= 79; column++)
            ASSERT_EQ(s.cell(column, row).ch, 'A' + row - 1 + (row == 17)) << column << "," << row;
        EXPECT_EQ(s.cell(80, row).ch, 'Z') << "column 80 of row " << row << " never written";
        EXPECT_EQ(s.cell(1, row).attr, 0x07) << "attributes are not sent";
    }
    // Searches the whole screen for 'Q', because a scroll could have moved row 25 of the image to
    // some other row.
    for (int row = 1; row <= 25; row++)
        for (int column = 1; column <= 80; column++)
            ASSERT_NE(s.cell(column, row).ch, 'Q') << "row 25 of the image never written";
    EXPECT_EQ(cursor_column(s.p()), 1);
    EXPECT_EQ(cursor_row(s.p()), 25);
}

TEST(ShowImageDos, WithoutAnAnsiDriverTheImageFollowsANewLine) {
    // Forty rows leave room for the shifted image: from cursor row 5 it starts in row 6 and its 24
    // rows end in row 29, with no scrolling. Image row r is then in screen row r + 5.
    Screen s(DOS, 80, 40);
    text_screen_clear(s.text(), 'Z', 0x07);
    goto_cell(s.p(), 1, 5);
    s.p().screen.work_image = pattern_image();
    present_work_image(s.p());
    EXPECT_EQ(s.cell(1, 5).ch, 'Z') << "no ESC [ H: the image starts on the next line";
    for (int row = 1; row <= 24; row++) {
        if (row + 5 == 25) continue; // the status line, cleared afterwards
        EXPECT_EQ(s.cell(1, row + 5).ch, 'A' + row - 1 + (row == 17)) << row;
        EXPECT_EQ(s.cell(80, row + 5).ch, 'Z') << row;
    }
    EXPECT_EQ(s.cell(1, 30).ch, 'Z');
}

TEST(ShowImageDos, RecordBytesAreGlyphsNotConsoleControls) {
    Screen s(DOS);
    s.p().frame.run_flags |= RUN_ANSI_PRESENT;
    ScreenImage &image = s.p().screen.work_image;
    image = pattern_image();
    // Ten bytes: the bell, a complete erase sequence, the line and cursor controls and an x. Had
    // one been obeyed, the text would not stand in columns 1 to 10 with the pattern intact behind
    // it and in row 2.
    image_printf(1, 1, &image, "\x07\x1b[2J\x0a\x0d\x08\x09x");
    present_work_image(s.p());
    screen_flush(s.p());
    EXPECT_EQ(screen_text_at(s.p(), 1, 1, 10), "\x07\x1b[2J\x0a\x0d\x08\x09x");
    EXPECT_EQ(s.cell(11, 1).ch, 'A');
    EXPECT_EQ(s.cell(1, 2).ch, 'B');
    EXPECT_EQ(s.capture.bytes.find('\a'), std::string::npos) << "no bell";
}

// ansi sets RUN_ANSI_PRESENT and convert adds OPT_CONVERT_GRAPHICS, so the table covers the output
// methods with and without the graphics table.
struct PresentCase {
    const char *name;
    uint16_t flags;
    bool ansi, convert;
};

TEST(PresentWorkImage, NoByteOfAnImageReachesTheTerminalAsAControl) {
    const PresentCase cases[] = {
        {"direct", COLOUR, false, false},
        {"direct converted", COLOUR, false, true},
        {"BIOS", BIOS, false, false},
        {"DOS with ANSI", DOS, true, false},
        {"DOS without ANSI", DOS, false, false},
        {"DOS converted", DOS, true, true},
        {"mono", OPT_VIDEO_FORCED | OPT_VIDEO_MONO, false, false},
    };
    for (const PresentCase &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(static_cast<uint16_t>(c.flags | (c.convert ? OPT_CONVERT_GRAPHICS : 0)));
        if (c.ansi) s.p().frame.run_flags |= RUN_ANSI_PRESENT;
        ScreenImage &image = s.p().screen.work_image;
        image = pattern_image();
        // Puts every byte value into the image as character and as attribute, 64 to a row from row
        // 3 on. Code 0 goes to (1, 3), and code 255 to row 6, column 64.
        for (int code = 0; code < 256; code++) {
            image.cells[((code / 64 + 2) * 80 + code % 64) * 2] = static_cast<uint8_t>(code);
            image.cells[((code / 64 + 2) * 80 + code % 64) * 2 + 1] = static_cast<uint8_t>(code);
        }
        set_blink_mode(s.p());
        present_work_image(s.p());
        screen_flush(s.p());
        VtModel vt;
        vt_feed(vt, s.capture.bytes);
        if (c.flags & OPT_VIDEO_MONO) vt.errors.clear(); // the model reads colour SGR only
        EXPECT_EQ(vt.errors, "");
        EXPECT_EQ(vt.bells, 0);
        EXPECT_EQ(vt.cursor_reports, 0);
        for (char ch : s.capture.bytes) {
            // The cast is needed because UTF-8 bytes are negative where char is signed and would
            // fail the comparison with 0x20. ESC is let through since the output's own sequences
            // begin with it; even a carriage return or new line fails here.
            uint8_t b = static_cast<uint8_t>(ch);
            ASSERT_TRUE((b >= 0x20 && b != 0x7F) || b == 0x1B) << "control byte " << int(b);
        }
        if (!(c.flags & OPT_VIDEO_MONO)) {
            EXPECT_EQ(vt_compare(vt, s.text()), "");
        }
    }
}

TEST(PresentWorkImage, UnchangedImageAndOneChangedFieldSendLittle) {
    Screen s;
    ScreenImage &image = s.p().screen.work_image;
    image = pattern_image();
    present_work_image(s.p());
    screen_flush(s.p());
    // The first drawing sends the full screen and is the base for the differences below.
    size_t full = s.capture.bytes.size();
    EXPECT_GT(full, 2000u);

    present_work_image(s.p());
    screen_flush(s.p());
    size_t unchanged = s.capture.bytes.size() - full;
    // Presenting again rewrites the cells and clears the status line, but the screen ends up as it
    // was, so hardly more than cursor movement may be sent.
    EXPECT_LE(unchanged, 16u);

    // The name is exactly 30 characters long, so every cell of the field is in use.
    image_printf(14, 4, &image, "%-30s", "Margaret Thistlewood-Abernathy");
    image_paint(14, 4, 0x0B, 30, &image);
    present_work_image(s.p());
    screen_flush(s.p());
    size_t field = s.capture.bytes.size() - full - unchanged;
    EXPECT_LE(field, 200u);
    // Replaying the whole stream proves that the short updates are enough to bring the terminal to
    // the emulated screen.
    VtModel vt;
    vt_feed(vt, s.capture.bytes);
    EXPECT_EQ(vt_compare(vt, s.text()), "");
}

TEST(ImagePaint, LiveScreenDirectRunsOnBiosStopsAtColumn80) {
    struct Case {
        uint16_t flags;
        int columns;
        int painted[4][2]; // cells that get the attribute; {0,0} unused
        int untouched[2];
    } cases[] = {
        {COLOUR, 80, {{79, 3}, {80, 3}, {1, 4}, {2, 4}}, {3, 4}},
        {BIOS, 80, {{79, 3}, {80, 3}, {0, 0}, {0, 0}}, {1, 4}},
        {COLOUR, 132, {{79, 3}, {80, 3}, {81, 3}, {82, 3}}, {1, 4}},
    };
    // Four cells are painted from column 79 of row 3. The direct method runs on in cell order: to
    // row 4 on an 80-column screen, to columns 81 and 82 on a 132-column one. The BIOS method
    // drops what lies past column 80.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.columns);
        Screen s(c.flags, c.columns, 25);
        text_screen_clear(s.text(), 'k', 0x07);
        image_paint(s.p(), 79, 3, 0x4E, 4, video_memory(s.p()));
        for (const auto &cell : c.painted) {
            if (cell[0] == 0) continue;
            EXPECT_EQ(s.cell(cell[0], cell[1]).attr, 0x4E) << cell[0] << "," << cell[1];
            EXPECT_EQ(s.cell(cell[0], cell[1]).ch, 'k');
        }
        EXPECT_EQ(s.cell(c.untouched[0], c.untouched[1]).attr, 0x07);
        EXPECT_EQ(s.cell(78, 3).attr, 0x07);
    }
    Screen s;
    ScreenImage image = pattern_image();
    // Given an image that is not the live screen, the overload with a Program paints that image,
    // and a null target is passed over.
    image_paint(s.p(), 2, 2, 0x4E, 1, &image); // an ordinary image
    EXPECT_EQ(image_attr(image, 2, 2), 0x4E);
    image_paint(s.p(), 2, 2, 0x4E, 1, nullptr);
}

TEST(Cursor, GotoCellAndWhereTheCursorIs) {
    for (bool dos_ansi : {false, true}) {
        Screen s(dos_ansi ? DOS : COLOUR);
        if (dos_ansi) s.p().frame.run_flags |= RUN_ANSI_PRESENT;
        // With the DOS method and the ANSI flag the cursor moves by another route, but the
        // positions and limits checked below must be the same.
        EXPECT_EQ(dos_ansi_output(s.p()), dos_ansi);
        goto_cell(s.p(), 12, 7);
        EXPECT_EQ(cursor_column(s.p()), 12);
        EXPECT_EQ(cursor_row(s.p()), 7);
        // Positions off the screen are pulled to the nearest edge: column 200 becomes 80 and row 0
        // becomes 1.
        goto_cell(s.p(), 200, 0);
        EXPECT_EQ(cursor_column(s.p()), 80);
        EXPECT_EQ(cursor_row(s.p()), 1);
    }
}

TEST(Cursor, PutInputCharWritesInYellowAndLeavesTheCursorThere) {
    Screen s;
    put_input_char(s.p(), 20, 25, 'x');
    put_input_char(s.p(), 21, 25, 0x07); // a control byte is a glyph here
    EXPECT_EQ(s.cell(20, 25), (TextCell{'x', 0x0E}));
    EXPECT_EQ(s.cell(21, 25), (TextCell{0x07, 0x0E}));
    EXPECT_EQ(cursor_column(s.p()), 21);
    EXPECT_EQ(cursor_row(s.p()), 25);
    put_input_char(s.p(), 81, 25, 'y'); // outside: nothing
    EXPECT_EQ(cursor_column(s.p()), 21);
}

// The reported pair is the cursor shape found before the first call; the normal pair is the shape
// that has to come back when the block cursor is turned off.
struct ShapeCase {
    uint8_t reported_start, reported_end;
    uint8_t normal_start, normal_end;
};

TEST(Cursor, ShapeMemoryFromTheFirstCall) {
    const ShapeCase cases[] = {
        {0, 0, 6, 7}, // an adapter that reports 0..0
        {6, 7, 6, 7},
        {11, 12, 11, 12},
        {3, 5, 6, 7},
    };
    // Shapes 6..7 and 11..12 are taken over as they are, while 0..0 and 3..5 are replaced by 6..7.
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.reported_start) << ".." << int(c.reported_end));
        Screen s;
        s.text().cursor_start = c.reported_start;
        s.text().cursor_end = c.reported_end;
        set_cursor_shape(s.p(), true);
        EXPECT_EQ(s.text().cursor_start, 0);
        EXPECT_EQ(s.text().cursor_end, c.normal_end);
        s.text().cursor_start = 1, s.text().cursor_end = 1; // kept from the first call only
        set_cursor_shape(s.p(), false);
        EXPECT_EQ(s.text().cursor_start, c.normal_start);
        EXPECT_EQ(s.text().cursor_end, c.normal_end);
    }
    Screen s;
    set_cursor_shape(s.p(), true);
    screen_flush(s.p());
    EXPECT_NE(s.capture.bytes.find("\x1b[1 q"), std::string::npos) << "block";
    set_cursor_shape(s.p(), false);
    // Emptied before the flush, so that the search below sees the bytes of the second change
    // alone.
    s.capture.bytes.clear();
    screen_flush(s.p());
    EXPECT_NE(s.capture.bytes.find("\x1b[3 q"), std::string::npos) << "underline";
}

TEST(Cursor, BlinkModeMakesBit7Blink) {
    Screen s;
    ScreenImage &image = s.p().screen.work_image;
    image = pattern_image();
    // 0xCE has foreground 0x0E and background 0x0C. Without blink mode that is bright yellow, 93,
    // on bright red, 101. In blink mode bit 7 leaves the background, which becomes plain red, 41,
    // and adds code 5.
    image_paint(1, 1, 0xCE, 1, &image);
    present_work_image(s.p());
    screen_flush(s.p());
    EXPECT_NE(s.capture.bytes.find("\x1b[0;93;101m"), std::string::npos) << "bright background";
    // No cell changes here. The switch alone must make the next flush send the cells again, since
    // their attributes now mean something else.
    set_blink_mode(s.p());
    s.capture.bytes.clear();
    screen_flush(s.p());
    EXPECT_NE(s.capture.bytes.find("\x1b[0;93;41;5m"), std::string::npos) << "blinking";
}

TEST(Clearing, ClearScreenAndStatusLine) {
    for (bool ansi : {false, true}) {
        // A screen larger than 80 x 25 shows that clearing reaches column 100 and that the status
        // line stays in row 25 even with 30 rows.
        Screen s(ansi ? DOS : COLOUR, 100, 30);
        if (ansi) s.p().frame.run_flags |= RUN_ANSI_PRESENT;
        text_screen_clear(s.text(), 'k', 0x1E);
        goto_cell(s.p(), 40, 10);
        // Clears from the cursor, column 40, to the end of the row and leaves the cursor in place.
        // The cell before it and the row below must survive.
        clear_to_line_end(s.p());
        EXPECT_EQ(s.cell(39, 10).ch, 'k');
        EXPECT_EQ(s.cell(40, 10), (TextCell{' ', 0x07}));
        EXPECT_EQ(s.cell(100, 10), (TextCell{' ', 0x07}));
        EXPECT_EQ(s.cell(1, 11).ch, 'k');
        EXPECT_EQ(cursor_column(s.p()), 40);

        clear_status_line(s.p());
        for (int column = 1; column <= 100; column++)
            ASSERT_EQ(s.cell(column, 25), (TextCell{' ', 0x07}));
        EXPECT_EQ(s.cell(1, 24).ch, 'k');
        EXPECT_EQ(s.cell(1, 26).ch, 'k');
        EXPECT_EQ(cursor_column(s.p()), 1);
        EXPECT_EQ(cursor_row(s.p()), 25);

        clear_screen(s.p());
        // clear_screen covers all rows of the larger screen and uses 0x03, while the two line
        // clears use 0x07.
        for (const TextCell &cell : s.text().cells)
            ASSERT_EQ(cell, (TextCell{' ', 0x03}));
        EXPECT_EQ(cursor_column(s.p()), 1);
        EXPECT_EQ(cursor_row(s.p()), 1);
    }
}

TEST(Queries, ScreenSizeOfTheTextMode) {
    const struct {
        int columns, rows, want_columns, want_rows;
    } cases[] = {
        {80, 25, 80, 25},  {132, 43, 132, 43}, {160, 60, 160, 60},
        {161, 61, 80, 25}, {200, 70, 80, 25},  {40, 10, 80, 25}, // never below 80 x 25
    };
    // Sizes up to 160 x 60 are reported as they are. A larger one is not cut to that limit but
    // reported as 80 x 25, and so is a smaller one.
    for (const auto &c : cases) {
        Screen s(COLOUR, c.columns, c.rows);
        EXPECT_EQ(screen_columns(s.p()), c.want_columns) << c.columns;
        EXPECT_EQ(screen_rows(s.p()), c.want_rows) << c.rows;
    }
}

// The image of a record screen: a few labels with hot letters in 0x0E and section numbers.
ScreenImage record_like_image() {
    ScreenImage image = pattern_image();
    for (int row = 1; row <= 25; row++) {
        // An empty string in a field of 80 gives a row of blanks, which removes the pattern's
        // letters; the paint call then removes its colours.
        image_printf(1, row, &image, "%80s", "");
        image_paint(1, row, 0x07, 80, &image);
    }
    image_printf(5, 13, &image, "M)");
    image_paint(5, 13, 0x0E, 1, &image);
    image_printf(70, 20, &image, "C)");
    image_paint(70, 20, 0x0E, 1, &image);
    image_printf(5, 5, &image, "L)");
    image_paint(5, 5, 0x0E, 1, &image);
    for (int r : {3, 12, 19})
        image_printf(1, r, &image, "%d", r);
    image_printf(75, 1, &image, "2");
    return image;
}

TEST(DrawFrame, NoFrameStillDimsMarkersAndLabels) {
    Screen s;
    ScreenImage &image = s.p().screen.work_image;
    image = record_like_image();
    ScreenImage before = image;
    // The result 1 says that no box was drawn. Markers and labels in the work image are changed
    // all the same.
    EXPECT_EQ(draw_frame(s.p(), 2, 1, 1, 1, 1, false), 1);
    for (auto cell : {std::pair{75, 1}, {1, 3}, {1, 12}, {1, 19}, {42, 19}})
        EXPECT_EQ(image_attr(image, cell.first, cell.second), 0x08);
    // Section 2 has its marker in row 12, so the cells above and below it, rows 11 and 13, get the
    // shade character.
    EXPECT_EQ(image_char(image, 1, 11), 0xB1);
    EXPECT_EQ(image_attr(image, 1, 11), 0x03);
    EXPECT_EQ(image_char(image, 1, 13), 0xB1);
    EXPECT_EQ(image_attr(image, 1, 13), 0x03);
    // The chosen section's own labels are dimmed too, as highlight_labels does when no section is
    // chosen.
    EXPECT_EQ(image_attr(image, 5, 13), 0x03) << "labels dimmed";
    EXPECT_EQ(image_attr(image, 6, 13), 0x08);
    EXPECT_EQ(image_attr(image, 70, 20), 0x03) << "the command box too";
    EXPECT_EQ(image_attr(image, 5, 5), 0x03);
    int changed = 0;
    for (int i = 0; i < 4000; i++)
        changed += image.cells[i] != before.cells[i];
    // The limit is 18 bytes: five marker attributes, character and attribute of two shade cells,
    // and three attributes for each of three labels. The third one is the blank left of the
    // letter, where recolouring stops.
    EXPECT_LE(changed, 5 + 4 + 3 * 3) << "nothing else changes";
    EXPECT_EQ(draw_frame(s.p(), 2, 10, 5, 20, 5, true), 1) << "top == bottom";
    EXPECT_EQ(draw_frame(s.p(), 2, 20, 5, 10, 9, true), 1) << "left > right";
}

TEST(DrawFrame, MarkersOfEachSection) {
    const struct {
        // Sections 2 and 5 share a marker position, just as they share an area of the screen.
        int section, column, row;
    } cases[] = {{1, 1, 3}, {2, 1, 12}, {3, 1, 19}, {4, 42, 19}, {5, 1, 12}};
    for (const auto &c : cases) {
        Screen s;
        ScreenImage &image = s.p().screen.work_image;
        image = record_like_image();
        draw_frame(s.p(), c.section, 1, 1, 1, 1, false);
        EXPECT_EQ(image_char(image, c.column, c.row - 1), 0xB1) << c.section;
        EXPECT_EQ(image_char(image, c.column, c.row + 1), 0xB1) << c.section;
        EXPECT_EQ(image_attr(image, c.column, c.row + 1), 0x03) << c.section;
    }
}

TEST(DrawFrame, DoubleLineBoxWithShadow) {
    Screen s;
    ScreenImage &image = s.p().screen.work_image;
    image = record_like_image();
    // Left 11, top 3, right 69, bottom 22; the result 0 says that the box was drawn.
    ASSERT_EQ(draw_frame(s.p(), 1, 11, 3, 69, 22, true), 0);
    EXPECT_EQ(image_char(image, 11, 3), 0xC9);
    EXPECT_EQ(image_char(image, 12, 3), 0xCD);
    EXPECT_EQ(image_char(image, 68, 3), 0xCD);
    EXPECT_EQ(image_char(image, 69, 3), 0xBB);
    EXPECT_EQ(image_char(image, 11, 22), 0xC8);
    EXPECT_EQ(image_char(image, 69, 22), 0xBC);
    EXPECT_EQ(image_char(image, 11, 10), 0xBA);
    EXPECT_EQ(image_char(image, 69, 10), 0xBA);
    EXPECT_EQ(image_char(image, 40, 10), ' ');
    // The border is painted 0x70 on all four sides, and the inside, columns 12 to 68 and rows 4 to
    // 21, is 0x1A.
    for (int column = 11; column <= 69; column++) {
        ASSERT_EQ(image_attr(image, column, 3), 0x70);
        ASSERT_EQ(image_attr(image, column, 22), 0x70);
    }
    for (int row = 4; row <= 21; row++) {
        ASSERT_EQ(image_attr(image, 11, row), 0x70);
        ASSERT_EQ(image_attr(image, 69, row), 0x70);
        for (int column = 12; column <= 68; column++)
            ASSERT_EQ(image_attr(image, column, row), 0x1A);
    }
    // The shadow lies two columns to the right, 70 and 71, and starts one row below the top line.
    // Column 72 must keep its colour.
    for (int row = 4; row <= 22; row++) {
        EXPECT_EQ(image_attr(image, 70, row), 0x08) << row;
        EXPECT_EQ(image_attr(image, 71, row), 0x08) << row;
        EXPECT_EQ(image_attr(image, 72, row), 0x07) << row;
    }
    EXPECT_EQ(image_attr(image, 70, 3), 0x07) << "no shadow beside the top line";
    EXPECT_EQ(image_attr(image, 12, 23), 0x07);
    // Under the box the shadow is shifted right by two columns as well: it starts in column 13,
    // not 11, and meets the side shadow at 71.
    for (int column = 13; column <= 71; column++)
        EXPECT_EQ(image_attr(image, column, 23), 0x08);
    EXPECT_EQ(image_attr(image, 72, 23), 0x07);
}

TEST(DrawFrame, BoxAtTheEdgeOfTheImage) {
    Screen s;
    ScreenImage &image = s.p().screen.work_image;
    image = record_like_image();
    ASSERT_EQ(draw_frame(s.p(), 1, 60, 20, 80, 25, true), 0);
    EXPECT_EQ(image_char(image, 80, 20), 0xBB);
    EXPECT_EQ(image_char(image, 80, 25), 0xBC);
    // The shadow of column 81 lands on the next row's first cells, as in screen memory; the
    // row below the last one does not exist and is not written.
    EXPECT_EQ(image_attr(image, 1, 21), 0x07) << "the shadow starts beside the second row";
    // Beside box row 21 the shadow would be in columns 81 and 82, which in cell order are columns
    // 1 and 2 of row 22.
    EXPECT_EQ(image_attr(image, 1, 22), 0x08);
    EXPECT_EQ(image_attr(image, 2, 22), 0x08);
    EXPECT_EQ(image_attr(image, 3, 22), 0x07);
}

TEST(ConPrintf, ConsoleControlsOnTheEmulatedScreen) {
    Screen s;
    clear_screen(s.p());
    // The result counts control bytes too, hence 4. The carriage return moves back to column 1, so
    // c replaces a and b stays.
    EXPECT_EQ(con_printf(s.p(), "ab\rc"), 4);
    EXPECT_EQ(screen_text_at(s.p(), 1, 1, 3), "cb ");
    EXPECT_EQ(s.cell(1, 1).attr, 0x07) << "console text in the console's attribute";
    con_printf(s.p(), "\nline %d\b\b-", 2);
    EXPECT_EQ(screen_text_at(s.p(), 1, 2, 7), "line-2 ");
    // Tab stops are 8 columns apart: the first tab leads from column 1 to 9, the second from 10 to
    // 17.
    con_printf(s.p(), "\n\tT\tU");
    EXPECT_EQ(s.cell(9, 3).ch, 'T');
    EXPECT_EQ(s.cell(17, 3).ch, 'U');
    goto_cell(s.p(), 1, 4);
    con_printf(s.p(), "%80s", "wrap");
    EXPECT_EQ(cursor_column(s.p()), 1) << "past the last column: the next row";
    EXPECT_EQ(cursor_row(s.p()), 5);
    goto_cell(s.p(), 1, 3);
    con_printf(s.p(), "\b"); // at column 1: stays
    EXPECT_EQ(cursor_column(s.p()), 1);

    goto_cell(s.p(), 1, 25);
    // A new line in the last row scrolls the screen by one: "last" moves to row 24, and the former
    // row 2 is now row 1.
    con_printf(s.p(), "last\n");
    EXPECT_EQ(screen_text_at(s.p(), 1, 24, 4), "last") << "scrolled up";
    EXPECT_EQ(screen_text_at(s.p(), 1, 1, 4), "line") << "row 1 left the screen";
    EXPECT_EQ(cursor_row(s.p()), 25);

    s.capture.bytes.clear();
    // In the program's own text a bell byte is obeyed, unlike the same byte in an image.
    con_printf(s.p(), "\a");
    screen_flush(s.p());
    EXPECT_NE(s.capture.bytes.find('\a'), std::string::npos) << "the bell rings";
}

TEST(ConPrintf, AnsiSequencesOfAConsoleDriver) {
    Screen s;
    clear_screen(s.p());
    con_printf(s.p(), "\x1b[5;10HX");
    EXPECT_EQ(s.cell(10, 5).ch, 'X');
    // Code 31 is red, 0x04 in an attribute, and code 1 adds the bright bit 0x08, which gives 0x0C.
    // Code 0 returns to 0x07.
    con_printf(s.p(), "\x1b[1;31mR\x1b[0mn");
    EXPECT_EQ(s.cell(11, 5), (TextCell{'R', 0x0C}));
    EXPECT_EQ(s.cell(12, 5), (TextCell{'n', 0x07}));
    // The cursor is saved in column 13 of row 5, behind X, R and n, and comes back there after the
    // text in row 20.
    con_printf(s.p(), "\x1b[s\x1b[20;1Hfar\x1b[u!");
    EXPECT_EQ(screen_text_at(s.p(), 1, 20, 3), "far");
    EXPECT_EQ(s.cell(13, 5).ch, '!');
    // Erases from column 11 to the end of the row and leaves the cursor there, so the "ok" below
    // lands in columns 11 and 12.
    con_printf(s.p(), "\x1b[5;11H\x1b[K");
    EXPECT_EQ(s.cell(10, 5).ch, 'X');
    EXPECT_EQ(s.cell(11, 5), (TextCell{' ', 0x07}));
    con_printf(s.p(), "\x1b[?25l\x1b[3zok"); // not the driver's: swallowed
    EXPECT_EQ(screen_text_at(s.p(), 11, 5, 3), "ok ");
    con_printf(s.p(), "\x1bq"); // ESC without '[': the next byte is plain text
    EXPECT_EQ(s.cell(13, 5).ch, 'q');
    // The parser must keep its state between calls: the two halves join to row 22, column 3.
    con_printf(s.p(), "\x1b[2");
    con_printf(s.p(), "2;3HS"); // a sequence split over two calls
    EXPECT_EQ(s.cell(3, 22).ch, 'S');
    // Seven zeros and 44 fill the eight parameters. The 33 and the 1 behind them are dropped, so
    // the text stays grey on blue, 0x17.
    con_printf(s.p(), "\x1b[0;0;0;0;0;0;0;44;33;1mW\x1b[0m"); // parameters past 8 dropped
    EXPECT_EQ(s.cell(4, 22), (TextCell{'W', 0x17}));          // blue background
    con_printf(s.p(), "\x1b[1;2;3;4;5;6;7;0;9;10;11;12;13;14;15;16;17;18;19;20;21mV");
    EXPECT_EQ(s.cell(5, 22), (TextCell{'V', 0x07})) << "too long for the driver: swallowed";
    EXPECT_EQ(s.cell(6, 22).ch, ' ');
    // Erasing by sequence also takes the cursor to the top left and uses 0x07, where clear_screen
    // would leave 0x03.
    con_printf(s.p(), "\x1b[2J");
    EXPECT_EQ(s.cell(10, 5), (TextCell{' ', 0x07}));
    EXPECT_EQ(cursor_column(s.p()), 1);
    EXPECT_EQ(cursor_row(s.p()), 1);
}

TEST(ConPrintf, CursorPositionRequestGoesToTheRealTerminal) {
    Screen s(DOS);
    clear_screen(s.p());
    goto_cell(s.p(), 1, 3);
    // No flush follows: the request itself must push out the output. The first new line leads from
    // row 3 to row 4, where the terminal's cursor has to stand when it answers; row 4 is y = 3 in
    // the model.
    con_printf(s.p(), "\r\n\x1b[6n\b\b\b\b\r\nChecking for ANSI Response... ");
    size_t request = s.capture.bytes.find("\x1b[6n");
    ASSERT_NE(request, std::string::npos) << "sent at once, so that the answer can be read";
    VtModel vt;
    vt_feed(vt, s.capture.bytes);
    EXPECT_EQ(vt.cursor_reports, 1);
    EXPECT_EQ(vt.x, 0) << "the terminal's cursor stands where the emulated one did";
    EXPECT_EQ(vt.y, 3);
    EXPECT_EQ(screen_text_at(s.p(), 1, 4, 4), "    ") << "nothing of the request is shown";
    EXPECT_EQ(screen_text_at(s.p(), 1, 5, 8), "Checking");
}

TEST(ConPrintf, BatchModeWritesPlainLinesToStandardOutput) {
    Screen s;
    s.p().frame.run_flags |= RUN_ZAP_REQUESTED;
    clear_screen(s.p());
    std::string out = capture_stdout([&] {
        // 13 counts the bytes of the formatted text before they are turned into UTF-8, where 0xC9
        // and 0x01 take three bytes each.
        EXPECT_EQ(con_printf(s.p(), "\nZap: \xC9%d%%\b\b\x01\n", 5), 13);
        pause_ms(s.p(), 60000); // skipped in batch mode
    });
    // Graphics and the 0x01 byte come out as Unicode characters, but new line and backspace go
    // through unchanged.
    EXPECT_EQ(out, "\nZap: ╔5%\b\b☺\n");
    EXPECT_EQ(s.capture.bytes, "") << "nothing goes to the terminal";
    EXPECT_EQ(screen_text_at(s.p(), 1, 2, 4), "Zap:") << "the emulated screen follows";
    EXPECT_EQ(cursor_row(s.p()), 3) << "so the cursor is known";
    screen_flush(s.p());
    EXPECT_EQ(s.capture.bytes, "");
}

TEST(ConPrintf, WithoutATerminalPlainOutput) {
    auto prog = make_program(); // no terminal attached; the test's output is not one either
    std::string out = capture_stdout([&] { con_printf(*prog, "Hello \xB0 %s\n", "there"); });
    EXPECT_EQ(out, "Hello ░ there\n");
}

TEST(ConPrintf, LongTextIsNotCut) {
    Screen s(COLOUR, 80, 40);
    std::string text(600, 'y');
    EXPECT_EQ(con_printf(s.p(), "%s", text.c_str()), 600);
    // 600 characters are seven rows of 80 and 40 more, so the cursor ends in row 8, column 41.
    EXPECT_EQ(cursor_row(s.p()), 8);
    EXPECT_EQ(cursor_column(s.p()), 41);
}

// Record text in a prompt, by every output method: each byte a glyph on the screen and on the
// terminal, nothing of it obeyed, and the program's own text after it unharmed.
TEST(ConGlyphs, RecordTextIsShownAsGlyphsByEveryMethod) {
    for (uint16_t method : {COLOUR, BIOS, DOS}) {
        for (const ControlText &t : control_texts()) {
            SCOPED_TRACE(std::string(t.kind) + " by method " + std::to_string(method));
            Screen s(method);
            clear_screen(s.p());
            screen_flush(s.p());
            clear_status_line(s.p());
            // The expected line holds the record text whole, so the test texts must fit in the 15
            // characters that the format allows.
            int n = con_glyph_printf(s.p(), "Password: [%.15s] ", t.bytes.c_str());
            // Plain program text straight after the record text would be swallowed or misplaced if
            // a sequence from the record were still open.
            con_printf(s.p(), "ok");
            screen_flush(s.p());
            std::string want = "Password: [" + t.bytes + "] ok";
            // The expected line includes the "ok" of the second call, so the first call's count is
            // two less.
            EXPECT_EQ(n, static_cast<int>(want.size()) - 2);
            // Comparing all 80 columns also shows that no byte moved the cursor and wrote
            // elsewhere in the row.
            EXPECT_EQ(screen_text_at(s.p(), 1, 25, 80), want + std::string(80 - want.size(), ' '));
            EXPECT_EQ(cursor_row(s.p()), 25);
            EXPECT_EQ(cursor_column(s.p()), static_cast<int>(want.size()) + 1);
            for (int column = 1; column <= 80; column++)
                EXPECT_EQ(s.cell(column, 25).attr, 0x07) << column;
            EXPECT_EQ(screen_text_at(s.p(), 1, 1, 1), " ") << "the screen was never erased";
            EXPECT_EQ(terminal_drew_only_glyphs(s.capture.bytes, s.text()), "");
        }
    }
}

// In plain output (a batch run) the control bytes of record text are their glyphs in UTF-8,
// while the message's own new lines stay new lines.
TEST(ConGlyphs, PlainOutputShowsControlBytesAsGlyphs) {
    for (const ControlText &t : control_texts()) {
        SCOPED_TRACE(t.kind);
        Screen s;
        s.p().frame.run_flags |= RUN_ZAP_REQUESTED;
        std::string out =
            capture_stdout([&] { con_glyph_printf(s.p(), "\nNAME: %s.\n", t.bytes.c_str()); });
        EXPECT_EQ(out, "\nNAME: " + glyph_utf8(t.bytes) + ".\n");
        // Checks the expectation itself: if the helper let a control byte through, the comparison
        // above could pass with wrong output.
        for (char c : glyph_utf8(t.bytes))
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << int(c);
        EXPECT_EQ(s.capture.bytes, "");
    }
    auto prog = make_program(); // no terminal at all
    std::string out =
        capture_stdout([&] { con_glyph_printf(*prog, "%s|%c\n", "\x1b[2J\r\b\a\n\t", '\x1b'); });
    // ESC is shown as an arrow, and the carriage return, backspace, bell, new line and tab of the
    // argument each have a glyph too. The new line at the end belongs to the format and stays one.
    EXPECT_EQ(out, "\u2190[2J\u266A\u25D8\u2022\u25D9\u25CB|\u2190\n");
}

// The format is the program's own: it formats as printf does and its sequences act.
TEST(ConGlyphs, TheFormatActsAndFormatsAsPrintf) {
    Screen s;
    clear_screen(s.p());
    goto_cell(s.p(), 1, 3);
    // Covers left alignment, widths, precision, a width taken from the arguments, a long argument
    // and a literal percent sign. snprintf formats the same arguments as the reference.
    const char *format = "%-6s|%3d|%c|%%|%.2s|%5.1f|%lu|%*d|%s\x1b[1;31mR\x1b[0m%%";
    char want[128];
    std::snprintf(want, sizeof want, format, "ab", 7, 'x', "xyz", 2.25, 99ul, 4, -3, "");
    int n = con_glyph_printf(s.p(), format, "ab", 7, 'x', "xyz", 2.25, 99ul, 4, -3, "");
    EXPECT_EQ(n, static_cast<int>(std::strlen(want)));
    // The two sequences, 7 and 4 bytes long, act on colour and take no cells, so they are removed
    // before the screen is compared. The returned count still includes them.
    std::string shown(want);
    shown.erase(shown.find('\x1b'), 7);
    shown.erase(shown.find('\x1b'), 4);
    EXPECT_EQ(screen_text_at(s.p(), 1, 3, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(s.cell(static_cast<int>(shown.size()) - 1, 3), (TextCell{'R', 0x0C}));
    EXPECT_EQ(s.cell(static_cast<int>(shown.size()), 3), (TextCell{'%', 0x07}));

    // A sequence of the program's own left unfinished does not swallow record text.
    con_printf(s.p(), "\x1b[3");
    con_glyph_printf(s.p(), "%s", "1m");
    EXPECT_EQ(screen_text_at(s.p(), static_cast<int>(shown.size()) + 1, 3, 2), "1m");
}

// Below a child program's output, record text goes out as glyphs too.
TEST(ConGlyphs, BelowAChildsOutputTheTextIsGlyphs) {
    Screen s;
    clear_screen(s.p());
    screen_flush(s.p());
    // Suspend and resume stand in for a child's run; from here on the terminal's contents count as
    // the child's output.
    screen_suspend(s.p());
    screen_resume(s.p());
    s.capture.bytes.clear();
    con_glyph_printf(s.p(), "\nView %s? ", "\x1b[2J\a\r");
    screen_flush(s.p());
    // No positioning or redrawing is sent, just the text. The new line goes out as a carriage
    // return and line feed, while the argument's own controls are glyphs.
    EXPECT_EQ(s.capture.bytes, "\r\nView \u2190[2J\u2022\u266A? ");
}

TEST(PauseAndFlush, PauseSendsPendingChangesFirst) {
    ScopedEnv scale("DARO_PAUSE_SCALE", "0");
    Screen s;
    clear_status_line(s.p());
    con_printf(s.p(), "Done. ");
    EXPECT_EQ(s.capture.bytes, "") << "nothing sent before a flush";
    // A pause has to send pending changes itself, or the message would not be visible while the
    // program waits.
    pause_ms(s.p(), 1000);
    VtModel vt;
    vt_feed(vt, s.capture.bytes);
    EXPECT_EQ(vt.at(0, 24).ch, 'D');
    // "Done. " is six characters long, so the cursor stands at x = 6, counted from 0; y = 24 is
    // the status line.
    EXPECT_EQ(vt.x, 6);
    EXPECT_EQ(vt.y, 24);
    size_t before = s.capture.bytes.size();
    screen_flush(s.p());
    // The earlier flush has brought the terminal up to date, so a second one finds no difference.
    EXPECT_EQ(s.capture.bytes.size(), before) << "nothing new: nothing sent";
}

TEST(PauseAndFlush, DueFlushShowsProgressDuringLongLoops) {
    Screen s;
    s.p().screen.renderer.flush_interval_ms = 0; // every console write is due
    clear_status_line(s.p());
    con_printf(s.p(), "Reading... %3i%%\b\b\b\b", 42);
    VtModel vt;
    vt_feed(vt, s.capture.bytes);
    // "Reading... " takes x = 0 to 10, the padded number 11 to 13 and the percent sign 14. Four
    // backspaces take the cursor from 15 back to 11, ready for the next number.
    EXPECT_EQ(vt.at(11, 24).ch, ' ');
    EXPECT_EQ(vt.at(12, 24).ch, '4');
    EXPECT_EQ(vt.x, 11) << "the cursor back on the number";
}

TEST(Queries, ScreenCellsOutsideReadAsZero) {
    Screen s;
    EXPECT_EQ(screen_char_at(s.p(), 81, 1), 0);
    EXPECT_EQ(screen_attr_at(s.p(), 1, 26), 0);
    // Five cells are asked for from column 79, but the text ends at the edge of the screen and has
    // two.
    EXPECT_EQ(screen_text_at(s.p(), 79, 1, 5), "  ");
}

// The figures of the record screen as the editor draws it: a full screen, the same screen
// again, the screen after one changed field. Printed for the record, bounded by the checks.
TEST(PresentWorkImage, RecordScreenFigures) {
    for (uint16_t flags : {COLOUR, BIOS, DOS}) {
        Screen s(flags);
        s.p().frame.run_flags |= RUN_ANSI_PRESENT;
        s.p().store.record_buffer = make_record("Margaret Thistlewood", 1234);
        s.p().store.current_record = 1;
        s.p().store.record_count = 1;
        // Builds the work image from the template each time, as for a new screen, and returns the
        // number of bytes this one drawing sent.
        auto draw = [&s] {
            size_t before = s.capture.bytes.size();
            s.p().screen.work_image = screen_template;
            fill_editor_record_screen(s.p());
            present_work_image(s.p());
            screen_flush(s.p());
            return s.capture.bytes.size() - before;
        };
        size_t full = draw();
        size_t same = draw();
        std::strcpy(s.p().store.record_buffer.name, "Margaret Thistlewood-Abernathy");
        size_t field = draw();
        std::printf("record screen, method %d: full %zu bytes, unchanged %zu, one field %zu\n",
                    static_cast<int>(output_method(s.p())), full, same, field);
        EXPECT_LE(same, 16u);
        EXPECT_LE(field, 200u);
        // The lower bound shows that the new name did reach the terminal, so the small figure does
        // not come from a lost update.
        EXPECT_GT(field, 0u);
        VtModel vt;
        vt_feed(vt, s.capture.bytes);
        EXPECT_EQ(vt.errors, "");
        EXPECT_EQ(vt_compare(vt, s.text()), "");
    }
}

// After a child program wrote to the terminal (the viewer's TYPE), a prompt and its key wait
// leave the child's output alone; the next full screen redraws everything.
TEST(ChildOutput, PromptGoesBelowItAndTheNextScreenRedrawsAll) {
    Screen s;
    // Keys come from a script, so the wait below ends without a keyboard.
    use_key_script(s.p());
    s.p().screen.work_image = pattern_image();
    present_work_image(s.p());
    screen_flush(s.p());
    screen_suspend(s.p());
    screen_resume(s.p());
    // Drops the bytes of the first screen, so that the comparison below covers the prompt alone.
    s.capture.bytes.clear();
    con_printf(s.p(), "\n-->  Done. Press Any Key When Ready... \xB0\a");
    script_keys(s.p(), "k");
    // The key wait has to show the prompt without a full redraw, which would wipe out the child's
    // text.
    EXPECT_EQ(get_key_raw(s.p()), 'k');
    EXPECT_EQ(s.capture.bytes, "\r\n-->  Done. Press Any Key When Ready... \u2591\a")
        << "plain text at the terminal's cursor, nothing redrawn";
    EXPECT_EQ(cursor_row(s.p()), 25) << "the emulated screen follows the text";

    s.capture.bytes.clear();
    present_work_image(s.p());
    screen_flush(s.p());
    VtModel vt;
    // The model starts with foreign text on it. Sending mere differences for an unchanged image
    // would leave that text standing, so the comparison needs the erase.
    vt_feed(vt, "child output");
    vt_feed(vt, s.capture.bytes);
    EXPECT_EQ(vt.erases, 1) << "the same image as before, drawn in full";
    EXPECT_EQ(vt.errors, "");
    EXPECT_EQ(vt_compare(vt, s.text()), "");
}

// Any screen operation other than console text ends the child's turn; so does a batch run.
TEST(ChildOutput, EndsWithTheNextScreenOperation) {
    const std::function<void(Program &)> operations[] = {
        [](Program &p) { clear_status_line(p); },
        [](Program &p) { goto_cell(p, 5, 5); },
        [](Program &p) { clear_screen(p); },
        [](Program &p) { put_input_char(p, 1, 25, 'x'); },
    };
    for (const auto &operation : operations) {
        Screen s;
        clear_screen(s.p());
        screen_flush(s.p());
        screen_resume(s.p());
        operation(s.p());
        // Emptied after the operation because the redraw is due with the flush; one erase in what
        // follows proves that it is a full one.
        s.capture.bytes.clear();
        screen_flush(s.p());
        VtModel vt;
        vt_feed(vt, s.capture.bytes);
        EXPECT_EQ(vt.erases, 1);
        EXPECT_EQ(vt_compare(vt, s.text()), "");
    }
    Screen batch;
    batch.p().frame.run_flags |= RUN_ZAP_REQUESTED;
    screen_resume(batch.p());
    // A batch run draws nothing on the terminal, so resuming must not start a child's turn there.
    EXPECT_FALSE(batch.p().screen.child_output);
}

// At a real terminal: taken by the first full screen, redrawn at a new window size, given back
// at the end with the cursor below the last line, plain text after that.
TEST(RealTerminal, TakenOnFirstNeedResizedAndGivenBack) {
    // The program under test runs in a child process, so each failed step returns its own code, 90
    // to 93, and 46 means that the child reached its end.
    PtyChild c = start_in_pty([] {
        auto prog = make_program();
        Program &p = *prog;
        p.config.option_flags = COLOUR;
        // Creating a program must leave the terminal alone; it is taken when the first full screen
        // is presented.
        if (terminal_entered()) return 90;
        p.screen.work_image = pattern_image();
        present_work_image(p);
        if (!terminal_entered()) return 91;
        // The window changes size during the wait.
        if (!wait_interrupted_by(SIGWINCH, [&p] {
                // The prompt is the parent's cue to resize, and it is printed from within the wait
                // so that the signal finds the wait in progress.
                con_printf(p, "Prompt: ");
                screen_flush(p);
            }))
            return 92;
        // The new size takes effect by this flush, and the two queries below must report it.
        screen_flush(p);
        if (screen_columns(p) != 100 || screen_rows(p) != 30) return 93;
        con_printf(p, "\nErrorlevel: %d\n", 1);
        terminal_restore();
        con_printf(p, "after\n");
        return 46;
    });
    ASSERT_GT(c.pid, 0);
    int status = wait_child(c, "Prompt: ", [&c] {
        struct winsize ws = {};
        ws.ws_col = 100, ws.ws_row = 30;
        // Setting the size on the master side makes the kernel send SIGWINCH to the child.
        ioctl(c.master, TIOCSWINSZ, &ws);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 46);
    EXPECT_TRUE(modes_restored(c));
    size_t first = c.output.find("\x1b[2J");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(c.output.find("\x1b[2J", first + 1), std::string::npos) << "redrawn after resizing";
    // Seven bytes: "after" and the two that the terminal driver makes of a new line. This shows
    // that output processing is on again.
    EXPECT_EQ(c.output.substr(c.output.size() - 7), "after\r\n") << "plain, cooked output";
    VtModel vt(100, 30);
    vt_feed(vt, c.output);
    EXPECT_EQ(vt.at(0, 0).ch, 'A');
    // The prompt stands in row 25, y = 24, the error level one row below it and the text written
    // after the restore one row further down.
    EXPECT_EQ(vt.at(0, 24).ch, 'P');
    EXPECT_EQ(vt.at(0, 25).ch, 'E') << "Errorlevel below the prompt";
    EXPECT_EQ(vt.at(0, 26).ch, 'a') << "the shell goes on below the last line drawn";
    close_child(c);
}

// At a real terminal: the child gets the terminal's own modes; afterwards the prompt follows
// its output at once, the key wait is in raw mode, and the next full screen redraws.
TEST(RealTerminal, ChildOutputStaysUnderThePrompt) {
    PtyChild c = start_in_pty([] {
        auto prog = make_program();
        Program &p = *prog;
        p.config.option_flags = COLOUR;
        p.screen.work_image = pattern_image();
        present_work_image(p);
        clear_screen(p);
        con_printf(p, "Viewing FILE\n");
        // Must hand back line input and output processing, both checked below, because a child
        // program expects an ordinary terminal.
        screen_suspend(p);
        struct termios mode = {};
        tcgetattr(0, &mode);
        if (!(mode.c_lflag & ICANON) || !(mode.c_oflag & OPOST)) return 90;
        std::printf("LINE1\nLINE2\n"); // the child's output, cooked
        std::fflush(stdout);
        screen_resume(p);
        tcgetattr(0, &mode);
        // After resuming, line input has to be off again, or the key wait would not return before
        // Enter is pressed.
        if (mode.c_lflag & ICANON) return 91;
        con_printf(p, "\n-->  Done. Press Any Key When Ready... ");
        if (get_key_raw(p) != 'k') return 92;
        present_work_image(p);
        screen_flush(p);
        terminal_restore();
        return 47;
    });
    ASSERT_GT(c.pid, 0);
    std::string at_prompt;
    int status = wait_child(c, "Ready... ", [&c, &at_prompt] {
        // The copy is taken before the key is sent. It splits the output into what was visible at
        // the prompt and what the next screen added.
        at_prompt = c.output;
        (void)!write(c.master, "k", 1);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 47);
    EXPECT_TRUE(modes_restored(c));
    VtModel vt;
    vt_feed(vt, at_prompt);
    EXPECT_EQ(screen_row_text(vt, 0, 12), "Viewing FILE");
    EXPECT_EQ(screen_row_text(vt, 1, 5), "LINE1");
    EXPECT_EQ(screen_row_text(vt, 2, 5), "LINE2");
    // LINE2 ends with a new line and the prompt begins with one, which leaves y = 3 empty and puts
    // the prompt at y = 4.
    EXPECT_EQ(screen_row_text(vt, 3, 5), "     ");
    EXPECT_EQ(screen_row_text(vt, 4, 8), "-->  Don");
    // The rest goes into the same model, on top of the child's text, so the pattern letters show
    // that the redraw replaced it.
    vt_feed(vt, c.output.substr(at_prompt.size()));
    EXPECT_EQ(vt.at(0, 0).ch, 'A') << "the next screen drawn in full";
    EXPECT_EQ(vt.at(0, 3).ch, 'D');
    close_child(c);
}

} // namespace

namespace {

// The progress text is what its printf format writes: the same cells and the same cursor,
// at the start of the status line and where it would wrap.
TEST(ConsoleProgress, WritesWhatThePrintfFormatWrites) {
    // From column 78 the number and the percent sign need more than the three cells left, so this
    // start covers the wrap at column 80.
    for (int column : {1, 78}) {
        // 1000 is wider than its field of three: five characters are written and four backspaces
        // follow, so the cursor ends one column to the right of the start. The short form must do
        // the same.
        for (int percent : {0, 7, 42, 100, 999, 1000, -3}) {
            Screen a, b;
            for (Screen *s : {&a, &b}) {
                clear_status_line(*s->prog);
                goto_cell(*s->prog, column, 25);
            }
            // Screen a gets the printf format as the reference and b the direct call; cursor and
            // row 25 must then agree cell by cell.
            con_printf(*a.prog, "%3i%%\b\b\b\b", percent);
            con_progress(*b.prog, percent);
            const TextScreen &ta = a.prog->screen.text, &tb = b.prog->screen.text;
            EXPECT_EQ(ta.cursor_x, tb.cursor_x) << percent;
            EXPECT_EQ(ta.cursor_y, tb.cursor_y) << percent;
            for (int x = 1; x <= 80; x++)
                ASSERT_EQ(a.cell(x, 25), b.cell(x, 25)) << percent << " column " << x;
        }
    }
}

} // namespace
