/*
 * Pins the byte layout of UserRecord and the conversions around it: text fields, coded values and
 * their names, key letters, dates, new-record defaults and fix-ups. The layout tests write through
 * the fields and compare raw bytes, so a moved or resized field fails even when the code that uses
 * it still agrees with itself. Many of the rest run a table of inputs and expected results through
 * free functions. The time zone is shared process state: the date tests that format times set it
 * first and put UTC0 back at the end. Defaults and fix-ups meet in one rule: a new record must
 * pass normalize_record unchanged.
 */
#include "platform/clock.h"
#include "support/records.h"
#include "support/test_program.h"
#include "userdb/user_record.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// Records lie back to back in the user file, so a change of size, even by compiler padding, would
// shift every record after the first.
TEST(UserRecordLayout, IsExactlyOneRecordLong) {
    EXPECT_EQ(sizeof(UserRecord), 1024u);
}

// Little-endian value of width bytes at offset of the raw record.
static uint64_t raw_value(const UserRecord &record, size_t offset, size_t width) {
    // Copying out the whole record lets a number be read at any offset without regard to field
    // type or alignment. The caller must keep offset + width within the record and width at 8 or
    // less, as nothing here checks them.
    unsigned char bytes[sizeof(UserRecord)];
    std::memcpy(bytes, &record, sizeof bytes);
    uint64_t v = 0;
    // The lowest byte comes first. For calls = 0x1234 the bytes at 0x088 are 0x34 and 0x12, which
    // give 0x34 | 0x12 << 8 = 0x1234. The widening to uint64_t comes before the shift, so a high
    // byte is not shifted as an int.
    for (size_t i = 0; i < width; i++)
        v |= uint64_t{bytes[offset + i]} << (8 * i);
    return v;
}

TEST(UserRecordLayout, EveryNumberLandsAtItsOffsetLittleEndian) {
    // Starting from zeros gives the unassigned bytes a known value, so a field read at the wrong
    // offset shows up as zeros or as a neighbour's value.
    UserRecord r = {};
    r.calls = 0x1234;
    r.privilege = 0xD0;
    r.help_level = 6;
    r.tabs = 1;
    r.language = 9;
    r.nulls = 0x0506;
    r.message_area = 0x0708;
    r.flags = 0x4321;
    r.keys = 0x89ABCDEF;
    r.last_call = 0x11223344;
    r.time_today = 0x5566;
    // The value fits one byte but the table reads two, so the zero high byte is checked as well.
    r.status = 0x00FF;
    r.upload_total = 0xA1A2A3A4;
    r.download_total = 0xB1B2B3B4;
    r.download_today = 0xC1C2;
    r.file_area = 0xD1D2;
    r.screen_width = 78;
    r.screen_height = 22;
    r.credit = 0xE1E2;
    r.debit = 0xF1F2;
    r.expire_flags = 0x33;
    r.expire_date = 0x01020304;
    r.expire_minutes = 0x05060708;
    r.expire_used = 0x090A0B0C;
    r.first_call = 0x0D0E0F10;
    r.user_id = 0x2A2B2C2D;
    r.sections = 0x3A3B3C3D;
    // 4358 is 0x1106, so the raw bytes at 0x0F8 must be 0x06 and then 0x11.
    r.menu = 4358;
    r.flags2 = 0x4011;
    r.birth_month = 12;
    r.birth_day = 31;
    r.birth_year = 1985;
    r.msgs_read = 0x4A4B4C4D;
    // A negative count is stored as four bytes of two's complement, which the unsigned raw read
    // returns as 0xFFFFFFFE.
    r.msgs_entered = -2;
    r.default_protocol = 'Z';

    // Offsets count from the start of the record and widths are in bytes. A new numeric field
    // needs both an assignment above and a row here.
    struct Case {
        size_t offset, width;
        uint64_t value;
    } cases[] = {
        {0x088, 2, 0x1234},     {0x08A, 1, 0xD0},       {0x08B, 1, 6},
        {0x08C, 1, 1},          {0x08D, 1, 9},          {0x08E, 2, 0x0506},
        {0x090, 2, 0x0708},     {0x092, 2, 0x4321},     {0x094, 4, 0x89ABCDEF},
        {0x098, 4, 0x11223344}, {0x09C, 2, 0x5566},     {0x09E, 2, 0x00FF},
        {0x0A0, 4, 0xA1A2A3A4}, {0x0A4, 4, 0xB1B2B3B4}, {0x0A8, 2, 0xC1C2},
        {0x0AA, 2, 0xD1D2},     {0x0AC, 1, 78},         {0x0AD, 1, 22},
        {0x0AE, 2, 0xE1E2},     {0x0B0, 2, 0xF1F2},     {0x0BF, 1, 0x33},
        {0x0C0, 4, 0x01020304}, {0x0C4, 4, 0x05060708}, {0x0C8, 4, 0x090A0B0C},
        {0x0EC, 4, 0x0D0E0F10}, {0x0F0, 4, 0x2A2B2C2D}, {0x0F4, 4, 0x3A3B3C3D},
        {0x0F8, 2, 4358},       {0x0FA, 2, 0x4011},     {0x180, 1, 12},
        {0x181, 1, 31},         {0x182, 2, 1985},       {0x184, 4, 0x4A4B4C4D},
        {0x188, 4, 0xFFFFFFFE}, {0x27F, 1, 'Z'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raw_value(r, c.offset, c.width), c.value) << "offset " << std::hex << c.offset;
}

TEST(UserRecordLayout, TextFieldsLandAtTheirOffsets) {
    UserRecord r = {};
    set_field_text(r.name, "Name");
    set_field_text(r.city, "City");
    set_field_text(r.password, "Pass");
    set_field_text(r.phone, "Phone");
    set_field_text(r.alias, "Alias");
    // This field has its own setter because set_field_text gives up the last byte of a field to a
    // NUL, which would cost an eight-character name its last letter.
    set_oec_file(r, "OEC");
    set_field_text(r.section_desc, "Section");
    set_field_text(r.address, "Address");
    set_field_text(r.answer, "Answer");
    set_field_text(r.msg_macro, "MsgMac");
    set_field_text(r.file_macro, "FileMac");
    set_field_text(r.default_macro, "DefMac");
    set_field_text(r.comment, "Comment");
    // The signature is exactly four bytes with no room for a terminator, so it is copied raw.
    std::memcpy(r.signature, "OPUS", 4);

    struct Case {
        size_t offset;
        const char *text;
    } cases[] = {
        {0x000, "Name"},    {0x024, "City"},   {0x048, "Pass"},    {0x058, "Phone"},
        {0x068, "Alias"},   {0x0B2, "OEC"},    {0x0CC, "Section"}, {0x100, "Address"},
        {0x120, "Answer"},  {0x280, "MsgMac"}, {0x290, "FileMac"}, {0x2A0, "DefMac"},
        {0x2B0, "Comment"}, {0x300, "OPUS"},
    };
    // Only the characters of each text are compared, so this test says nothing about terminators
    // or the fill behind them; the UserRecordText tests cover those.
    const char *bytes = reinterpret_cast<const char *>(&r);
    for (const Case &c : cases)
        EXPECT_EQ(std::string(bytes + c.offset, std::strlen(c.text)), c.text) << c.text;
}

TEST(UserRecordText, FieldTextStopsAtTheFieldEndWithoutTerminator) {
    UserRecord r = {};
    // The name fills all 36 bytes and city follows directly at 0x024. Without a NUL to stop it, a
    // read past the field would pick up the Y characters.
    std::memset(r.name, 'X', sizeof r.name);
    std::memset(r.city, 'Y', sizeof r.city);
    EXPECT_EQ(field_text(r.name), std::string(36, 'X'));
    set_field_text(r.phone, "555-1212");
    EXPECT_EQ(field_text(r.phone), "555-1212");
}

TEST(UserRecordText, SetFieldTextKeepsWidthMinusOneAndFillsWithNul) {
    UserRecord r = {};
    // Old contents in every byte show whether the setter clears the whole field or just writes one
    // NUL after the new text.
    std::memset(r.password, 'Z', sizeof r.password);
    set_field_text(r.password, "abc");
    EXPECT_EQ(field_text(r.password), "abc");
    for (size_t i = 3; i < sizeof r.password; i++)
        EXPECT_EQ(r.password[i], 0);
    // The field is 16 bytes wide, so 40 characters are cut to 15 and the last byte stays NUL.
    set_field_text(r.password, std::string(40, 'q'));
    EXPECT_EQ(field_text(r.password), std::string(15, 'q'));
    EXPECT_EQ(r.password[15], 0);
    EXPECT_EQ(r.phone[0], 0); // the next field is untouched
}

TEST(UserRecordText, OecFileOfEightCharactersHasNoTerminatorAndSpareCounterIntact) {
    UserRecord r = {};
    // A marker in the spare bytes: a ninth byte written by set_oec_file, such as a terminator,
    // must not reach it.
    r.spann[0] = 0x77;
    set_oec_file(r, "ABCDEFGH");
    EXPECT_EQ(std::memcmp(r.oec_file, "ABCDEFGH", 8), 0);
    EXPECT_EQ(r.spann[0], 0x77);
    // Here the width of the array alone ends the text, since all eight bytes are in use.
    EXPECT_EQ(field_text(r.oec_file), "ABCDEFGH");
    set_oec_file(r, "ABCDEFGHIJ");
    EXPECT_EQ(field_text(r.oec_file), "ABCDEFGH");
    EXPECT_EQ(r.spann[0], 0x77);
    // A short name after a long one must not leave the tail CDEFGH behind, so the other six bytes
    // are zeroed.
    set_oec_file(r, "XY");
    EXPECT_EQ(field_text(r.oec_file), "XY");
    for (size_t i = 2; i < 8; i++)
        EXPECT_EQ(r.oec_file[i], 0);
}

TEST(UserRecordTables, PrivilegeKeysInPromptOrderAndRoundTrip) {
    // The order is that of the prompt, not of the codes: H has the highest code, 0xE0, and comes
    // last.
    EXPECT_STREQ(PRIVILEGE_KEYS, "SACEFPWNLDTH");
    struct Case {
        char key;
        int code;
        const char *name;
    } cases[] = {
        {'S', 0xD0, "SysOp"},    {'A', 0xB0, "AsstSysOp"}, {'C', 0xA0, "Clerk"},
        {'E', 0x90, "Extra"},    {'F', 0x80, "Favored"},   {'P', 0x70, "Privileged"},
        {'W', 0x60, "Worthy"},   {'N', 0x50, "Normal"},    {'L', 0x40, "Limited"},
        {'D', 0x30, "Disgrace"}, {'T', 0x10, "Twit"},      {'H', 0xE0, "Hidden"},
    };
    // Rows are matched by index, so the cases must follow the order of PRIVILEGE_TABLE and number
    // at least PRIVILEGE_COUNT. A privilege added to the table needs a row here, or the loop reads
    // past the end of cases.
    for (int i = 0; i < PRIVILEGE_COUNT; i++) {
        const Case &c = cases[i];
        EXPECT_EQ(PRIVILEGE_TABLE[i].key, PRIVILEGE_KEYS[i]);
        EXPECT_EQ(PRIVILEGE_TABLE[i].key, c.key);
        EXPECT_EQ(privilege_code_of_key(c.key), c.code) << c.key;
        // Lower-case keys are accepted too: 's' must give 0xD0 just as 'S' does.
        EXPECT_EQ(privilege_code_of_key(c.key + ('a' - 'A')), c.code) << c.key;
        EXPECT_EQ(privilege_key(static_cast<uint8_t>(c.code)), c.key);
        EXPECT_STREQ(privilege_name(static_cast<uint8_t>(c.code)), c.name);
    }
    // An unknown key gives -1, which no privilege code can be, while an unknown code such as 0x20
    // gives the key 0.
    EXPECT_EQ(privilege_code_of_key('X'), -1);
    EXPECT_EQ(privilege_code_of_key(0), -1);
    EXPECT_EQ(privilege_key(0x20), 0);
}

TEST(UserRecordTables, NamesOfCodedFields) {
    // The calls run while the table is built, so every returned pointer must stay valid until the
    // loop below; functions sharing one buffer would overwrite each other's results. Unknown
    // values differ by field: status falls back to "Normal" where others say "Unknown". Status
    // 0x0102 is compared whole, since its low byte alone would read as "Purge". ANSI wins when
    // both video flags are set, and no_yes answers "No" for a set flag because those flags switch
    // something off.
    struct Case {
        const char *got, *want;
    } cases[] = {
        {privilege_name(0x20), "Unknown"},
        {privilege_name(0x00), "Unknown"},
        {privilege_name(0xFF), "Unknown"},
        {help_level_name(0), "HiTech"},
        {help_level_name(2), "Expert"},
        {help_level_name(4), "Regular"},
        {help_level_name(6), "Novice"},
        {help_level_name(255), "FTB"},
        {help_level_name(1), "Unknown"},
        {language_name(0), "0 French"},
        {language_name(1), "1 English"},
        {language_name(2), "2 UserLang"},
        {language_name(9), "9 UserLang"},
        {language_name(10), "  Unknown"},
        {status_name(0), "Normal"},
        {status_name(1), "ReUse"},
        {status_name(2), "Purge"},
        {status_name(255), "*SDA*"},
        {status_name(3), "Normal"},
        {status_name(0x0102), "Normal"},
        {menu_name(0), "NONE"},
        {menu_name(4337), "MAIN"},
        {menu_name(4338), "CONFIG"},
        {menu_name(4339), "SYSOP"},
        {menu_name(4340), "MESSAGE"},
        {menu_name(4341), "FILE"},
        {menu_name(4342), "Unknown"},
        {menu_name(4344), "OpEd"},
        {menu_name(4345), "LORE"},
        {menu_name(4346), "HISTORY"},
        {menu_name(4352), "SECTION"},
        {menu_name(4353), "1CUSTOM"},
        {menu_name(4358), "6CUSTOM"},
        {menu_name(4359), "Unknown"},
        {video_name(0), "TTY"},
        {video_name(FLAG_ANSI), "ANSI"},
        {video_name(FLAG_AVATAR), "AVATAR"},
        {video_name(FLAG_ANSI | FLAG_AVATAR), "ANSI"},
        {tabs_name(0), "Spc"},
        {tabs_name(1), "Tab"},
        {tabs_name(200), "Tab"},
        {expire_action_name(0), "None"},
        {expire_action_name(EXPIRE_DEMOTE), "Demote"},
        {expire_action_name(EXPIRE_AXE), "Axe"},
        {expire_action_name(EXPIRE_DEMOTE | EXPIRE_AXE | EXPIRE_BY_DATE), "Dem/Axe"},
        {expire_action_name(EXPIRE_BY_DATE | EXPIRE_BY_TIME), "None"},
        {yes_no(FLAG_MORE_PROMPT, FLAG_MORE_PROMPT), "Yes"},
        {yes_no(FLAG_ANSI, FLAG_MORE_PROMPT), "No"},
        {no_yes(FLAG_NO_IBM_GRAPHICS, FLAG_NO_IBM_GRAPHICS), "No"},
        {no_yes(0, FLAG_NO_FULLSCREEN_EDITOR), "Yes"},
        {month_name(1), "Jan"},
        {month_name(12), "Dec"},
        {month_name(0), ""},
        {month_name(13), ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.got, c.want);
}

TEST(UserRecordTables, PublicsTextForEveryCombination) {
    // The blank belongs to the part before it, so hiding the time leaves "Name City " with a
    // trailing blank. The value 0x8FFF has every bit set but 12 to 14 and still lists all three
    // parts, which shows that other flags have no effect on the text.
    struct Case {
        uint16_t flags;
        const char *want;
    } cases[] = {
        {0, "Name City Time"},
        {FLAG_HIDE_NAME, "City Time"},
        {FLAG_HIDE_TIME, "Name City "},
        {FLAG_HIDE_CITY, "Name Time"},
        {FLAG_HIDE_NAME | FLAG_HIDE_TIME, "City "},
        {FLAG_HIDE_NAME | FLAG_HIDE_CITY, "Time"},
        {FLAG_HIDE_TIME | FLAG_HIDE_CITY, "Name "},
        {FLAG_HIDE_NAME | FLAG_HIDE_TIME | FLAG_HIDE_CITY, "Not Listed"},
        {0x8FFF, "Name City Time"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(publics_text(c.flags), c.want) << std::hex << c.flags;
}

TEST(UserRecordTables, KeyLetters) {
    EXPECT_EQ(key_letters(0), std::string(32, '.'));
    EXPECT_EQ(key_letters(1), "A" + std::string(31, '.'));
    EXPECT_EQ(key_letters(0x80000000u), std::string(31, '.') + "5");
    EXPECT_EQ(key_letters(0xFFFFFFFFu), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    // Bits 0 to 25 are the letters A to Z and bits 26 to 31 the digits 0 to 5, each shown at its
    // own position. Bit 2 therefore puts C third, and bit 26 puts 0 in the 27th place.
    EXPECT_EQ(key_letters((1u << 2) | (1u << 26)), "..C.......................0.....");
    for (int i = 0; i < 32; i++) {
        char c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"[i];
        EXPECT_EQ(key_bit_of_letter(c), i);
    }
    EXPECT_EQ(key_bit_of_letter('b'), 1);
    // '6' would be the bit after 31, so it is refused with -1 like any other character outside the
    // 32.
    EXPECT_EQ(key_bit_of_letter('6'), -1);
    EXPECT_EQ(key_bit_of_letter('*'), -1);
}

TEST(UserRecordDates, DatesInLocalTime) {
    clock_set_time_zone("UTC0");
    // Zero means that no date is set and is not shown as 1 January 1970. The value -1 below is an
    // ordinary time, one second earlier.
    EXPECT_EQ(date_text(0), "None");
    EXPECT_EQ(date_time_text(0), "None");
    EXPECT_EQ(date_text(31536000), "01 Jan 1971");
    // 31536000 is 365 days of 86400 seconds, and 3723 is 1 hour, 2 minutes and 3 seconds.
    EXPECT_EQ(date_time_text(31536000 + 3723), "01 Jan 1971  01:02:03");
    EXPECT_EQ(date_text(-1), "31 Dec 1969");
    EXPECT_EQ(date_time_text(2147483647), "19 Jan 2038  03:14:07");
    EXPECT_LE(date_text(2147483647).size(), 11u);
    EXPECT_LE(date_time_text(2147483647).size(), 21u);
    clock_set_time_zone("EST5");
    // EST5 lies five hours behind UTC, so midnight on 1 January falls on the evening before, in
    // the previous year.
    EXPECT_EQ(date_time_text(31536000), "31 Dec 1970  19:00:00");
    clock_set_time_zone("UTC0");
}

TEST(UserRecordTables, KeyLettersIntoEveryByteValue) {
    for (uint32_t byte = 0; byte < 256; byte++)
        for (int shift : {0, 8, 16, 24}) {
            // The shift binds tighter than the |, so a few low bits are mixed into the shifted
            // byte. Byte 9 at shift 8 gives 0x0900 | 1395 % 7 = 0x0902, which sets letters in two
            // of the four bytes at once.
            uint32_t mask = byte << shift | (byte * 0x9Bu) % 7u;
            // Exactly 32 characters with no terminator, hence the explicit length when the string
            // is built.
            char text[32];
            key_letters_into(mask, text);
            EXPECT_EQ(std::string(text, 32), key_letters(mask)) << mask;
        }
}

// The cached date text is date_text's around midnights and the changes of UTC offset of
// several zones (a change at 02:00, one at midnight, a half-hour zone, one far east), and for
// times coming in any order.
TEST(UserRecordDates, CachedDateTextIsDateText) {
    const char *zones[] = {"UTC0", "EST5EDT", "PST8PDT,M3.2.0/0,M11.1.0/0", "NST3:30NDT",
                           "NZST-12NZDT,M9.5.0,M4.1.0/3"};
    // Around the changes of 2021 (14 March, 7 November in North America; 26 September and
    // 4 April in New Zealand) and a plain day, every 7 minutes for two days.
    const int64_t days[] = {1615680000, 1636243200, 1632614400, 1617494400, 1600000000};
    for (const char *zone : zones) {
        clock_set_time_zone(zone);
        // A new cache for each zone, made after the zone is set, so that no text kept under the
        // previous zone can be reused.
        DateTextCache cache;
        for (int pass = 0; pass < 2; pass++)
            for (int64_t day : days)
                for (int64_t t = day - 86400; t < day + 86400; t += 7 * 60 + pass) {
                    // 2 * day - t mirrors t around day, so the times run from a day after down to
                    // a day before. The step is also a second longer in this pass, which hits
                    // other moments than the first.
                    int64_t at = pass == 0 ? t : 2 * day - t; // the second pass backwards
                    ASSERT_EQ(cached_date_text(cache, at), date_text(at)) << zone << " " << at;
                }
        EXPECT_EQ(cached_date_text(cache, 0), "None");
    }
    clock_set_time_zone("UTC0");
}

TEST(UserRecordDefaults, NewRecordHasTheDefaultsAndMarksChanges) {
    auto prog = make_program();
    UserRecord r;
    // Filling with 0xAA proves that new_user_record writes every field checked below, zeros
    // included, and does not rely on a cleared record.
    std::memset(&r, 0xAA, sizeof r);
    // The clock may tick during the call, so the first call is checked against a range and not one
    // value.
    int64_t before = clock_now();
    new_user_record(*prog, r);
    int64_t after = clock_now();

    EXPECT_EQ(std::memcmp(r.signature, "OPUS", 4), 0);
    EXPECT_EQ(r.screen_height, 22);
    EXPECT_EQ(r.screen_width, 78);
    EXPECT_EQ(r.file_area, 1);
    EXPECT_EQ(r.message_area, 1);
    EXPECT_EQ(r.language, 1);
    EXPECT_EQ(r.help_level, 6);
    EXPECT_EQ(r.privilege, 0x50);
    EXPECT_EQ(r.flags, FLAG_MORE_PROMPT);
    EXPECT_EQ(r.flags2, FLAG2_SHOW_TIME);
    EXPECT_EQ(r.menu, 4337);
    EXPECT_EQ(r.calls, 1);
    EXPECT_GE(r.first_call, before);
    EXPECT_LE(r.first_call, after);
    EXPECT_EQ(r.last_call, r.first_call);
    EXPECT_EQ(r.user_id, static_cast<uint32_t>(r.first_call));
    EXPECT_EQ(field_text(r.name), "");
    EXPECT_EQ(r.keys, 0u);
    EXPECT_EQ(r.status, 0);
    for (uint8_t b : r.reserved_18c)
        ASSERT_EQ(b, 0);
    for (uint8_t b : r.reserved_304)
        ASSERT_EQ(b, 0);
    // Creating a record also marks the program's store, so that the caller need not set these
    // flags itself.
    EXPECT_TRUE(prog->store.record_dirty);
    EXPECT_TRUE(prog->store.index_needed);
    // A new record needs no fix-up.
    EXPECT_FALSE(normalize_record(r));
}

TEST(UserRecordFixups, EachFixupAsATable) {
    // Each row gives a record's starting values and what normalize_record must make of them. Calls
    // of 0 become 1. With the quick menu flag a menu below 4337 becomes 4337. Years 1 to 99 gain
    // 1900, so 85 becomes 1985, while 0 and 100 stay. Only the exact reversal "SUPO" becomes
    // "OPUS", and only when fix_signature is true.
    struct Case {
        const char *what;
        uint16_t calls, flags2, menu, birth_year;
        const char *signature;
        bool fix_signature;
        bool changed;
        uint16_t want_calls, want_menu, want_year;
        const char *want_signature;
    } cases[] = {
        {"nothing to do", 5, 0, 4337, 1970, "OPUS", true, false, 5, 4337, 1970, "OPUS"},
        {"calls 0", 0, 0, 4337, 0, "OPUS", true, true, 1, 4337, 0, "OPUS"},
        {"quick menu, menu 0", 1, FLAG2_QUICK_MENU, 0, 0, "OPUS", true, true, 1, 4337, 0, "OPUS"},
        {"quick menu, menu 4336", 1, FLAG2_QUICK_MENU, 4336, 0, "OPUS", true, true, 1, 4337, 0,
         "OPUS"},
        {"quick menu, menu FILE", 1, FLAG2_QUICK_MENU, 4341, 0, "OPUS", true, false, 1, 4341, 0,
         "OPUS"},
        {"no quick menu, menu 0", 1, 0, 0, 0, "OPUS", true, false, 1, 0, 0, "OPUS"},
        {"year 1", 1, 0, 0, 1, "OPUS", true, true, 1, 0, 1901, "OPUS"},
        {"year 99", 1, 0, 0, 99, "OPUS", true, true, 1, 0, 1999, "OPUS"},
        {"year 100", 1, 0, 0, 100, "OPUS", true, false, 1, 0, 100, "OPUS"},
        {"swapped signature", 1, 0, 0, 0, "SUPO", true, true, 1, 0, 0, "OPUS"},
        {"swapped signature on write", 1, 0, 0, 0, "SUPO", false, false, 1, 0, 0, "SUPO"},
        {"bad signature stays", 1, 0, 0, 0, "XXXX", true, false, 1, 0, 0, "XXXX"},
        {"other order stays", 1, 0, 0, 0, "UPOS", true, false, 1, 0, 0, "UPOS"},
        {"all four", 0, FLAG2_QUICK_MENU, 12, 85, "SUPO", true, true, 1, 4337, 1985, "OPUS"},
        {"first three on write", 0, FLAG2_QUICK_MENU, 12, 85, "SUPO", false, true, 1, 4337, 1985,
         "SUPO"},
    };
    for (const Case &c : cases) {
        UserRecord r = make_record("Somebody", 1);
        r.calls = c.calls;
        r.flags2 = c.flags2;
        r.menu = c.menu;
        r.birth_year = c.birth_year;
        std::memcpy(r.signature, c.signature, 4);
        EXPECT_EQ(normalize_record(r, c.fix_signature), c.changed) << c.what;
        EXPECT_EQ(r.calls, c.want_calls) << c.what;
        EXPECT_EQ(r.menu, c.want_menu) << c.what;
        EXPECT_EQ(r.birth_year, c.want_year) << c.what;
        EXPECT_EQ(std::string(r.signature, 4), c.want_signature) << c.what;
        // A second pass finds nothing more to do.
        EXPECT_FALSE(normalize_record(r, c.fix_signature)) << c.what;
    }
}

TEST(UserRecordFixups, LeaveEveryOtherByteAlone) {
    UserRecord r;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&r);
    for (size_t i = 0; i < sizeof r; i++)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    r.calls = 0;
    r.birth_year = 42;
    // The flag is added with |= to keep the other pattern bits of flags2, which must also come
    // through unchanged.
    r.flags2 |= FLAG2_QUICK_MENU;
    r.menu = 7;
    std::memcpy(r.signature, "SUPO", 4);
    // The snapshot must follow the assignments above, so that the differences found are those of
    // normalize_record alone.
    UserRecord before = r;
    EXPECT_TRUE(normalize_record(r));
    const unsigned char *old = reinterpret_cast<const unsigned char *>(&before);
    for (size_t i = 0; i < sizeof r; i++) {
        // The four ranges are calls, menu, birth_year and signature, the fields the fix-ups may
        // write. A new fix-up needs its range here.
        bool fixed = (i >= 0x088 && i < 0x08A) || (i >= 0x0F8 && i < 0x0FA) ||
                     (i >= 0x182 && i < 0x184) || (i >= 0x300 && i < 0x304);
        if (!fixed) {
            ASSERT_EQ(bytes[i], old[i]) << "byte " << i;
        }
    }
}
