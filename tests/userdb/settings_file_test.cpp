#include "platform/dos_path.h"
#include "support/frame_files.h"
#include "support/scratch_dir.h"
#include "userdb/settings_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The settings file of the tests' old settings, as a board has it before a save.
std::string old_settings_file() {
    ConfigFields f;
    f.inactivity_seconds = 300;
    f.user_file = "OLD.DAT";
    f.opus_path = "C:\\OLD\\";
    return make_config_v2(f);
}

// A program over dir, holding settings that differ from the old file's.
std::unique_ptr<Program> program_with_new_settings(const TempDir &dir) {
    auto prog = make_frame_program(dir);
    ConfigRecord &c = prog->config;
    set_field_text(c.user_file, sizeof c.user_file, "NEW.DAT");
    set_field_text(c.opus_path, sizeof c.opus_path, "C:\\NEW\\");
    set_field_text(c.time_zone, sizeof c.time_zone, "EST5EDT");
    c.inactivity_seconds = 600;
    return prog;
}

// The bytes a save of the new settings writes in a folder of its own.
std::string new_settings_bytes() {
    TempDir dir;
    write_file(dir.file("DARO.INI"), "");
    auto prog = program_with_new_settings(dir);
    run_captured([&] { EXPECT_EQ(save_config(*prog, false), 0); });
    return read_file(dir.file("DARO.INI"));
}

// Loads the settings file of dir into a new program; the result of the read.
int load_into(const TempDir &dir, std::unique_ptr<Program> &prog) {
    prog = make_frame_program(dir);
    int result = -99;
    run_captured([&] { result = read_config_file(*prog, dir.file("DARO.INI"), false); });
    return result;
}

TEST(SaveSettings, AFailedWriteLeavesTheOldFileWholeAndLoadable) {
    ScopedEnv tz("TZ", nullptr);
    // Fails within the header, at the string area, and past its first bytes.
    for (rlim_t limit : {rlim_t{60}, rlim_t{120}, rlim_t{125}}) {
        TempDir dir;
        write_file(dir.file("DARO.INI"), old_settings_file());
        auto prog = program_with_new_settings(dir);
        int result = -99;
        std::string out = run_captured([&] {
            ScopedFileSizeLimit full(limit);
            result = save_config(*prog, false);
        });
        EXPECT_EQ(result, -1) << limit;
        EXPECT_EQ(out, "Error: Writing INI Structure") << limit;
        EXPECT_EQ(read_file(dir.file("DARO.INI")), old_settings_file()) << limit;
        EXPECT_FALSE(std::filesystem::exists(dir.file("DARO.IN$"))) << limit;
        std::unique_ptr<Program> loaded;
        EXPECT_EQ(load_into(dir, loaded), 0) << limit;
        EXPECT_STREQ(loaded->config.user_file, "OLD.DAT");
        EXPECT_EQ(loaded->config.inactivity_seconds, 300);
    }
}

TEST(SaveSettings, ANewFileTakesTheOldOnesPlaceWhole) {
    TempDir dir;
    write_file(dir.file("DARO.INI"), old_settings_file());
    // A reader that opened the file before the save keeps seeing the old file, never a mix.
    int reader = open(dir.file("DARO.INI").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto prog = program_with_new_settings(dir);
    run_captured([&] { EXPECT_EQ(save_config(*prog, false), 0); });
    std::string seen(old_settings_file().size() + 8, '\0');
    ssize_t n = pread(reader, seen.data(), seen.size(), 0);
    close(reader);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<size_t>(n));
    EXPECT_EQ(seen, old_settings_file());
    EXPECT_EQ(read_file(dir.file("DARO.INI")), new_settings_bytes());
    EXPECT_FALSE(std::filesystem::exists(dir.file("DARO.IN$")));
}

TEST(SaveSettings, KeepsThePermissionsOfTheOldFile) {
    TempDir dir;
    write_file(dir.file("DARO.INI"), old_settings_file());
    ASSERT_EQ(chmod(dir.file("DARO.INI").c_str(), 0640), 0);
    auto prog = program_with_new_settings(dir);
    run_captured([&] { EXPECT_EQ(save_config(*prog, false), 0); });
    struct stat st;
    ASSERT_EQ(stat(dir.file("DARO.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(dir.file("DARO.INI")), new_settings_bytes());
}

TEST(SaveSettings, ALinkedFileIsWrittenThroughTheLink) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("shared"));
    write_file(dir.file("shared/daro.ini"), old_settings_file());
    std::filesystem::create_symlink(dir.file("shared/daro.ini"), dir.file("DARO.INI"));
    auto prog = program_with_new_settings(dir);
    run_captured([&] { EXPECT_EQ(save_config(*prog, false), 0); });
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("DARO.INI")));
    EXPECT_EQ(read_file(dir.file("shared/daro.ini")), new_settings_bytes());
}

// What stands at the name of the new file before the save: a file a crashed save left, or a
// folder, where no file can be made (the save then writes in place, as it always could).
struct AsideCase {
    const char *what;
    bool folder;
};

TEST(SaveSettings, WhateverStandsAtTheNewFilesNameTheSaveGetsThrough) {
    for (const AsideCase &c : {AsideCase{"left file", false}, AsideCase{"folder", true}}) {
        TempDir dir;
        write_file(dir.file("DARO.INI"), old_settings_file());
        if (c.folder)
            std::filesystem::create_directory(dir.file("DARO.IN$"));
        else
            write_file(dir.file("DARO.IN$"), std::string(500, 'x'));
        auto prog = program_with_new_settings(dir);
        std::string out = run_captured([&] { EXPECT_EQ(save_config(*prog, false), 0); });
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(read_file(dir.file("DARO.INI")), new_settings_bytes()) << c.what;
        EXPECT_EQ(std::filesystem::exists(dir.file("DARO.IN$")), c.folder) << c.what;
    }
}

TEST(SettingsHeader, VersionComesFromTheHeaderImage) {
    TempDir dir;
    std::string file = old_settings_file();
    write_file(dir.file("DARO.INI"), file);
    std::unique_ptr<Program> prog;
    ASSERT_EQ(load_into(dir, prog), 0);
    EXPECT_EQ(config_header_version(prog->config), 2u);
    put_le16(file, 4, 1);
    write_file(dir.file("DARO.INI"), file);
    prog = make_frame_program(dir);
    int result = -99;
    run_captured([&] { result = read_config_file(*prog, dir.file("DARO.INI"), true); });
    EXPECT_EQ(result, CONFIG_VERSION_1);
    EXPECT_EQ(config_header_version(prog->config), 1u);
    EXPECT_STREQ(prog->config.user_file, ""); // only the header was read
}

} // namespace
