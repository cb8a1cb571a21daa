/*
 * Runs read_prm over random parameter files and compares the resulting program state with values
 * worked out from the same bytes. Each case starts from a program with known settings, so a value
 * taken from the file can be told from one that was kept. Files that are too short or carry
 * another version must leave those settings alone and print a message; accepted files must replace
 * the paths, two option bits and sometimes the day count. Heap texts are modelled in full first
 * and cut to their fields afterwards.
 */
#include "frame/prm_file.h"
#include "frame/run_end.h"
#include "program.h"
#include "support/frame_files.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Sets a string field of a program's state.
#define SET(field, text) set_field_text((field), sizeof(field), text)

// The heap offset words of the fixed part that the reader follows.
const int OFFSET_WORDS[] = {546, 548, 560, 566, 644};

// A program reading dir's OPUS.PRM, with configured values that a read may replace.
std::unique_ptr<Program> configured_program(const TempDir &dir, int16_t expire_days) {
    auto prog = make_frame_program(dir);
    // SET passes sizeof the field, so it has to be given the character array itself and not a
    // pointer to it.
    SET(prog->config.opus_path, dir.path);
    SET(prog->config.prm_file, "OPUS.PRM");
    SET(prog->config.user_path, "C:\\CONF\\");
    SET(prog->config.user_file, "CONF.DAT");
    SET(prog->config.status_path, "C:\\CONF\\STATUS\\");
    SET(prog->config.index_path, "C:\\CONF\\BIN\\");
    SET(prog->frame.oec_path, "C:\\CONF\\OEC\\");
    SET(prog->frame.spann_path, "C:\\CONF\\SPANN\\");
    // Other bits are set besides the two options a read may change, so the test can see that they
    // survive.
    prog->config.option_flags = 0x2D41;
    prog->frame.expire_days = expire_days;
    return prog;
}

// The heap text an offset names, upper-cased: none outside the heap, cut at the heap's end.
std::string heap_text(const std::string &heap, unsigned offset) {
    // An offset equal to the heap's length is already outside and gives an empty text.
    if (offset >= heap.size()) return {};
    size_t end = heap.find('\0', offset);
    std::string text = heap.substr(offset, end == std::string::npos ? end : end - offset);
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

// A text cut to a field of size bytes.
std::string cut(const std::string &text, size_t size) {
    return text.substr(0, size - 1);
}

// Every string field the reader writes ends within the field.
void expect_fields_terminated(const Program &p) {
    const ConfigRecord &c = p.config;
    const FrameState &f = p.frame;
    EXPECT_NE(std::memchr(c.user_path, 0, sizeof c.user_path), nullptr);
    EXPECT_NE(std::memchr(c.user_file, 0, sizeof c.user_file), nullptr);
    EXPECT_NE(std::memchr(c.status_path, 0, sizeof c.status_path), nullptr);
    EXPECT_NE(std::memchr(c.index_path, 0, sizeof c.index_path), nullptr);
    EXPECT_NE(std::memchr(f.prm_user_file_path, 0, sizeof f.prm_user_file_path), nullptr);
    EXPECT_NE(std::memchr(f.oec_path, 0, sizeof f.oec_path), nullptr);
    EXPECT_NE(std::memchr(f.spann_path, 0, sizeof f.spann_path), nullptr);
}

// A parameter file of random bytes: some shorter than the fixed part, most with a heap of
// random length and, for half of them, no NUL at all; offsets inside, at and past the heap.
std::string hostile_prm(std::mt19937 &rng, int version) {
    size_t length;
    // Of 64 values, 8 give a short fixed part, 4 a file without a heap, 1 a heap of about 64 KB
    // and the remaining 51 a heap of up to 299 bytes.
    unsigned kind = rng() % 64;
    if (kind < 8)
        length = rng() % PRM_FIXED_SIZE; // short fixed part
    else if (kind < 12)
        length = PRM_FIXED_SIZE + rng() % 3; // no heap at all
    else if (kind == 12)
        length = PRM_FIXED_SIZE + 2 + 65536 - 8 + rng() % 80; // offsets reach the heap's end
    else
        length = PRM_FIXED_SIZE + 2 + rng() % 300;
    std::string file(length, '\0');
    for (char &b : file)
        b = static_cast<char>(rng());
    // An empty string has no first byte that may be overwritten with the version.
    if (file.empty()) return file;
    file[0] = static_cast<char>(version);
    bool nul_free = rng() % 2 == 0;
    for (size_t i = PRM_FIXED_SIZE; i < file.size(); i++) {
        if (nul_free && file[i] == '\0') file[i] = static_cast<char>(1 + rng() % 255);
        if (!nul_free && rng() % 20 == 0) file[i] = '\0';
    }
    // The offset words may lie beyond the end of a short file, so they are set only when the whole
    // fixed part is there.
    if (length < PRM_FIXED_SIZE) return file;
    // The last two bytes of the file are not counted as heap. The test on the length keeps the
    // unsigned subtraction from wrapping when only 0 or 1 bytes follow the fixed part.
    size_t heap = length >= PRM_FIXED_SIZE + 2 ? length - PRM_FIXED_SIZE - 2 : 0;
    for (int at : OFFSET_WORDS) {
        switch (rng() % 4) {
        case 0:
            put_le16(file, at, static_cast<uint16_t>(rng() % (heap + 1)));
            break;
        case 1:
            // Offsets heap and heap + 1 fall on the two trailing bytes, which exist in the file
            // but must not be read as text.
            put_le16(file, at, static_cast<uint16_t>(heap + rng() % 3));
            break;
        case 2:
            // Names the last heap byte, so without NULs the text is exactly one character that
            // ends at the heap's edge.
            put_le16(file, at, static_cast<uint16_t>(heap > 0 ? heap - 1 : 0));
            break;
        default:
            put_le16(file, at, static_cast<uint16_t>(rng()));
            break;
        }
    }
    return file;
}

TEST(HostilePrm, RandomFilesNeverReadPastTheHeapOrTheirFields) {
    std::mt19937 rng(18);
    TempDir dir;
    for (int n = 0; n < 2000; n++) {
        SCOPED_TRACE("case " + std::to_string(n));
        int version = rng() % 4 == 0 ? static_cast<int>(rng() % 256) : PRM_VERSION;
        std::string file = hostile_prm(rng, version);
        write_file(dir.file("OPUS.PRM"), file);
        // Half the cases start with 30 days, which a read keeps, and the others with 0 to 4, which
        // it replaces.
        int16_t days = static_cast<int16_t>(rng() % 2 ? 30 : static_cast<int>(rng() % 5));
        auto prog = configured_program(dir, days);
        const ConfigRecord before = prog->config;
        std::optional<ProgramExit> exit;
        std::string out = run_captured([&] { read_prm(*prog); }, &exit);
        // Even a bad file must not end the program; the reader only prints its message and
        // returns.
        ASSERT_FALSE(exit.has_value()) << "code " << exit->code;
        const Program &p = *prog;
        expect_fields_terminated(p);

        // Judged from the file and not from the version asked for, because a random version can
        // match by chance and a file can be too short to count. The cast keeps bytes above 127
        // from turning negative.
        bool good = file.size() >= PRM_FIXED_SIZE && static_cast<uint8_t>(file[0]) == PRM_VERSION;
        if (!good) {
            // Nothing of a short or foreign file reaches the settings.
            if (file.size() < PRM_FIXED_SIZE)
                EXPECT_EQ(out, "Error Reading PRM file!\n");
            else
                EXPECT_EQ(out, "\nWrong PRM Version! [v" +
                                   std::to_string(static_cast<uint8_t>(file[0])) +
                                   "] (v18 PRM file required)\n");
            EXPECT_EQ(std::memcmp(&p.config, &before, sizeof p.config), 0);
            EXPECT_STREQ(p.frame.oec_path, "C:\\CONF\\OEC\\");
            EXPECT_STREQ(p.frame.spann_path, "C:\\CONF\\SPANN\\");
            EXPECT_EQ(p.frame.expire_days, days);
            // The flag tells that the fixed part was read, so it is set for a foreign version too,
            // although none of its settings are used.
            EXPECT_EQ(p.frame.prm_read, file.size() >= PRM_FIXED_SIZE);
            if (HasFailure()) break;
            continue;
        }
        EXPECT_EQ(out, "");
        // Leaves out the two trailing bytes, as the generator does.
        std::string heap = file.size() >= PRM_FIXED_SIZE + 2
                               ? file.substr(PRM_FIXED_SIZE, file.size() - PRM_FIXED_SIZE - 2)
                               : std::string();
        std::string user = heap_text(heap, get_le16(file, 560));
        EXPECT_EQ(std::string(p.frame.prm_user_file_path), cut(user, 60));
        // The split works on the uncut text. If the directory part alone is longer than 59
        // characters, the file name behind it is still found, although prm_user_file_path no
        // longer shows it.
        size_t sep = user.find_last_of("\\/");
        if (sep == std::string::npos) {
            EXPECT_STREQ(p.config.user_file, "CONF.DAT");
            EXPECT_STREQ(p.config.user_path, "C:\\CONF\\");
        } else {
            EXPECT_EQ(std::string(p.config.user_file), cut(user.substr(sep + 1), 13));
            EXPECT_EQ(std::string(p.config.user_path), cut(user.substr(0, sep + 1), 60));
        }
        // Unlike the user file, these four paths are replaced even by an empty text, so an offset
        // outside the heap clears the configured path.
        EXPECT_EQ(std::string(p.config.status_path), cut(heap_text(heap, get_le16(file, 644)), 60));
        EXPECT_EQ(std::string(p.config.index_path), cut(heap_text(heap, get_le16(file, 548)), 60));
        EXPECT_EQ(std::string(p.frame.oec_path), cut(heap_text(heap, get_le16(file, 546)), 60));
        EXPECT_EQ(std::string(p.frame.spann_path), cut(heap_text(heap, get_le16(file, 566)), 60));
        // Both options follow the file in either direction: a clear bit in byte 145 or 451
        // switches the option off even if it was configured on.
        uint16_t bits = static_cast<uint16_t>(((file[145] & 0x04) ? OPT_ENCRYPTED_PASSWORDS : 0) |
                                              ((file[451] & 0x04) ? OPT_ALIAS_MODE : 0));
        EXPECT_EQ(p.config.option_flags,
                  (0x2D41 & ~(OPT_ENCRYPTED_PASSWORDS | OPT_ALIAS_MODE)) | bits);
        // A count below 5 gives way to the file's signed 16-bit word, whatever its value, so the
        // result can be negative.
        EXPECT_EQ(p.frame.expire_days, days < 5 ? static_cast<int16_t>(get_le16(file, 462)) : days);
        // Only the paths, the two bits and the day count change.
        EXPECT_STREQ(p.config.opus_path, before.opus_path);
        EXPECT_STREQ(p.config.prm_file, before.prm_file);
        // The privilege has to come back as an unsigned byte, so a file byte of 0xFF is expected
        // as 255.
        EXPECT_EQ(expired_privilege(p), static_cast<uint8_t>(file[455]));
        if (HasFailure()) break;
    }
}

} // namespace
