/*
 * Builds the program's settings files as raw bytes and runs code that may end by throwing
 * ProgramExit while its output is captured. The PRM and version 2 images share one scheme: a fixed
 * part holds 16-bit offsets into a text area that follows it. Version 1 keeps its texts in
 * fixed-width fields instead. Small helpers supply the folder, the arguments and the program that
 * such a run needs.
 */
#include "support/frame_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

uint16_t get_le16(const std::string &bytes, size_t at) {
    // The low byte comes first: 2C 01 reads as 300. Going through uint8_t matters where char is
    // signed, as a low byte of 0x80 or more would otherwise set all the high bits.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                                 (static_cast<uint8_t>(bytes.at(at + 1)) << 8));
}

void put_le16(std::string &bytes, size_t at, uint16_t value) {
    // The string is never grown here; at() throws if either byte lies past its end.
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

std::string make_prm(const PrmFields &f) {
    std::string fixed(796, '\0');
    fixed[0] = static_cast<char>(f.version);
    fixed[145] = f.encrypted_passwords ? 0x04 : 0;
    fixed[451] = f.alias_mode ? 0x04 : 0;
    fixed[455] = static_cast<char>(f.expired_privilege);
    put_le16(fixed, 462, static_cast<uint16_t>(f.expire_days));
    // The leading zero byte reserves offset 0 as the empty text, which is where the slots of
    // skipped texts point.
    std::string heap(1, '\0');
    const std::pair<int, const std::string *> texts[] = {
        {560, &f.user_file_path}, {644, &f.status_path}, {548, &f.index_path},
        {546, &f.oec_path},       {566, &f.spann_path},
    };
    for (const auto &[at, text] : texts) {
        if (text->empty()) continue;
        // The offset is taken before the text is added. A first text of four characters gets
        // offset 1, and the next one 1 + 4 + 1 = 6.
        put_le16(fixed, at, static_cast<uint16_t>(heap.size()));
        heap += *text;
        heap += '\0';
    }
    return fixed + heap + std::string(2, '\0');
}

std::string make_config_v2(const ConfigFields &f) {
    std::string header(120, '\0');
    std::memcpy(header.data(), "DARO", 4);
    put_le16(header, 4, 2);
    put_le16(header, 6, f.option_flags);
    put_le16(header, 8, f.reserved_word);
    put_le16(header, 16, f.indexed_record_count);
    put_le16(header, 18, f.inactivity_seconds);
    header[20] = static_cast<char>(f.sort_zap_method);
    header[21] = static_cast<char>(f.hide_password_priv);
    put_le16(header, 24, f.timeslice_frequency);
    std::string area(1, '\0');
    const std::pair<int, const std::string *> slots[] = {
        {INI_PRM_FILE, &f.prm_file},     {INI_USER_FILE, &f.user_file},
        {INI_SAVE_FILE, &f.save_file},   {INI_INDEX_PROGRAM, &f.index_program},
        {INI_TIME_ZONE, &f.time_zone},   {INI_OPUS_PATH, &f.opus_path},
        {INI_USER_PATH, &f.user_path},   {INI_STATUS_PATH, &f.status_path},
        {INI_INDEX_PATH, &f.index_path},
    };
    for (const auto &[at, text] : slots) {
        if (text->empty()) continue;
        // Offsets count from the start of the area, not of the file, so offset 1 is file byte 121;
        // config_area_text adds the same 120 when reading.
        put_le16(header, at, static_cast<uint16_t>(area.size()));
        area += *text;
        area += '\0';
    }
    return header + area;
}

std::string make_config_v1(const ConfigFields &f) {
    std::string file(278, '\0');
    std::memcpy(file.data(), "DARO", 4);
    put_le16(file, 4, 1);
    put_le16(file, 8, f.option_flags);
    put_le16(file, 10, f.reserved_word);
    put_le16(file, 14, f.indexed_record_count);
    put_le16(file, 16, f.inactivity_seconds);
    // Each entry is position, width and text, and the last field ends at 218 + 60 = 278, the file
    // size. There is no field for status_path, so setting it has no effect on this file.
    const std::tuple<int, int, const std::string *> slots[] = {
        {24, 13, &f.user_file},  {37, 13, &f.save_file},   {50, 13, &f.index_program},
        {63, 22, &f.time_zone},  {85, 13, &f.prm_file},    {98, 60, &f.opus_path},
        {158, 60, &f.user_path}, {218, 60, &f.index_path},
    };
    // At most size - 1 characters are copied, 12 into a 13-byte field, so a zero always remains.
    // As many bytes are replaced as are put in, which keeps the later fields at their positions.
    for (const auto &[at, size, text] : slots)
        file.replace(at, std::min<size_t>(text->size(), size - 1), *text, 0, size - 1);
    return file;
}

std::string config_area_text(const std::string &file, uint16_t offset) {
    size_t at = 120 + offset;
    // An offset past the end gives an empty text, and strnlen stops at the end of the file if the
    // last text has no zero.
    if (at >= file.size()) return {};
    return std::string(file.c_str() + at, strnlen(file.c_str() + at, file.size() - at));
}

std::unique_ptr<Program> make_frame_program(const TempDir &dir) {
    auto prog = make_program();
    std::snprintf(prog->frame.program_dir, sizeof prog->frame.program_dir, "%s", dir.path.c_str());
    std::snprintf(prog->frame.program_name, sizeof prog->frame.program_name, "DARO");
    return prog;
}

ScopedCwd::ScopedCwd(const std::string &folder) {
    char buffer[4096];
    // The current folder is fetched before the change. If either step fails the constructor
    // throws, so the destructor does not run and there is nothing to go back to.
    if (!getcwd(buffer, sizeof buffer) || chdir(folder.c_str()) != 0)
        throw std::runtime_error("cannot change to " + folder);
    old_ = buffer;
}

ScopedCwd::~ScopedCwd() {
    if (chdir(old_.c_str()) != 0) {
    }
}

ArgList::ArgList(const std::vector<std::string> &args) {
    text.push_back("DARO");
    text.insert(text.end(), args.begin(), args.end());
    // The pointers are taken only once all strings are in place: adding a string could move the
    // others and leave earlier pointers dangling.
    for (std::string &s : text)
        ptrs.push_back(s.data());
    // A null pointer closes the list, as C and C++ promise for argv.
    ptrs.push_back(nullptr);
}

std::string run_captured(const std::function<void()> &fn, std::optional<ProgramExit> *exit) {
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (const ProgramExit &e) {
        if (!exit) {
            // The capture has to be ended before the exception goes on, since Google Test allows
            // only one capture of standard output at a time. The text is dropped.
            testing::internal::GetCapturedStdout();
            throw;
        }
        *exit = e;
    }
    return testing::internal::GetCapturedStdout();
}

std::string run_ending(Program &prog, const std::function<void()> &fn,
                       std::optional<ProgramExit> *exit) {
    return run_captured(
        [&] {
            try {
                fn();
            } catch (const ProgramExit &e) {
                // The end steps run inside the capture, so what they print is part of the returned
                // text, and the exit they return replaces the one caught. If fn returns normally,
                // no end steps run and exit is left as it was.
                throw run_end_steps(prog, e);
            }
        },
        exit);
}
