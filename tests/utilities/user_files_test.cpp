// Per-user files: their names, the swap of two records with their files, and the renumbering
// after a sort (permutations, files outside the range, names the program cannot rebuild, the
// rescue of a displaced file).
#include "platform/dos_file.h"
#include "platform/fault_seam.h"
#include "support/frame_files.h"
#include "support/records.h"
#include "support/test_program.h"
#include "userdb/record_store.h"
#include "utilities/user_files.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct NameCase {
    const char *name;
    // The number and the extension matter only when ok is true; for a refused name they are
    // fillers that the test does not compare.
    bool ok;
    unsigned number;
    const char *extension;
};

// The digits are read up to the first other character, so 007 gives 7 and 9X gives 9, and the
// extension comes back in upper case whatever its case on disk. 65535 is the largest value of a
// 16-bit record number. The refused names start with a letter, have an extension that is not three
// letters long, or have one that does not end in BS.
TEST(UserFileNames, ADigitFirstAndAThreeLetterExtensionEndingInBS) {
    const NameCase cases[] = {
        {"5.BBS", true, 5, "BBS"},      {"65535.GBS", true, 65535, "GBS"},
        {"12.xbs", true, 12, "XBS"},    {"007.BBS", true, 7, "BBS"},
        {"9X.BBS", true, 9, "BBS"},     {"USER.BBS", false, 0, ""},
        {"5.BAK", false, 0, ""},        {"5.BS", false, 0, ""},
        {"5.BBSX", false, 0, ""},       {"5", false, 0, ""},
        {"DARO$TMP.CWF", false, 0, ""},
    };
    for (const NameCase &c : cases) {
        FoundUserFile f;
        EXPECT_EQ(parse_user_file_name(c.name, f), c.ok) << c.name;
        // After a refusal nothing is expected of the contents of f, so the case ends here.
        if (!c.ok) continue;
        EXPECT_EQ(f.number, c.number) << c.name;
        EXPECT_STREQ(f.extension, c.extension) << c.name;
    }
}

// A board folder of per-user files, renumbered after a sort of records first to last.
struct Renumber : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Program> prog = make_program();

    void SetUp() override {
        set_field_text(prog->config.opus_path, dir.path);
        prog->frame.run_flags |= RUN_SORT_REQUESTED; // batch: messages on lines of their own
    }
    // This runs after a failed assertion too, so a rename fault that is still armed cannot reach
    // the next test in the same process.
    void TearDown() override { fault_disarm(); }

    // Each file holds its own original name, so where it went shows.
    void put(const std::vector<std::string> &names) {
        for (const std::string &n : names)
            write_file(dir.file(n), n);
    }

    // Name -> contents of every file left in the folder.
    std::map<std::string, std::string> folder() const {
        // Names are kept exactly as the disk spells them. Comparing the whole map therefore checks
        // letter case and also catches a file that is left over or missing.
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(dir.path))
            files[e.path().filename().string()] = read_file(e.path().string());
        return files;
    }

    // formers for the range first..last from the moves "former -> new position".
    static std::vector<uint16_t> formers_of(uint16_t first, uint16_t last,
                                            const std::map<uint16_t, uint16_t> &moves) {
        // The list starts as "everyone stays" and each move then overwrites the slot of its new
        // position. For the range 2..9 with 5->2, 2->9 and 9->5 it becomes 5, 3, 4, 9, 6, 7, 8, 2:
        // position 2 now holds the former record 5, and position 9 the former record 2.
        std::vector<uint16_t> formers;
        // The counter is wider than uint16_t so that the loop still ends when last is 65535; a
        // 16-bit counter would wrap to 0 and go on.
        for (unsigned p = first; p <= last; ++p)
            formers.push_back(static_cast<uint16_t>(p));
        // The index is not checked, so each new number has to lie in first..last. The moves also
        // have to close into cycles: a lone 5->2 would list 5 twice and drop 2.
        for (const auto &[from, to] : moves)
            formers[to - first] = from;
        return formers;
    }

    // Returns what the renumbering printed, so a test can check the messages as well as the
    // folder.
    std::string run(uint16_t first, uint16_t last, const std::map<uint16_t, uint16_t> &moves) {
        std::vector<uint16_t> formers = formers_of(first, last, moves);
        return run_captured([&] { renumber_user_files(*prog, first, last, formers); });
    }
};

struct RenumberCase {
    const char *what;
    uint16_t first, last;
    std::map<uint16_t, uint16_t> moves; // former number -> new number
    std::vector<std::string> files;
    std::map<std::string, std::string> after; // name -> the original name of its contents
};

// The output has to be the bare heading, which rules out a failed rename in any case. The cycle
// and the exchanges cannot be done by plain renames in sequence, since a target name is still in
// use by a file that has yet to move.
TEST_F(Renumber, EachFileTakesItsRecordsNewNumber) {
    const RenumberCase cases[] = {
        {"a cycle of three",
         2,
         9,
         {{5, 2}, {2, 9}, {9, 5}},
         {"2.BBS", "5.BBS", "9.BBS"},
         {{"2.BBS", "5.BBS"}, {"9.BBS", "2.BBS"}, {"5.BBS", "9.BBS"}}},
        {"both files of a record move together",
         2,
         9,
         {{4, 6}, {6, 4}},
         {"4.BBS", "4.GBS", "6.BBS"},
         {{"6.BBS", "4.BBS"}, {"6.GBS", "4.GBS"}, {"4.BBS", "6.BBS"}}},
        {"an exchange where the extensions differ",
         2,
         3,
         {{2, 3}, {3, 2}},
         {"2.BBS", "3.GBS"},
         {{"3.BBS", "2.BBS"}, {"2.GBS", "3.GBS"}}},
        {"files outside the range and unmoved records stay",
         3,
         8,
         {{3, 8}, {8, 3}},
         {"2.BBS", "3.BBS", "5.BBS", "12.BBS"},
         {{"2.BBS", "2.BBS"}, {"8.BBS", "3.BBS"}, {"5.BBS", "5.BBS"}, {"12.BBS", "12.BBS"}}},
        {"a lower-case name moves under the program's name",
         2,
         9,
         {{2, 7}, {7, 2}},
         {"2.bbs"},
         {{"7.BBS", "2.bbs"}}},
    };
    for (const RenumberCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture makes one folder for the whole test, so it is emptied by hand between cases;
        // files of an earlier case would show up in folder().
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directory(dir.path);
        put(c.files);
        std::string out = run(c.first, c.last, c.moves);
        EXPECT_EQ(out, "Updating CWF's... ");
        EXPECT_EQ(folder(), c.after);
    }
}

TEST_F(Renumber, AFileOfAnUnmovedRecordIsNotRenamed) {
    put({"3.BBS", "4.BBS"});
    struct stat before {};
    ASSERT_EQ(stat(dir.file("3.BBS").c_str(), &before), 0);
    // Record 3 lies inside the range but is its own former, so its file has no reason to be
    // touched.
    run(2, 9, {{4, 9}, {9, 4}});
    struct stat after {};
    ASSERT_EQ(stat(dir.file("3.BBS").c_str(), &after), 0);
    // A rename would have changed the file's change time.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    // Shows that the renumbering did run, so that the unchanged times of 3.BBS mean something.
    EXPECT_EQ(read_file(dir.file("9.BBS")), "4.BBS");
}

// The name parses as number 7, but the rename builds its source from that number and asks for
// 7.BBS, which does not exist. The failure is reported and the file keeps its name and contents.
TEST_F(Renumber, ANameWithLeadingZerosCannotBeRebuiltAndStays) {
    put({"007.BBS"});
    std::string out = run(2, 9, {{7, 3}, {3, 7}});
    EXPECT_EQ(out, "Updating CWF's... \nCould NOT Rename " + dir.path + "7.BBS to " + dir.path +
                       "3.BBS ");
    EXPECT_EQ(folder(), (std::map<std::string, std::string>{{"007.BBS", "007.BBS"}}));
}

// The exchange of 2.BBS and 3.BBS: 2.BBS goes aside to the temporary name (rename 1), 3.BBS
// takes its name (rename 2), and the temporary name cannot become 3.BBS (rename 3 fails).
TEST_F(Renumber, ADisplacedFileThatCannotGoBackIsRescuedAsBak) {
    put({"2.BBS", "3.BBS"});
    // The first two renames go through and the third fails. The fault does not last: the later
    // rename to 3.BAK succeeds.
    fault_arm(FAULT_RENAME, EACCES, 2);
    std::string out = run(2, 3, {{2, 3}, {3, 2}});
    std::string temp = dir.path + "DARO$TMP.CWF";
    EXPECT_EQ(out, "Updating CWF's... \nCould NOT Rename " + temp + " to " + dir.path + "3.BBS ");
    EXPECT_EQ(folder(),
              (std::map<std::string, std::string>{{"2.BBS", "3.BBS"}, {"3.BAK", "2.BBS"}}));
}

// A file already called 3.BAK is not overwritten by the rescue. Both failures are reported, and
// the contents of 2.BBS survive under the temporary name.
TEST_F(Renumber, WhenTheBakNameIsTakenTooTheFileStaysUnderTheTemporaryName) {
    put({"2.BBS", "3.BBS", "3.BAK"});
    fault_arm(FAULT_RENAME, EACCES, 2);
    std::string out = run(2, 3, {{2, 3}, {3, 2}});
    std::string temp = dir.path + "DARO$TMP.CWF";
    EXPECT_EQ(out, "Updating CWF's... \nCould NOT Rename " + temp + " to " + dir.path +
                       "3.BBS Huh? \nCould NOT Rename " + temp + " to " + dir.path + "3.BAK ");
    EXPECT_EQ(folder(), (std::map<std::string, std::string>{
                            {"2.BBS", "3.BBS"}, {"3.BAK", "3.BAK"}, {"DARO$TMP.CWF", "2.BBS"}}));
}

// The exchange needs the temporary name for itself, so a leftover file there is given up; its
// contents appear nowhere afterwards.
TEST_F(Renumber, AStaleTemporaryFileIsReplaced) {
    put({"2.BBS", "3.BBS", "DARO$TMP.CWF"});
    std::string out = run(2, 3, {{2, 3}, {3, 2}});
    EXPECT_EQ(out, "Updating CWF's... ");
    EXPECT_EQ(folder(),
              (std::map<std::string, std::string>{{"2.BBS", "3.BBS"}, {"3.BBS", "2.BBS"}}));
}

// The swap of two records of the board's own database: every per-user file follows its record
// and keeps its kind, whichever files each record has.
struct SwapCase {
    const char *what;
    std::vector<std::string> files;
    std::map<std::string, std::string> after; // name -> the original name of its contents
    // The end of the output, after the heading about the records: singular when one file moves,
    // plural for more, empty when neither record has a file.
    const char *message;
};

TEST_F(Renumber, ASwapTakesEveryFileOfBothRecordsAlong) {
    const SwapCase cases[] = {
        {"one file, on one side",
         {"1.BBS", "2.BBS"},
         {{"3.BBS", "1.BBS"}, {"2.BBS", "2.BBS"}},
         " CWF... "},
        {"the same kind on both sides",
         {"1.BBS", "3.BBS"},
         {{"1.BBS", "3.BBS"}, {"3.BBS", "1.BBS"}},
         " CWF's... "},
        {"both files of a record",
         {"1.BBS", "1.GBS", "3.BBS"},
         {{"3.BBS", "1.BBS"}, {"3.GBS", "1.GBS"}, {"1.BBS", "3.BBS"}},
         " CWF's... "},
        {"different kinds keep their kinds",
         {"1.BBS", "3.GBS"},
         {{"3.BBS", "1.BBS"}, {"1.GBS", "3.GBS"}},
         " CWF's... "},
        {"a stale temporary file is replaced",
         {"1.BBS", "3.BBS", "DARO$TMP.CWF"},
         {{"1.BBS", "3.BBS"}, {"3.BBS", "1.BBS"}},
         " CWF's... "},
        {"no files", {"2.BBS"}, {{"2.BBS", "2.BBS"}}, ""},
    };
    for (const SwapCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path);
        // Makes the board folder again along with the STATUS folder inside it.
        std::filesystem::create_directories(dir.file("STATUS/"));
        put(c.files);
        std::vector<UserRecord> records;
        // Record 2 lies between the two that are swapped, so its file serves as a bystander that
        // has to stay.
        for (unsigned i = 1; i <= 3; i++)
            records.push_back(make_record("User " + std::to_string(i), i));
        std::string db = dir.file("USER.DAT");
        write_user_file(db, records);
        // A new program for each case, because the fixture's own one carries the sort flag set in
        // SetUp.
        std::unique_ptr<Program> p = make_program();
        set_field_text(p->config.opus_path, dir.path);
        set_field_text(p->config.status_path, dir.file("STATUS/"));
        p->frame.live_database = true;
        ASSERT_GE(open_with_retry(*p, db.c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                                  DOS_PERM_READ | DOS_PERM_WRITE, 1, 0, true),
                  0);
        p->store.index_needed = false;
        std::string out = run_captured([&] { swap_records(*p, 1, 3); });
        dos_close(p->store.db_handle);
        // STATUS and USER.DAT have to go before the comparison, since folder() would list them
        // among the per-user files.
        std::filesystem::remove_all(dir.file("STATUS/"));
        std::filesystem::remove(db);
        EXPECT_EQ(out, std::string("  Swapping...  Records... ") + c.message);
        EXPECT_EQ(folder(), c.after);
    }
}

} // namespace
