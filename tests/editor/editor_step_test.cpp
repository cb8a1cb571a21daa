/*
 * Runs single steps of the record editor on typed terminal bytes, against a real five-record file
 * in a temporary folder, and checks the action, the buffer, the file and the screen afterwards.
 * The fixture opens the file through the program's own open routine and loads record 2; each step
 * then queues its keys, runs the editor once and returns the action left in the editor state. The
 * frame loop is not run: when a step asks for a reread, the test checks only that request and the
 * new record number, and calls the fixture's loader itself when it needs another record in the
 * buffer. Disk checks read the file by path and compare it with the records kept in memory.
 */
#include "editor/editor_step.h"

#include "console/screen_output.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "program.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "support/test_program.h"
#include "userdb/config_record.h"
#include "userdb/record_store.h"
#include "userdb/user_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The file is opened without denying others access, because the tests read it by path while the
// editor's handle is still open.
constexpr int SHARED_RW = DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE;
constexpr int PERM_RW = DOS_PERM_READ | DOS_PERM_WRITE;
// Expected values such as "[1 thru 5]", "R6" as the first number out of range, and End landing on
// 5 depend on this count, so changing it means changing those cases too.
constexpr uint16_t RECORDS = 5;

// Terminal bytes of the keys the tests press.
constexpr const char *UP = "\x1b[A";
constexpr const char *DOWN = "\x1b[B";
constexpr const char *RIGHT = "\x1b[C";
constexpr const char *LEFT = "\x1b[D";
constexpr const char *HOME = "\x1b[H";
constexpr const char *END = "\x1b[F";
constexpr const char *INS = "\x1b[2~";
constexpr const char *DEL = "\x1b[3~";
constexpr const char *F1 = "\x1bOP";
constexpr const char *F2 = "\x1bOQ";
constexpr const char *F3 = "\x1bOR";
constexpr const char *F9 = "\x1b[20~";
constexpr const char *CTRL_RIGHT = "\x1b[1;5C";
constexpr const char *CTRL_LEFT = "\x1b[1;5D";
// An Alt key arrives as an Esc byte followed by the letter, so only the pause after a lone Esc
// tells the two apart. That is why step() queues its keys in chunks.
constexpr const char *ALT_X = "\x1bx";
constexpr const char *ALT_Q = "\x1bq";
// Passed on as this same pointer wherever the exit tests use it; their name generator relies on
// that.
constexpr const char *ESC = "\x1b";

// A user file of five records ("User 1" to "User 5", IDs 1001 to 1005) opened as the editor
// has it, the board's status folder empty, and record 2 on screen.
class EditorStep : public ::testing::Test {
  protected:
    // Declared first because the paths below are built from it. Members are destroyed in reverse
    // order, so the folder object also outlives the program that works in it.
    TempDir dir;
    std::unique_ptr<Program> prog = make_program();
    std::string db = dir.file("USER.DAT");
    std::string status = dir.file("STATUS/");
    // The reference copy of what was written to disk. Record n is at index n - 1, and tests must
    // not change the entries, since the disk checks compare against them.
    std::vector<UserRecord> records;

    void SetUp() override {
        // A fixed zone keeps time handling independent of the machine that runs the tests.
        clock_set_time_zone("UTC0");
        setenv("COMSPEC", "/bin/true", 1); // F9's shell ends at once, whatever our input is
        std::filesystem::create_directory(status);
        ConfigRecord &c = prog->config;
        set_field_text(c.status_path, sizeof c.status_path, status);
        set_field_text(c.user_path, sizeof c.user_path, dir.path);
        set_field_text(c.user_file, sizeof c.user_file, "USER.DAT");
        set_field_text(prog->frame.program_dir, sizeof prog->frame.program_dir, dir.path);
        set_field_text(prog->frame.program_name, sizeof prog->frame.program_name, "DARO");
        // The configured level and the level in force start out equal, which is the state before
        // the first Ctrl-H.
        c.hide_password_priv = 0x40;
        c.password_hide_level = 0x40;
        for (int i = 1; i <= RECORDS; i++)
            records.push_back(make_record("User " + std::to_string(i), 1000 + i));
        write_user_file(db, records);
        // The file has to exist before this call. A failed open ends SetUp here, so nothing below
        // runs on an invalid handle.
        ASSERT_GE(open_with_retry(*prog, db.c_str(), SHARED_RW, PERM_RW, 3, 5, true), 0);
        ASSERT_EQ(prog->store.record_count, RECORDS);
        c.indexed_record_count = RECORDS;
        // With the flag clear, the exit keys do not ask about the index unless a test sets it.
        prog->store.index_needed = false;
        // The entry for record n is at index n - 1. The two entries beyond the last record belong
        // to no record and let a test notice a write past the end.
        prog->editor.tag_table.assign(RECORDS + 2, 0);
        capture_screen(*prog);
        // Record 2 has a neighbour on both sides and is neither first nor last, so plus, minus,
        // Home and End each lead somewhere else.
        show(2);
    }

    // This also runs after a fatal failure in SetUp, hence the check for a handle. It takes the
    // handle from the store, so it closes the one held at the end of the test, not one remembered
    // from the start.
    void TearDown() override {
        if (prog->store.db_handle >= 0) dos_close(prog->store.db_handle);
    }

    // Reads record n into the buffer as the frame loop does before a step.
    void show(uint16_t n) {
        prog->store.current_record = n;
        read_record(*prog, prog->store.db_handle, n);
        // A test that leaves a change pending clears the flag before it calls this. A failure here
        // returns from this helper only; the calling test goes on.
        ASSERT_FALSE(prog->store.record_dirty);
    }

    // Changes the record on screen as a field editor would.
    void edit() {
        // Both halves are needed: the new text makes a write visible on disk, and the flag is what
        // marks the buffer as changed.
        set_field_text(rec().city, "Changed City");
        prog->store.record_dirty = true;
    }

    UserRecord &rec() { return prog->store.record_buffer; }
    StoreState &store() { return prog->store; }
    EditorState &ed() { return prog->editor; }

    // One step over keys: the first chunk typed at once, each further chunk after a pause (so
    // that an Esc before it stays a lone Esc). Returns the action; every key must be read.
    int step(const std::vector<std::string> &chunks) {
        // All chunks are queued before the editor runs, so the editor meets them as it asks for
        // input. For {"R", ESC} the prompt opens on the R and the Esc arrives later, on its own.
        for (size_t i = 0; i < chunks.size(); i++) {
            if (i == 0)
                type_keys(*prog, chunks[i]);
            else
                type_keys_after_pause(*prog, chunks[i]);
        }
        editor_step(*prog);
        // A prompt that closes too early leaves keys behind, and those would be taken by the next
        // step in the same test.
        EXPECT_TRUE(keys_all_read(*prog)) << "keys left unread";
        return ed().editor_action;
    }
    int step(const std::string &keys) { return step(std::vector<std::string>{keys}); }

    // Empty when record n on disk is the record as the fixture wrote it.
    std::string unchanged_on_disk(unsigned n) {
        // n counts from 1, so n = 2 compares records[1] with the second record of the file. On a
        // mismatch the returned text describes the difference and appears in the test output.
        return record_difference(records[n - 1], read_record_at(db, n));
    }

    // The changed record 2 as edit() leaves it.
    UserRecord edited_record() {
        // Starts from the record as first written, so a comparison with it also proves that saving
        // changed no field but the city. The text has to match the one in edit().
        UserRecord r = records[1];
        set_field_text(r.city, "Changed City");
        return r;
    }

    // An index program in the test folder that notes each run in ran.txt.
    void install_index_program() {
        // The script appends a line to ran.txt, so the file has content only after a run. It needs
        // the execute permission, and the configuration takes its folder and its name separately.
        // Until this is called, no index program is configured.
        std::string script = dir.file("NDX.SH");
        write_file(script, "#!/bin/sh\necho run >> '" + dir.file("ran.txt") + "'\n");
        chmod(script.c_str(), 0755);
        set_field_text(prog->config.index_path, sizeof prog->config.index_path, dir.path);
        set_field_text(prog->config.index_program, sizeof prog->config.index_program, "NDX.SH");
    }
    // Relies on read_file giving an empty string when the script has not run and the file does not
    // exist.
    bool index_ran() { return !read_file(dir.file("ran.txt")).empty(); }

    // True when the live screen shows text somewhere on row.
    bool row_shows(int row, const std::string &text) {
        // Columns count from 1, and the whole 80-column row is searched, so callers need not know
        // where on the row the text starts.
        return screen_text_at(*prog, 1, row, 80).find(text) != std::string::npos;
    }
};

// ---- moving between records and writing back ------------------------------------------------

// Where a changed record 2 goes with each key: whether it is written first, and where the
// editor is afterwards.
struct MoveCase {
    // Becomes part of the test's name, so it must be unique in the list and contain only
    // characters that GoogleTest accepts there.
    const char *name;
    std::vector<std::string> keys;
    // When false, the change must still be pending in the buffer after the step.
    bool written;
    int action;
    uint16_t record_after;
};

class EditorWriteBack : public EditorStep, public ::testing::WithParamInterface<MoveCase> {};

// The change is made before the key is pressed, and the file is then read independently of the
// buffer. A pending change must show in three places: old data on disk, flag still set, new text
// still in the buffer.
TEST_P(EditorWriteBack, ChangedRecordIsWrittenOnlyWhenLeft) {
    const MoveCase &c = GetParam();
    edit();
    EXPECT_EQ(step(c.keys), c.action);
    EXPECT_EQ(store().current_record, c.record_after);
    if (c.written) {
        EXPECT_EQ(record_difference(edited_record(), read_record_at(db, 2)), "");
        EXPECT_FALSE(store().record_dirty);
    } else {
        EXPECT_EQ(unchanged_on_disk(2), "");
        EXPECT_TRUE(store().record_dirty) << "the change must stay in the buffer";
        EXPECT_EQ(field_text(rec().city, sizeof rec().city), "Changed City");
    }
    // The other four records are compared as well, so a write that landed at the wrong position is
    // caught even if record 2 looks right.
    for (unsigned n = 1; n <= RECORDS; n++)
        if (n != 2) {
            EXPECT_EQ(unchanged_on_disk(n), "") << "record " << n;
        }
}

// Keys that leave the record or start work on the file write first, even if the editor then stays:
// Ctrl-N with nothing tagged saves record 2 and remains there, and so does an empty goto entry.
// "R4" saves record 2 and asks for a reread at 4. Display keys and those that only alter the
// buffer or tags leave the save pending. A dialog that needs a lone Esc gets it as a second chunk;
// "*W\x1b" manages in one because nothing follows the Esc.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorWriteBack,
    ::testing::Values(MoveCase{"Plus", {"+"}, true, ACTION_REREAD, 3},
                      MoveCase{"Equals", {"="}, true, ACTION_REREAD, 3},
                      MoveCase{"Minus", {"-"}, true, ACTION_REREAD, 1},
                      MoveCase{"Right", {RIGHT}, true, ACTION_REREAD, 3},
                      MoveCase{"Left", {LEFT}, true, ACTION_REREAD, 1},
                      MoveCase{"Home", {HOME}, true, ACTION_REREAD, 1},
                      MoveCase{"End", {END}, true, ACTION_REREAD, RECORDS},
                      MoveCase{"Ins", {INS, "\x1b"}, true, ACTION_REREAD, 2},
                      MoveCase{"F9", {F9}, true, ACTION_REREAD, 2},
                      MoveCase{"CtrlN", {"\x0e"}, true, ACTION_REDRAW, 2},
                      MoveCase{"CtrlP", {"\x10"}, true, ACTION_REDRAW, 2},
                      MoveCase{"CtrlRight", {CTRL_RIGHT}, true, ACTION_REDRAW, 2},
                      MoveCase{"CtrlLeft", {CTRL_LEFT}, true, ACTION_REDRAW, 2},
                      MoveCase{"CtrlI", {"\t"}, true, ACTION_REDRAW, 2},
                      MoveCase{"GotoSame", {"R\r"}, true, ACTION_REDRAW, 2},
                      MoveCase{"GotoOther", {"R4\r"}, true, ACTION_REREAD, 4},
                      MoveCase{"Adduser", {"*A", "\x1b"}, true, ACTION_REREAD, 2},
                      MoveCase{"Restore", {"*E"}, true, ACTION_REREAD, 1},
                      MoveCase{"Find", {"*F", ESC}, true, ACTION_REREAD, 2},
                      MoveCase{"Global", {"*G", ESC}, true, ACTION_REREAD, 2},
                      MoveCase{"Sort", {"*O", ESC}, true, ACTION_REREAD, 2},
                      MoveCase{"Report", {"*R", ESC}, true, ACTION_REREAD, 2},
                      MoveCase{"Verify", {"*V", ESC}, true, ACTION_REREAD, 2},
                      MoveCase{"Zap", {"*Z", ESC}, true, ACTION_REREAD, 2},
                      MoveCase{"SwapCancelled", {"*W\x1b"}, true, ACTION_REDRAW, 2},
                      MoveCase{"Tag", {"@"}, false, ACTION_REDRAW, 2},
                      MoveCase{"Section", {" \r"}, false, ACTION_REDRAW, 2},
                      MoveCase{"Help", {"?x"}, false, ACTION_REDRAW, 2},
                      MoveCase{"F1", {F1, "x"}, false, ACTION_REDRAW, 2},
                      MoveCase{"F2", {F2, "x"}, false, ACTION_REDRAW, 2},
                      MoveCase{"Viewer", {"\x16", ESC}, false, ACTION_REDRAW, 2},
                      MoveCase{"Up", {UP}, false, ACTION_REDRAW, 2},
                      MoveCase{"Down", {DOWN}, false, ACTION_REDRAW, 2},
                      MoveCase{"Del", {DEL}, false, ACTION_REDRAW, 2},
                      MoveCase{"CtrlU", {"\x15"}, false, ACTION_REDRAW, 2},
                      MoveCase{"CtrlX", {"\x18"}, false, ACTION_REDRAW, 2},
                      MoveCase{"CtrlH", {"\x08"}, false, ACTION_REDRAW, 2},
                      MoveCase{"CtrlS", {"\x13"}, false, ACTION_REDRAW, 2},
                      MoveCase{"UserStatus", {"*U\r"}, false, ACTION_REDRAW, 2},
                      MoveCase{"MenuCancelled", {"*\r"}, false, ACTION_REDRAW, 2},
                      MoveCase{"SearchWithoutOne", {"0"}, false, ACTION_WAIT, 2},
                      MoveCase{"UnclaimedLetter", {"Z"}, false, ACTION_WAIT, 2},
                      MoveCase{"UnknownExtendedKey", {F3}, false, ACTION_WAIT, 2}),
    [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

// With no record to move to, the step must not save either: the action is a plain wait, and the
// change made on record 5 stays pending through both keys.
TEST_F(EditorStep, PlusOnTheLastRecordAndMinusOnTheFirstDoNothing) {
    show(RECORDS);
    edit();
    EXPECT_EQ(step("+"), ACTION_WAIT);
    EXPECT_EQ(store().current_record, RECORDS);
    EXPECT_EQ(step(RIGHT), ACTION_WAIT);
    EXPECT_EQ(store().current_record, RECORDS);
    EXPECT_TRUE(store().record_dirty);
    EXPECT_EQ(unchanged_on_disk(RECORDS), "");

    // The change is still pending by design, so it is dropped by hand; show() insists on a clear
    // flag.
    store().record_dirty = false;
    show(1);
    EXPECT_EQ(step("-"), ACTION_WAIT);
    EXPECT_EQ(step(LEFT), ACTION_WAIT);
    EXPECT_EQ(store().current_record, 1);
}

TEST_F(EditorStep, UnchangedRecordIsNeverWritten) {
    // The time is compared as well as the content, because rewriting identical bytes would leave
    // the content equal.
    auto before = std::filesystem::last_write_time(db);
    std::string bytes = read_file(db);
    // The keys lead from 2 to 3, back to 2, to 3 by number, to 1 and finally to 5, so each press
    // really leaves a record.
    for (const char *keys : {"+", "-", "R3\r", HOME, END})
        step(keys);
    EXPECT_EQ(read_file(db), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(db), before);
}

// The flag has to be clear when the step returns. The requested reread then brings back the stored
// record, and the change cannot be saved on the way.
TEST_F(EditorStep, CtrlRDropsTheChange) {
    edit();
    EXPECT_EQ(step("\x12"), ACTION_REREAD);
    EXPECT_FALSE(store().record_dirty);
    EXPECT_EQ(store().current_record, 2);
    EXPECT_EQ(unchanged_on_disk(2), "");
}

TEST_F(EditorStep, ChangeOfAnOnlineUserIsIgnored) {
    // records[1] is User 2, the one being edited. The move to record 3 still takes place; only the
    // change is lost.
    put_user_online(status, 1, records[1]);
    edit();
    EXPECT_EQ(step("+"), ACTION_REREAD);
    EXPECT_EQ(store().current_record, 3);
    EXPECT_FALSE(store().record_dirty) << "the frame loop must not write it either";
    EXPECT_EQ(unchanged_on_disk(2), "");
    EXPECT_EQ(status_text(*prog), "Changes Ignored!  User 2 Online on Task 1.");
}

TEST_F(EditorStep, ChangeIsWrittenWhenAnotherUserIsOnline) {
    // records[3] is User 4. The setup is otherwise that of the previous test, so the save must
    // depend on who is online and not merely on someone being online.
    put_user_online(status, 1, records[3]);
    edit();
    EXPECT_EQ(step("+"), ACTION_REREAD);
    EXPECT_EQ(record_difference(edited_record(), read_record_at(db, 2)), "");
}

// A refused check that does not drop the change itself (a task marker without its last-user
// file) must not leave the change behind for the next record's place.
TEST_F(EditorStep, RefusedCheckNeverCarriesTheChangeToTheNextRecord) {
    write_active_marker(status, 3);
    edit();
    EXPECT_EQ(step("+"), ACTION_REREAD);
    EXPECT_FALSE(store().record_dirty);
    // Only the end of the message is compared, since the text before it may vary with the
    // temporary folder.
    EXPECT_TRUE(status_text(*prog).ends_with("LASTUS03.DAT Doesn't Exist")) << status_text(*prog);
    // Record 3 matters most here: it is the current record after the plus, and the place where a
    // leftover change would land.
    for (unsigned n = 1; n <= RECORDS; n++)
        EXPECT_EQ(unchanged_on_disk(n), "") << "record " << n;
}

// ---- section, status and display toggles ----------------------------------------------------

TEST_F(EditorStep, UpAndDownCycleTheSections) {
    struct Case {
        int section;
        const char *key;
        int after;
    } cases[] = {{1, UP, 5}, {2, UP, 1}, {5, UP, 4}, {5, DOWN, 1}, {1, DOWN, 2}, {4, DOWN, 5}};
    for (const Case &c : cases) {
        // Set directly for each case, so no case depends on the one before. The list includes both
        // wraps, 1 up to 5 and 5 down to 1.
        ed().current_section = c.section;
        EXPECT_EQ(step(c.key), ACTION_REDRAW);
        EXPECT_EQ(ed().current_section, c.after) << "from " << c.section;
    }
}

// The cycle is normal, purge, reuse and back to normal. A status outside it, such as STATUS_SDA or
// 7, goes to normal rather than to a neighbouring value.
TEST_F(EditorStep, DelCyclesTheStatus) {
    struct Case {
        uint16_t status, after;
    } cases[] = {{STATUS_NORMAL, STATUS_PURGE},
                 {STATUS_PURGE, STATUS_REUSE},
                 {STATUS_REUSE, STATUS_NORMAL},
                 {STATUS_SDA, STATUS_NORMAL},
                 {7, STATUS_NORMAL}};
    for (const Case &c : cases) {
        rec().status = c.status;
        // Cleared before each press, so the check below proves that this press set it.
        store().record_dirty = false;
        EXPECT_EQ(step(DEL), ACTION_REDRAW);
        EXPECT_EQ(rec().status, c.after) << "from " << c.status;
        EXPECT_TRUE(store().record_dirty);
    }
    // Three presses without a reset in between must close the cycle, which the separate cases
    // above do not show.
    rec().status = STATUS_NORMAL;
    for (int i = 0; i < 3; i++)
        step(DEL);
    EXPECT_EQ(rec().status, STATUS_NORMAL);
}

// The key switches between 0xB0 and the configured level, but does not go above 0xB0. Configured
// 0x40 gives 0xB0, 0x40, 0xB0. Configured 0xD0 drops to 0xB0 on the first press and stays there,
// and configured 0xB0 does not move at all.
TEST_F(EditorStep, CtrlHTogglesThePasswordDisplay) {
    struct Case {
        uint8_t configured;
        std::vector<uint8_t> levels; // after each press
    } cases[] = {{0x40, {0xB0, 0x40, 0xB0}}, {0xD0, {0xB0, 0xB0, 0xB0}}, {0xB0, {0xB0, 0xB0}}};
    for (const Case &c : cases) {
        prog->config.hide_password_priv = c.configured;
        prog->config.password_hide_level = c.configured;
        for (uint8_t level : c.levels) {
            EXPECT_EQ(step("\x08"), ACTION_REDRAW);
            // The plus turns the byte into an int, so a failure prints a number instead of a
            // character.
            EXPECT_EQ(prog->config.password_hide_level, level) << "configured " << +c.configured;
        }
    }
    // Backspace from the terminal is the same key.
    prog->config.hide_password_priv = prog->config.password_hide_level = 0x40;
    step("\x7f");
    EXPECT_EQ(prog->config.password_hide_level, 0xB0);
}

TEST_F(EditorStep, CtrlXTogglesGraphicsConversion) {
    // Another option is set first, to show that the toggle changes its own bit and keeps the rest.
    prog->config.option_flags = OPT_AUTO_SAVE;
    EXPECT_EQ(step("\x18"), ACTION_REDRAW);
    EXPECT_EQ(prog->config.option_flags, OPT_AUTO_SAVE | OPT_CONVERT_GRAPHICS);
    step("\x18");
    EXPECT_EQ(prog->config.option_flags, OPT_AUTO_SAVE);
}

TEST_F(EditorStep, CtrlSSavesTheConfiguration) {
    // An existing short file makes the test cover replacement: the three old bytes must give way
    // to at least 120 new ones. The file name is the program name from the fixture with .INI
    // added.
    write_file(dir.file("DARO.INI"), "old");
    EXPECT_EQ(step("\x13"), ACTION_REDRAW);
    std::string saved = read_file(dir.file("DARO.INI"));
    ASSERT_GE(saved.size(), 120u);
    EXPECT_EQ(saved.substr(0, 4), "DARO");
    EXPECT_TRUE(status_starts_with(*prog, "Saving Options... "));
}

// ---- tags -----------------------------------------------------------------------------------

TEST_F(EditorStep, AtTogglesOnlyTheTagBit) {
    // Index 1 is record 2. The tag is bit 0x01, so 0x0C becomes 0x0D and then 0x0C again, with the
    // verify marks intact.
    ed().tag_table[1] = 0x0C; // verify marks
    EXPECT_EQ(step("@"), ACTION_REDRAW);
    EXPECT_EQ(ed().tag_table[1], 0x0D);
    step("@");
    EXPECT_EQ(ed().tag_table[1], 0x0C);
    // Runs over the whole table, including the two entries past the last record.
    for (size_t i = 0; i < ed().tag_table.size(); i++)
        if (i != 1) {
            EXPECT_EQ(ed().tag_table[i], 0) << i;
        }
}

TEST_F(EditorStep, CtrlUClearsTagsAndVerifyMarks) {
    // The five records get 0x01, 0x02, 0x04, 0x08 and 0x01, so the tag bit and each of the three
    // verify bits has to be cleared at least once.
    for (uint16_t n = 0; n < RECORDS; n++)
        ed().tag_table[n] = static_cast<uint8_t>(0x01 << (n % 4));
    EXPECT_EQ(step("\x15"), ACTION_REDRAW);
    for (uint16_t n = 0; n < RECORDS; n++)
        EXPECT_EQ(ed().tag_table[n], 0) << "record " << n + 1;
}

// The search starts beside the current record and does not wrap. Forward from 2 it passes record
// 3, whose marks lack the tag bit, and stops at 4. Forward from 5 it finds nothing, although 1 and
// 4 are tagged, so the record stays and only a redraw is asked for.
TEST_F(EditorStep, CtrlNAndCtrlPGoToTheNearestTaggedRecord) {
    ed().tag_table[0] = 0x01; // record 1
    ed().tag_table[3] = 0x01; // record 4
    ed().tag_table[2] = 0x0E; // record 3: verify marks but no tag
    struct Case {
        uint16_t from;
        const char *key;
        int action;
        uint16_t to;
    } cases[] = {{2, "\x0e", ACTION_REREAD, 4},     {4, "\x0e", ACTION_REDRAW, 4},
                 {5, "\x0e", ACTION_REDRAW, 5},     {5, "\x10", ACTION_REREAD, 4},
                 {4, "\x10", ACTION_REREAD, 1},     {1, "\x10", ACTION_REDRAW, 1},
                 {2, CTRL_RIGHT, ACTION_REREAD, 4}, {3, CTRL_LEFT, ACTION_REREAD, 1}};
    for (const Case &c : cases) {
        // Reloads the starting record, because the previous case may have moved elsewhere.
        show(c.from);
        EXPECT_EQ(step(c.key), c.action) << "from " << c.from;
        EXPECT_EQ(store().current_record, c.to) << "from " << c.from;
    }
}

// An empty table must make the keys harmless: they still ask for a redraw, but nothing is indexed,
// created or moved to.
TEST_F(EditorStep, TagKeysWithoutATagTableDoNothing) {
    ed().tag_table.clear(); // discarded by a utility
    EXPECT_EQ(step("@"), ACTION_REDRAW);
    EXPECT_EQ(step("\x15"), ACTION_REDRAW);
    EXPECT_EQ(step("\x0e"), ACTION_REDRAW);
    EXPECT_EQ(step("\x10"), ACTION_REDRAW);
    EXPECT_TRUE(ed().tag_table.empty());
    EXPECT_EQ(store().current_record, 2);
}

// ---- goto record and the section prompt -----------------------------------------------------

TEST_F(EditorStep, GotoRecordTakesOnlyNumbersInRange) {
    // Accepted numbers run from 1 to the record count. 0, 6 and 65535, the largest 16-bit value,
    // leave the editor at 2. Entering 2 itself is valid but causes only a redraw, as that record
    // is already loaded.
    struct Case {
        std::vector<std::string> keys;
        int action;
        uint16_t record;
    } cases[] = {{{"R3\r"}, ACTION_REREAD, 3}, {{"R5\r"}, ACTION_REREAD, 5},
                 {{"R1\r"}, ACTION_REREAD, 1}, {{"R0\r"}, ACTION_REDRAW, 2},
                 {{"R6\r"}, ACTION_REDRAW, 2}, {{"R65535\r"}, ACTION_REDRAW, 2},
                 {{"R\r"}, ACTION_REDRAW, 2},  {{"R", ESC}, ACTION_REDRAW, 2},
                 {{"R2\r"}, ACTION_REDRAW, 2}};
    for (const Case &c : cases) {
        // Each case starts again from record 2; otherwise "R2" would count as a move after an
        // accepted number.
        show(2);
        EXPECT_EQ(step(c.keys), c.action) << c.keys[0];
        EXPECT_EQ(store().current_record, c.record) << c.keys[0];
    }
}

TEST_F(EditorStep, GotoRecordPrompt) {
    step("R4\r");
    EXPECT_TRUE(status_starts_with(*prog, "Enter Record Number To Edit [1 thru 5]: 4"))
        << status_text(*prog);
}

TEST_F(EditorStep, SectionPromptTakesOnlyDigitsOneToFive) {
    ed().current_section = 3;
    // The prompt ignores the arrow, the x, the 6, the tab and the 0, then takes the 4 without
    // waiting for Enter. The literal is split after \x09 because a following 0 would be read as
    // another digit of the hex escape.
    EXPECT_EQ(step({" ", UP,
                    "x6\x09"
                    "0",
                    "4"}),
              ACTION_REDRAW);
    EXPECT_EQ(ed().current_section, 4);
    // The number in the last brackets is the section in force before the prompt, here 3, and the 4
    // after the colon is the accepted key.
    EXPECT_EQ(status_text(*prog), "Select Screen Section Number [1/2/3/4/5] [3]: 4");

    // The cases build on each other: Enter and Esc both expect 5 because the case before them
    // chose section 5.
    struct Case {
        std::vector<std::string> keys;
        int section;
    } cases[] = {{{" 1"}, 1}, {{" 5"}, 5}, {{" \r"}, 5}, {{" ", ESC}, 5}, {{" ", F1, "2"}, 2}};
    for (const Case &c : cases) {
        EXPECT_EQ(step(c.keys), ACTION_REDRAW);
        EXPECT_EQ(ed().current_section, c.section) << c.keys[0];
    }
}

// ---- the field editors get the unclaimed keys -----------------------------------------------

TEST_F(EditorStep, UnclaimedKeysGoToTheCurrentSectionsEditor) {
    // The action tells whether the section owns the key. A redraw means a field opened, and the
    // Esc in the next chunk leaves it without a change; a wait means no field answered. N is a
    // field in section 1 but not in section 4.
    struct Case {
        int section;
        std::vector<std::string> keys;
        int action;
    } cases[] = {
        {5, {"6", ESC}, ACTION_REDRAW}, // the macros of section 5 through section 2's editor
        {2, {"6"}, ACTION_WAIT},        // not a field of section 2
        {4, {"T", ESC}, ACTION_REDRAW}, // section 4's time limit
        {3, {"T", ESC}, ACTION_REDRAW}, // section 3's tabs
        {1, {"N", ESC}, ACTION_REDRAW}, // section 1's name
        {4, {"N"}, ACTION_WAIT},
    };
    for (const Case &c : cases) {
        ed().current_section = c.section;
        EXPECT_EQ(step(c.keys), c.action) << "section " << c.section << " key " << c.keys[0];
    }
    EXPECT_EQ(unchanged_on_disk(2), "");
}

TEST_F(EditorStep, FieldEditOfTheHotLetterChangesTheBuffer) {
    ed().current_section = 2;
    // The C picks the field, the digits replace its value and Enter accepts it. The disk must stay
    // as it was, since a field edit only fills the buffer.
    EXPECT_EQ(step("C12345\r"), ACTION_REDRAW);
    EXPECT_TRUE(store().record_dirty);
    EXPECT_EQ(rec().credit, 12345);
    EXPECT_EQ(unchanged_on_disk(2), "");
}

// ---- help, menu and dialogs -----------------------------------------------------------------

TEST_F(EditorStep, HelpKeysOpenTheirScreen) {
    // The words of the titles are joined by byte 0xCD, not by spaces, so the search text needs the
    // same byte. In the last case Enter on the main help leads to the utilities help, and the x
    // then closes it.
    struct Case {
        std::vector<std::string> keys;
        int row;
        const char *title;
    } cases[] = {{{"?x"}, 3, "Main\xCDHelp\xCDScreen"},
                 {{F1, "x"}, 3, "Main\xCDHelp\xCDScreen"},
                 {{F2, "x"}, 4, "Utilities\xCDHelp\xCDScreen"},
                 {{"?\r", "x"}, 4, "Utilities\xCDHelp\xCDScreen"}};
    for (const Case &c : cases) {
        EXPECT_EQ(step(c.keys), ACTION_REDRAW);
        EXPECT_TRUE(row_shows(c.row, c.title)) << c.title;
    }
}

TEST_F(EditorStep, UtilitiesMenuIgnoresOtherKeysAndCancels) {
    for (const char *cancel : {"\r", ESC}) {
        // The x, B, 1 and F1 must all pass without choosing anything; only the last key ends the
        // menu.
        EXPECT_EQ(step({"*", "xB1", F1, cancel}), ACTION_REDRAW);
        EXPECT_EQ(status_text(*prog), "Cancelled.");
        // The menu box is still on screen when the step returns; the redraw it asks for comes
        // afterwards.
        EXPECT_TRUE(row_shows(15, "Select\xCDOption"));
    }
}

TEST_F(EditorStep, UtilityChoiceShowsTheDimmedScreen) {
    // The vector is spelled out because a braced pair of character pointers could also construct a
    // std::string from two iterators, which would make the call ambiguous between the two step()
    // overloads.
    step(std::vector<std::string>{"*V", ESC});
    EXPECT_FALSE(row_shows(15, "Select\xCDOption")) << "the menu box is gone";
    // Every label is dimmed, the current section's too: hot letter 0x03, ')' 0x08, and the
    // section number cell 0x08.
    EXPECT_EQ(screen_char_at(*prog, 4, 2), ')');
    EXPECT_EQ(screen_attr_at(*prog, 3, 2), 0x03);
    EXPECT_EQ(screen_attr_at(*prog, 4, 2), 0x08);
    EXPECT_EQ(screen_attr_at(*prog, 1, 3), 0x08);
}

TEST_F(EditorStep, UserStatusDialog) {
    struct Case {
        std::vector<std::string> keys;
        uint16_t status;
        bool dirty;
    } cases[] = {{{"*U", "xP"}, STATUS_PURGE, true},
                 {{"*UR"}, STATUS_REUSE, true},
                 {{"*UN"}, STATUS_NORMAL, true},
                 {{"*U\r"}, 7, false},
                 {{"*U", ESC}, 7, false},
                 {{"*U", F1, "P"}, STATUS_PURGE, true}};
    for (const Case &c : cases) {
        // 7 is none of the values the dialog can set, so a choice is visible even when it is the
        // normal status, and leaving the dialog must keep the 7.
        rec().status = 7;
        store().record_dirty = false;
        EXPECT_EQ(step(c.keys), ACTION_REDRAW) << c.keys[0];
        EXPECT_EQ(rec().status, c.status) << c.keys.back();
        EXPECT_EQ(store().record_dirty, c.dirty) << c.keys.back();
    }
    EXPECT_EQ(unchanged_on_disk(2), "");
}

TEST_F(EditorStep, UserStatusSetsTheUserId) {
    // The new ID is taken from the clock, so it is checked against readings before and after the
    // step instead of one exact value.
    int64_t before = clock_now();
    EXPECT_EQ(step("*UUN"), ACTION_REDRAW);
    EXPECT_GE(int64_t{rec().user_id}, before);
    EXPECT_LE(int64_t{rec().user_id}, clock_now());
    EXPECT_TRUE(store().record_dirty);
    EXPECT_EQ(status_text(*prog), "Set User ID to [Original/New] value?");

    store().record_dirty = false;
    EXPECT_EQ(step("*UUO"), ACTION_REDRAW);
    // "Original" restores the ID from the time of the first call stored in the same record.
    EXPECT_EQ(rec().user_id, static_cast<uint32_t>(rec().first_call));
    EXPECT_TRUE(store().record_dirty);

    store().record_dirty = false; // the same value again is no change
    step("*UUO");
    EXPECT_FALSE(store().record_dirty);

    // Kept for comparison, because leaving the question with Enter or Esc must neither alter the
    // ID nor mark the record as changed.
    uint32_t id = rec().user_id;
    for (const char *leave : {"\r", ESC}) {
        step(std::vector<std::string>{"*UU", leave});
        EXPECT_EQ(rec().user_id, id);
        EXPECT_FALSE(store().record_dirty);
    }
}

TEST_F(EditorStep, SwapDialogInput) {
    struct Case {
        const char *name;
        std::vector<std::string> keys;
        int action;
        // Each number is stored as soon as it is accepted, even if the dialog then fails: "3, 3"
        // stores 3 as the first, rejects the second and leaves the earlier 5 there. A number out
        // of range stores nothing. Esc stores RECORDS + 1, here 6, which is no valid record, so an
        // empty entry afterwards cannot reuse it and the dialog ends with a redraw.
        uint32_t first, second; // afterwards
    };
    // One dialog after the other: each starts from what the previous ones left.
    const Case cases[] = {
        {"first dialog, two empty entries", {"*W\r\r"}, ACTION_REDRAW, 0, 0},
        {"two records", {"*W2\r4\r"}, ACTION_REREAD, 2, 4},
        {"empty entries keep the last pair", {"*W\r\r"}, ACTION_REREAD, 2, 4},
        {"empty first, new second", {"*W\r5\r"}, ACTION_REREAD, 2, 5},
        {"second equal to the first", {"*W3\r3\r"}, ACTION_REDRAW, 3, 5},
        {"first out of range", {"*W6\r"}, ACTION_REDRAW, 3, 5},
        {"first zero", {"*W0\r"}, ACTION_REDRAW, 3, 5},
        {"second out of range", {"*W1\r9\r"}, ACTION_REDRAW, 1, 5},
        {"Esc at the second", {"*W4\r", ESC}, ACTION_REDRAW, 4, RECORDS + 1},
        {"empty second after Esc there", {"*W1\r\r"}, ACTION_REDRAW, 1, RECORDS + 1},
        {"Esc at the first", {"*W", ESC}, ACTION_REDRAW, RECORDS + 1, RECORDS + 1},
        {"empty first after Esc there", {"*W\r2\r"}, ACTION_REDRAW, RECORDS + 1, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(step(c.keys), c.action) << c.name;
        EXPECT_EQ(ed().swap_first, c.first) << c.name;
        EXPECT_EQ(ed().swap_second, c.second) << c.name;
        // The dialog, successful or not, keeps the editor on its record; a successful swap asks
        // for a reread because the stored record may have changed.
        EXPECT_EQ(store().current_record, 2) << c.name;
    }
}

TEST_F(EditorStep, SwapDialogPrompts) {
    // The first number is larger than the second, which the dialog accepts.
    step("*W3\r1\r");
    EXPECT_EQ(status_text(*prog), "First Record: 3  Second Record: 1  Swapping...  Records...");
}

// ---- the index ------------------------------------------------------------------------------

TEST_F(EditorStep, CtrlIRunsTheIndexAndKeepsTheRecord) {
    install_index_program();
    // Record 3 is used instead of the fixture's 2, so that a return to the starting record would
    // be noticed.
    show(3);
    EXPECT_EQ(step("\t"), ACTION_REDRAW);
    EXPECT_TRUE(index_ran());
    EXPECT_FALSE(store().index_needed);
    EXPECT_EQ(store().current_record, 3) << "the buffer still holds record 3";
    // The store must still hold an open handle after the index program has run.
    EXPECT_GE(store().db_handle, 0);
}

TEST_F(EditorStep, CtrlIWithoutIndexProgramKeepsTheFlag) {
    EXPECT_EQ(step("\t"), ACTION_REDRAW);
    // The fixture cleared the flag, so Ctrl-I itself raises it. Without a program to run it stays
    // raised, whereas the previous test finds it cleared after a run.
    EXPECT_TRUE(store().index_needed);
    EXPECT_EQ(status_text(*prog), "No Index Program!");
}

// ---- the exit questions ---------------------------------------------------------------------

struct ExitCase {
    const char *name;
    bool confirm; // confirm_exit is set
    bool dirty;   // the record on screen has a change
    bool index;   // index_needed
    // One chunk for each question, in the order asked: confirmation, save, index. A key that is
    // not an answer may come before the real one, as the x in ConfirmNo does.
    std::vector<std::string> answers;
    int action;
    // True together with a quit means that the step accepted the save but left the writing to its
    // caller.
    bool dirty_after;
    bool written; // record 2 was written by the step itself
    bool index_ran;
    const char *status; // the status line afterwards
};

// Combines the exit key with the case, so the three keys are held to the same behaviour.
class EditorExit : public EditorStep,
                   public ::testing::WithParamInterface<std::tuple<const char *, ExitCase>> {};

TEST_P(EditorExit, Questions) {
    const char *exit_key = std::get<0>(GetParam());
    const ExitCase &c = std::get<1>(GetParam());
    // Installed in all cases, so that an index run which should not happen would leave its trace
    // too.
    install_index_program();
    if (c.confirm) prog->config.option_flags |= OPT_CONFIRM_EXIT;
    if (c.dirty) edit();
    store().index_needed = c.index;
    // The exit key forms its own chunk. The answers follow after a pause, so with Esc as the exit
    // key an answer such as "Y" is not read as Alt-Y.
    std::vector<std::string> keys = {exit_key};
    keys.insert(keys.end(), c.answers.begin(), c.answers.end());
    EXPECT_EQ(step(keys), c.action);
    EXPECT_EQ(store().record_dirty, c.dirty_after);
    if (c.written)
        EXPECT_EQ(record_difference(edited_record(), read_record_at(db, 2)), "");
    else
        EXPECT_EQ(unchanged_on_disk(2), "");
    EXPECT_EQ(index_ran(), c.index_ran);
    EXPECT_EQ(status_text(*prog), c.status);
    EXPECT_EQ(store().current_record, 2);
}

// SaveYes quits with the change still pending. Once the index question follows, the save comes
// first: IndexEnter has record 2 on disk, then runs the index. Esc at a question keeps the editor
// open but does not undo earlier answers: IndexEsc has already written the change and needs only a
// redraw, while DropThenIndexEsc has given it up and asks for a reread, as the buffer no longer
// matches the disk.
INSTANTIATE_TEST_SUITE_P(
    Answers, EditorExit,
    ::testing::Combine(
        ::testing::Values(ESC, ALT_X, ALT_Q),
        ::testing::Values(
            ExitCase{"Plain", false, false, false, {}, ACTION_QUIT, false, false, false, ""},
            ExitCase{"ConfirmYes", true, false, false, {"Y"}, ACTION_QUIT, false, false, false, ""},
            ExitCase{
                "ConfirmEnter", true, false, false, {"\r"}, ACTION_QUIT, false, false, false, ""},
            ExitCase{"ConfirmNo",
                     true,
                     true,
                     false,
                     {"x", "N"},
                     ACTION_REDRAW,
                     true,
                     false,
                     false,
                     "Are you sure you want to exit? [Y/n] N"},
            ExitCase{"ConfirmEsc",
                     true,
                     true,
                     true,
                     {ESC},
                     ACTION_REDRAW,
                     true,
                     false,
                     false,
                     "Are you sure you want to exit? [Y/n]"},
            ExitCase{"SaveYes", false, true, false, {"Y"}, ACTION_QUIT, true, false, false, ""},
            ExitCase{"SaveEnter", false, true, false, {"\r"}, ACTION_QUIT, true, false, false, ""},
            ExitCase{"SaveNo", false, true, false, {"N"}, ACTION_QUIT, false, false, false, ""},
            ExitCase{"SaveEsc",
                     false,
                     true,
                     false,
                     {ESC},
                     ACTION_REDRAW,
                     true,
                     false,
                     false,
                     "Save User Before Exiting? [Y/n]"},
            ExitCase{"IndexEsc",
                     false,
                     true,
                     true,
                     {"Y", ESC},
                     ACTION_REDRAW,
                     false,
                     true,
                     false,
                     "Update User Index? [Y,n]"},
            ExitCase{"DropThenIndexEsc",
                     false,
                     true,
                     true,
                     {"N", ESC},
                     ACTION_REREAD,
                     false,
                     false,
                     false,
                     "Update User Index? [Y,n]"},
            ExitCase{"IndexNo", false, false, true, {"N"}, ACTION_QUIT, false, false, false, ""},
            ExitCase{"IndexYes", false, false, true, {"Y"}, ACTION_QUIT, false, false, true, ""},
            ExitCase{
                "IndexEnter", false, true, true, {"\r", "\r"}, ACTION_QUIT, false, true, true, ""},
            ExitCase{"DropThenIndex",
                     true,
                     true,
                     true,
                     {"Y", "N", "Y"},
                     ACTION_QUIT,
                     false,
                     false,
                     true,
                     ""})),
    [](const ::testing::TestParamInfo<std::tuple<const char *, ExitCase>> &info) {
        const char *key = std::get<0>(info.param);
        // These comparisons test pointers, not text. They work because the parameters carry the
        // very constants given to Values; a literal with the same bytes might not match.
        std::string prefix = key == ESC ? "Esc" : key == ALT_X ? "AltX" : "AltQ";
        return prefix + "_" + std::get<1>(info.param).name;
    });

} // namespace
