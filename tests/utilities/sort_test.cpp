// The sort's pieces: name parts and key extraction, the compare with its natural orders and
// the direction bit, the shell sort's gap series and exchanges, and the choice between the
// in-place and the copy method.
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "support/frame_files.h"
#include "support/records.h"
#include "support/test_program.h"
#include "userdb/record_store.h"
#include "utilities/sort.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint16_t DESC = SORT_DESCENDING;

std::string key_text(const uint8_t *key) {
    return std::string(reinterpret_cast<const char *>(key), 12);
}

// A 12-byte key: the bytes given, then zeros.
std::string key_of(const std::string &bytes) {
    std::string k = bytes;
    k.resize(12, '\0');
    return k;
}

// ---------------------------------------------------------------- name parts

struct NamePartsCase {
    std::string field;
    size_t size; // 36: the name field, 32: the alias field
    std::string first, last;
};

TEST(NameParts, SplitAtTheLastSpaceBeforeTheTrailingBlanks) {
    const NamePartsCase cases[] = {
        {"JOHN Q PUBLIC", 36, "JOHN Q", "PUBLIC"},
        {"MARY ANN SMITH", 36, "MARY ANN", "SMITH"},
        {"SYSOP", 36, "SYSOP", ""},
        {"", 36, "", ""},
        // Trailing blanks are stepped over for the search and stay with the last part.
        {"JOHN SMITH   ", 36, "JOHN", "SMITH   "},
        // Bytes from 0x80 up count as blank at the end: no space before them, one part.
        {"ANNA \x85\x85", 36, "ANNA \x85\x85", ""},
        // Index 0 is never searched: a leading space does not split.
        {" LEADING", 36, " LEADING", ""},
        {"BIG JIM", 32, "BIG", "JIM"},
    };
    for (const NamePartsCase &c : cases) {
        char field[36] = {};
        std::memcpy(field, c.field.data(), c.field.size());
        char first[37], last[37];
        name_parts(field, c.size, first, last);
        EXPECT_EQ(std::string(first), c.first) << c.field;
        EXPECT_EQ(std::string(last), c.last) << c.field;
    }
}

TEST(NameParts, TheAliasFieldIsScannedFromIndex31) {
    // A space at index 33 of a full 36-byte name splits it; in a 32-byte alias it is not seen.
    char field[36];
    std::memset(field, 'A', sizeof field);
    field[33] = ' ';
    char first[37], last[37];
    name_parts(field, 36, first, last);
    EXPECT_EQ(std::string(first), std::string(33, 'A'));
    EXPECT_EQ(std::string(last), "AA");
    name_parts(field, 32, first, last);
    EXPECT_EQ(std::string(first), std::string(32, 'A'));
    EXPECT_EQ(std::string(last), "");
}

// ---------------------------------------------------------------- key extraction

struct KeyCase {
    const char *what;
    uint16_t code, other;
    bool alias_mode;
    std::string expected; // the key's bytes before its zeros
};

UserRecord key_record() {
    UserRecord r = make_record("JOHN Q PUBLIC", 7);
    set_field_text(r.alias, "BIG JIM");
    set_field_text(r.city, "SPRINGFIELD IL");
    set_field_text(r.phone, "555-1234");
    r.privilege = PRIV_SYSOP;
    r.calls = 0x1234;
    r.birth_month = 7;
    r.birth_day = 4;
    r.birth_year = 1976; // 0x07B8
    r.last_call = 0x5F5E1000;
    return r;
}

TEST(SortKeys, EachCodeTakesItsFieldInTheKeyForm) {
    const KeyCase cases[] = {
        {"privilege: the code byte", SORT_PRIVILEGE, 0, false, "\xD0"},
        {"calls: high byte first", SORT_CALLS | DESC, 0, false, "\x12\x34"},
        {"birthday: month, day, year", SORT_BIRTHDAY, 0, false, "\x07\x04\x07\xB8"},
        {"last call: most significant first", SORT_LAST_CALL, 0, false, "\x5F\x5E\x10\x00"},
        {"city: its first 11 bytes", SORT_CITY, 0, false, "SPRINGFIELD"},
        {"phone", SORT_PHONE, 0, false, "555-1234"},
        {"first name", SORT_FIRST_NAME, 0, false, "JOHN Q"},
        {"last name", SORT_LAST_NAME, SORT_CITY, false, "PUBLIC"},
        {"first alias", SORT_FIRST_ALIAS, 0, false, "BIG"},
        {"last alias", SORT_LAST_ALIAS, 0, false, "JIM"},
        {"alias mode: the name codes use the alias", SORT_LAST_NAME, 0, true, "JIM"},
        {"alias mode: the alias codes use the name", SORT_FIRST_ALIAS, 0, true, "JOHN Q"},
        {"no key bit", 0x0010, 0, false, ""},
    };
    UserRecord r = key_record();
    for (const KeyCase &c : cases) {
        uint8_t key[12];
        std::memset(key, 0xAA, sizeof key);
        build_sort_key(r, c.code, c.other, c.alias_mode, key);
        EXPECT_EQ(key_text(key), key_of(c.expected)) << c.what;
    }
}

struct OneWordCase {
    const char *name;
    uint16_t code, other;
    std::string expected;
};

TEST(SortKeys, AOneWordNameIsItsOwnLastNameUnlessFirstNameIsTheOtherKey) {
    const OneWordCase cases[] = {
        {"SYSOP", SORT_LAST_NAME, SORT_CITY | DESC, "SYSOP"},
        {"SYSOP", SORT_LAST_NAME, SORT_FIRST_NAME | DESC, ""},
        {"SYSOP", SORT_FIRST_NAME, SORT_LAST_NAME, "SYSOP"},
        {"ABCDEFGHIJKLMNOPQ", SORT_LAST_NAME, SORT_PRIVILEGE, "ABCDEFGHIJK"},
        // A last part that does not begin with 0x20 to 0x7F counts as empty.
        {"ANNA \x85X", SORT_LAST_NAME, SORT_PRIVILEGE, "ANNA"},
        {"ANNA \x85X", SORT_LAST_NAME, SORT_FIRST_NAME, "\x85X"},
        {"", SORT_LAST_NAME, SORT_PRIVILEGE, ""},
    };
    for (const OneWordCase &c : cases) {
        UserRecord r = make_record(c.name, 1);
        uint8_t key[12];
        build_sort_key(r, c.code, c.other, false, key);
        EXPECT_EQ(key_text(key), key_of(c.expected)) << c.name << " other " << c.other;
    }
}

// ---------------------------------------------------------------- compare

struct CompareCase {
    const char *what;
    uint16_t code;
    std::string x, y;
    int sign; // of compare_sort_keys(code, x, y)
};

std::string calls_key(unsigned n) {
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
}

std::string birthday_key(int month, int day, int year) {
    return std::string{static_cast<char>(month), static_cast<char>(day),
                       static_cast<char>(year >> 8), static_cast<char>(year & 0xFF)};
}

TEST(CompareSortKeys, NaturalOrdersAndTheDirectionBit) {
    const std::string hidden(1, static_cast<char>(PRIV_HIDDEN));
    const std::string sysop(1, static_cast<char>(PRIV_SYSOP));
    const std::string twit(1, static_cast<char>(PRIV_TWIT));
    const CompareCase cases[] = {
        {"SysOp before Twit", SORT_PRIVILEGE | DESC, sysop, twit, -1},
        {"Hidden after Twit", SORT_PRIVILEGE | DESC, hidden, twit, 1},
        {"codes above Hidden as numbers", SORT_PRIVILEGE | DESC, "\xF0", hidden, -1},
        {"ascending: Hidden first", SORT_PRIVILEGE, hidden, twit, -1},
        {"ascending: Twit before SysOp", SORT_PRIVILEGE, twit, sysop, -1},
        {"equal privilege", SORT_PRIVILEGE | DESC, sysop, sysop, 0},
        {"more calls first", SORT_CALLS | DESC, calls_key(300), calls_key(200), -1},
        {"calls unsigned", SORT_CALLS | DESC, calls_key(0x8000), calls_key(0x7FFF), -1},
        {"ascending: fewer calls first", SORT_CALLS, calls_key(300), calls_key(200), 1},
        {"later year first", SORT_BIRTHDAY | DESC, birthday_key(1, 1, 1980),
         birthday_key(12, 31, 1970), -1},
        {"then later month", SORT_BIRTHDAY | DESC, birthday_key(12, 1, 1970),
         birthday_key(1, 31, 1970), -1},
        {"then later day", SORT_BIRTHDAY | DESC, birthday_key(5, 2, 1970), birthday_key(5, 1, 1970),
         -1},
        {"year 0 lowest", SORT_BIRTHDAY | DESC, birthday_key(12, 31, 0), birthday_key(1, 1, 1900),
         1},
        {"later call first, unsigned", SORT_LAST_CALL | DESC, "\x80\x00\x00\x00",
         "\x7F\xFF\xFF\xFF", -1},
        {"text: A before Z", SORT_LAST_NAME | DESC, "ADAMS", "BAKER", -1},
        {"text: upper before lower", SORT_CITY | DESC, "BAKER", "baker", -1},
        {"text: unsigned bytes", SORT_CITY | DESC, "A\x90", "AB", 1},
        {"text: blank key last", SORT_PHONE | DESC, "", "ZED", 1},
        {"text: a key from 0x80 is blank", SORT_PHONE | DESC,
         "\x85"
         "A",
         "ZED", 1},
        {"text: two blank keys by bytes", SORT_CITY | DESC, " X", "\x01Y", 1},
        {"ascending text: Z first", SORT_LAST_NAME, "ADAMS", "BAKER", 1},
        {"ascending text: blank first", SORT_LAST_NAME, "", "ADAMS", -1},
        {"no key: equal", 0, "A", "B", 0},
    };
    for (const CompareCase &c : cases) {
        std::string x = key_of(c.x), y = key_of(c.y);
        int r = compare_sort_keys(c.code, reinterpret_cast<const uint8_t *>(x.data()),
                                  reinterpret_cast<const uint8_t *>(y.data()));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.what;
    }
}

SortEntry entry(const std::string &key1, const std::string &key2) {
    SortEntry e{};
    std::memcpy(e.key1, key_of(key1).data(), 12);
    std::memcpy(e.key2, key_of(key2).data(), 12);
    return e;
}

TEST(CompareSortEntries, ThePrimaryKeyDecidesAndTheSecondaryBreaksTies) {
    FrameState f;
    f.sort_primary = SORT_CALLS | DESC;
    f.sort_secondary = SORT_LAST_NAME | DESC;
    SortEntry many_b = entry(calls_key(9), "BAKER"), many_a = entry(calls_key(9), "ADAMS");
    SortEntry few_a = entry(calls_key(1), "ADAMS");
    EXPECT_LT(compare_sort_entries(f, many_b, few_a), 0); // the secondary does not count
    EXPECT_GT(compare_sort_entries(f, many_b, many_a), 0);
    EXPECT_EQ(compare_sort_entries(f, many_a, many_a), 0);
    f.sort_secondary = SORT_LAST_NAME; // ascending: the reverse for ties only
    EXPECT_LT(compare_sort_entries(f, many_b, many_a), 0);
    EXPECT_LT(compare_sort_entries(f, many_b, few_a), 0);
}

// ---------------------------------------------------------------- shell sort

// A tagged element: the key decides, the tag shows where equal keys end.
struct Tagged {
    char key;
    char tag;
};

int by_key(const Program &, const void *x, const void *y) {
    return static_cast<const Tagged *>(x)->key - static_cast<const Tagged *>(y)->key;
}

std::string order(const std::vector<Tagged> &v) {
    std::string s;
    for (const Tagged &t : v)
        s += std::string{t.key, t.tag, ' '};
    return s;
}

struct ShellCase {
    std::string input; // pairs of key and tag
    std::string sorted;
    std::string spinner; // one "%c\b" per pass
    unsigned releases;   // one release_time_slice per i of each pass
};

// Worked by hand from the gap series and the exchanges:
//   6 elements: h goes 1, 4, 13; passes with 4 and 1. Gap 4: i=4 exchanges 3a and 0; i=5
//   compares 2a with 2b, equal. Gap 1: i=2 moves 1 down past 2a; i=5 takes 2b down past 3a and
//   3b, stopping at the equal 2a. So 3b ends before 3a.
//   5 elements B1 A1 A2 B2 A3: gap 4 exchanges B1 and A3, gap 1 finds no pair out of order:
//   A3 A1 A2 B2 B1, where a stable sort would give A1 A2 A3 B1 B2.
//   14 elements: h goes 1, 4, 13, 40; passes with 13, 4 and 1.
TEST(ShellSort, GapSeriesAndExchangesDecideWhereEqualKeysEnd) {
    const ShellCase cases[] = {
        {"3a2a1x3b0x2b", "0x 1x 2a 2b 3b 3a ", "-\b\\\b", (6 - 4) + (6 - 1)},
        {"B1A1A2B2A3", "A3 A1 A2 B2 B1 ", "-\b\\\b", (5 - 4) + (5 - 1)},
        {"z1y2x3w4v5u6t7s8r9q0pAoBnCmD", "mD nC oB pA q0 r9 s8 t7 u6 v5 w4 x3 y2 z1 ", "-\b\\\b|\b",
         (14 - 13) + (14 - 4) + (14 - 1)},
        {"a1", "a1 ", "", 0},
        {"", "", "", 0},
    };
    for (const ShellCase &c : cases) {
        std::vector<Tagged> v;
        for (size_t i = 0; i + 1 < c.input.size(); i += 2)
            v.push_back({c.input[i], c.input[i + 1]});
        auto prog = make_program();
        prog->frame.run_flags |= RUN_SORT_REQUESTED;                       // plain output
        prog->keys.timeslice_counter = prog->keys.timeslice_frequency = 1; // each call yields
        std::string out =
            run_captured([&] { shell_sort(*prog, v.data(), v.size(), sizeof(Tagged), by_key); });
        EXPECT_EQ(order(v), c.sorted) << c.input;
        EXPECT_EQ(out, c.spinner) << c.input;
        EXPECT_EQ(prog->keys.slices_released, c.releases) << c.input;
    }
}

// ---------------------------------------------------------------- the method

// A database of count records over a temporary folder, sorted by calls, descending, from
// record 2: records 2 on start in order, and pairs of them are exchanged so that a chosen
// number of records has to move.
struct SortMethod : ::testing::Test {
    static constexpr unsigned COUNT = 1000;
    TempDir dir;
    std::unique_ptr<Program> prog = make_program();

    std::string database() const { return dir.file("USER.DAT"); }

    void write_database(unsigned moving) {
        std::vector<UserRecord> records;
        for (unsigned n = 1; n <= COUNT; ++n) {
            records.push_back(make_record("User " + std::to_string(n), n));
            records.back().calls = static_cast<uint16_t>(60000 - n);
        }
        for (unsigned k = 0; k < moving / 2; ++k)
            std::swap(records[1 + 2 * k].calls, records[2 + 2 * k].calls);
        write_user_file(database(), records);
    }

    // Runs the batch sort with method (1 Fast, 2 Safe); its output.
    std::string sort(uint8_t method) {
        ConfigRecord &c = prog->config;
        set_field_text(c.user_path, dir.path);
        set_field_text(c.user_file, "USER.DAT");
        set_field_text(c.opus_path, dir.path);
        set_field_text(prog->frame.program_name, "DARO");
        c.sort_zap_method = method;
        c.timeslice_frequency = 15;
        FrameState &f = prog->frame;
        f.run_flags |= RUN_SORT_REQUESTED;
        f.sort_primary = SORT_CALLS | DESC;
        f.sort_secondary = SORT_LAST_NAME | DESC;
        f.sort_start = 2;
        f.sort_end = COUNT;
        open_with_retry(*prog, database().c_str(), DOS_BINARY | DOS_READ_WRITE | DOS_DENY_NONE,
                        DOS_PERM_READ | DOS_PERM_WRITE, 1, 0, true);
        std::string out = run_captured([&] { sort_database(*prog); });
        close_database(*prog);
        return out;
    }

    ino_t inode() const {
        struct stat st {};
        stat(database().c_str(), &st);
        return st.st_ino;
    }

    bool calls_descending() const {
        std::string bytes = read_file(database());
        if (bytes.size() != size_t{COUNT} * sizeof(UserRecord)) return false;
        std::vector<UserRecord> records(COUNT);
        std::memcpy(records.data(), bytes.data(), bytes.size());
        for (unsigned i = 1; i + 1 < COUNT; ++i)
            if (records[i].calls <= records[i + 1].calls) return false;
        return true;
    }
};

struct MethodCase {
    uint8_t method;
    unsigned moving;
    bool copied; // the database was replaced by the work file
};

TEST_F(SortMethod, FastCopiesFrom35PercentOfTheDatabaseAndSafeAlways) {
    const MethodCase cases[] = {
        {1, 340, false}, // 34%: in place
        {1, 350, true},  // 35%: copied
        {2, 340, true},
        {2, 2, true},
    };
    for (const MethodCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << int(c.method) << ", " << c.moving);
        prog = make_program();
        write_database(c.moving);
        ino_t before = inode();
        std::string out = sort(c.method);
        EXPECT_NE(out.find("Updating... "), std::string::npos) << out;
        EXPECT_NE(out.find("Done."), std::string::npos) << out;
        EXPECT_EQ(inode() != before, c.copied) << out;
        EXPECT_TRUE(calls_descending());
        EXPECT_FALSE(dos_exists(dir.file("DARO.$$$")));
        EXPECT_TRUE(prog->store.index_needed);
    }
}

TEST_F(SortMethod, NothingToMoveWritesNothing) {
    for (uint8_t method : {1, 2}) {
        prog = make_program();
        write_database(0);
        std::string before = read_file(database());
        ino_t inode_before = inode();
        std::string out = sort(method);
        EXPECT_NE(out.find(" No Records Moved. "), std::string::npos) << out;
        EXPECT_EQ(out.find("Done."), std::string::npos) << out;
        EXPECT_EQ(read_file(database()), before);
        // Safe copies whatever the count: the copy is the same records.
        EXPECT_EQ(inode() != inode_before, method == 2);
    }
}

TEST_F(SortMethod, AWorkFileThatCannotBeOpenedLeavesSafeUnchangedAndFastInPlace) {
    for (uint8_t method : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "method " << int(method));
        prog = make_program();
        write_database(400); // 40%: the copy is chosen with either method
        ASSERT_EQ(mkdir(dir.file("DARO.$$$").c_str(), 0755), 0);
        std::string before = read_file(database());
        std::string out = sort(method);
        rmdir(dir.file("DARO.$$$").c_str());
        EXPECT_NE(out.find("Error? "), std::string::npos) << out;
        EXPECT_NE(out.find("Done."), std::string::npos) << out;
        if (method == 1)
            EXPECT_TRUE(calls_descending());
        else
            EXPECT_EQ(read_file(database()), before);
    }
}

} // namespace
