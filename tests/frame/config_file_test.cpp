/*
 * Checks how the run settings travel between the program's memory and DARO.INI: saving, loading,
 * converting an old file, and finding the file at start-up. Each test works in its own temporary
 * folder and builds a program over it, then compares exact file bytes, loaded fields, printed text
 * and the way the run ended. The file under test is a 120-byte header whose 16-bit slots hold
 * offsets into a string area behind it. Tests that reach the installation dialog either script its
 * keys beforehand or let the run end because no terminal is there. The TZ variable outranks the
 * file's time zone, so tests that depend on the zone pin TZ before loading.
 */
#include "console/screen_output.h"
#include "frame/config_file.h"
#include "frame/run_end.h"
#include "platform/dos_path.h"
#include "platform/fault_seam.h"
#include "support/frame_files.h"
#include "support/key_script.h"
#include "support/scratch_dir.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A program over dir with an empty DARO.INI to save into.
std::unique_ptr<Program> program_with_ini(const TempDir &dir) {
    // The empty file has to be there first, because save_config returns -1 rather than create a
    // missing DARO.INI.
    write_file(dir.file("DARO.INI"), "");
    return make_frame_program(dir);
}

// Sets a configuration string field.
#define SET(prog, field, text) set_field_text((prog).config.field, sizeof(prog).config.field, text)

// A stored string can serve a second setting if the searched text equals it or is its tail,
// because both then end at the same NUL. Text that stops earlier is no match, since reading from
// its offset would run on into the rest of the string.
TEST(StringArea, FindsEqualTextsAndTailsIgnoringCase) {
    // Area: 0, "C:\BBS\OPUS\", "USER.DAT".
    const char raw[] = "\0C:\\BBS\\OPUS\\\0USER.DAT";
    const uint8_t *area = reinterpret_cast<const uint8_t *>(raw);
    // 23 bytes in all: the leading NUL, 12 characters and a NUL, then 8 characters and a NUL.
    int fill = sizeof raw; // the final NUL of the literal ends the last string
    // The path fills offsets 1 to 12 and USER.DAT starts at 14, so "OPUS\" is found at 1 + 7 = 8
    // and "DAT" at 14 + 5 = 19. A lone backslash matches at 12, not at 3 or 7, because only the
    // last one is followed by a NUL. "USER" and "C:\BBS\" are mere beginnings of stored strings
    // and give -1.
    struct Case {
        const char *text;
        int offset;
    } cases[] = {
        {"C:\\BBS\\OPUS\\", 1},
        {"c:\\bbs\\opus\\", 1},
        {"OPUS\\", 8},
        {"opus\\", 8},
        {"\\", 12},
        {"USER.DAT", 14},
        {"DAT", 19},
        {"USER", -1},
        {"C:\\BBS\\", -1},
        {"XUSER.DAT", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_in_string_area(area, fill, c.text), c.offset) << c.text;
    // A text longer than the filled area never matches.
    EXPECT_EQ(find_in_string_area(area, 3, "C:\\BBS\\"), -1);
}

// Builds the expected file by hand, independently of save_config, and compares every byte. A
// change in storing order, sharing, padding or header layout therefore fails here, even if the
// loader would still read the result.
TEST(SaveConfig, WritesByteExactFileWithSharedStringsAndPadding) {
    TempDir dir;
    auto prog = program_with_ini(dir);
    Program &p = *prog;
    SET(p, prm_file, "OPUS.PRM");
    SET(p, user_file, "USER.DAT");
    SET(p, save_file, "USER.SAV");
    SET(p, index_program, "USERNDX.EXE");
    SET(p, time_zone, "EST5EDT");
    SET(p, opus_path, "C:\\OPUS\\");
    SET(p, status_path, "C:\\OPUS\\STATUS\\");
    SET(p, user_path, "C:\\OPUS\\");
    // Lower case on purpose: it must still be recognised as the tail of status_path, whose
    // capitals are the ones that end up in the file.
    SET(p, index_path, "status\\");
    p.config.option_flags = 0x2141;
    p.config.reserved_word = 0xBEEF;
    p.config.indexed_record_count = 321;
    p.config.inactivity_seconds = 600;
    p.config.sort_zap_method = 2;
    p.config.hide_password_priv = 0xA0;
    p.config.timeslice_frequency = 500;
    // The reported saving counts characters without their NULs: 8 + 7 = 15, although leaving out
    // two strings really spares 17 bytes of area.
    std::string out = run_captured([&] { EXPECT_EQ(save_config(p, true), 0); });
    // user_path repeats opus_path (8 bytes), index_path is the tail of status_path (7 bytes).
    EXPECT_EQ(out, "Saving Options... Optimization Saved 15 Bytes. ");

    // Starting from zeros makes the comparison cover the header bytes not set below, which the
    // save has to write as zero.
    std::string header(120, '\0');
    std::memcpy(header.data(), "DARO", 4);
    put_le16(header, 4, 2);
    put_le16(header, 6, 0x2141);
    put_le16(header, 8, 0xBEEF);
    put_le16(header, 16, 321);
    put_le16(header, 18, 600);
    header[20] = 2;
    header[21] = static_cast<char>(0xA0);
    put_le16(header, 24, 500);
    // The area opens with a single NUL, so that offset 0 reads as an empty string and real strings
    // start at offset 1.
    std::string area(1, '\0');
    // Stores the current end of the area as the offset before appending the text. The first call
    // gives offset 1, and the second gives 1 + 9 = 10, after "OPUS.PRM" and its NUL. The order of
    // the calls below is thus part of the expected result.
    auto add = [&](int slot, const std::string &text) {
        put_le16(header, slot, static_cast<uint16_t>(area.size()));
        area += text;
        area += '\0';
    };
    add(INI_PRM_FILE, "OPUS.PRM");
    add(INI_USER_FILE, "USER.DAT");
    add(INI_SAVE_FILE, "USER.SAV");
    add(INI_INDEX_PROGRAM, "USERNDX.EXE");
    add(INI_TIME_ZONE, "EST5EDT");
    add(INI_OPUS_PATH, "C:\\OPUS\\");
    add(INI_STATUS_PATH, "C:\\OPUS\\STATUS\\");
    put_le16(header, INI_USER_PATH, get_le16(header, INI_OPUS_PATH));
    // "C:\OPUS\" is 8 characters long, so the tail "STATUS\" starts 8 bytes into the stored status
    // path.
    put_le16(header, INI_INDEX_PATH, get_le16(header, INI_STATUS_PATH) + 8);
    // The strings come to 1 + 9 + 9 + 9 + 12 + 8 + 9 + 16 = 73 bytes, so one pad byte is added
    // here and the whole file is 194 bytes long.
    if (area.size() % 2) area += '\0';
    EXPECT_EQ(read_file(dir.file("DARO.INI")), header + area);
    // The program keeps a copy of the header in memory, and after a save it has to equal what went
    // to the file.
    EXPECT_EQ(std::memcmp(p.config.header_image, header.data(), 120), 0);
}

// Area lengths with and without the pad byte.
struct PadCase {
    // The only string that varies between the cases; the other three stay fixed, so its length
    // alone decides whether the area is odd.
    const char *user_file;
    // Size of the whole file: the 120-byte header plus the area with its pad byte, if there is
    // one.
    size_t file_size;
};

TEST(SaveConfig, PadsAreaToEvenLength) {
    // 1 + "USER.DAT" 9 + "USER.SAV" 9 + "USERNDX.EXE" 12 + "PST08" 6 = 37, padded to 38;
    // "USERS.DAT" makes it 38 with no pad.
    const PadCase cases[] = {{"USER.DAT", 120 + 38}, {"USERS.DAT", 120 + 38}, {"U.DAT", 120 + 34}};
    // "U.DAT" gives 1 + 6 + 9 + 12 + 6 = 34, which is even and gets no pad. The last byte is NUL
    // either way, as the pad or as the end of the last string, so only the size tells the cases
    // apart.
    for (const PadCase &c : cases) {
        TempDir dir;
        auto prog = program_with_ini(dir);
        SET(*prog, user_file, c.user_file);
        SET(*prog, save_file, "USER.SAV");
        SET(*prog, index_program, "USERNDX.EXE");
        SET(*prog, time_zone, "PST08");
        run_captured([&] { EXPECT_EQ(save_config(*prog, false), 0); });
        std::string file = read_file(dir.file("DARO.INI"));
        EXPECT_EQ(file.size(), c.file_size) << c.user_file;
        EXPECT_EQ(file.back(), '\0');
    }
}

TEST(SaveConfig, EmptyStringsGetOffsetZero) {
    TempDir dir;
    auto prog = program_with_ini(dir);
    run_captured([&] { EXPECT_EQ(save_config(*prog, true), 0); });
    std::string file = read_file(dir.file("DARO.INI"));
    ASSERT_EQ(file.size(), 122u); // the area's first byte and its pad
    // The string slots take up the end of the header, two bytes each from 80 to 118. With no text
    // set, all of them must point at the area's opening NUL.
    for (int slot = 80; slot < 120; slot += 2)
        EXPECT_EQ(get_le16(file, slot), 0) << slot;
}

// Two settings that differ only in case share one stored string, so the later one comes back in
// the spelling of the first: user_path goes in as "c:\bbs\" and returns as "C:\BBS\".
TEST(SaveConfig, SharedPathsLoadBackFromTheFirstStored) {
    TempDir dir;
    ScopedEnv tz("TZ", nullptr);
    auto prog = program_with_ini(dir);
    SET(*prog, status_path, "C:\\BBS\\"); // stored before user_path
    SET(*prog, user_path, "c:\\bbs\\");
    SET(*prog, opus_path, "C:\\OPUS\\");
    std::string out = run_captured([&] { EXPECT_EQ(save_config(*prog, true), 0); });
    EXPECT_EQ(out, "Saving Options... Optimization Saved 7 Bytes. ");
    std::string file = read_file(dir.file("DARO.INI"));
    EXPECT_EQ(get_le16(file, INI_USER_PATH), get_le16(file, INI_STATUS_PATH));

    // A second program is used so that the values checked can only have come from the file, not
    // from the memory of the one that saved.
    auto loaded = make_frame_program(dir);
    run_captured([&] { EXPECT_EQ(load_config(*loaded), 0); });
    EXPECT_STREQ(loaded->config.user_path, "C:\\BBS\\");
    EXPECT_STREQ(loaded->config.status_path, "C:\\BBS\\");
    EXPECT_STREQ(loaded->config.opus_path, "C:\\OPUS\\");
}

// Files that share in the other direction (status_path pointing into user_path's bytes, or
// into the tail of another path) load the same way: every offset is followed as it stands.
TEST(LoadConfig, ReadsSharedStringsWhicheverWasStoredFirst) {
    TempDir dir;
    ScopedEnv tz("TZ", nullptr);
    ConfigFields f;
    f.user_path = "C:\\BBS\\";
    f.opus_path = "C:\\OPUS\\";
    std::string file = make_config_v2(f);
    // The slots are patched by hand to get a sharing order that save_config does not produce, as
    // it stores status_path before user_path.
    put_le16(file, INI_STATUS_PATH, get_le16(file, INI_USER_PATH));
    put_le16(file, INI_INDEX_PATH, get_le16(file, INI_OPUS_PATH) + 3); // the tail "OPUS\"
    write_file(dir.file("DARO.INI"), file);
    auto prog = make_frame_program(dir);
    run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
    EXPECT_STREQ(prog->config.user_path, "C:\\BBS\\");
    EXPECT_STREQ(prog->config.status_path, "C:\\BBS\\");
    EXPECT_STREQ(prog->config.opus_path, "C:\\OPUS\\");
    EXPECT_STREQ(prog->config.index_path, "OPUS\\");
}

// The numbers are chosen from those load_config accepts unchanged: a nonzero privilege, a
// timeslice between 1 and 1000 and a nonzero method. A value that loading mends, such as timeslice
// 0, could not come back as it was saved.
TEST(SaveConfig, RoundTripKeepsEverySetting) {
    TempDir dir;
    // With TZ set, the load would take the zone from the environment and the check on time_zone
    // would say nothing about the file.
    ScopedEnv tz("TZ", nullptr);
    auto prog = program_with_ini(dir);
    Program &p = *prog;
    SET(p, opus_path, "C:\\OPUS\\");
    SET(p, prm_file, "OPUS.PRM");
    SET(p, user_file, "USERS.DAT");
    SET(p, save_file, "USERS.SAV");
    SET(p, index_program, "NDX.EXE");
    SET(p, user_path, "D:\\DATA\\");
    SET(p, status_path, "C:\\OPUS\\STATUS\\");
    SET(p, index_path, "C:\\BIN\\");
    // Exactly 8 characters, the most the field keeps, so this also shows that a full field
    // survives without losing its last character.
    SET(p, time_zone, "CET-1CES");
    p.config.inactivity_seconds = 300;
    p.config.option_flags = 0x2151;
    p.config.hide_password_priv = 0x90;
    p.config.sort_zap_method = 2;
    p.config.timeslice_frequency = 7;
    p.config.indexed_record_count = 77;
    p.config.reserved_word = 3;
    run_captured([&] { EXPECT_EQ(save_config(p, false), 0); });

    auto q = make_frame_program(dir);
    run_captured([&] { EXPECT_EQ(load_config(*q), 0); });
    const ConfigRecord &c = q->config;
    EXPECT_STREQ(c.opus_path, "C:\\OPUS\\");
    EXPECT_STREQ(c.prm_file, "OPUS.PRM");
    EXPECT_STREQ(c.user_file, "USERS.DAT");
    EXPECT_STREQ(c.save_file, "USERS.SAV");
    EXPECT_STREQ(c.index_program, "NDX.EXE");
    EXPECT_STREQ(c.user_path, "D:\\DATA\\");
    EXPECT_STREQ(c.status_path, "C:\\OPUS\\STATUS\\");
    EXPECT_STREQ(c.index_path, "C:\\BIN\\");
    EXPECT_STREQ(c.time_zone, "CET-1CES");
    EXPECT_EQ(c.inactivity_seconds, 300);
    EXPECT_EQ(c.option_flags, 0x2151);
    EXPECT_EQ(c.hide_password_priv, 0x90);
    // This field is not set before the save; loading fills it from hide_password_priv.
    EXPECT_EQ(c.password_hide_level, 0x90);
    EXPECT_EQ(c.sort_zap_method, 2);
    EXPECT_EQ(c.timeslice_frequency, 7);
    EXPECT_EQ(c.indexed_record_count, 77);
    EXPECT_EQ(c.reserved_word, 3);
}

// The message is printed before the file is opened, so with true it appears even though the save
// fails. With false the same failure shows only in the return value.
TEST(SaveConfig, NeverCreatesTheFile) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    EXPECT_EQ(run_captured([&] { EXPECT_EQ(save_config(*prog, true), -1); }), "Saving Options... ");
    EXPECT_EQ(run_captured([&] { EXPECT_EQ(save_config(*prog, false), -1); }), "");
    EXPECT_FALSE(dos_exists(dir.file("DARO.INI")));
}

// The flag is tested ahead of the message and of any file access. The result is -1, the same as
// for a failed save, so a caller cannot tell the two apart by it.
TEST(SaveConfig, NoAutoSaveWritesAndPrintsNothing) {
    TempDir dir;
    auto prog = program_with_ini(dir);
    write_file(dir.file("DARO.INI"), "old");
    prog->frame.run_flags = RUN_NO_AUTOSAVE;
    EXPECT_EQ(run_captured([&] { EXPECT_EQ(save_config(*prog, true), -1); }), "");
    EXPECT_EQ(read_file(dir.file("DARO.INI")), "old");
}

// Default names are filled in as part of loading a file, so user_file stays empty here. The
// privilege keeps the value 0x30 it had before the call, whereas a 0 read from a file turns into
// 0x40.
TEST(LoadConfig, MissingFileLeavesDefaultsSilently) {
    TempDir dir;
    auto prog = make_frame_program(dir);
    EXPECT_EQ(run_captured([&] { EXPECT_EQ(load_config(*prog), -1); }), "");
    EXPECT_EQ(prog->config.hide_password_priv, 0x30);
    EXPECT_STREQ(prog->config.user_file, "");
}

// Header values as a file holds them and as they load.
struct HeaderCase {
    // Privilege level and sort/zap method as written to the file.
    uint8_t hide, method;
    uint16_t slice;
    // The same three settings as they must stand in memory after the load.
    uint8_t hide_loaded, method_loaded;
    uint16_t slice_loaded;
};

// Values out of range are replaced, not refused, and the load still returns 0. A privilege of 0
// becomes 0x40 and a method of 0 becomes 1. A timeslice of 0 or 1001 becomes 10, while the limits
// 1 and 1000 are kept.
TEST(LoadConfig, MendsHeaderValues) {
    const HeaderCase cases[] = {
        {0, 0, 0, 0x40, 1, 10},
        {0xD0, 2, 1001, 0xD0, 2, 10},
        {0x10, 1, 1000, 0x10, 1, 1000},
        {0x50, 2, 1, 0x50, 2, 1},
    };
    for (const HeaderCase &c : cases) {
        TempDir dir;
        ConfigFields f;
        f.hide_password_priv = c.hide;
        f.sort_zap_method = c.method;
        f.timeslice_frequency = c.slice;
        write_file(dir.file("DARO.INI"), make_config_v2(f));
        auto prog = make_frame_program(dir);
        run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
        EXPECT_EQ(prog->config.hide_password_priv, c.hide_loaded);
        EXPECT_EQ(prog->config.password_hide_level, c.hide_loaded);
        EXPECT_EQ(prog->config.sort_zap_method, c.method_loaded);
        EXPECT_EQ(prog->config.timeslice_frequency, c.slice_loaded);
    }
}

// TZ wins as soon as it is set, even to an empty string, which loads as empty and hides both the
// file's zone and the default. The text is put in upper case and cut to 8 characters, so
// "est5edt,m3.2.0,m11.1.0" becomes "EST5EDT," with its comma.
TEST(LoadConfig, TimeZoneComesFromTzThenFileThenDefault) {
    struct Case {
        const char *tz;   // TZ, nullptr for unset
        const char *file; // the file's time_zone, "" for offset 0
        const char *loaded;
    } cases[] = {
        {"est5edt,m3.2.0,m11.1.0", "CST6", "EST5EDT,"},
        {nullptr, "cst6cdt", "CST6CDT"},
        {nullptr, "", "PST08"},
        {"", "CST6", ""},
    };
    for (const Case &c : cases) {
        TempDir dir;
        // Has to be in place before load_config runs, as the variable is consulted during the
        // load.
        ScopedEnv tz("TZ", c.tz);
        ConfigFields f;
        f.time_zone = c.file;
        write_file(dir.file("DARO.INI"), make_config_v2(f));
        auto prog = make_frame_program(dir);
        run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
        EXPECT_STREQ(prog->config.time_zone, c.loaded) << (c.tz ? c.tz : "(unset)");
    }
}

// Empty strings are treated in two ways: a file or program name gets its default, whereas a path
// keeps whatever the program held before the load.
TEST(LoadConfig, EmptyNamesGetDefaultsAndEmptyPathsStay) {
    TempDir dir;
    write_file(dir.file("DARO.INI"), make_config_v2(ConfigFields{}));
    auto prog = make_frame_program(dir);
    SET(*prog, user_path, "C:\\KEPT\\");
    run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
    EXPECT_STREQ(prog->config.user_file, "USER.DAT");
    EXPECT_STREQ(prog->config.save_file, "USER.SAV");
    EXPECT_STREQ(prog->config.index_program, "USERNDX.EXE");
    EXPECT_STREQ(prog->config.user_path, "C:\\KEPT\\"); // an empty string replaces nothing
}

// save_config pads its area to an even length, but the loader must not insist on it: 9 bytes and
// 10 bytes of area both give the same name.
TEST(LoadConfig, AcceptsAreaWithOrWithoutPadByte) {
    for (bool pad : {false, true}) {
        TempDir dir;
        ConfigFields f;
        f.user_file = "ODD.DAT"; // area 1 + 8 = 9 bytes
        std::string file = make_config_v2(f);
        if (pad) file += '\0';
        write_file(dir.file("DARO.INI"), file);
        auto prog = make_frame_program(dir);
        run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
        EXPECT_STREQ(prog->config.user_file, "ODD.DAT");
    }
}

// A name keeps 12 characters and a path 59. The path in the file is 3 + 80 + 1 = 84 characters
// long, so it loses its closing backslash as well.
TEST(LoadConfig, StringsAreCutToTheirFields) {
    TempDir dir;
    ConfigFields f;
    f.user_file = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT";
    f.opus_path = "C:\\" + std::string(80, 'P') + "\\";
    write_file(dir.file("DARO.INI"), make_config_v2(f));
    auto prog = make_frame_program(dir);
    run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
    EXPECT_STREQ(prog->config.user_file, "ABCDEFGHIJKL");
    EXPECT_EQ(std::string(prog->config.opus_path), f.opus_path.substr(0, 59));
}

// An offset outside the area counts as an empty string and not as an error. The load goes on, the
// good name is read, and the two paths keep their earlier values.
TEST(LoadConfig, OffsetsPastTheAreaReadAsEmpty) {
    TempDir dir;
    ScopedEnv tz("TZ", nullptr);
    ConfigFields f;
    f.user_file = "GOOD.DAT";
    std::string file = make_config_v2(f);
    // The area is 10 bytes: offsets 10 and up lie outside it.
    put_le16(file, INI_USER_PATH, 10);
    // The largest 16-bit offset. Read as a signed number it would be -1 and slip under a plain
    // upper limit, so the offset has to be compared as unsigned.
    put_le16(file, INI_OPUS_PATH, 0xFFFF);
    put_le16(file, INI_TIME_ZONE, 4000);
    write_file(dir.file("DARO.INI"), file);
    auto prog = make_frame_program(dir);
    SET(*prog, user_path, "C:\\KEPT\\");
    SET(*prog, opus_path, "C:\\OPUS\\");
    run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
    EXPECT_STREQ(prog->config.user_file, "GOOD.DAT");
    EXPECT_STREQ(prog->config.user_path, "C:\\KEPT\\");
    EXPECT_STREQ(prog->config.opus_path, "C:\\OPUS\\");
    EXPECT_STREQ(prog->config.time_zone, ""); // the file names a zone, but it is unreadable
}

TEST(LoadConfig, UnterminatedLastStringStopsAtTheAreaEnd) {
    TempDir dir;
    std::string file = make_config_v2(ConfigFields{});
    // With no strings set the area is just its opening NUL at offset 0, so text appended to the
    // file starts at offset 1.
    put_le16(file, INI_SAVE_FILE, 1);
    file += "KEEP.SAV"; // no NUL: the file ends inside the string
    write_file(dir.file("DARO.INI"), file);
    auto prog = make_frame_program(dir);
    run_captured([&] { EXPECT_EQ(load_config(*prog), 0); });
    EXPECT_STREQ(prog->config.save_file, "KEEP.SAV");
}

// One byte short of the 120-byte header is enough to refuse the file. Nothing of the partial
// header may be taken over: inactivity_seconds stays 0 although its bytes were there to read.
// Unlike a missing file, this case prints an error.
TEST(LoadConfig, ShortHeaderWarnsAndLoadsNothing) {
    TempDir dir;
    ConfigFields f;
    f.inactivity_seconds = 99;
    write_file(dir.file("DARO.INI"), make_config_v2(f).substr(0, 119));
    auto prog = make_frame_program(dir);
    std::string out = run_captured([&] { EXPECT_EQ(load_config(*prog), -1); });
    EXPECT_EQ(out, "Error: Positioning File Pointer");
    EXPECT_EQ(prog->config.inactivity_seconds, 0);
    EXPECT_STREQ(prog->config.user_file, "");
}

// The four signature letters are compared with their case, so "daro" is refused like "XARO". The
// load does not return here; it ends the run.
TEST(LoadConfig, WrongMagicEndsWithCodeOne) {
    for (std::string bad : {std::string("XARO"), std::string("daro")}) {
        TempDir dir;
        std::string file = make_config_v2(ConfigFields{});
        file.replace(0, 4, bad);
        write_file(dir.file("DARO.INI"), file);
        auto prog = make_frame_program(dir);
        std::optional<ProgramExit> exit;
        std::string out = run_ending(
            *prog, [&] { load_config(*prog); }, &exit);
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(exit->code, 1);
        EXPECT_FALSE(exit->plain);
        EXPECT_EQ(out, "Invalid INI File!\n\n"); // the message, then code 1's line feed
    }
}

// A version that is neither 1 nor 2 is not guessed at: the run ends and the message names the
// version found and the full path of the file to delete.
TEST(LoadConfig, WrongVersionEndsWithCodeOne) {
    TempDir dir;
    std::string file = make_config_v2(ConfigFields{});
    put_le16(file, 4, 3);
    write_file(dir.file("DARO.INI"), file);
    auto prog = make_frame_program(dir);
    std::optional<ProgramExit> exit;
    std::string out = run_ending(
        *prog, [&] { load_config(*prog); }, &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_EQ(out, "\nDARO needs a v2 INI file but found a v3.\n  Please delete " + dir.path +
                       "DARO.INI and start over.\n\n");
}

// Conversion fills the settings in memory first and replaces the file only when the dialog is
// accepted. No keys are scripted here, so the test can check both halves: the converted values are
// in the program while the file still holds version 1.
TEST(LoadConfig, VersionOneIsConvertedOnce) {
    TempDir dir;
    ScopedEnv tz("TZ", nullptr);
    ConfigFields f;
    f.option_flags = 0x0140;
    f.reserved_word = 9;
    f.indexed_record_count = 44;
    f.inactivity_seconds = 120;
    f.user_file = "OLD.DAT";
    f.save_file = "OLD.SAV";
    f.index_program = "OLDNDX.EXE";
    f.time_zone = "MST7MDT_LONGER_ZONE";
    f.opus_path = "C:\\OLD\\";
    f.user_path = "C:\\OLD\\USERS\\";
    f.index_path = "C:\\OLD\\BIN\\";
    write_file(dir.file("DARO.INI"), make_config_v1(f));
    auto prog = make_frame_program(dir);
    std::optional<ProgramExit> exit;
    std::string out = run_ending(
        *prog, [&] { load_config(*prog); }, &exit);
    // The dialog does not write a version-2 file here, so the run ends with code 1.
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    // Searching backwards from position 0 finds the text only at the very start, so this checks
    // how the output begins and leaves the rest open.
    EXPECT_EQ(out.rfind("\nConverting v1 INI file... ", 0), 0u) << out;
    EXPECT_NE(out.find("Saving Options... "), std::string::npos) << out;
    // Never accepted: the old file stays as it was, to be converted on the next start.
    EXPECT_EQ(read_file(dir.file("DARO.INI")), make_config_v1(f));
    // The settings remain readable after the run has ended, because the end is handed back through
    // exit and the program object lives on.
    const ConfigRecord &c = prog->config;
    EXPECT_EQ(c.option_flags, 0x0140);
    EXPECT_EQ(c.reserved_word, 9);
    EXPECT_EQ(c.indexed_record_count, 44);
    EXPECT_EQ(c.inactivity_seconds, 120);
    EXPECT_STREQ(c.user_file, "OLD.DAT");
    EXPECT_STREQ(c.save_file, "OLD.SAV");
    EXPECT_STREQ(c.index_program, "OLDNDX.EXE");
    EXPECT_STREQ(c.time_zone, "MST7MDT_"); // cut to its field
    EXPECT_STREQ(c.opus_path, "C:\\OLD\\");
    EXPECT_STREQ(c.user_path, "C:\\OLD\\USERS\\");
    EXPECT_STREQ(c.index_path, "C:\\OLD\\BIN\\");
}

// A version-1 file whose conversion dialog runs on a scripted terminal and gets answer.
struct Conversion {
    // Members are initialised in the order written, so the folder must come before prog, which is
    // built over it.
    TempDir dir;
    // Cleared before the constructor's body runs the load, so that the zone comes from the
    // converted file.
    ScopedEnv tz{"TZ", nullptr};
    std::unique_ptr<Program> prog = make_frame_program(dir);
    ScreenCapture capture;
    std::optional<ProgramExit> exit;
    // Stays at -99 if load_config ends the run instead of returning, which keeps that case apart
    // from the results 0 and -1.
    int result = -99;
    std::string v1_file;

    // Runs the whole conversion, so a test only has to look at the members afterwards. The answer
    // is the key given to the dialog: Enter accepts, Esc leaves.
    explicit Conversion(const char *answer) {
        ConfigFields f;
        f.option_flags = 0; // no auto-save: an end of the run writes nothing of its own
        f.inactivity_seconds = 120;
        f.user_file = "OLD.DAT";
        f.opus_path = "C:\\OLD\\";
        f.time_zone = "MST7MDT";
        v1_file = make_config_v1(f);
        write_file(dir.file("DARO.INI"), v1_file);
        // Keys and screen must be attached before the load, since the dialog runs inside
        // load_config and without a terminal would end the run.
        use_key_script(*prog);
        attach_screen_capture(*prog, capture);
        script_keys(*prog, answer, 1);
        run_ending(
            *prog, [&] { result = load_config(*prog); }, &exit);
    }
};

TEST(LoadConfig, VersionOneAcceptedInTheDialogBecomesVersionTwo) {
    Conversion c("\r");
    // The streamed text is evaluated only when the assertion fails, that is when exit holds a
    // value, so reading the code there is valid.
    ASSERT_FALSE(c.exit.has_value()) << "code " << c.exit->code;
    EXPECT_EQ(c.result, 0);
    // The dialog showed the converted values.
    EXPECT_EQ(screen_text_at(*c.prog, 1, 3, 21), "A: Opus Path: C:\\OLD\\");
    std::string file = read_file(c.dir.file("DARO.INI"));
    ASSERT_GE(file.size(), 120u);
    EXPECT_EQ(file.substr(0, 4), "DARO");
    EXPECT_EQ(get_le16(file, 4), 2);
    EXPECT_EQ(config_area_text(file, get_le16(file, INI_USER_FILE)), "OLD.DAT");
    // And the load went on with the new file.
    EXPECT_STREQ(c.prog->config.user_file, "OLD.DAT");
    EXPECT_STREQ(c.prog->config.opus_path, "C:\\OLD\\");
    EXPECT_STREQ(c.prog->config.time_zone, "MST7MDT");
    EXPECT_EQ(c.prog->config.inactivity_seconds, 120);
    EXPECT_EQ(c.prog->config.sort_zap_method, 1);
}

// Leaving the dialog ends the run with code 1 and must not touch the file. Otherwise the old
// settings would be lost or half converted, and the second start below could not offer them again.
TEST(LoadConfig, VersionOneLeftWithEscStaysAsItWas) {
    Conversion c("\x1b");
    ASSERT_TRUE(c.exit.has_value());
    EXPECT_EQ(c.exit->code, 1);
    EXPECT_EQ(read_file(c.dir.file("DARO.INI")), c.v1_file);
    // And the next start offers the conversion again, which can then be accepted.
    auto next = make_frame_program(c.dir);
    ScreenCapture capture;
    use_key_script(*next);
    attach_screen_capture(*next, capture);
    script_keys(*next, "\r", 1);
    std::optional<ProgramExit> exit;
    int result = -99;
    run_ending(
        *next, [&] { result = load_config(*next); }, &exit);
    ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(get_le16(read_file(c.dir.file("DARO.INI")), 4), 2);
    EXPECT_STREQ(next->config.user_file, "OLD.DAT");
}

// The save fails after the dialog was accepted, and the version 1 file must still be there byte
// for byte. So the new content may not be written over the old file directly.
TEST(LoadConfig, VersionOneSurvivesAConversionWhoseWriteFails) {
    TempDir dir;
    ScopedEnv tz("TZ", nullptr);
    ConfigFields f;
    f.option_flags = 0; // no auto-save at the end of the run
    f.user_file = "OLD.DAT";
    std::string v1 = make_config_v1(f);
    write_file(dir.file("DARO.INI"), v1);
    auto prog = make_frame_program(dir);
    ScreenCapture capture;
    use_key_script(*prog);
    attach_screen_capture(*prog, capture);
    script_keys(*prog, "\r", 1);
    std::optional<ProgramExit> exit;
    run_ending(
        *prog,
        [&] {
            // The limit equals the header size: the 120 header bytes fit and the first byte of the
            // area does not. The object lives only inside the lambda, so the limit is gone again
            // before the file is checked below.
            ScopedFileSizeLimit full(CONFIG_HEADER_SIZE); // the accepted save fails at its area
            load_config(*prog);
        },
        &exit);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->code, 1);
    EXPECT_EQ(read_file(dir.file("DARO.INI")), v1);
    // A failed save may not leave a partly written DARO.IN$ behind either.
    EXPECT_FALSE(dos_exists(dir.file("DARO.IN$")));
}

// A version 1 file cut to 100 bytes is reported but still converted as far as it goes. Fields
// beyond the cut count as blank, and a blank field leaves the program's value alone.
TEST(ConvertConfig, ShortFileIsReportedAndBlankFieldsStay) {
    TempDir dir;
    ConfigFields f;
    f.user_file = "OLD.DAT";
    write_file(dir.file("DARO.INI"), make_config_v1(f).substr(0, 100));
    auto prog = make_frame_program(dir);
    SET(*prog, index_path, "C:\\KEPT\\");
    std::optional<ProgramExit> exit;
    // Calls the conversion directly, without load_config. As no terminal is attached, exit is
    // passed to take up the end of the run.
    std::string out = run_captured([&] { convert_config_v1(*prog, dir.file("DARO.INI")); }, &exit);
    EXPECT_EQ(out.rfind("\nConverting v1 INI file... Error Reading " + dir.path +
                            "DARO.INI!\nSaving Options... ",
                        0),
              0u)
        << out;
    EXPECT_STREQ(prog->config.user_file, "OLD.DAT");
    EXPECT_STREQ(prog->config.index_path, "C:\\KEPT\\"); // past the short read: blank
    EXPECT_EQ(read_file(dir.file("DARO.INI")), make_config_v1(f).substr(0, 100));
}

// The version 1 file here names only the folder and the parameter file. The status path can
// therefore only have come from OPUS.PRM, which the conversion reads once it knows both.
TEST(ConvertConfig, ReadsTheParameterFileAgain) {
    TempDir dir;
    PrmFields prm;
    prm.status_path = "C:\\OPUS\\STATUS\\";
    write_file(dir.file("OPUS.PRM"), make_prm(prm));
    ConfigFields f;
    f.opus_path = dir.path;
    f.prm_file = "OPUS.PRM";
    write_file(dir.file("DARO.INI"), make_config_v1(f));
    auto prog = make_frame_program(dir);
    std::optional<ProgramExit> exit;
    run_captured([&] { convert_config_v1(*prog, dir.file("DARO.INI")); }, &exit);
    EXPECT_STREQ(prog->config.status_path, "C:\\OPUS\\STATUS\\");
    EXPECT_TRUE(prog->frame.prm_read);
}

// The file is loaded and then tidied: 29 seconds of inactivity is below the minimum and becomes 0,
// which means off. The mono bit goes because the forced bit is missing.
TEST(LocateConfig, FindsFileInProgramFolderAndNormalises) {
    TempDir dir;
    ConfigFields f;
    f.inactivity_seconds = 29;
    f.option_flags = 0x0100 | OPT_VIDEO_MONO | OPT_ENCRYPTED_PASSWORDS; // mono without forced
    write_file(dir.file("DARO.INI"), make_config_v2(f));
    auto prog = make_frame_program(dir);
    // Every flag set beforehand is wiped, so flags from the command line have to be set after
    // locate_config, not before.
    prog->frame.run_flags = 0x7FFF;
    run_captured([&] { EXPECT_EQ(locate_config(*prog), 0); });
    EXPECT_EQ(prog->config.inactivity_seconds, 0);
    EXPECT_EQ(prog->frame.run_flags, 0);
    EXPECT_EQ(prog->config.option_flags, 0x0100); // no parameter file read: its bits clear
    EXPECT_EQ(std::string(prog->frame.program_dir), dir.path);
}

// option_flags as loaded, and after locating with the parameter-file bits given.
struct VideoNormCase {
    // Flags as stored in DARO.INI.
    uint16_t loaded;
    // Whether a parameter file counts as read; if not, prm_bits is ignored and both of its options
    // are cleared.
    bool prm_read;
    // Option bits the parameter file would have given.
    uint16_t prm_bits;
    uint16_t located;
};

// Two rules act together. Video bits survive only if both the forced bit and a method are present.
// The two parameter-file bits are replaced, not merged: 0x0C51 holds both, the parameter file
// gives alias mode alone, and 0x0851 remains.
TEST(LocateConfig, NormalisesVideoAndParameterBits) {
    const VideoNormCase cases[] = {
        {0x0001, false, 0, 0x0000},             // forced, no method: autodetect
        {0x0003, false, 0, 0x0003},             // forced colour stays
        {0x0021, false, 0, 0x0021},             // the DOS variant counts
        {0x003E, false, 0, 0x0000},             // methods without forced go
        {0x0C51, true, OPT_ALIAS_MODE, 0x0851}, // bits follow the file
        {0x0100, true, OPT_ENCRYPTED_PASSWORDS | OPT_ALIAS_MODE, 0x0D00},
        {0xC000, false, OPT_ALIAS_MODE, 0xC000}, // bits of no meaning stay
    };
    for (const VideoNormCase &c : cases) {
        TempDir dir;
        ConfigFields f;
        f.option_flags = c.loaded;
        // The smallest value that is kept, the counterpart to the 29 seconds that the test above
        // turns into 0.
        f.inactivity_seconds = 30;
        write_file(dir.file("DARO.INI"), make_config_v2(f));
        auto prog = make_frame_program(dir);
        prog->frame.prm_read = c.prm_read;
        prog->frame.prm_option_bits = c.prm_bits;
        run_captured([&] { EXPECT_EQ(locate_config(*prog), 0); });
        EXPECT_EQ(prog->config.option_flags, c.located) << std::hex << c.loaded;
        EXPECT_EQ(prog->config.inactivity_seconds, 30);
    }
}

// The program's own folder has no DARO.INI in either round. In the first round the file lies in
// the current folder; in the second the current folder is empty as well, so only the PATH search
// can find it.
TEST(LocateConfig, FindsFileInCurrentFolderOrPath) {
    for (bool via_path : {false, true}) {
        TempDir program, other;
        write_file(other.file("DARO.INI"), make_config_v2(ConfigFields{}));
        ScopedCwd cwd(via_path ? program.path : other.path);
        std::string folder = other.path.substr(0, other.path.size() - 1); // PATH has no '/'
        // The list also holds a folder that does not exist and an empty entry, and the search has
        // to pass over both to reach the right one.
        ScopedEnv path("PATH", ("/nonexistent::" + folder + ":/usr/bin").c_str());
        auto prog = make_frame_program(program);
        run_captured([&] { EXPECT_EQ(locate_config(*prog), 0); });
        // Asks whether both names lead to the same folder instead of comparing the text, as the
        // spelling may differ. The folder where the file was found takes the place of the program
        // folder.
        EXPECT_TRUE(dos_same_file(prog->frame.program_dir, other.path)) << prog->frame.program_dir;
    }
}

TEST(LocateConfig, FirstRunSetsDefaultsAndRunsTheDialog) {
    TempDir dir;
    // Current folder and PATH are both pinned so that no DARO.INI from the machine running the
    // test can turn this into an ordinary load.
    ScopedCwd cwd(dir.path);
    ScopedEnv path("PATH", "/nonexistent");
    ScopedEnv tz("TZ", "America/New_York");
    auto prog = make_frame_program(dir);
    // Leftover values that the first-run defaults must overwrite; afterwards only the auto-save
    // flag is set and the inactivity time is 0.
    prog->config.option_flags = 0x2041;
    prog->config.inactivity_seconds = 600;
    prog->frame.run_flags = RUN_NO_AUTOSAVE; // cleared by the defaults: the save writes
    use_key_script(*prog);
    ScreenCapture capture;
    attach_screen_capture(*prog, capture);
    script_keys(*prog, "\r", 1); // accepted as it stands
    int result = -99;
    std::optional<ProgramExit> exit;
    run_captured([&] { result = locate_config(*prog); }, &exit);
    ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
    EXPECT_EQ(result, 0);
    // The dialog showed the first-run defaults: TZ cut to 8 characters as it is.
    EXPECT_EQ(screen_text_at(*prog, 1, 11, 30), "I: Time Zone Setting: America/");
    EXPECT_EQ(screen_text_at(*prog, 1, 12, 52),
              "J: Seconds of Inactivity before exiting (0 = OFF): 0");
    // The file it wrote was loaded again.
    ASSERT_TRUE(dos_exists(dir.file("DARO.INI")));
    EXPECT_EQ(prog->config.option_flags, OPT_AUTO_SAVE);
    EXPECT_EQ(prog->config.inactivity_seconds, 0);
    EXPECT_STREQ(prog->config.user_file, "USER.DAT");
    EXPECT_STREQ(prog->config.save_file, "USER.SAV");
    EXPECT_STREQ(prog->config.index_program, "USERNDX.EXE");
    EXPECT_STREQ(prog->config.time_zone, "AMERICA/"); // loaded from TZ, upper-cased
}

// A save whose close reports a failed write is reported as a failed write, never as saved.
TEST(SaveConfig, AFailedCloseIsReportedAsAFailedWrite) {
    TempDir dir;
    auto prog = program_with_ini(dir);
    // Armed after the setup, so that the fault meets the close made by save_config.
    fault_arm(FAULT_CLOSE, EIO);
    std::string out = run_captured([&] { EXPECT_EQ(save_config(*prog, true), -1); });
    // Taken back at once, since a fault left armed could strike a later close that has nothing to
    // do with this check.
    fault_disarm();
    EXPECT_EQ(out, "Saving Options... Error: Writing INI Structure");
}

} // namespace
