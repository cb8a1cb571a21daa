// The batch sort of the real program (/O from cron): key orders, range rules, the method
// decision, the per-user files that follow their records, refusals, and what a kill at any
// point of the copy leaves behind.
#include "e2e/support/daro_run.h"
#include "e2e/support/vterm_session.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class SortBatch : public ::testing::Test {
  protected:
    DemoBoard board;

    void SetUp() override {
        ASSERT_TRUE(board.build());
        ASSERT_TRUE(board.install_daro());
    }
    std::string database() const { return board.path() + "USER.DAT"; }

    // Replaces the board's users by records and removes every per-user file.
    void put_records(const std::vector<UserRecord> &records) {
        for (const auto &entry : fs::directory_iterator(board.path())) {
            std::string ext = entry.path().extension().string();
            if (ext == ".BBS" || ext == ".GBS") fs::remove(entry.path());
        }
        write_user_file(database(), records);
    }

    // Records named "U<n>" for n = 1..count, each made by fill (n, record).
    std::vector<UserRecord> numbered(unsigned count,
                                     const std::function<void(unsigned, UserRecord &)> &fill) {
        std::vector<UserRecord> records;
        for (unsigned n = 1; n <= count; ++n) {
            UserRecord r = make_record("U" + std::to_string(n), 5000 + n);
            fill(n, r);
            records.push_back(r);
        }
        return records;
    }

    // Item P of DARO.INI: 1 Fast, 2 Safe (byte 20 of its header).
    void set_method(uint8_t method) {
        std::string ini = read_file(board.path() + "DARO.INI");
        ASSERT_GT(ini.size(), 20u);
        ini[20] = static_cast<char>(method);
        write_file(board.path() + "DARO.INI", ini);
    }

    BatchResult run(const std::vector<std::string> &args, std::vector<std::string> env = {}) {
        BatchOptions options = daro_batch_options(board, args);
        for (std::string &e : env)
            options.env.push_back(e);
        options.timeout_ms = 30000;
        return run_batch(options);
    }

    // The names of records first..last as they are on disk.
    std::vector<std::string> names(unsigned first, unsigned last) {
        std::vector<std::string> out;
        for (unsigned n = first; n <= last; ++n)
            out.push_back(field_text(read_record_at(database(), n).name));
        return out;
    }

    ino_t inode() {
        struct stat st;
        return stat(database().c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // A per-user file holding the name of its user, so it can be matched after the sort.
    void put_user_file(unsigned n, const std::string &ext) {
        write_file(board.path() + std::to_string(n) + "." + ext,
                   field_text(read_record_at(database(), n).name) + " " + ext);
    }

    // Per-user files by name, each with its contents.
    std::map<std::string, std::string> user_files() {
        std::map<std::string, std::string> files;
        for (const auto &entry : fs::directory_iterator(board.path())) {
            std::string ext = entry.path().extension().string();
            if (ext == ".BBS" || ext == ".GBS" || ext == ".CWF" || ext == ".BAK")
                files[entry.path().filename().string()] = read_file(entry.path().string());
        }
        return files;
    }
};

// One ordering case: the records of positions 2 onwards and the names expected after a sort.
struct OrderCase {
    const char *what;
    std::vector<std::string> args;
    std::vector<std::function<void(UserRecord &)>> records; // records 2, 3, ... in file order
    std::vector<std::string> expected;                      // names of records 2, 3, ...
};

std::function<void(UserRecord &)> named(const std::string &name,
                                        std::function<void(UserRecord &)> more = nullptr) {
    return [=](UserRecord &r) {
        set_field_text(r.name, name);
        if (more) more(r);
    };
}

std::function<void(UserRecord &)> priv(const std::string &name, uint8_t code) {
    return named(name, [=](UserRecord &r) { r.privilege = code; });
}

std::function<void(UserRecord &)> calls(const std::string &name, uint16_t n) {
    return named(name, [=](UserRecord &r) { r.calls = n; });
}

std::function<void(UserRecord &)> born(const std::string &name, int y, int m, int d) {
    return named(name, [=](UserRecord &r) {
        r.birth_year = static_cast<uint16_t>(y);
        r.birth_month = static_cast<uint8_t>(m);
        r.birth_day = static_cast<uint8_t>(d);
    });
}

std::function<void(UserRecord &)> last_on(const std::string &name, int32_t t) {
    return named(name, [=](UserRecord &r) { r.last_call = t; });
}

std::function<void(UserRecord &)> city(const std::string &name, const std::string &c) {
    return named(name, [=](UserRecord &r) { set_field_text(r.city, c); });
}

std::vector<std::string> reversed(std::vector<std::string> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

const std::vector<std::string> PRIV_ORDER = {"SysOp", "Asst",  "Clerk",  "Extra",
                                             "Fav",   "Priv",  "Worthy", "Normal",
                                             "Limit", "Disgr", "Twit",   "Hidden"};

std::vector<std::function<void(UserRecord &)>> privilege_users() {
    return {priv("Normal", 0x50), priv("Hidden", 0xE0), priv("Twit", 0x10),  priv("SysOp", 0xD0),
            priv("Fav", 0x80),    priv("Clerk", 0xA0),  priv("Disgr", 0x30), priv("Asst", 0xB0),
            priv("Worthy", 0x60), priv("Limit", 0x40),  priv("Extra", 0x90), priv("Priv", 0x70)};
}

std::vector<std::function<void(UserRecord &)>> name_users() {
    return {named("Zed ADAMS"), named(""), named("Bob baker"), named("Amy BAKER")};
}

std::vector<std::function<void(UserRecord &)>> call_users() {
    return {calls("c120", 120), calls("c1", 1),     calls("c300", 300),
            calls("c100", 100), calls("c200", 200), calls("c130", 130)};
}

std::vector<std::function<void(UserRecord &)>> birthday_users() {
    return {born("b1975", 1975, 1, 1), born("b0", 0, 0, 0), born("b80-5-1", 1980, 5, 1),
            born("b80-6-1", 1980, 6, 1), born("b80-5-2", 1980, 5, 2)};
}

std::vector<std::function<void(UserRecord &)>> last_call_users() {
    return {last_on("t2", 800000000), last_on("t3", 900000000), last_on("t1", 700000000),
            last_on("tmax", static_cast<int32_t>(0xF0000000u))};
}

TEST_F(SortBatch, KeyOrdersInBothDirections) {
    const std::vector<std::string> names_desc = {"Zed ADAMS", "Amy BAKER", "Bob baker", ""};
    const std::vector<std::string> calls_desc = {"c300", "c200", "c130", "c120", "c100", "c1"};
    const std::vector<std::string> born_desc = {"b80-6-1", "b80-5-2", "b80-5-1", "b1975", "b0"};
    const std::vector<std::string> last_desc = {"tmax", "t3", "t2", "t1"};
    const OrderCase cases[] = {
        {"privilege, Hidden lowest", {"/OP"}, privilege_users(), PRIV_ORDER},
        {"privilege ascending", {"/OP+"}, privilege_users(), reversed(PRIV_ORDER)},
        {"last names, blank last", {"/ONL"}, name_users(), names_desc},
        {"last names ascending", {"/ONL+"}, name_users(), reversed(names_desc)},
        {"first name by its parts",
         {"/ONF"},
         {named("MARY BETH JONES"), named("MARK ZZ"), named("MARY ANN SMITH")},
         {"MARK ZZ", "MARY ANN SMITH", "MARY BETH JONES"}},
        {"one-word name with last then first name: an empty last name",
         {"/ONL,NF"},
         {named("Tom ZULU"), named("SYSOP"), named("Ann SMITH")},
         {"Ann SMITH", "Tom ZULU", "SYSOP"}},
        {"one-word name with last name then city: the word itself",
         {"/ONL,C"},
         {named("Tom ZULU"), named("SYSOP"), named("Ann SMITH")},
         {"Ann SMITH", "SYSOP", "Tom ZULU"}},
        {"long one-word names compare by their first 11 letters, then the city",
         {"/ONL,C+"},
         {city("ABCDEFGHIJKAAAAAA", "Aaa"), city("ABCDEFGHIJKZZZZZZ", "Bbb")},
         {"ABCDEFGHIJKZZZZZZ", "ABCDEFGHIJKAAAAAA"}},
        {"city with a blank key",
         {"/OC"},
         {city("x", ""), city("y", "Boston"), city("z", "Albany")},
         {"z", "y", "x"}},
        {"calls", {"/O#"}, call_users(), calls_desc},
        {"calls ascending", {"/O#+"}, call_users(), reversed(calls_desc)},
        {"birthday", {"/OB"}, birthday_users(), born_desc},
        {"birthday ascending", {"/OBA"}, birthday_users(), reversed(born_desc)},
        {"last call", {"/OT"}, last_call_users(), last_desc},
        {"last call ascending", {"/OT+"}, last_call_users(), reversed(last_desc)},
    };
    for (const OrderCase &c : cases) {
        std::vector<UserRecord> records = {make_record("First Record", 4000)};
        for (size_t i = 0; i < c.records.size(); ++i) {
            UserRecord r = make_record("", 4001 + static_cast<uint32_t>(i));
            c.records[i](r);
            records.push_back(r);
        }
        put_records(records);
        BatchResult r = run(c.args);
        ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.describe();
        EXPECT_EQ(names(2, static_cast<unsigned>(records.size())), c.expected) << c.what << "\n"
                                                                               << r.out;
        EXPECT_EQ(names(1, 1), std::vector<std::string>{"First Record"}) << c.what;
    }
}

TEST_F(SortBatch, BannerNamesTheKeysAndTheDefaultSecondaryIsUsed) {
    // Equal privileges: the default secondary key (Last Name, Descending) decides.
    put_records(numbered(150, [](unsigned n, UserRecord &r) {
        set_field_text(r.name, "User " + std::string(1, static_cast<char>('Z' - n % 26)) +
                                   std::to_string(1000 + n));
    }));
    BatchResult r = run({"/OP"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(has(r.out, "\nSorting Records 2 to 150 by Descending Privilege\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Done.")) << r.out;
    std::vector<std::string> got = names(2, 150);
    std::vector<std::string> last_names;
    for (const std::string &name : got)
        last_names.push_back(name.substr(5));
    EXPECT_TRUE(std::is_sorted(last_names.begin(), last_names.end())) << r.out;

    r = run({"/ONL+,C"});
    EXPECT_TRUE(has(r.out, "by Ascending Last Name, Descending City\n")) << r.out;
}

TEST_F(SortBatch, RangeRules) {
    auto reverse_calls = [](unsigned n, UserRecord &r) { r.calls = static_cast<uint16_t>(n); };
    put_records(numbered(10, reverse_calls));

    BatchResult r = run({"/O#,,5,5"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(has(r.out, "\nSort range error.")) << r.out;
    std::vector<std::string> untouched = {"U1", "U2", "U3", "U4", "U5",
                                          "U6", "U7", "U8", "U9", "U10"};
    EXPECT_EQ(names(1, 10), untouched);

    r = run({"/O#,,4,7"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(names(1, 10), (std::vector<std::string>{"U1", "U2", "U3", "U7", "U6", "U5", "U4",
                                                      "U8", "U9", "U10"}));

    put_records(numbered(10, reverse_calls));
    r = run({"/O#"}); // record 1 stays out by default, the end is the last record
    EXPECT_EQ(names(1, 10), (std::vector<std::string>{"U1", "U10", "U9", "U8", "U7", "U6", "U5",
                                                      "U4", "U3", "U2"}));
    put_records(numbered(10, reverse_calls));
    r = run({"/O#,,1,10"});
    EXPECT_EQ(names(1, 1), std::vector<std::string>{"U10"});
}

// The range is not held to the database in a batch run: the read of the first missing record
// ends the run, and the message names that record, not the one the editor would show.
TEST_F(SortBatch, ARangeBeyondTheDatabaseEndsAtTheFirstMissingRecord) {
    put_records(
        numbered(30, [](unsigned n, UserRecord &r) { r.calls = static_cast<uint16_t>(n); }));
    std::string before = read_file(database());
    BatchResult r = run({"/O#,,2,40"});
    EXPECT_EQ(r.exit_code, 2) << r.describe();
    EXPECT_TRUE(has(r.out, "Error: Reading Record (31: USER.DAT)")) << r.out;
    EXPECT_EQ(read_file(database()), before);
}

TEST_F(SortBatch, TooManyRecordsAt2336) {
    put_records(
        numbered(2400, [](unsigned n, UserRecord &r) { r.calls = static_cast<uint16_t>(n); }));
    std::string before = read_file(database());
    BatchResult r = run({"/O#,,2,2337"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(has(r.out, "Too Many Records. ")) << r.out;
    // A plain line of its own after the banner.
    EXPECT_TRUE(has(r.out, "by Descending Calls\nToo Many Records. ")) << r.out;
    EXPECT_EQ(read_file(database()), before);

    r = run({"/O#,,2,2336"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_FALSE(has(r.out, "Too Many Records")) << r.out;
    EXPECT_TRUE(has(r.out, "Done.")) << r.out;
    EXPECT_EQ(names(2, 2), std::vector<std::string>{"U2336"});
    EXPECT_EQ(names(2336, 2337), (std::vector<std::string>{"U2", "U2337"}));
}

// 1,000 records in Calls order but for pairs exchanged: each pair moves two records.
std::vector<UserRecord> pairs_out_of_order(SortBatch &, unsigned pairs) {
    std::vector<UserRecord> records;
    for (unsigned n = 1; n <= 1000; ++n) {
        UserRecord r = make_record("U" + std::to_string(n), 5000 + n);
        unsigned rank = n;
        if (n >= 2 && n < 2 + 2 * pairs) rank = (n % 2 == 0) ? n + 1 : n - 1;
        r.calls = static_cast<uint16_t>(5000 - rank);
        records.push_back(r);
    }
    return records;
}

TEST_F(SortBatch, FastSortsInPlaceBelow35PercentAndCopiesFrom35) {
    struct Case {
        unsigned pairs;
        uint8_t method;
        bool copied;
    } cases[] = {{170, 1, false}, {175, 1, true}, {170, 2, true}};
    for (const Case &c : cases) {
        put_records(pairs_out_of_order(*this, c.pairs));
        set_method(c.method);
        ino_t before = inode();
        BatchResult r = run({"/O#"});
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(inode() != before, c.copied)
            << c.pairs * 2 << " moving, method " << int(c.method) << "\n"
            << r.out;
        std::vector<uint16_t> got;
        for (unsigned n = 2; n <= 1000; ++n)
            got.push_back(read_record_at(database(), n).calls);
        EXPECT_TRUE(std::is_sorted(got.rbegin(), got.rend())) << c.pairs;
        EXPECT_EQ(fs::file_size(database()), 1000u * 1024u);
        EXPECT_FALSE(fs::exists(board.path() + "DARO.$$$"));
    }
}

TEST_F(SortBatch, NothingToMove) {
    put_records(
        numbered(20, [](unsigned n, UserRecord &r) { r.calls = static_cast<uint16_t>(100 - n); }));
    put_user_file(3, "BBS");
    auto files = user_files();
    std::string before = read_file(database());
    ino_t inode_before = inode();
    BatchResult r = run({"/O#"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(has(r.out, " No Records Moved. ")) << r.out;
    EXPECT_FALSE(has(r.out, "Done.")) << r.out;
    EXPECT_FALSE(has(r.out, "Updating CWF's")) << r.out;
    EXPECT_EQ(read_file(database()), before);
    EXPECT_EQ(inode(), inode_before);
    EXPECT_EQ(user_files(), files);
}

// The records of the per-user file cases: Calls decide the positions 2..9, so that record 5
// goes to 2, 2 to 9 and 9 to 5, and 4 and 6 change places; 3, 7, 8 stay. Five of twenty
// records move: Fast exchanges them in place, Safe copies.
std::vector<UserRecord> cycle_records() {
    // calls by former number, so that position p holds the former record listed at p.
    const std::map<unsigned, uint16_t> calls = {{5, 98}, {3, 97}, {6, 96}, {9, 95},
                                                {4, 94}, {7, 93}, {8, 92}, {2, 91}};
    std::vector<UserRecord> records;
    for (unsigned n = 1; n <= 20; ++n) {
        UserRecord r = make_record("User" + std::to_string(n), 6000 + n);
        r.calls = calls.count(n) ? calls.at(n) : 10;
        records.push_back(r);
    }
    return records;
}

TEST_F(SortBatch, PerUserFilesFollowTheirRecords) {
    for (uint8_t method : {1, 2}) {
        put_records(cycle_records());
        set_method(method);
        ino_t before = inode();
        for (unsigned n : {2u, 5u, 9u, 4u, 6u})
            put_user_file(n, "BBS");
        put_user_file(4, "GBS");
        put_user_file(11, "BBS"); // outside the range
        put_user_file(12, "GBS"); // outside the range
        BatchResult r = run({"/O#,,2,9"});
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(names(2, 9), (std::vector<std::string>{"User5", "User3", "User6", "User9",
                                                         "User4", "User7", "User8", "User2"}));
        EXPECT_TRUE(has(r.out, "Updating CWF's... ")) << r.out;
        EXPECT_EQ(inode() != before, method == 2) << "in place with Fast, copied with Safe";
        std::map<std::string, std::string> expected = {
            {"2.BBS", "User5 BBS"},   {"9.BBS", "User2 BBS"},   {"5.BBS", "User9 BBS"},
            {"6.BBS", "User4 BBS"},   {"6.GBS", "User4 GBS"},   {"4.BBS", "User6 BBS"},
            {"11.BBS", "User11 BBS"}, {"12.GBS", "User12 GBS"},
        };
        EXPECT_EQ(user_files(), expected) << "method " << int(method) << "\n" << r.out;
        // Every file holds the name of the record that now carries its number.
        for (const auto &[name, text] : user_files()) {
            unsigned n = static_cast<unsigned>(std::stoul(name));
            EXPECT_EQ(text.substr(0, text.find(' ')), names(n, n)[0]) << name;
        }
    }
}

TEST_F(SortBatch, ACopyOfTheDatabaseRenamesNoFiles) {
    put_records(cycle_records());
    for (unsigned n : {2u, 5u, 9u})
        put_user_file(n, "BBS");
    auto files = user_files();
    fs::create_directory(board.path() + "COPY");
    fs::copy_file(database(), board.path() + "COPY/USER.DAT");
    std::string board_db = read_file(database());
    BatchResult r = run({"/O#,,2,9", "/UC:\\COPY\\USER.DAT"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(has(r.out, "Done.")) << r.out;
    EXPECT_FALSE(has(r.out, "Updating CWF's")) << r.out;
    EXPECT_EQ(field_text(read_record_at(board.path() + "COPY/USER.DAT", 2).name), "User5");
    EXPECT_EQ(read_file(database()), board_db);
    EXPECT_EQ(user_files(), files);
}

TEST_F(SortBatch, UserOnlineRefusesWithEightAndChangesNothing) {
    put_records(cycle_records());
    std::string before = read_file(database());
    put_user_online(board.path() + "STATUS/", 1, read_record_at(database(), 5));
    BatchResult r = run({"/O#"});
    EXPECT_EQ(r.exit_code, 8) << r.describe();
    EXPECT_TRUE(has(r.out, "User Currently Online")) << r.out;
    EXPECT_EQ(read_file(database()), before);
}

TEST_F(SortBatch, AnotherCopyHoldingTheDatabaseStopsTheSort) {
    put_records(cycle_records());
    std::string before = read_file(database());
    auto editor = start_daro(board);
    ASSERT_TRUE(editor->started()) << editor->start_error();
    ASSERT_TRUE(editor->wait_for_text("User1"));
    BatchResult r = run({"/O#"});
    // The sort did not run: cron hears it from the exit code.
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(has(r.out, "\nCould NOT Open ")) << r.out;
    EXPECT_TRUE(has(r.out, "USER.DAT Error: Opening ")) << r.out;
    EXPECT_TRUE(has(r.out, "Errorlevel: 5")) << r.out;
    EXPECT_FALSE(has(r.out, "Reading...")) << r.out;
    EXPECT_EQ(read_file(database()), before);
}

// The sort has checked that nobody is online and waits for its exclusive open, which another
// program's lock refuses; meanwhile a caller comes online, then the lock goes. The sort must
// not work under the caller, whose record the board writes back by number: it ends with
// code 8 once it holds the file, before it reads a record.
TEST_F(SortBatch, ACallerWhoComesOnlineWhileTheSortWaitsForTheFileStopsItWithEight) {
    for (uint8_t method : {1, 2}) {
        SCOPED_TRACE(method == 1 ? "Fast" : "Safe");
        set_method(method);
        put_records(cycle_records());
        fs::remove_all(board.path() + "STATUS");
        fs::create_directory(board.path() + "STATUS");
        std::string before = read_file(database());
        int fd = open(database().c_str(), O_RDONLY | O_CLOEXEC); // not the child's to keep
        ASSERT_GE(fd, 0);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);

        BatchOptions options = daro_batch_options(board, {"/O#"});
        options.env.push_back("DARO_PAUSE_SCALE=4"); // 2 s between attempts at the file
        options.timeout_ms = 30000;
        // After the banner the first check is done; the program pausing between attempts at
        // the file shows that the lock has refused one.
        bool came_online = false, refused = false;
        options.on_output = [&](const std::string &out, int pid) {
            if (came_online || !has(out, "Sorting Records")) return;
            refused = wait_for_timed_pause(pid, 20000);
            put_user_online(board.path() + "STATUS/", 3, read_record_at(database(), 5));
            close(fd);
            came_online = true;
        };
        BatchResult r = run_batch(options);
        if (!came_online) close(fd);
        ASSERT_TRUE(came_online) << r.describe();
        EXPECT_TRUE(refused) << "the program did not wait for the file";
        EXPECT_EQ(r.exit_code, 8) << r.describe();
        EXPECT_TRUE(has(r.out, "Error: User Currently Online\n")) << r.out;
        EXPECT_TRUE(has(r.out, "\nErrorlevel: 8\n")) << r.out;
        EXPECT_FALSE(has(r.out, "Could NOT Open")) << "the file was had on a later attempt\n"
                                                   << r.out;
        EXPECT_FALSE(has(r.out, "Reading...")) << r.out;
        EXPECT_TRUE(read_file(database()) == before) << "the database was changed";
        EXPECT_FALSE(fs::exists(board.path() + "DARO.$$$"));
    }
}

// A Safe sort whose work file cannot grow past a point, as on a disk that fills up there: the
// write fails with code 3, the database keeps every byte, no partial work file is left to hold
// the space, and the next run sorts.
TEST_F(SortBatch, DiskFullDuringASafeSortLeavesTheDatabaseAndReportsCodeThree) {
    const unsigned count = 700;
    set_method(2);
    put_records(
        numbered(count, [](unsigned n, UserRecord &r) { r.calls = static_cast<uint16_t>(n); }));
    std::string old_db = read_file(database());
    const long limits[] = {512, 256 * 1024, 300 * 1024, long{count} * 1024 - 1};
    for (long limit : limits) {
        BatchOptions options = daro_batch_options(board, {"/O#"});
        options.file_size_limit = limit;
        options.timeout_ms = 30000;
        BatchResult r = run_batch(options);
        EXPECT_EQ(r.exit_code, 3) << "full at " << limit << "\n" << r.describe();
        EXPECT_TRUE(has(r.out, "Error: Writing Record (")) << limit << "\n" << r.out;
        EXPECT_TRUE(has(r.out, "\nErrorlevel: 3\n")) << limit << "\n" << r.out;
        EXPECT_FALSE(has(r.out, "Done.")) << limit << "\n" << r.out;
        EXPECT_TRUE(read_file(database()) == old_db) << "changed, full at " << limit;
        EXPECT_FALSE(fs::exists(board.path() + "DARO.$$$")) << "full at " << limit;
    }
    BatchResult r = run({"/O#"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(names(2, 4), (std::vector<std::string>{"U700", "U699", "U698"}));
    EXPECT_EQ(read_file(database()).size(), old_db.size());
}

// A Safe sort killed after k records of its work file, once it is closed and after the
// replace: the database is the old one or the sorted one, whole, and the next run sorts it.
TEST_F(SortBatch, KilledSafeSortLeavesTheOldOrTheSortedDatabase) {
    const unsigned count = 3000;
    auto fill = [](unsigned n, UserRecord &r) {
        r.calls = static_cast<uint16_t>(n <= 2336 ? n : 60000 - n);
    };
    set_method(2);
    put_records(numbered(count, fill));
    std::string old_db = read_file(database());
    ASSERT_EQ(run({"/O#,,2,2336"}).exit_code, 0);
    std::string sorted_db = read_file(database());
    ASSERT_NE(sorted_db, old_db);

    std::vector<long> points;
    for (long k = 1; k <= count; k += 250)
        points.push_back(k);
    points.insert(points.end(), {256, 2816, count, count + 1, count + 2});
    for (long k : points) {
        write_file(database(), old_db);
        BatchResult r = run({"/O#,,2,2336"}, {"DARO_SORT_KILL_AFTER=" + std::to_string(k)});
        EXPECT_EQ(r.exit_code, 128 + 9) << "kill after " << k << "\n" << r.describe();
        std::string now = read_file(database());
        EXPECT_EQ(now.size(), size_t{count} * 1024) << k;
        EXPECT_TRUE(now == old_db || now == sorted_db) << "kill after " << k;
        EXPECT_EQ(now == sorted_db, k == count + 2) << "replaced only by the rename: " << k;

        r = run({"/O#,,2,2336"});
        EXPECT_EQ(r.exit_code, 0) << "run after the kill at " << k << "\n" << r.describe();
        EXPECT_EQ(read_file(database()), sorted_db) << k;
        EXPECT_FALSE(fs::exists(board.path() + "DARO.$$$")) << k;
    }
}

} // namespace
