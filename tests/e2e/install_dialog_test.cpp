// The installation dialog of the real program in a terminal: the first start without a
// configuration file, the list and its colours, items edited on the live screen, the file it
// writes, Esc at the item prompt deleting the new file, and /I on an existing file.
#include "e2e/support/daro_run.h"
#include "e2e/support/vterm_session.h"
#include "frame/config_file.h"
#include "support/frame_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr int STATUS = 25;
const char ITEM_PROMPT[] = "Change which item? [A-Q, <cr> = Accept]: ";

// Row r of the screen without its trailing blanks.
std::string row(const VtermSession &s, int r) {
    std::string text = s.row_text(r);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Waits until the record screen shows its top line.
testing::AssertionResult wait_for_record_screen(VtermSession &s) {
    return s.wait_until([&s] { return s.row_text(1).find("Record:") != std::string::npos; },
                        "the record screen");
}

class InstallDialogRun : public ::testing::Test {
  protected:
    DemoBoard board;
    std::unique_ptr<VtermSession> session;

    void SetUp() override {
        ASSERT_TRUE(board.build());
        ASSERT_TRUE(board.install_daro());
        write_file(board.path() + "USER.NDX", ""); // the end asks nothing about the index
    }
    std::string ini() const { return board.path() + "DARO.INI"; }

    // Starts daro and waits for the item prompt.
    void start_dialog(const std::vector<std::string> &args = {}) {
        session = start_daro(board, args);
        ASSERT_TRUE(session->started()) << session->start_error();
        ASSERT_TRUE(session->wait_for_text(ITEM_PROMPT));
    }

    // The settings DARO.INI holds, loaded as the program loads them.
    ConfigRecord saved() {
        TempDir scratch;
        auto prog = make_frame_program(scratch);
        set_field_text(prog->frame.program_dir, sizeof prog->frame.program_dir, board.path());
        run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
        return prog->config;
    }

    // Leaves the editor with Esc (declining the index run that a new file asks for, its
    // record count being 0) and waits for the end of the run.
    testing::AssertionResult quit_editor() {
        VtermSession &s = *session;
        s.press(Key::Esc);
        testing::AssertionResult r =
            s.wait_until([&s] { return s.exited() || s.contains("Update User Index? [Y,n]"); },
                         "the end or the index question");
        if (!r) return r;
        if (!s.exited()) s.type("n");
        return s.wait_exit();
    }

    // Waits for the line editor of a text item: it draws the old value at the cursor in
    // yellow once it has thrown away the keys typed before it (so type only then).
    testing::AssertionResult wait_for_field(const std::string &value) {
        VtermSession &s = *session;
        return s.wait_until(
            [&s, value] {
                int column = s.cursor_column(), row = s.cursor_row();
                return s.text_at(column, row, static_cast<int>(value.size())) == value &&
                       s.cell(column, row).pc_attr() == 0x0E;
            },
            "the field \"" + value + "\" at the cursor");
    }
};

TEST_F(InstallDialogRun, FirstStartRunsTheDialogAndWritesTheFile) {
    std::filesystem::remove(ini());
    start_dialog();
    VtermSession &s = *session;
    EXPECT_TRUE(s.wait_for_text_at(1, 1, "   --=={ DARO v1.17 Installation }==--"));
    // OPUS names the parameter file, which gave the board's paths.
    EXPECT_EQ(row(s, 3), "A: Opus Path: C:\\");
    EXPECT_EQ(row(s, 4), "B: PRM File: OPUS.PRM");
    EXPECT_EQ(row(s, 8), "F: User Database Path: C:\\");
    EXPECT_EQ(row(s, 13), "K: Video mode: Autodetect");
    EXPECT_EQ(row(s, 18), "P: Sort and Zap method: ???");
    // Letters bright white, values bright green from the column after their label.
    EXPECT_EQ(s.cell(1, 3).pc_attr(), 0x0F) << s.dump_attrs();
    EXPECT_EQ(s.cell(2, 19).pc_attr(), 0x0F);
    EXPECT_EQ(s.cell(15, 3).pc_attr(), 0x0A) << s.dump_attrs();
    EXPECT_EQ(s.cell(14, 3).pc_attr(), 0x07);
    EXPECT_TRUE(std::filesystem::exists(ini())) << "created before the first question";

    // J: out of range is asked again, then 600.
    s.type("j");
    ASSERT_TRUE(s.wait_for_text("Seconds of Inactivity before exiting (30-64800) (0 = OFF) [0]"));
    s.type("29\r"); // 600 reaches the number only when 29 was asked again
    s.type("600\r");
    ASSERT_TRUE(s.wait_for_text("J: Seconds of Inactivity before exiting (0 = OFF): 600"));

    // I: a text item on the live screen.
    s.type("I");
    ASSERT_TRUE(s.wait_for_text("Time Zone Setting [EST5EDT]"));
    ASSERT_TRUE(wait_for_field("EST5EDT"));
    s.type("cst6cdt\r");
    ASSERT_TRUE(s.wait_for_text("I: Time Zone Setting: CST6CDT"));

    // P: Safe.
    s.type("P");
    ASSERT_TRUE(s.wait_for_text("[Fast/Safe] [???]: "));
    s.type("s");
    ASSERT_TRUE(s.wait_for_text("P: Sort and Zap method: Safe"));

    s.press(Key::Enter);
    ASSERT_TRUE(wait_for_record_screen(s)) << "start-up goes on with the new file";
    // As the dialog wrote it (the end of the run saves the zone of TZ, which wins at load).
    std::string file = read_file(ini());
    EXPECT_EQ(config_area_text(file, get_le16(file, INI_TIME_ZONE)), "CST6CDT");
    ASSERT_TRUE(quit_editor());
    EXPECT_EQ(s.exit_code(), 0) << s.dump();

    ConfigRecord c = saved();
    EXPECT_EQ(c.inactivity_seconds, 600);
    EXPECT_EQ(c.sort_zap_method, 2);
    EXPECT_STREQ(c.opus_path, "C:\\");
    EXPECT_STREQ(c.prm_file, "OPUS.PRM");
    EXPECT_STREQ(c.user_file, "USER.DAT");
    EXPECT_STREQ(c.status_path, "C:\\STATUS\\");
}

TEST_F(InstallDialogRun, EscAtTheItemPromptDeletesTheNewFile) {
    std::filesystem::remove(ini());
    start_dialog();
    ASSERT_TRUE(std::filesystem::exists(ini()));
    session->press(Key::Esc);
    ASSERT_TRUE(session->wait_exit());
    EXPECT_EQ(session->exit_code(), 1) << session->dump();
    EXPECT_TRUE(session->contains("Errorlevel: 1")) << session->dump();
    EXPECT_FALSE(std::filesystem::exists(ini()));

    // So the next start offers the installation again.
    start_dialog();
    session->press(Key::Enter);
    ASSERT_TRUE(wait_for_record_screen(*session));
    ASSERT_TRUE(quit_editor());
    EXPECT_EQ(session->exit_code(), 0) << session->dump();
    EXPECT_TRUE(std::filesystem::exists(ini()));
}

TEST_F(InstallDialogRun, InstallOptionShowsTheSettingsOfTheFile) {
    start_dialog({"/I"});
    VtermSession &s = *session;
    EXPECT_EQ(row(s, 10), "H: Path to Index Program: C:\\");
    EXPECT_TRUE(s.contains("P: Sort and Zap method: Fast"));
    EXPECT_TRUE(s.contains("M: Automatically save options when exiting program?: Yes"));
    s.type("n");
    ASSERT_TRUE(s.wait_for_text("Ask for confirmation when exiting program? [Yes/No] [No]: "));
    s.type("y");
    ASSERT_TRUE(s.wait_for_text("N: Ask for confirmation before exiting program?: Yes"));
    s.press(Key::Enter);
    ASSERT_TRUE(wait_for_record_screen(s));
    s.press(Key::Esc);
    ASSERT_TRUE(s.wait_for_text_at(1, STATUS, "Are you sure you want to exit? [Y/n] "))
        << "the new setting is in force";
    s.type("y");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_code(), 0) << s.dump();
    EXPECT_TRUE(saved().option_flags & OPT_CONFIRM_EXIT);
}

} // namespace
