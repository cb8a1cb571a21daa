#include "console/screen_image.h"
#include "editor/help_screens.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "program.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/test_program.h"
#include "userdb/record_screen.h"
#include "userdb/record_store.h"
#include "userdb/user_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int RECORDS_PER_FILE = 100;
constexpr int FILES = 20;

// A record of random bytes; some of them get the values the fix-ups are about.
UserRecord hostile_record(std::mt19937 &rng) {
    UserRecord r;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&r);
    for (size_t i = 0; i < sizeof r; i++)
        bytes[i] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0) r.calls = 0;
    if (rng() % 4 == 0) r.flags2 |= FLAG2_QUICK_MENU;
    if (rng() % 4 == 0) r.menu = static_cast<uint16_t>(rng() % (MENU_MAIN + 2));
    if (rng() % 4 == 0) r.birth_year = static_cast<uint16_t>(rng() % 101);
    if (rng() % 4 == 0) std::memcpy(r.signature, "SUPO", 4);
    if (rng() % 4 == 0) r.expire_date = static_cast<int32_t>(rng() % 3) - 1;
    return r;
}

// The record as read: the stored bytes with the documented fix-ups; changed says whether any
// of them applied.
UserRecord fixed_up(UserRecord r, bool &changed) {
    changed = false;
    if (r.calls == 0) {
        r.calls = 1;
        changed = true;
    }
    if ((r.flags2 & FLAG2_QUICK_MENU) && r.menu < MENU_MAIN) {
        r.menu = MENU_MAIN;
        changed = true;
    }
    if (r.birth_year >= 1 && r.birth_year <= 99) {
        r.birth_year = static_cast<uint16_t>(r.birth_year + 1900);
        changed = true;
    }
    if (std::memcmp(r.signature, "SUPO", 4) == 0) {
        std::memcpy(r.signature, "OPUS", 4);
        changed = true;
    }
    return r;
}

// The first cell outside the value areas that no longer holds its template character, as
// text; empty when there is none.
std::string layout_change(const ScreenImage &image, int section) {
    for (int row = 1; row <= IMAGE_ROWS; row++)
        for (int column = 1; column <= IMAGE_COLUMNS; column++) {
            uint8_t attr = image_attr(screen_template, column, row);
            bool value = attr == 0x0B || attr == 0x0A || attr == 0x0D || attr == 0x09;
            if (value || record_screen_may_change(column, row, section)) continue;
            if (image_char(image, column, row) != image_char(screen_template, column, row))
                return "column " + std::to_string(column) + " row " + std::to_string(row);
        }
    return {};
}

// What count cells show of a field: its bytes up to the first NUL, never past count, then blanks.
std::string field_shown(const char *field, size_t count) {
    std::string text;
    while (text.size() < count && field[text.size()] != '\0')
        text += field[text.size()];
    return text + std::string(count - text.size(), ' ');
}

// A program showing record 42 of 317 in a section, as the editor sets it up.
void set_up_screen(Program &prog, int section) {
    prog.store.current_record = 42;
    prog.store.record_count = 317;
    prog.editor.tag_table.assign(317 + 2, 0);
    prog.editor.current_section = section;
    prog.editor.search_field = 0x0002;
    prog.frame.has_user_files = true;
    prog.frame.live_database = false;
    prog.config.password_hide_level = 0xB0;
}

TEST(HostileRecords, RandomRecordsReadWithOnlyTheFixUpsAndDrawInsideTheirAreas) {
    clock_set_time_zone("UTC0");
    std::mt19937 rng(1024);
    TempDir dir;
    std::string path = dir.file("USER.DAT");
    for (int f = 0; f < FILES; f++) {
        std::vector<UserRecord> stored;
        for (int i = 0; i < RECORDS_PER_FILE; i++)
            stored.push_back(hostile_record(rng));
        write_user_file(path, stored);
        auto prog = make_program();
        int fd = dos_open(path, DOS_READ | DOS_BINARY | DOS_DENY_NONE, 0);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < RECORDS_PER_FILE; i++) {
            SCOPED_TRACE("file " + std::to_string(f) + " record " + std::to_string(i + 1));
            bool changed = false;
            UserRecord expected = fixed_up(stored[i], changed);
            Program &p = *prog;
            p.store.record_dirty = !changed;
            read_record(p, fd, static_cast<uint16_t>(i + 1));
            UserRecord &r = p.store.record_buffer;
            EXPECT_EQ(std::memcmp(&expected, &r, sizeof r), 0);
            EXPECT_EQ(p.store.record_dirty, changed);

            // The screen touches the record only to set a missing by-date expiry bit.
            int section = 1 + static_cast<int>(rng() % 5);
            set_up_screen(p, section);
            bool repair = expected.expire_date > 0 && !(expected.expire_flags & EXPIRE_BY_DATE);
            if (repair) expected.expire_flags |= EXPIRE_BY_DATE;
            p.screen.work_image = screen_template;
            fill_editor_record_screen(p);
            EXPECT_EQ(std::memcmp(&expected, &r, sizeof r), 0);
            EXPECT_EQ(p.store.record_dirty, changed || repair);
            EXPECT_EQ(layout_change(p.screen.work_image, section), "") << "section " << section;

            // Each text is cut to its cells, never read past its field.
            const ScreenImage &image = p.screen.work_image;
            EXPECT_EQ(image_cells(image, 11, 4, 35), field_shown(r.name, 35));
            EXPECT_EQ(image_cells(image, 11, 5, 31), field_shown(r.address, 31));
            EXPECT_EQ(image_cells(image, 11, 6, 35), field_shown(r.city, 35));
            EXPECT_EQ(image_cells(image, 63, 4, 15), field_shown(r.phone, 15));
            EXPECT_EQ(image_cells(image, 11, 13, 8), field_shown(r.oec_file, 8));
            EXPECT_EQ(image_cells(image, 11, 15, 63), field_shown(r.answer, 63));
            EXPECT_EQ(image_cells(image, 11, 16, 66), field_shown(r.comment, 66));
            if (HasFailure()) break;
        }
        dos_close(fd);
        // Reading and drawing never write the file.
        for (int i = 0; i < RECORDS_PER_FILE && !HasFailure(); i++)
            EXPECT_EQ(record_bytes(read_record_at(path, static_cast<unsigned>(i + 1))),
                      record_bytes(stored[i]));
        if (HasFailure()) break;
    }
}

} // namespace
