// daroctl against a generated board, as a cron job runs it: export and import round trips byte
// for byte, set of each kind of field checked in the record's bytes, the online refusal, bad
// values and malformed files refused with nothing written, and list --where over dates and
// privileges.
#include "e2e/support/batch_run.h"
#include "e2e/support/daro_run.h"
#include "support/frame_files.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test runs daroctl on a newly built demo board and compares the database file before and
// after, mostly as raw bytes. ctl() starts the tool through a link in the board's folder with the
// same surroundings as daro, while db() and record() read the file afresh at each call, so a value
// kept from them is a snapshot to compare with later. Record numbers start at 1 and a record is
// 1024 bytes long, so record n begins at byte (n - 1) * 1024. The codes expected are 0 for
// success, 1 for findings of verify, 2 for bad input and 8 for a user online.
class Daroctl : public ::testing::Test {
  protected:
    DemoBoard board;

    void SetUp() override {
        ASSERT_TRUE(board.build());
        // Run from the board's folder, as installed beside the board's DARO.INI.
        std::filesystem::create_symlink(DAROCTL_BINARY, board.path() + "daroctl");
    }

    BatchResult ctl(const std::vector<std::string> &args) {
        BatchOptions o = daro_batch_options(board, args);
        o.path = board.path() + "daroctl";
        return run_batch(o);
    }

    std::string db() { return read_file(board.path() + "USER.DAT"); }
    UserRecord record(unsigned n) { return read_record_at(board.path() + "USER.DAT", n); }
};

TEST_F(Daroctl, ExportImportedIntoAnEmptyDatabaseGivesBackTheSameFile) {
    for (std::string format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        std::string file = board.path() + "export." + format;
        BatchResult e = ctl({"export", "--format", format, file});
        ASSERT_EQ(e.exit_code, 0) << e.describe();
        // Masked to the permission bits and compared for equality: read and write for the owner
        // and nothing for group or others.
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << "it holds every password";
        std::string empty = board.path() + "EMPTY." + format;
        // The target starts with zero bytes, so every record in it afterwards comes from the
        // import.
        write_file(empty, "");
        BatchResult i = ctl({"--db", empty, "import", "--format", format, file});
        ASSERT_EQ(i.exit_code, 0) << i.describe();
        // Compared inside EXPECT_TRUE, so a failure does not print two whole binary databases.
        EXPECT_TRUE(read_file(empty) == db()) << "byte for byte";
    }
}

// A record whose text fields hold bytes behind their NUL and odd codes still comes back whole.
TEST_F(Daroctl, BytesNoFieldNamesTravelInTheRest) {
    UserRecord odd = record(5);
    // Seven bytes: the NUL at city[10] ends the text at the latest there, and the six bytes after
    // it are invisible to anything that reads the field as text.
    std::memcpy(odd.city + 10, "\0junk\x01\xFF", 7);
    odd.privilege = 0x45; // no privilege of the table
    odd.help_level = 3;   // no help level of the table
    odd.reserved_304[100] = 0xA5;
    std::memset(odd.name, 'X', sizeof odd.name); // no terminator at all
    std::string bytes = db();
    // Record 5 fills bytes 4096 to 5119. The length stays the same, so the records after it keep
    // their places.
    bytes.replace(4 * 1024, 1024, record_bytes(odd));
    write_file(board.path() + "USER.DAT", bytes);
    std::string file = board.path() + "odd.json";
    ASSERT_EQ(ctl({"export", file}).exit_code, 0);
    std::string empty = board.path() + "EMPTY.DAT";
    write_file(empty, "");
    ASSERT_EQ(ctl({"--db", empty, "import", file}).exit_code, 0);
    EXPECT_TRUE(read_file(empty) == bytes);
}

// One set of each kind of field, and the bytes it must leave in the record.
struct SetCase {
    const char *assignment;
    size_t offset;
    // The length also sets how much is compared, so values with NUL bytes are built with an
    // explicit length; a plain literal would stop at the first NUL.
    std::string bytes;
};

// Numbers are stored with the low byte first: 513 is 0x0201 and gives 01 02, and one day after the
// epoch is 86400 seconds, 0x00015180, giving 80 51 01 00. In keys, A and B are bits 0 and 1 (03)
// and the digit 1 is bit 27, the 08 in the fourth byte. The accented letter arrives as two UTF-8
// bytes and is stored as the single code page 437 byte 82.
const SetCase set_cases[] = {
    {"calls=513", offsetof(UserRecord, calls), std::string("\x01\x02", 2)},
    {"privilege=Twit", offsetof(UserRecord, privilege), "\x10"},
    {"privilege=c", offsetof(UserRecord, privilege), "\xA0"},
    {"help_level=Novice", offsetof(UserRecord, help_level), "\x06"},
    {"keys=AB1", offsetof(UserRecord, keys), std::string("\x03\x00\x00\x08", 4)},
    {"last_call=1970-01-02T00:00:00Z", offsetof(UserRecord, last_call),
     std::string("\x80\x51\x01\x00", 4)},
    {"expire_date=none", offsetof(UserRecord, expire_date), std::string(4, '\0')},
    {"msgs_entered=-2", offsetof(UserRecord, msgs_entered), "\xFE\xFF\xFF\xFF"},
    {"comment=Caf\xC3\xA9 au lait", offsetof(UserRecord, comment),
     std::string("Caf\x82 au lait\0\0", 14)},
    {"oec_file=ABCDEFGH", offsetof(UserRecord, oec_file), "ABCDEFGH"},
    {"reserved_304=ff01", offsetof(UserRecord, reserved_304), std::string("\xFF\x01\x00", 3)},
};

TEST_F(Daroctl, SetWritesEachKindOfFieldAsTheRecordHoldsIt) {
    for (const SetCase &c : set_cases) {
        SCOPED_TRACE(c.assignment);
        // Read again for each case, because the cases change the same record one after another.
        std::string before = db();
        BatchResult r = ctl({"set", "10", c.assignment});
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        std::string after = db();
        // Record 10 starts at 9 * 1024 = 9216, and the field lies c.offset bytes further on.
        EXPECT_EQ(after.substr(9 * 1024 + c.offset, c.bytes.size()), c.bytes);
        // Nothing else of the file moved: only this field, and the fix-ups reading applies.
        UserRecord was = read_record_at(board.path() + "USER.DAT", 10);
        std::memcpy(reinterpret_cast<char *>(&was) + c.offset, before.data() + 9 * 1024 + c.offset,
                    c.bytes.size());
        // The nine records before the changed one and everything after it must be identical.
        EXPECT_EQ(after.substr(0, 9 * 1024), before.substr(0, 9 * 1024));
        EXPECT_EQ(after.substr(10 * 1024), before.substr(10 * 1024));
    }
}

TEST_F(Daroctl, BadValuesAndMalformedFilesWriteNothing) {
    // One snapshot serves all the cases, since none of them may write. That includes city=Tampa
    // with nosuch=1, where a good assignment precedes the bad one, and the files whose first row
    // is good.
    std::string before = db();
    struct Bad {
        std::vector<std::string> args;
        // An empty file name means the case needs no input file; otherwise text becomes its
        // content.
        std::string file, text, message;
    } cases[] = {
        {{"set", "10", "calls=70000"},
         "",
         "",
         "calls: \"70000\" is not a whole number from 0 to 65535"},
        {{"set", "10", "privilege=Boss"}, "", "", "privilege: \"Boss\" is not a privilege"},
        {{"set", "10", "last_call=2026-02-30x"},
         "",
         "",
         "last_call: \"2026-02-30x\" is not a date"},
        {{"set", "10", "city=Tampa", "nosuch=1"}, "", "", "\"nosuch\" is not a field"},
        {{"set", "9999", "calls=1"}, "", "", "record 9999 is not in the database"},
        {{"import", "--format", "csv"},
         "bad.csv",
         "number,name,calls\r\n1,Ann,3\r\n2,\"Bob,4\r\n",
         "line 3: a quoted field is never closed"},
        {{"import", "--format", "csv"},
         "bad.csv",
         "name,calls\r\nAnn,3\r\nBob,many\r\n",
         "line 3: calls: \"many\""},
        {{"import"},
         "bad.json",
         "[{\"name\": \"Ann\"}, {\"name\": \"Bob\", \"calls\": 1.5}]",
         "[1].calls is neither a text nor a whole number"},
        {{"import"}, "bad.json", "[{\"name\": \"Ann\"", "not a JSON array"},
        {{"import", "--replace"}, "bad.json", "[{\"privilege\": \"Boss\"}]", "[0]: privilege"},
    };
    // Not const, because the path of the input file is appended to the arguments below.
    for (Bad &c : cases) {
        SCOPED_TRACE(c.message);
        if (!c.file.empty()) {
            write_file(board.path() + c.file, c.text);
            c.args.push_back(board.path() + c.file);
        }
        BatchResult r = ctl(c.args);
        EXPECT_EQ(r.exit_code, 2) << r.describe();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(db() == before) << "nothing written";
    }
}

TEST_F(Daroctl, AUserOnlineIsRefusedWithCodeEight) {
    std::string before = db();
    put_user_online(board.path() + "STATUS/", 3, record(12));
    BatchResult r = ctl({"set", "12", "calls=9"});
    EXPECT_EQ(r.exit_code, 8) << r.describe();
    EXPECT_TRUE(db() == before);
    // The refusal concerns the record of the caller online; another record can still be set during
    // the call.
    BatchResult other = ctl({"set", "13", "calls=9"});
    EXPECT_EQ(other.exit_code, 0) << other.describe();
    BatchResult replace = ctl({"import", "--replace", board.path() + "x.json"});
    write_file(board.path() + "x.json", "[]");
    // Replacing touches the whole database, so one user online is enough to refuse it. The array
    // holds no records, so the refusal cannot come from a bad value.
    replace = ctl({"import", "--replace", board.path() + "x.json"});
    EXPECT_EQ(replace.exit_code, 8) << replace.describe();
    // Only the size can be compared here, as the accepted set on record 13 has already changed
    // some bytes.
    EXPECT_EQ(db().size(), before.size());
}

// The numbers list prints (first column, header skipped).
std::vector<unsigned> listed(const std::string &out) {
    std::vector<unsigned> numbers;
    std::istringstream in(out);
    std::string line;
    // Reads the header line and drops it.
    std::getline(in, line);
    // stoul stops at the first character that is not a digit, so the same loop reads the CSV
    // output and the plain list. A line that does not start with a number makes it throw and fails
    // the test.
    while (std::getline(in, line))
        numbers.push_back(static_cast<unsigned>(std::stoul(line)));
    return numbers;
}

TEST_F(Daroctl, ListWhereComparesDatesAndPrivilegesAsValues) {
    std::string bytes = db();
    size_t count = bytes.size() / 1024;
    // The same instant as in the --where argument below, in seconds since the epoch as last_call
    // holds it.
    int64_t cut = 1700000000; // 2023-11-14T22:13:20Z
    // The expected numbers are worked out from the records themselves, in ascending order, which
    // is also the order list must print them in.
    std::vector<unsigned> old_clerks_up, tampa;
    for (unsigned n = 1; n <= count; n++) {
        UserRecord r = record(n);
        // Both conditions must hold, as the two --where options of one command do. 0xA0 is the
        // byte that privilege=c stores in the set cases above.
        if (r.last_call < cut && r.privilege >= 0xA0) old_clerks_up.push_back(n);
        std::string city = field_text(r.city);
        // Lower case on this side matches the ~ filter, which has to find the text whatever its
        // case.
        for (char &ch : city)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (city.find("tampa") != std::string::npos) tampa.push_back(n);
    }
    // Only the name is asked for, yet the record number is still expected as the first column,
    // where listed() reads it.
    BatchResult a = ctl({"list", "--where", "last_call<2023-11-14T22:13:20Z", "--where",
                         "privilege>Extra", "--format", "csv", "--fields", "name"});
    ASSERT_EQ(a.exit_code, 0) << a.describe();
    EXPECT_EQ(listed(a.out), old_clerks_up);
    BatchResult b = ctl({"list", "--where", "city~TAMPA"});
    ASSERT_EQ(b.exit_code, 0) << b.describe();
    EXPECT_EQ(listed(b.out), tampa);
    // Without this, two empty lists would agree and prove nothing.
    EXPECT_FALSE(tampa.empty());
    BatchResult bad = ctl({"list", "--where", "privilege>Boss"});
    EXPECT_EQ(bad.exit_code, 2);
}

TEST_F(Daroctl, ImportReusesReUseAndPurgeRecordsBeforeGrowing) {
    std::string bytes = db();
    size_t count = bytes.size() / 1024;
    std::vector<unsigned> reusable;
    for (unsigned n = 1; n <= count; n++)
        if (record(n).status != 0) reusable.push_back(n);
    // With at least two such records the order in which they are filled is tested as well.
    ASSERT_GE(reusable.size(), 2u);
    std::string text = "[";
    // Two more users than there are reusable records. With 3 reusable, users 0 to 2 go into those
    // in ascending order, and users 3 and 4 are added at the end as records count + 1 and count +
    // 2.
    for (size_t i = 0; i < reusable.size() + 2; i++)
        text += std::string(i ? "," : "") + "{\"name\": \"New User " + std::to_string(i) + "\"}";
    write_file(board.path() + "new.json", text + "]");
    BatchResult r = ctl({"import", board.path() + "new.json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    for (size_t i = 0; i < reusable.size(); i++)
        EXPECT_EQ(field_text(record(reusable[i]).name), "New User " + std::to_string(i));
    // Growth by exactly two records shows that the reusable ones were taken first.
    EXPECT_EQ(db().size(), (count + 2) * 1024);
    UserRecord last = record(static_cast<unsigned>(count + 2));
    // Names count from 0, so the last of reusable.size() + 2 users carries the number
    // reusable.size() + 1.
    EXPECT_EQ(field_text(last.name), "New User " + std::to_string(reusable.size() + 1));
    EXPECT_EQ(std::string(last.signature, 4), "OPUS") << "the new-user defaults fill the rest";
}

TEST_F(Daroctl, ImportReplaceWritesTheWholeNewDatabase) {
    // The quoted city contains a comma, which must stay in the field and not start a new one.
    write_file(board.path() + "two.csv",
               "name,city\r\nAnn Able,\"Tampa, FL\"\r\nBob Baker,Ames\r\n");
    BatchResult r = ctl({"import", "--replace", "--format", "csv", board.path() + "two.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Two records of 1024 bytes: nothing of the old database remains.
    EXPECT_EQ(db().size(), 2048u);
    EXPECT_EQ(field_text(record(1).city), "Tampa, FL");
    EXPECT_EQ(field_text(record(2).name), "Bob Baker");
    // No file of this name may stay beside the database once the import has succeeded.
    EXPECT_FALSE(std::filesystem::exists(board.path() + "USER.DAT.NEW"));
}

TEST_F(Daroctl, VerifyListsFindingsAndSaysSoInItsExitCode) {
    BatchResult found = ctl({"verify"});
    EXPECT_EQ(found.exit_code, 1) << found.describe();
    // The demo board's bait: suspicious names, IDs and phones and their duplicates.
    EXPECT_NE(found.out.find("40\tJohn Smith\tname\n"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("\tuser_id"), std::string::npos);
    EXPECT_NE(found.out.find("\tphone"), std::string::npos);
    BatchResult json = ctl({"verify", "--json"});
    // The JSON form changes the output only; findings still give code 1.
    EXPECT_EQ(json.exit_code, 1);
    EXPECT_NE(json.out.find("\"findings\""), std::string::npos);
    std::string clean = board.path() + "CLEAN.DAT";
    // Names, IDs and phones all differ, so there is no duplicate to find.
    UserRecord a = make_record("Ann Able", 11), b = make_record("Bob Baker", 12);
    set_field_text(a.phone, "555-0101");
    set_field_text(b.phone, "555-0102");
    write_user_file(clean, {a, b});
    BatchResult none = ctl({"--db", clean, "verify"});
    EXPECT_EQ(none.exit_code, 0) << none.describe();
    // Without findings there is no output at all, not even a header, and the code is 0.
    EXPECT_EQ(none.out, "");
    // Now both records have ID 11, and nothing else has changed.
    b.user_id = 11;
    write_user_file(clean, {a, b});
    BatchResult twice = ctl({"--db", clean, "verify"});
    EXPECT_EQ(twice.exit_code, 1);
    // Both holders of a duplicate are listed, not only the later one, each as record number, name
    // and field separated by tabs.
    EXPECT_EQ(twice.out, "1\tAnn Able\tuser_id\n2\tBob Baker\tuser_id\n");
}

} // namespace
