// The installation dialog by key scripts: the first start, Esc at the item prompt and inside
// an item, every item's rule, the range re-asks, the list and its colours.
#include "console/screen_output.h"
#include "frame/config_file.h"
#include "frame/install_dialog.h"
#include "platform/fault_seam.h"
#include "support/frame_files.h"
#include "support/key_script.h"
#include "support/scratch_dir.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Covers the low six bits of option_flags, where the video choice is kept. Auto-save (0x0100) and
// graphics conversion (0x0040) lie outside the mask, so a video test can check them separately.
constexpr uint16_t VIDEO_BITS = 0x003F;

// A row of the live screen without its trailing blanks.
std::string row_text(Program &prog, int row) {
    // Reads the full 80 columns and cuts trailing blanks, so expected texts need no padding.
    // Leading blanks stay, which is why the title row is compared with its three spaces in front.
    // A wholly blank row gives an empty string.
    std::string text = screen_text_at(prog, 1, row, 80);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The dialog on a scripted terminal over a folder of its own (program_dir, name DARO).
struct Dialog {
    // Members are built in this order and destroyed in reverse: the program needs the folder for
    // its construction, and the folder outlasts it.
    TempDir dir;
    std::unique_ptr<Program> prog = make_frame_program(dir);
    ScreenCapture capture;
    // Gets a value when the run ends through ProgramExit and stays empty when the call returns
    // normally. Tests check it before they read the code.
    std::optional<ProgramExit> exit;
    // A start value that no test expects (they look for 0 or -1). It stays in place when the run
    // ends through an exit, because the assignment in the lambda is then not reached.
    int result = -99;

    // Keys and screen capture are both connected before a test can start a run, so the dialog
    // reads the script from its first prompt on.
    Dialog() {
        use_key_script(*prog);
        attach_screen_capture(*prog, capture);
    }
    Program &p() { return *prog; }
    std::string ini() const { return dir.file("DARO.INI"); }

    // Answers typed one after the other, each once the program waits for it. An answer that
    // follows a lone Esc must come later than the Esc's timeout: after_esc.
    void keys(std::initializer_list<std::string_view> answers) {
        // One call for an entire answer keeps the bytes of a sequence such as an arrow key
        // together, while a lone Esc is an answer by itself.
        for (std::string_view a : answers)
            script_keys(*prog, a, 1);
    }
    void after_esc(std::string_view answer) { script_keys(*prog, answer, 1000); }

    // An existing version-2 file loaded, as /I finds it.
    void existing_file(const ConfigFields &fields = ConfigFields()) {
        // The ASSERT leaves only the lambda when the load fails, so the test goes on and its later
        // checks fail too. The load fills config from the file: a setting changed in memory
        // beforehand may be replaced.
        write_file(ini(), make_config_v2(fields));
        run_captured([&] { ASSERT_EQ(load_config(*prog), 0); });
    }
    // The dialog as /I runs it.
    void run() {
        run_captured([&] { result = install_dialog(*prog); }, &exit);
    }
    // A first start: the file is located, and created by the dialog when it is nowhere.
    void first_start() {
        ScopedCwd cwd(dir.path); // the current folder is searched too
        run_captured([&] { result = locate_config(*prog); }, &exit);
    }
    // The settings the file holds now, loaded by a fresh program.
    ConfigRecord saved() {
        // A second program in the same folder starts without the first one's memory, so the record
        // returned shows what reached the disk. A failed load is counted as a test failure, yet
        // the record is still returned.
        auto fresh = make_frame_program(dir);
        run_captured([&] { EXPECT_EQ(load_config(*fresh), 0); });
        return fresh->config;
    }
};

// Sets a text field of the configuration.
void set_text(char *field, size_t size, const char *text) {
    set_field_text(field, size, text);
}

// Enter alone accepts the defaults. The test then looks at the raw file, at the settings a load
// makes of it, and at the screen the dialog left behind.
TEST(InstallDialog, FirstStartAcceptedWritesTheFile) {
    Dialog d;
    d.keys({"\r"});
    d.first_start();
    // The message reads the exit code only when the assertion fails, which is just when exit holds
    // a value.
    ASSERT_FALSE(d.exit.has_value()) << "code " << d.exit->code;
    EXPECT_EQ(d.result, 0);
    ASSERT_TRUE(std::filesystem::exists(d.ini()));
    std::string file = read_file(d.ini());
    // The length is asserted before the header and byte 20 are read, so a short file stops the
    // test here instead of being indexed past its end.
    ASSERT_GE(file.size(), 120u);
    EXPECT_EQ(file.substr(0, 4), "DARO");
    EXPECT_EQ(get_le16(file, 4), 2);
    EXPECT_EQ(file[20], 0) << "no method chosen: saved as 0";
    ConfigRecord c = d.saved();
    EXPECT_STREQ(c.user_file, "USER.DAT");
    EXPECT_STREQ(c.save_file, "USER.SAV");
    EXPECT_STREQ(c.index_program, "USERNDX.EXE");
    EXPECT_EQ(c.sort_zap_method, 1) << "0 loads as Fast";
    EXPECT_TRUE(c.option_flags & OPT_AUTO_SAVE);

    Program &p = d.p();
    EXPECT_EQ(row_text(p, 1), "   --=={ DARO v1.17 Installation }==--");
    // An item's row is its letter's place in the alphabet plus 2: A is 1 and stands on row 3, J is
    // 10 and stands on row 12, Q is 17 and ends the list on row 19.
    EXPECT_EQ(row_text(p, 3), "A: Opus Path:");
    EXPECT_EQ(row_text(p, 5), "C: User Database: USER.DAT");
    EXPECT_EQ(row_text(p, 12), "J: Seconds of Inactivity before exiting (0 = OFF): 0");
    EXPECT_EQ(row_text(p, 13), "K: Video mode: Autodetect");
    EXPECT_EQ(row_text(p, 15), "M: Automatically save options when exiting program?: Yes");
    EXPECT_EQ(row_text(p, 17), "O: Hide passwords above and including privilege: Disgrace");
    // The list shows the method as it was during the dialog, 0 and thus unchosen. The 1 seen above
    // comes from loading the saved file, so the two checks do not contradict each other.
    EXPECT_EQ(row_text(p, 18), "P: Sort and Zap method: ???");
    EXPECT_EQ(row_text(p, 21), "Change which item? [A-Q, <cr> = Accept]:");
    EXPECT_EQ(row_text(p, 22), "Saving Options...");
}

TEST(InstallDialog, ListIsColouredInTheDirectMethod) {
    Dialog d;
    set_text(d.p().config.opus_path, sizeof d.p().config.opus_path, "C:\\OPUS\\");
    d.existing_file();
    // Set after existing_file because that call loads the file into the same config. The text is 8
    // characters long, the width expected for row 3 below.
    set_text(d.p().config.opus_path, sizeof d.p().config.opus_path, "C:\\OPUS\\");
    d.keys({"\r"});
    d.run();
    Program &p = d.p();
    // Rows 3 to 19 are the items A to Q. The letter and its colon are bright, and the blank in
    // column 3 already has the normal colour.
    for (int row = 3; row <= 19; row++) {
        EXPECT_EQ(screen_attr_at(p, 1, row), 0x0F) << row;
        EXPECT_EQ(screen_attr_at(p, 2, row), 0x0F) << row;
        EXPECT_EQ(screen_attr_at(p, 3, row), 0x07) << row;
    }
    // Each value from the column after its label, over its length or its item's width.
    struct Case {
        int row;
        const char *label;
        // Number of coloured columns. A path is coloured over its own length, whereas an item with
        // a fixed width is coloured over that width however short its value is.
        int width;
    } cases[] = {
        {3, "Opus Path: ", 8},
        {12, "Seconds of Inactivity before exiting (0 = OFF): ", 5},
        {13, "Video mode: ", 10},
        {14, "Convert IBM Graphics to ASCII characters?: ", 3},
        {17, "Hide passwords above and including privilege: ", 10},
        {18, "Sort and Zap method: ", 4},
        {19, "TimeSlice Frequency Count (every Nth time): ", 6},
    };
    for (const Case &c : cases) {
        // Letter, colon and blank fill columns 1 to 3, so the label starts in column 4. "Opus
        // Path: " has 11 characters, which puts its value at column 15: 14 must be normal, 15 to
        // 22 coloured, and 23 no longer coloured.
        int column = 4 + static_cast<int>(std::strlen(c.label));
        EXPECT_EQ(screen_attr_at(p, column - 1, c.row), 0x07) << c.label;
        for (int i = 0; i < c.width; i++)
            EXPECT_EQ(screen_attr_at(p, column + i, c.row), 0x0A) << c.label << " +" << i;
        EXPECT_NE(screen_attr_at(p, column + c.width, c.row), 0x0A) << c.label;
    }
}

// With DOS writes forced in the file, even the first list is plain. J is opened just to bring up a
// prompt with its announcement, the first Enter keeps the number, and the second accepts the list.
TEST(InstallDialog, DosMethodPrintsPlainAndAnnouncesEnter) {
    Dialog d;
    ConfigFields f;
    f.option_flags = 0x0100 | 0x0001 | 0x0010; // forced DOS writes
    d.existing_file(f);
    d.keys({"J", "\r", "\r"});
    d.run();
    EXPECT_EQ(d.result, 0);
    for (int row = 3; row <= 19; row++)
        EXPECT_EQ(screen_attr_at(d.p(), 1, row), 0x07) << row;
    // Searched in the bytes sent, not on the screen, since the text of an item prompt need not
    // still be visible when the dialog is over.
    EXPECT_NE(sent_text(d.capture.bytes).find("Press ENTER to Accept Value in []'s."),
              std::string::npos);
}

// Esc as the first answer refuses the installation. The file the dialog had created must be gone,
// because a leftover would be taken for an existing configuration at the next start.
TEST(InstallDialog, FirstStartEscAtItemPromptDeletesTheNewFile) {
    Dialog d;
    d.keys({"\x1b"});
    d.first_start();
    ASSERT_TRUE(d.exit.has_value());
    EXPECT_EQ(d.exit->code, 1);
    EXPECT_FALSE(std::filesystem::exists(d.ini()));

    // So the next start offers the installation again.
    Dialog again;
    // The folder is emptied so that this start finds no configuration, and made again because
    // first_start changes into it.
    std::filesystem::remove_all(again.dir.path);
    std::filesystem::create_directories(again.dir.path);
    again.keys({"\r"});
    again.first_start();
    EXPECT_FALSE(again.exit.has_value());
    EXPECT_TRUE(std::filesystem::exists(again.ini()));
}

TEST(InstallDialog, EscAtItemPromptKeepsAFileThatWasThere) {
    Dialog d;
    ConfigFields f;
    f.option_flags = 0; // no auto-save: the end of the run writes nothing
    d.existing_file(f);
    // The full contents are kept, so the comparison at the end would also notice a rewrite that
    // changes a single byte.
    std::string before = read_file(d.ini());
    d.keys({"\x1b"});
    d.run();
    ASSERT_TRUE(d.exit.has_value());
    EXPECT_EQ(d.exit->code, 1);
    EXPECT_EQ(read_file(d.ini()), before);
}

TEST(InstallDialog, EscInsideAnItemEndsTheRunAndDropsTheNewFile) {
    // A file created at this start and never accepted does not stay behind (neither with its
    // all-zero header, which the next start would reject, nor with settings never accepted).
    for (std::string_view item : {"A", "B", "J", "K", "L", "O", "P", "Q"}) {
        // The letters cover the kinds of input: typed text (A, B), numbers (J, Q) and single-key
        // choices (K, L, O, P). A run ends at Esc, so the next letter needs a dialog and a folder
        // of its own.
        Dialog d;
        d.keys({item, "\x1b"});
        d.first_start();
        ASSERT_TRUE(d.exit.has_value()) << item;
        EXPECT_EQ(d.exit->code, 1) << item;
        EXPECT_FALSE(std::filesystem::exists(d.ini())) << item;
    }
}

// The counterpart of the new-file case: Esc within an item still ends the run with 1, but a file
// that existed before the dialog must be neither deleted nor changed.
TEST(InstallDialog, EscInsideAnItemKeepsAFileThatWasThere) {
    Dialog d;
    ConfigFields f;
    f.option_flags = 0; // no auto-save: the end of the run writes nothing
    d.existing_file(f);
    std::string before = read_file(d.ini());
    d.keys({"A", "\x1b"});
    d.run();
    ASSERT_TRUE(d.exit.has_value());
    EXPECT_EQ(d.exit->code, 1);
    EXPECT_EQ(read_file(d.ini()), before);
}

// Typed paths are stored in upper case with one separator at the end. The added separator follows
// the path's own style: c:\bbs gets a backslash, /srv/bbs a slash, and a path that already ends in
// one gets no second.
TEST(InstallDialog, PathItemsEndInASeparator) {
    struct Case {
        const char *answer;
        const char *stored;
    } cases[] = {
        {"c:\\bbs", "C:\\BBS\\"},
        {"C:\\BBS\\", "C:\\BBS\\"},
        {"/srv/bbs", "/SRV/BBS/"},
        {" ", ""}, // a single blank clears the field
    };
    struct Item {
        const char *letter;
        // Byte offset of the text in ConfigRecord. Added to the start of a record, it lets one
        // loop read four different fields, both in memory and in the reloaded file.
        size_t field;
    } items[] = {
        {"A", offsetof(ConfigRecord, opus_path)},
        {"F", offsetof(ConfigRecord, user_path)},
        {"G", offsetof(ConfigRecord, status_path)},
        {"H", offsetof(ConfigRecord, index_path)},
    };
    for (const Item &item : items) {
        for (const Case &c : cases) {
            Dialog d;
            ConfigFields f;
            // The four fields start out filled, so the blank answer has something to clear and an
            // item that stored nothing would show the old path.
            f.opus_path = f.user_path = f.status_path = f.index_path = "D:\\OLD\\";
            d.existing_file(f);
            // Three answers make one edit: the letter opens the item, the text with Enter fills
            // it, and the last Enter accepts the list and saves.
            d.keys({item.letter, std::string(c.answer) + "\r", "\r"});
            d.run();
            ASSERT_FALSE(d.exit.has_value()) << item.letter << " " << c.answer;
            const char *field = reinterpret_cast<const char *>(&d.p().config) + item.field;
            EXPECT_STREQ(field, c.stored) << item.letter << " " << c.answer;
            ConfigRecord saved = d.saved();
            EXPECT_STREQ(reinterpret_cast<const char *>(&saved) + item.field, c.stored)
                << item.letter << " " << c.answer;
        }
    }
}

TEST(InstallDialog, EnterKeepsATextItem) {
    Dialog d;
    ConfigFields f;
    f.opus_path = "C:\\OPUS\\";
    d.existing_file(f);
    d.keys({"A", "\r", "\r"});
    d.run();
    EXPECT_STREQ(d.p().config.opus_path, "C:\\OPUS\\");
    // The prompt offers the present value in brackets, which is what Enter then keeps.
    EXPECT_NE(sent_text(d.capture.bytes).find("Opus Path [C:\\OPUS\\]"), std::string::npos);
}

TEST(InstallDialog, FileNameItemsGetTheirExtension) {
    struct Case {
        const char *letter;
        const char *answer;
        size_t field;
        const char *stored;
    } cases[] = {
        {"B", "opus", offsetof(ConfigRecord, prm_file), "OPUS.PRM"},
        {"B", "opus.cfg", offsetof(ConfigRecord, prm_file), "OPUS.CFG"},
        {"B", "o", offsetof(ConfigRecord, prm_file), "O"},
        {"C", "users", offsetof(ConfigRecord, user_file), "USERS.DAT"},
        {"C", "abcdefghi", offsetof(ConfigRecord, user_file), "ABCDEFGHI"},
        {"D", "old", offsetof(ConfigRecord, save_file), "OLD.SAV"},
        {"E", "ndx", offsetof(ConfigRecord, index_program), "NDX.EXE"},
        {"E", "ix", offsetof(ConfigRecord, index_program), "IX.EXE"},
        {"I", "est5edt", offsetof(ConfigRecord, time_zone), "EST5EDT"},
    };
    for (const Case &c : cases) {
        Dialog d;
        d.existing_file();
        d.keys({c.letter, std::string(c.answer) + "\r", "\r"});
        d.run();
        ASSERT_FALSE(d.exit.has_value()) << c.letter << " " << c.answer;
        EXPECT_STREQ(reinterpret_cast<const char *>(&d.p().config) + c.field, c.stored)
            << c.letter << " " << c.answer;
    }
}

// Changing item B must take effect within the same dialog: the paths of the newly named parameter
// file appear in config and are part of what the final Enter saves.
TEST(InstallDialog, NewParameterFileIsReadAtOnce) {
    Dialog d;
    PrmFields prm;
    prm.status_path = "C:\\BBS\\STATUS\\";
    prm.user_file_path = "C:\\BBS\\USERS.DAT";
    write_file(d.dir.file("OPUS.PRM"), make_prm(prm));
    ConfigFields f;
    f.opus_path = d.dir.path;
    // The old name differs from the new one and has no file in this folder, so the paths checked
    // below can come only from the OPUS.PRM written above.
    f.prm_file = "OTHER.PRM";
    d.existing_file(f);
    d.keys({"B", "opus\r", "\r"});
    d.run();
    ASSERT_FALSE(d.exit.has_value());
    EXPECT_STREQ(d.p().config.prm_file, "OPUS.PRM");
    EXPECT_STREQ(d.p().config.status_path, "C:\\BBS\\STATUS\\");
    EXPECT_STREQ(d.p().config.user_file, "USERS.DAT");
    EXPECT_STREQ(d.saved().status_path, "C:\\BBS\\STATUS\\");
}

// J takes 0 or 30 to 64800, and Q takes 1 to 500. The values just outside these limits must be
// asked again, the limits themselves accepted.
TEST(InstallDialog, NumberItemsReaskOutsideTheirRange) {
    struct Case {
        const char *letter;
        std::initializer_list<std::string_view> answers; // the last one is in range
        unsigned stored;
    } cases[] = {
        // A later answer reaches the number reader only when the earlier one was re-asked.
        {"J", {"29\r", "64801\r", "600\r"}, 600},
        {"J", {"0\r"}, 0},
        {"J", {"30\r"}, 30},
        {"J", {"64800\r"}, 64800},
        {"J", {"\r"}, 300}, // Enter alone keeps the value
        {"Q", {"0\r", "501\r", "1\r"}, 1},
        {"Q", {"500\r"}, 500},
        {"Q", {"\r"}, 15},
    };
    for (const Case &c : cases) {
        Dialog d;
        ConfigFields f;
        // 300 and 15 differ from the numbers typed in the cases, so an unchanged value can be told
        // from an entered one.
        f.inactivity_seconds = 300;
        f.timeslice_frequency = 15;
        d.existing_file(f);
        d.keys({c.letter});
        for (std::string_view a : c.answers)
            d.keys({a});
        // Accepts the list. Had 29 been taken for J, the following 64801 would have gone to the
        // item prompt and the stored value would not be 600.
        d.keys({"\r"});
        d.run();
        ASSERT_FALSE(d.exit.has_value()) << c.letter << " " << c.stored;
        unsigned value =
            c.letter[0] == 'J' ? d.p().config.inactivity_seconds : d.p().config.timeslice_frequency;
        EXPECT_EQ(value, c.stored) << c.letter;
        EXPECT_EQ(d.result, 0) << c.letter;
    }
}

// Autodetect is stored as 0. A forced mode sets 0x0001 together with one bit for the mode, so C
// gives 0x0003 and D gives 0x0011.
TEST(InstallDialog, VideoModeItem) {
    struct Case {
        std::string_view keys;
        uint16_t bits;
    } cases[] = {
        {"A", 0},
        {"c", 0x0001 | 0x0002},
        {"M", 0x0001 | 0x0004},
        {"B", 0x0001 | 0x0008},
        {"D", 0x0001 | 0x0010},
        {"\x1b[AXD", 0x0001 | 0x0010}, // an arrow and a letter outside the choice are ignored
        {"\r", 0x0001 | 0x0004},       // Enter keeps the forced mono mode
    };
    for (const Case &c : cases) {
        Dialog d;
        ConfigFields f;
        // Starting from forced mono shows that a choice replaces the old mode instead of adding to
        // it: C must clear 0x0004 while it sets 0x0002. The arrow case matters too, as its
        // sequence contains an A, itself a valid choice.
        f.option_flags = 0x0100 | 0x0001 | 0x0004 | 0x0040; // forced mono, conversion on
        d.existing_file(f);
        d.keys({"K", c.keys, "\r"});
        d.run();
        ASSERT_FALSE(d.exit.has_value()) << c.keys;
        EXPECT_EQ(d.p().config.option_flags & VIDEO_BITS, c.bits) << c.keys;
        EXPECT_EQ(d.p().config.option_flags & 0x0140, 0x0140) << "other bits stay";
    }
}

// The dialog draws its list again after an item is changed, and that second list must follow the
// method just chosen. The bright letters of the first list have to be overwritten on the way.
TEST(InstallDialog, ChoosingDosWritesDropsTheColoursOfTheNextList) {
    Dialog d;
    d.existing_file(); // autodetect: the first list is coloured
    d.keys({"K", "D", "\r"});
    d.run();
    ASSERT_FALSE(d.exit.has_value());
    Program &p = d.p();
    EXPECT_EQ(row_text(p, 13), "K: Video mode: DOS");
    for (int row = 3; row <= 19; row++)
        EXPECT_NE(screen_attr_at(p, 1, row), 0x0F) << "row " << row << " of the second list";
}

// Y and N work in either case, Enter keeps the present state, and other keys are skipped,
// including a Q that would be an item letter at the outer prompt.
TEST(InstallDialog, YesNoItems) {
    struct Case {
        const char *letter;
        std::string_view key;
        uint16_t bit;
        bool set;
    } cases[] = {
        {"L", "Y", OPT_CONVERT_GRAPHICS, true},
        {"L", "n", OPT_CONVERT_GRAPHICS, false},
        {"M", "N", OPT_AUTO_SAVE, false},
        {"M", "\r", OPT_AUTO_SAVE, true},
        {"N", "y", OPT_CONFIRM_EXIT, true},
        {"N", "\r", OPT_CONFIRM_EXIT, false},
        {"L", "\x1b[BQY", OPT_CONVERT_GRAPHICS, true},
    };
    for (const Case &c : cases) {
        Dialog d;
        ConfigFields f;
        // With auto-save on and the other two off, Enter is tested in both directions: M must stay
        // set and N must stay clear.
        f.option_flags = 0x0100; // auto-save only
        d.existing_file(f);
        d.keys({c.letter, c.key, "\r"});
        d.run();
        ASSERT_FALSE(d.exit.has_value()) << c.letter << " " << c.key;
        EXPECT_EQ((d.p().config.option_flags & c.bit) != 0, c.set) << c.letter << " " << c.key;
    }
}

// The key is the first letter of a privilege, in either case, and the byte stored is that
// privilege's level. The choice must also reach password_hide_level, without a restart.
TEST(InstallDialog, HidePasswordItem) {
    struct Case {
        std::string_view key;
        uint8_t level;
    } cases[] = {{"S", 0xD0}, {"a", 0xB0}, {"t", 0x10}, {"D", 0x30}, {"\r", 0xA0}, {"H", 0xA0}};
    for (const Case &c : cases) {
        Dialog d;
        ConfigFields f;
        f.hide_password_priv = 0xA0; // Clerk
        d.existing_file(f);
        d.keys({"O", c.key});
        if (c.key == "H") d.keys({"\r"}); // Hidden is no choice: Enter keeps Clerk
        d.keys({"\r"});
        d.run();
        ASSERT_FALSE(d.exit.has_value()) << c.key;
        EXPECT_EQ(d.p().config.hide_password_priv, c.level) << c.key;
        EXPECT_EQ(d.p().config.password_hide_level, c.level) << "the record screen follows";
    }
    // A separate run for the prompt's wording: the stored level 0xA0 must appear by its name in
    // the brackets, above a list of the privileges.
    Dialog d;
    ConfigFields f;
    f.hide_password_priv = 0xA0;
    d.existing_file(f);
    d.keys({"O", "\r", "\r"});
    d.run();
    std::string sent = sent_text(d.capture.bytes);
    EXPECT_NE(sent.find("Hide passwords above and including which privilege? [Clerk]:"),
              std::string::npos);
    EXPECT_NE(sent.find("Privileges (highest to lowest):"), std::string::npos);
}

// Uses a first start, where no method is chosen yet, so Enter leaves 0. The raw byte is read
// because a load would turn that 0 into 1 and hide the difference.
TEST(InstallDialog, SortMethodItem) {
    struct Case {
        std::string_view key;
        uint8_t method;
    } cases[] = {{"F", 1}, {"s", 2}, {"\r", 0}};
    for (const Case &c : cases) {
        Dialog d;
        d.keys({"P", c.key, "\r"});
        d.first_start();
        ASSERT_FALSE(d.exit.has_value()) << c.key;
        EXPECT_EQ(read_file(d.ini())[20], c.method) << c.key;
    }
}

// Z lies past the last item, and 1 is no letter. The two longer sequences begin with the Esc byte,
// so reading them one byte at a time would end the run with 1 instead of accepting.
TEST(InstallDialog, ItemPromptIgnoresOtherKeys) {
    Dialog d;
    d.existing_file();
    d.keys({"\x1b[A", "Z", "1", "\x1b[24~", "\r"});
    d.run();
    EXPECT_FALSE(d.exit.has_value());
    EXPECT_EQ(d.result, 0);
}

TEST(InstallDialog, FileThatCannotBeCreatedEndsWithSix) {
    Dialog d;
    std::string missing = d.dir.path + "missing/";
    // The program's folder is pointed at one that does not exist, so creating the configuration
    // file there fails while the scratch folder itself stays usable.
    set_field_text(d.p().frame.program_dir, sizeof d.p().frame.program_dir, missing);
    d.keys({"\r"});
    ScopedCwd cwd(d.dir.path);
    std::string out = run_captured([&] { install_dialog(d.p()); }, &d.exit);
    ASSERT_TRUE(d.exit.has_value());
    EXPECT_EQ(d.exit->code, 6);
    // Two full rows are joined because a long scratch path can carry the message past column 80.
    // The rows keep their blanks, so a wrapped text joins up without a gap.
    EXPECT_TRUE(std::string(screen_text_at(d.p(), 1, 1, 80) + screen_text_at(d.p(), 1, 2, 80))
                    .find("Error: Creating " + missing + "DARO.INI") != std::string::npos)
        << row_text(d.p(), 1);
}

// The flag separates accepting from saving: the dialog returns -1 without an exit, the file keeps
// its bytes, and the changed number remains in config for this run.
TEST(InstallDialog, NoAutosaveMeansNothingIsWritten) {
    Dialog d;
    d.existing_file();
    std::string before = read_file(d.ini());
    d.p().frame.run_flags |= RUN_NO_AUTOSAVE; // /NS before /I
    d.keys({"J", "600\r", "\r"});
    d.run();
    EXPECT_FALSE(d.exit.has_value());
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(read_file(d.ini()), before);
    EXPECT_EQ(d.p().config.inactivity_seconds, 600) << "kept in memory";
}

TEST(InstallDialog, WithoutATerminalItEndsInsteadOfWaiting) {
    TempDir dir;
    // Built by hand because the Dialog helper would connect a key script, and this case needs a
    // program that has no source of keys at all.
    auto prog = make_frame_program(dir); // no key script, no terminal: standard output captured
    ScopedCwd cwd(dir.path);
    std::optional<ProgramExit> exit;
    std::string out = run_captured([&] { install_dialog(*prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_FALSE(exit->plain) << "the error-level line follows";
    EXPECT_NE(out.find("The installation dialog of DARO needs a terminal"), std::string::npos)
        << out;
    EXPECT_NE(out.find("No " + dir.path + "DARO.INI found"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("DARO.INI")));
}

// The new file's close reports a failed write: the run ends as when its write failed (7).
TEST(InstallDialog, AFailedCloseOfTheNewFileEndsWithSeven) {
    Dialog d;
    d.keys({"\r"});
    fault_arm(FAULT_CLOSE, EIO);
    d.first_start();
    // Disarmed before the first ASSERT, since a failed one leaves the test at once and the fault
    // would stay armed for the tests after it.
    fault_disarm();
    ASSERT_TRUE(d.exit.has_value());
    EXPECT_EQ(d.exit->code, 7);
}

// Esc leaves a new file that cannot be deleted: the operator is told, the run still ends (1).
TEST(InstallDialog, ANewFileThatCannotBeDeletedIsReported) {
    Dialog d;
    d.keys({"\x1b"});
    fault_arm(FAULT_DELETE, EACCES);
    d.first_start();
    fault_disarm();
    ASSERT_TRUE(d.exit.has_value());
    EXPECT_EQ(d.exit->code, 1);
    // The refused delete leaves the file in place, and the exit code is still that of an ordinary
    // Esc.
    EXPECT_TRUE(std::filesystem::exists(d.ini()));
    std::string shown;
    // The 25 rows are gathered into one text, so the test does not depend on the row where the
    // message appears.
    for (int row = 1; row <= 25; row++)
        shown += row_text(d.p(), row) + "\n";
    EXPECT_NE(shown.find("Could NOT Delete " + d.ini() + "!"), std::string::npos) << shown;
}

} // namespace
