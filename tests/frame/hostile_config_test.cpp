/*
 * Feeds load_config generated configuration files and checks that every load ends in a defined way
 * with its string fields terminated. A generator fills a header and a text area with random bytes,
 * each case is written to DARO.INI in a scratch directory, and a fresh program loads it under
 * run_ending, which reports an early exit. The expected strings are worked out from the same bytes
 * by a small model of the offset rules. Seeds are fixed, so a failing case number stands for the
 * same file on every run.
 */
#include "frame/config_file.h"
#include "frame/run_end.h"
#include "program.h"
#include "support/frame_files.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// A string field of the configuration, its header slot and its default when left empty.
struct Slot {
    const char *name;
    size_t offset, size;
    // Byte position in the header of the 16-bit offset that locates this text in the area.
    int header_at;
    // An empty string means there is no default, so an unset text is then expected just as the
    // file gives it.
    const char *fallback;
};

// The time zone is not listed, because its default, its length and its upper-casing follow other
// rules and are checked separately.
const Slot SLOTS[] = {
    {"prm_file", offsetof(ConfigRecord, prm_file), sizeof ConfigRecord::prm_file, INI_PRM_FILE, ""},
    {"user_file", offsetof(ConfigRecord, user_file), sizeof ConfigRecord::user_file, INI_USER_FILE,
     "USER.DAT"},
    {"save_file", offsetof(ConfigRecord, save_file), sizeof ConfigRecord::save_file, INI_SAVE_FILE,
     "USER.SAV"},
    {"index_program", offsetof(ConfigRecord, index_program), sizeof ConfigRecord::index_program,
     INI_INDEX_PROGRAM, "USERNDX.EXE"},
    {"opus_path", offsetof(ConfigRecord, opus_path), sizeof ConfigRecord::opus_path, INI_OPUS_PATH,
     ""},
    {"user_path", offsetof(ConfigRecord, user_path), sizeof ConfigRecord::user_path, INI_USER_PATH,
     ""},
    {"status_path", offsetof(ConfigRecord, status_path), sizeof ConfigRecord::status_path,
     INI_STATUS_PATH, ""},
    {"index_path", offsetof(ConfigRecord, index_path), sizeof ConfigRecord::index_path,
     INI_INDEX_PATH, ""},
};

// The text a loaded field should hold: the area's text at the offset (none when outside the
// area), cut to the field.
std::string expected_text(const std::string &area, unsigned offset, size_t size) {
    // This also keeps substr legal, since it throws for a start beyond the end.
    if (offset >= area.size()) return {};
    size_t end = area.find('\0', offset);
    std::string text = area.substr(offset, end == std::string::npos ? end : end - offset);
    // One byte is kept for the terminator, so a 60-byte field holds at most 59 characters.
    return text.substr(0, size - 1);
}

// A random header with the right magic and version (or, for some, a wrong one), random
// values and random string offsets, followed by an area of random length with few or no NULs.
std::string hostile_file(std::mt19937 &rng, size_t area_length, bool nul_free) {
    std::string file(CONFIG_HEADER_SIZE + area_length, '\0');
    for (char &b : file)
        b = static_cast<char>(rng());
    std::memcpy(file.data(), "DARO", 4);
    put_le16(file, 4, 2);
    for (size_t i = CONFIG_HEADER_SIZE; i < file.size(); i++) {
        // The replacement lies between 1 and 255, so it cannot be NUL again.
        if (nul_free && file[i] == '\0') file[i] = static_cast<char>(1 + rng() % 255);
        if (!nul_free && rng() % 16 == 0) file[i] = '\0';
    }
    // Ten offset words, at 80 to 98, each get one of four kinds of value. For a 10-byte area the
    // second kind gives 0 to 10 and the third 10 to 13, so the exact end and the bytes just past
    // it come up often. The + 1 in the second kind also avoids a division by zero when the area is
    // empty.
    for (int at = 80; at < 100; at += 2) {
        switch (rng() % 4) {
        case 0:
            put_le16(file, at, 0);
            break;
        case 1:
            put_le16(file, at, static_cast<uint16_t>(rng() % (area_length + 1)));
            break;
        case 2:
            put_le16(file, at, static_cast<uint16_t>(area_length + rng() % 4));
            break;
        default:
            put_le16(file, at, static_cast<uint16_t>(rng()));
            break;
        }
    }
    return file;
}

// Ends every test's program: whatever the file held, no field runs past its end.
void expect_fields_terminated(const ConfigRecord &c) {
    const char *base = reinterpret_cast<const char *>(&c);
    for (const Slot &s : SLOTS)
        EXPECT_NE(std::memchr(base + s.offset, 0, s.size), nullptr) << s.name;
    EXPECT_NE(std::memchr(c.time_zone, 0, sizeof c.time_zone), nullptr);
}

TEST(HostileConfig, RandomVersionTwoFilesLoadIntoTerminatedFields) {
    std::mt19937 rng(20261222);
    TempDir dir;
    // The zone expected below comes from the file or is PST08, so a TZ value of the machine
    // running the test must not take part.
    ScopedEnv no_tz("TZ", nullptr);
    for (int n = 0; n < 2000; n++) {
        SCOPED_TRACE("case " + std::to_string(n));
        // One area in four has only 0 to 7 bytes, which makes empty areas and offsets past the end
        // common.
        size_t area_length = rng() % 4 == 0 ? rng() % 8 : rng() % 400;
        std::string file = hostile_file(rng, area_length, rng() % 2 == 0);
        write_file(dir.file("DARO.INI"), file);
        auto prog = make_frame_program(dir);
        std::optional<ProgramExit> exit;
        // Starts at a value the check below rejects, so a load that never returns cannot pass for
        // a success.
        int result = 1;
        run_ending(
            *prog, [&] { result = load_config(*prog); }, &exit);
        ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
        ASSERT_EQ(result, 0);
        const ConfigRecord &c = prog->config;
        expect_fields_terminated(c);

        std::string area = file.substr(CONFIG_HEADER_SIZE);
        const char *base = reinterpret_cast<const char *>(&c);
        for (const Slot &s : SLOTS) {
            std::string want = expected_text(area, get_le16(file, s.header_at), s.size);
            // A name that starts with a blank or a control byte counts as unset.
            bool unset = want.empty() || static_cast<unsigned char>(want[0]) <= ' ';
            // Only slots with a default are replaced: " X" becomes USER.DAT for user_file but
            // stays " X" for opus_path.
            if (unset && *s.fallback) want = s.fallback;
            EXPECT_EQ(std::string(base + s.offset), want) << s.name;
        }
        unsigned tz_offset = get_le16(file, INI_TIME_ZONE);
        // Offset 0 selects the default zone here, while for the other strings it names the first
        // byte of the area. A nonzero offset outside the area gives an empty zone, not PST08. The
        // size of 9 leaves eight characters.
        std::string zone = tz_offset == 0 ? "PST08" : expected_text(area, tz_offset, 9);
        for (char &ch : zone)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        EXPECT_EQ(std::string(c.time_zone), zone);
        // The header bytes behind these settings are random too, so only the limits that must hold
        // after any load are checked.
        EXPECT_GE(c.timeslice_frequency, 1);
        EXPECT_LE(c.timeslice_frequency, 1000);
        EXPECT_NE(c.sort_zap_method, 0);
        EXPECT_NE(c.hide_password_priv, 0);
        // Stops at the first bad case, so its trace is not buried under later ones.
        if (HasFailure()) break;
    }
}

TEST(HostileConfig, AreasPastTheLastOffsetStopAtTheirEnd) {
    std::mt19937 rng(65536);
    TempDir dir;
    ScopedEnv no_tz("TZ", nullptr);
    for (int n = 0; n < 40; n++) {
        SCOPED_TRACE("case " + std::to_string(n));
        // NUL-free areas around the reach of a 16-bit offset, offsets near its top.
        std::string file = hostile_file(rng, 65536 - 40 + rng() % 200, true);
        // Offsets run from 65472 to 65535 and areas from 65496 to 65695 bytes. In the shortest
        // area, offset 65472 leaves 24 characters and 65535 lies outside; in the longest, 65535
        // still leaves 160, which the field cuts to 59.
        for (int at = 80; at < 100; at += 2)
            put_le16(file, at, static_cast<uint16_t>(0xFFFF - rng() % 64));
        write_file(dir.file("DARO.INI"), file);
        auto prog = make_frame_program(dir);
        std::optional<ProgramExit> exit;
        int result = 1;
        run_ending(
            *prog, [&] { result = load_config(*prog); }, &exit);
        ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
        ASSERT_EQ(result, 0);
        expect_fields_terminated(prog->config);
        std::string area = file.substr(CONFIG_HEADER_SIZE);
        // This slot has no default, so the plain text is the expected value without the rule for
        // unset names.
        std::string want = expected_text(area, get_le16(file, INI_OPUS_PATH), 60);
        EXPECT_EQ(std::string(prog->config.opus_path), want);
        if (HasFailure()) break;
    }
}

TEST(HostileConfig, ShortOrWrongFilesEndWithTheirCodes) {
    std::mt19937 rng(7);
    TempDir dir;
    ScopedEnv no_tz("TZ", nullptr);
    for (int n = 0; n < 2000; n++) {
        SCOPED_TRACE("case " + std::to_string(n));
        std::string file = hostile_file(rng, rng() % 64, true);
        int kind = static_cast<int>(rng() % 3);
        if (kind == 0) {
            file.resize(rng() % CONFIG_HEADER_SIZE); // short header: warning 12, nothing loaded
        } else if (kind == 1) {
            // The XOR value is never zero, so the chosen byte is sure to change.
            file[rng() % 4] ^= static_cast<char>(1 + rng() % 255); // wrong magic
        } else {
            uint16_t version = static_cast<uint16_t>(rng());
            // Version 2 would load normally and miss the exit expected below, so it is moved to 3
            // as well.
            if (version == 1 || version == 2) version = 3; // 1 is converted by the dialog
            put_le16(file, 4, version);
        }
        write_file(dir.file("DARO.INI"), file);
        auto prog = make_frame_program(dir);
        std::optional<ProgramExit> exit;
        int result = 1;
        std::string out = run_ending(
            *prog, [&] { result = load_config(*prog); }, &exit);
        if (kind == 0) {
            ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
            EXPECT_EQ(result, -1);
            EXPECT_EQ(out, "Error: Positioning File Pointer");
            // The default USER.DAT is not filled in either when the header is short.
            EXPECT_STREQ(prog->config.user_file, "");
        } else {
            ASSERT_TRUE(exit.has_value());
            EXPECT_EQ(exit->code, 1);
            if (kind == 1)
                EXPECT_EQ(out, "Invalid INI File!\n\n");
            else
                EXPECT_NE(out.find("needs a v2 INI file but found a v"), std::string::npos) << out;
        }
        expect_fields_terminated(prog->config);
        if (HasFailure()) break;
    }
}

} // namespace
