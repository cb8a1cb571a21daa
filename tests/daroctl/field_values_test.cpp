// Field texts of daroctl: each kind read back to the same bytes, times across a change of
// daylight saving time, bad values named with what they accept, and RFC 4180 CSV.
#include "daroctl/csv.h"
#include "daroctl/field_values.h"
#include "daroctl/where.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Making one is enough to select the zone, and nothing is put back at scope end, so each test that
// reads or writes local times creates its own first.
struct TzScope {
    TzScope() { clock_set_time_zone("EST5EDT"); }
};

TEST(FieldValues, AnyRecordComesBackFromItsFieldsAndRest) {
    TzScope tz;
    // The fixed seed gives the same records on each run, so the round number printed on failure is
    // enough to find the record again.
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; round++) {
        UserRecord r;
        auto *bytes = reinterpret_cast<uint8_t *>(&r);
        // Rounds 0, 3, 6 and so on fill the record with random bytes. In the others a byte is
        // random about one time in four and otherwise zero, which gives mostly empty records with
        // stray bytes in them.
        for (size_t i = 0; i < sizeof r; i++)
            bytes[i] = static_cast<uint8_t>(round % 3 == 0 ? rng() : rng() % 4 == 0 ? rng() : 0);
        std::vector<std::pair<std::string, std::string>> values;
        for (const FieldInfo &f : all_fields())
            values.emplace_back(f.field->name, field_value(r, f));
        UserRecord back;
        std::string error;
        // The record is rebuilt from two parts, the field texts and whatever record_rest keeps
        // beside them. The comparison covers all sizeof r bytes, and back starts uninitialized, so
        // build_record has to set even the bytes that no field text can express.
        ASSERT_TRUE(build_record(values, record_rest(r), back, error)) << error;
        ASSERT_EQ(std::memcmp(&back, &r, sizeof r), 0) << "round " << round;
    }
}

// A time text and the seconds it stands for (EST5EDT), and the text it is written as.
struct TimeCase {
    const char *text;
    int64_t seconds;
    const char *written;
};

// A date without a time means local midnight: 2026-01-31 is 05:00 UTC, or 1769835600. Text with
// its own offset ignores the zone on reading but is written back in local time, so 86400 comes out
// as 19:00 the evening before. Zero stands for no time and is written as empty text.
const TimeCase time_cases[] = {
    {"1970-01-02T00:00:00Z", 86400, "1970-01-01T19:00:00-05:00"},
    {"2026-01-31", 1769835600, "2026-01-31T00:00:00-05:00"},
    {"31 Jan 2026", 1769835600, "2026-01-31T00:00:00-05:00"},
    {"2026-07-04T12:30", 1783182600, "2026-07-04T12:30:00-04:00"},
    // The hour that happens twice when daylight saving time ends: the offset tells them apart.
    {"2026-11-01T01:30:00-04:00", 1793511000, "2026-11-01T01:30:00-04:00"},
    {"2026-11-01T01:30:00-05:00", 1793514600, "2026-11-01T01:30:00-05:00"},
    {"none", 0, ""},
    {"", 0, ""},
};

TEST(FieldValues, TimesReadAndWriteWithTheirOffset) {
    TzScope tz;
    const FieldInfo *f = find_field("last_call");
    for (const TimeCase &c : time_cases) {
        SCOPED_TRACE(c.text);
        UserRecord r = {};
        std::string error;
        ASSERT_TRUE(set_field_value(r, *f, c.text, error)) << error;
        EXPECT_EQ(r.last_call, c.seconds);
        EXPECT_EQ(field_value(r, *f), c.written);
    }
}

TEST(FieldValues, BadValuesNameTheFieldAndWhatItTakes) {
    struct Bad {
        // The third text is a part of the expected message, not the whole of it.
        const char *field, *value, *accepts;
    } cases[] = {
        {"calls", "65536", "a whole number from 0 to 65535"},
        {"calls", "-1", "a whole number"},
        {"calls", "12x", "a whole number"},
        {"msgs_entered", "2147483648", "from -2147483648 to 2147483647"},
        {"privilege", "Boss", "a privilege"},
        {"keys", "AB?", "key letters"},
        {"last_call", "2026-02-31T25:00", "a date"},
        {"last_call", "2040-01-01", "a date"}, // past the signed 32-bit seconds
        {"name", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "at most 35 characters"}, // 36
        {"city", "Tokyo \xE6\x9D\xB1\xE4\xBA\xAC", "code page 437"},
        {"reserved_304", "zz", "hexadecimal"},
    };
    // Numbers sit just past their limits, such as 65536 for a field that ends at 65535. The city
    // is valid UTF-8, but its last two characters have no place in code page 437.
    for (const Bad &c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        UserRecord r = {};
        UserRecord before = r;
        std::string error;
        EXPECT_FALSE(set_field_value(r, *find_field(c.field), c.value, error));
        // The message must start its complaint with the field name, a colon and the quoted value,
        // as in calls: "65536".
        EXPECT_NE(error.find(std::string(c.field) + ": \""), std::string::npos) << error;
        EXPECT_NE(error.find(c.accepts), std::string::npos) << error;
        // A refused value leaves the record byte for byte as it was, so a caller can report the
        // error and go on using it.
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    }
}

TEST(Csv, QuotesCommasAndLineBreaksSurviveARoundTrip) {
    std::vector<std::string> row = {"plain", "a,b", "say \"hi\"", "two\r\nlines", ""};
    // The two lines are joined with nothing between them, so csv_line must supply the line end
    // itself. The empty last value must still come back as a fifth field, and the break inside
    // "two\r\nlines" must not start a new row.
    std::string text = csv_line({"h1", "h2", "h3", "h4", "h5"}) + csv_line(row);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(csv_parse(text, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], row);
    // Rows still holds the two rows from the first parse. Getting 2 again, not 4, shows that
    // csv_parse replaces the old contents.
    ASSERT_TRUE(csv_parse("a,b\nc,d", rows, error)) << "LF line ends, no final line end";
    EXPECT_EQ(rows.size(), 2u);
}

TEST(Csv, MalformedTextNamesItsLine) {
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"a,b\r\nc\"d,e\r\n", "line 2: a quote inside an unquoted field"},
        {"a,b\r\n\"c\"d,e\r\n", "line 2: text after a closing quote"},
        {"a\r\n\"two\nlines\"\r\n\"open", "line 4: a quoted field is never closed"},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<std::string>> rows;
        std::string error;
        EXPECT_FALSE(csv_parse(c.text, rows, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(Where, ValuesCompareAsValuesAndTextWithoutCase) {
    TzScope tz;
    UserRecord r = {};
    set_field_text(r.city, "Tampa, FL");
    r.privilege = PRIV_CLERK;
    r.last_call = 1769835600; // 2026-01-31 00:00 EST
    r.calls = 12;
    // Each clause is tested against the one record above. As text "12" would sort before "9", so
    // calls>9 matches only if numbers are compared. The record's time is exactly midnight of
    // 2026-01-31, so last_call>2026-01-31 is false.
    struct Case {
        const char *where;
        bool matches;
    } cases[] = {
        {"city~tampa", true},
        {"city=TAMPA, FL", true},
        {"city!=Tampa, FL", false},
        {"city~boston", false},
        {"privilege>Normal", true},
        {"privilege<Clerk", false},
        {"privilege=c", true},
        {"last_call<2026-02-01", true},
        {"last_call>2026-01-31", false},
        {"calls>9", true},
        {"calls<9", false},
        {"calls=12", true},
    };
    for (const Case &c : cases) {
        WhereClause w;
        std::string error;
        ASSERT_TRUE(parse_where(c.where, w, error)) << error;
        EXPECT_EQ(where_matches(w, r), c.matches) << c.where;
    }
    // An unknown field, a missing operator and a value that doesn't fit the field are all refused
    // while parsing, before any record is looked at.
    WhereClause w;
    std::string error;
    EXPECT_FALSE(parse_where("nosuch=1", w, error));
    EXPECT_FALSE(parse_where("calls", w, error));
    EXPECT_FALSE(parse_where("calls>many", w, error));
}

} // namespace
