/*
 * Prepares a demo board whose first three user records are known, and compares a terminal with an
 * expected screen. build_editor_board has the board built and daro installed, then overwrites the
 * records inside USER.DAT, replaces the per-user files and writes the index file, in that order.
 * start_on_first_record relies on such a board, because it waits for the name that
 * populated_record puts into record 1. board_record reads a record back from USER.DAT for
 * comparison.
 */
#include "e2e/support/editor_board.h"

#include "platform/clock.h"
#include "support/editor_keys.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/test_program.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// The time value of a local date and time on the board.
int32_t board_time(int year, int month, int day, int hour, int minute, int second) {
    // The zone is set before each conversion, so the result does not depend on the time zone of
    // the machine that runs the tests.
    clock_set_time_zone(EDITOR_BOARD_TZ);
    return static_cast<int32_t>(local_time(year, month, day, hour, minute, second));
}

// Overwrites record n (1-based) of a user file in place.
bool put_record(const std::string &path, unsigned n, const UserRecord &record) {
    // Opening for reading and writing keeps the other records, which writing alone would truncate.
    // A missing file is not created: the open fails, the stream stays failed and the function
    // returns false.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Record 1 lies at offset 0 and record 3 at 2 * sizeof record; n must be at least 1, since n -
    // 1 is computed unsigned.
    f.seekp(static_cast<std::streamoff>(n - 1) * sizeof record);
    f.write(reinterpret_cast<const char *>(&record), sizeof record);
    return static_cast<bool>(f);
}

// Removes the board's per-user files ("<n>.BBS", "<n>.GBS", ...).
void remove_user_files(const std::string &folder) {
    namespace fs = std::filesystem;
    for (const fs::directory_entry &e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        size_t dot = name.find('.');
        bool numbered = !name.empty() && name[0] >= '0' && name[0] <= '9';
        // Exactly three characters must follow the first dot: 12.BBS has its dot at 2 and a length
        // of 6, so it passes, while USER.DAT already fails on its first character. The letter
        // right after the dot is free.
        if (!numbered || dot == std::string::npos || name.size() != dot + 4) continue;
        if (name.compare(dot + 2, 2, "BS") != 0) continue;
        std::error_code ec;
        fs::remove(e.path(), ec);
    }
}

} // namespace

UserRecord populated_record() {
    UserRecord r = make_record("Margaret Thistlewood", 123456789);
    set_field_text(r.city, "Springfield, IL");
    set_field_text(r.password, "tulip42");
    set_field_text(r.phone, "217-555-0142");
    set_field_text(r.alias, "Maggie");
    r.calls = 123;
    r.privilege = PRIV_NORMAL;
    r.help_level = 4; // Regular
    r.tabs = 1;
    r.language = 1;
    r.nulls = 3;
    r.message_area = 12;
    r.flags = 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x2000; // more, ANSI, answered, clear, no time
    r.keys = 0x86000005u;                                 // A, C, Z, 0, 5
    r.last_call = board_time(1995, 3, 14, 13, 45, 10);
    r.time_today = 45;
    r.status = STATUS_NORMAL;
    r.upload_total = 123456;
    r.download_total = 654321;
    r.download_today = 1234;
    r.file_area = 7;
    r.screen_width = 78;
    r.screen_height = 22;
    r.credit = 1234;
    r.debit = 567;
    set_oec_file(r, "SPECIAL");
    const uint8_t spann[5] = {1, 22, 133, 0, 255};
    std::memcpy(r.spann, spann, sizeof spann);
    r.expire_flags = 0x01 | 0x02 | 0x10; // by date and time, demote
    r.expire_date = board_time(2001, 9, 9, 0, 0, 0);
    r.expire_minutes = 6000;
    r.expire_used = 250;
    set_field_text(r.section_desc, "General Chat");
    r.first_call = board_time(1990, 6, 1, 10, 0, 0);
    r.sections = 0x1F; // A to E
    r.menu = 4337;     // MAIN
    r.flags2 = 0x0001 | 0x0008 | 0x0010 | 0x4000;
    set_field_text(r.address, "42 Elm Street");
    set_field_text(r.answer, "My first pet was a dog named Rex");
    r.birth_month = 7;
    r.birth_day = 4;
    r.birth_year = 1961;
    r.msgs_read = 4321;
    r.msgs_entered = -5;
    r.default_protocol = 'Z';
    set_field_text(r.msg_macro, "msgmac");
    set_field_text(r.file_macro, "filmac");
    set_field_text(r.default_macro, "defmac");
    set_field_text(r.comment, "Long-time caller, runs the chess echo");
    return r;
}

UserRecord second_record() {
    UserRecord r = make_record("Ann Second", 2002);
    set_field_text(r.city, "Dayton, OH");
    return r;
}

UserRecord third_record() {
    UserRecord r = make_record("Carl Third", 3003);
    set_field_text(r.city, "Erie, PA");
    return r;
}

testing::AssertionResult build_editor_board(DemoBoard &board) {
    board.tz = EDITOR_BOARD_TZ;
    testing::AssertionResult built = board.build();
    if (!built) return built;
    testing::AssertionResult installed = board.install_daro();
    if (!installed) return installed;
    std::string db = board.path() + "USER.DAT";
    if (!put_record(db, 1, populated_record()) || !put_record(db, 2, second_record()) ||
        !put_record(db, 3, third_record()))
        return testing::AssertionFailure() << "cannot write the records into " << db;
    // Runs before 1.BBS is written, since that name matches the pattern too and would be deleted.
    remove_user_files(board.path());
    write_file(board.path() + "1.BBS", "Bulletin of record 1\r\n");
    // Comes after the last put_record, so the index file is not older than the records in
    // USER.DAT.
    write_file(board.path() + "USER.NDX", "");
    return testing::AssertionSuccess();
}

UserRecord board_record(const DemoBoard &board, unsigned n) {
    return read_record_at(board.path() + "USER.DAT", n);
}

std::string screen_difference(const VtermSession &session, const std::vector<std::string> &text,
                              const std::vector<std::string> &attrs) {
    std::string out;
    int shown = 0;
    for (size_t r = 0; r < text.size(); r++) {
        std::string want = cp437_row(text[r]);
        int row = static_cast<int>(r) + 1;
        // Expected rows may be shorter than 80 columns: a missing character counts as a space and
        // a missing attribute as 0x07. Screen rows beyond the end of text are not compared.
        for (int c = 1; c <= 80; c++) {
            CellView cell = session.cell(c, row);
            int want_ch =
                c <= static_cast<int>(want.size()) ? static_cast<uint8_t>(want[c - 1]) : ' ';
            int got_ch = cell.cp437();
            int want_attr = r < attrs.size() && c <= static_cast<int>(attrs[r].size())
                                ? legend_attribute(attrs[r][c - 1])
                                : 0x07;
            int got_attr = cell.pc_attr();
            // For two spaces only bits 4 to 6 of the attribute count: 0x07 and 0x0F agree, 0x07
            // and 0x17 do not. For other cells the whole attribute has to match.
            bool blank = want_ch == ' ' && got_ch == ' ';
            bool same = want_ch == got_ch &&
                        (blank ? (want_attr & 0x70) == (got_attr & 0x70) : want_attr == got_attr);
            if (same) continue;
            if (shown++ < 20) {
                char line[128];
                std::snprintf(line, sizeof line,
                              "cell %d,%d: want 0x%02X attr %02X, got 0x%02X attr %02X\n", c, row,
                              want_ch, want_attr & 0xFF, got_ch & 0xFF, got_attr & 0xFF);
                out += line;
            }
        }
    }
    if (out.empty()) return "";
    return out + "screen:\n" + session.dump() + "attributes:\n" + session.dump_attrs();
}

testing::AssertionResult start_on_first_record(const DemoBoard &board,
                                               std::unique_ptr<VtermSession> &session) {
    // The new session is started before the assignment ends an older one held here. It is stored
    // even when the start or the wait fails, so the caller can still inspect it.
    session = start_daro(board);
    if (!session->started()) return testing::AssertionFailure() << session->start_error();
    return session->wait_for_text_at(11, 4, "Margaret Thistlewood");
}
