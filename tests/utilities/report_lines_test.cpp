/*
 * Checks the user report's text byte by byte: first the small functions that turn a value into a
 * figure or a text, then whole record lines, then the column headings. The record-line tests share
 * a fixture that holds one record with overlong fields, a pinned time zone and a date cache. They
 * choose line groups with a bit mask, and compare the result with the same columns laid out by
 * printf. Fields wider than their column are therefore expected to be cut, while numbers wider
 * than theirs push the rest of the line to the right.
 */
#include "utilities/report_lines.h"

#include "platform/clock.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One line made by printf from its format, as the expected text of a record line.
template <typename... Args>
std::string printed(const char *format, Args... args) {
    // The longest expected text passed through here is well under 200 bytes. A longer one would be
    // cut by snprintf, and the comparison would fail instead of overrunning the buffer.
    char line[600];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// A record with every listed field set, long enough to be cut by its column.
UserRecord listed_record() {
    // The name has 33 characters for a column of 26, so it lists as "JOHN QUINCY ADAMSWORTH SMI".
    UserRecord r = make_record("JOHN QUINCY ADAMSWORTH SMITHERSON", 1234);
    set_field_text(r.phone, "555-123-4567-999");
    set_field_text(r.city, "Saint Petersburg Beach, Florida");
    set_field_text(r.address, "12345 Long Street Name Avenue Apt 9");
    set_field_text(r.alias, "Quincy The Quick Brown Fox");
    set_field_text(r.answer, "An answer to the sysop question that runs on past its column");
    set_field_text(r.comment, "A comment that is longer than the forty-five characters of 132");
    set_field_text(r.password, "SECRET");
    r.birth_day = 14;
    r.birth_month = 11;
    r.birth_year = 1955;
    r.privilege = 0x50; // Normal
    r.language = 0;
    // Bits 0, 2 and 31 are set, so both ends of the 32-character key text are covered.
    r.keys = 0x80000005; // A, C and 5
    r.download_total = 100;
    r.upload_total = 300;
    r.last_call = 1000000000;
    // This is noon UTC on 28 August 2001, the date expected in the 132-column listing.
    r.first_call = 999000000;
    return r;
}

// The 5 spare seconds must not count as a further day: 864005 / 86400 gives 10, the days figure in
// the expected lines.
constexpr int64_t NOW = 1000000000 + 10 * 86400 + 5; // ten days after the last call

class ReportLines : public ::testing::Test {
  protected:
    // Dates are made from seconds in local time, so without a fixed zone the expected first-call
    // text could depend on the machine.
    void SetUp() override { clock_set_time_zone("UTC0"); }
    UserRecord r = listed_record();
    // Handed to each listing of a test, so a later listing meets what an earlier one left in it.
    // Every test gets a new fixture and with it a new cache.
    DateTextCache dates;

    // Lists r as it stands at the time of the call, so a test can change a field between two
    // calls. Bit 0 of groups selects group 1, bit 1 group 2 and so on. The default exclude value
    // 0xE0 lies above the record's privilege 0x50, so the passwords flag alone decides whether the
    // password shows.
    std::string lines(int width, unsigned groups, bool passwords = false,
                      bool last_name_first = false, uint8_t exclude = 0xE0) {
        ReportLayout l;
        l.width = width;
        l.groups = groups;
        l.passwords = passwords;
        l.exclude_priv = exclude;
        l.last_name_first = last_name_first;
        std::string out;
        append_record_lines(out, l, 17, r, NOW, nullptr, &dates);
        return out;
    }
};

// The smaller total becomes 1 and the larger one the whole quotient, so 3:10 gives 1:3. When one
// total is zero the other is kept as it is up to 9999, and from 10000 it becomes 0. A quotient
// above 65535 keeps its low 16 bits: 400000 - 6 * 65536 = 6784.
TEST(ReportValues, RatioFigures) {
    struct Case {
        uint32_t download, upload;
        uint16_t want_download, want_upload;
    } cases[] =
        {
            {100, 300, 1, 3},     {500, 0, 500, 0}, {10000, 0, 0, 0}, {9999, 0, 9999, 0},
            {0, 0, 0, 0},         {7, 7, 1, 1},     {3, 10, 1, 3},    {0, 20000, 0, 0},
            {400000, 1, 6784, 1}, // the quotient in 16 bits: 400000 & 0xFFFF
        };
    for (const Case &c : cases) {
        RatioFigures f = ratio_figures(c.download, c.upload);
        EXPECT_EQ(f.download, c.want_download) << c.download << ":" << c.upload;
        EXPECT_EQ(f.upload, c.want_upload) << c.download << ":" << c.upload;
    }
}

// Full spans of 86400 seconds are counted, not calendar dates: one second short of three days is
// still 2. A call later than the present gives 0, not a negative count.
TEST(ReportValues, DaysSinceTheLastCall) {
    EXPECT_EQ(days_since_call(1000 + 86400 * 3 - 1, 1000), 2);
    EXPECT_EQ(days_since_call(1000 + 86400 * 3, 1000), 3);
    EXPECT_EQ(days_since_call(1000, 1000), 0);
    EXPECT_EQ(days_since_call(500, 1000), 0) << "a last call in the future";
}

// The split is at the last run of blanks, so all words before the last one stay together behind
// the comma. The blanks around the split are dropped, and a name of blanks alone becomes empty.
TEST(ReportValues, NameTexts) {
    struct Case {
        const char *name;
        bool last_first;
        const char *want;
    } cases[] = {
        {"JOHN SMITH", true, "SMITH, JOHN"},
        {"JOHN SMITH", false, "JOHN SMITH"},
        {"MARY ANN JONES", true, "JONES, MARY ANN"},
        {"JOHN SMITH   ", true, "SMITH, JOHN"}, // trailing blanks ignored
        {"JOHN   SMITH", true, "SMITH, JOHN"},
        {"CHER", true, "CHER"}, // one word stays as it is
        {"  CHER", true, "CHER"},
        {"", true, ""},
        {"   ", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(report_name_text(c.name, c.last_first), c.want) << c.name;
}

// A month outside 1 to 12 or a year of 0 gives blanks, which keep the column filled. Other years
// show their remainder by 100, so 65535 ends in 35. The day is not checked: 200 is written with
// three digits and makes the text one character longer.
TEST(ReportValues, BirthdateTexts) {
    struct Case {
        int day, month, year;
        const char *want;
    } cases[] = {
        {14, 11, 1955, "14 Nov 55"},
        {1, 1, 1801, "01 Jan 01"},
        {31, 12, 1899, "31 Dec 99"},
        {5, 6, 2000, "05 Jun 00"},
        {9, 7, 2099, "09 Jul 99"},
        {14, 11, 55, "14 Nov 55"},
        {1, 2, 0, "         "},
        {1, 0, 1955, "         "},
        {1, 13, 1955, "         "},
        // Outside 1801-2099 the year's last two digits, as for the years inside.
        {3, 3, 1800, "03 Mar 00"},
        {3, 3, 1750, "03 Mar 50"},
        {3, 3, 2100, "03 Mar 00"},
        {3, 3, 2150, "03 Mar 50"},
        {3, 3, 65535, "03 Mar 35"},
        {200, 3, 1955, "200 Mar 55"},
    };
    for (const Case &c : cases) {
        UserRecord r = make_record("A B", 1);
        r.birth_day = static_cast<uint8_t>(c.day);
        r.birth_month = static_cast<uint8_t>(c.month);
        r.birth_year = static_cast<uint16_t>(c.year);
        EXPECT_EQ(birthdate_text(r), c.want) << c.day << "/" << c.month << "/" << c.year;
    }
}

TEST_F(ReportLines, EightyColumnsGroupByGroup) {
    std::string g1 =
        printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s\r\n", 17u, r.name, r.phone, r.city);
    std::string g2 = printed("     \xC4 %-26.26s \xC4 %-43.43s\r\n", r.address, r.answer);
    // At this width the language column is a single character, so only the first letter of the
    // language name is listed.
    std::string g3 = printed("     \xCD %-44.44s \xCD %-9.9s \xCD %-9.9s \xCD %1.1s\r\n", r.comment,
                             "14 Nov 55", "Normal", language_name(r.language));
    std::string keys = key_letters(r.keys);
    // Without a password to show, the last column keeps its separator and 15 blanks, so both forms
    // of the line have the same length.
    std::string g4_without = printed("     \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-15.15s\r\n",
                                     keys.c_str(), 1u, 3u, 10u, "");
    std::string g4_with = printed("     \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-15.15s\r\n",
                                  keys.c_str(), 1u, 3u, 10u, "SECRET");
    // The expected lines are built with key_letters too, so a wrong key text would match itself
    // there. This literal is what pins it.
    EXPECT_EQ(keys, "A.C............................5");
    EXPECT_EQ(lines(80, 0x1), g1);
    EXPECT_EQ(lines(80, 0x3), g1 + g2);
    EXPECT_EQ(lines(80, 0x5), g1 + g3);
    EXPECT_EQ(lines(80, 0xF), g1 + g2 + g3 + g4_without);
    EXPECT_EQ(lines(80, 0x9, true), g1 + g4_with);
    // A privilege equal to the exclude value already hides the password: 0x50 against 0x50 hides
    // it, 0x50 against 0x60 does not.
    EXPECT_EQ(lines(80, 0x9, true, false, 0x50), g1 + g4_without) << "Normal is excluded";
    EXPECT_EQ(lines(80, 0x9, true, false, 0x60), g1 + g4_with) << "only Worthy and higher are";
}

TEST_F(ReportLines, OneThirtyTwoColumnsGroupByGroup) {
    std::string g1 =
        printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s \xB3 %-25.25s \xB3 %-20.20s\r\n",
                17u, r.name, r.phone, r.city, r.address, r.alias);
    // At 132 columns the password belongs to group 2, not group 4, so this line is the one that
    // varies with it.
    auto g2 = [&](const char *password) {
        return printed("     \xC4 %-44.44s \xC4 %-45.45s \xC4 %-9.9s \xC4 %-15.15s\r\n", r.answer,
                       r.comment, "14 Nov 55", password);
    };
    std::string first_call = date_text(r.first_call);
    std::string g3 = printed(
        "     \xFE %-9.9s \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-11.11s \xFE %-10.10s\r\n",
        "Normal", key_letters(r.keys).c_str(), 1u, 3u, 10u, first_call.c_str(),
        language_name(r.language));
    EXPECT_EQ(first_call, "28 Aug 2001");
    EXPECT_EQ(lines(132, 0x1), g1);
    EXPECT_EQ(lines(132, 0x3), g1 + g2(""));
    EXPECT_EQ(lines(132, 0x7, true), g1 + g2("SECRET") + g3);
    EXPECT_EQ(lines(132, 0x5), g1 + g3);
    // The cache has just served the date 28 Aug 2001. A first call of 0 must still list as "None"
    // and not pick up that text.
    r.first_call = 0;
    EXPECT_EQ(lines(132, 0x4), printed("     \xFE %-9.9s \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE "
                                       "%-11.11s \xFE %-10.10s\r\n",
                                       "Normal", key_letters(r.keys).c_str(), 1u, 3u, 10u, "None",
                                       language_name(r.language)));
}

// Numbers are made a word at a time: every length from one digit to ten lists as printf's
// "%-5u", "%4u:%-4u" and "%4u" write it, within its width and past it.
TEST_F(ReportLines, NumbersOfEveryLengthAsPrintfWritesThem) {
    // Up to five digits fit the record number's column. From 123456 on the number is written in
    // full and moves the rest of the line.
    const unsigned numbers[] = {1,      9,       10,       99,       4321,      65535,
                                123456, 9999999, 12345678, 99999999, 100000000, 4294967295u};
    // These give ratio figures on both sides of the four-character columns, such as 99:1, 1:12345
    // and 65535:1, and 0:0 from 20000:0.
    const std::pair<uint32_t, uint32_t> totals[] = {
        {0, 0}, {7, 7}, {99, 1}, {1, 12345}, {65535, 1}, {1, 65535}, {400000, 1}, {20000, 0}};
    const unsigned days[] = {0, 5, 99, 9999, 10000, 65535};
    ReportLayout l;
    // At 80 columns these two groups hold all the numbers of a record.
    l.groups = REPORT_GROUP_1 | REPORT_GROUP_4;
    std::string keys = key_letters(r.keys);
    for (unsigned n : numbers) {
        for (size_t i = 0; i < std::size(totals); i++) {
            r.download_total = totals[i].first;
            r.upload_total = totals[i].second;
            r.last_call = static_cast<int32_t>(NOW - int64_t{days[i % std::size(days)]} * 86400);
            // The expected figures come from the functions tested above, so a mismatch here points
            // to how the digits are laid out.
            RatioFigures f = ratio_figures(r.download_total, r.upload_total);
            unsigned since = days_since_call(NOW, r.last_call);
            std::string out;
            append_record_lines(out, l, n, r, NOW, nullptr, &dates);
            EXPECT_EQ(
                out, printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s\r\n", n, r.name,
                             r.phone, r.city) +
                         printed("     \xFE %-32.32s \xFE %4u:%-4u \xFE %4u \xFE %-15.15s\r\n",
                                 keys.c_str(), unsigned{f.download}, unsigned{f.upload}, since, ""))
                << n << " " << totals[i].first << ":" << totals[i].second << " " << since;
        }
    }
}

TEST_F(ReportLines, LastNameFirstAndAliasMode) {
    set_field_text(r.name, "JOHN SMITH");
    std::string want = printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s\r\n", 17u,
                               "SMITH, JOHN", r.phone, r.city);
    EXPECT_EQ(lines(80, 0x1, false, true), want);
    // Groups and name order stay at their defaults, which are expected to give the group 1 line
    // alone with the name in its stored order.
    ReportLayout alias;
    alias.width = 132;
    alias.alias_mode = true;
    std::string out;
    append_record_lines(out, alias, 17, r, NOW, nullptr, &dates);
    EXPECT_EQ(out, printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s \xB3 %-25.25s \xB3 "
                           "%-20.20s\r\n",
                           17u, r.alias, r.phone, r.city, r.address, "JOHN SMITH"))
        << "in alias mode the alias is listed and the name takes the alias column";
}

// Text fields are copied a word at a time: a field filled to its last byte without a NUL, and
// one whose bytes after the NUL are not zero, list exactly as printf's "%-W.Ws" of their text.
TEST_F(ReportLines, FieldsFullToTheirEndOrWithBytesAfterTheNul) {
    for (bool full : {true, false}) {
        auto fill = [&](char *field, size_t size, const char *text) {
            // The full pass leaves the field as nothing but 'x', so only its size can end the
            // text. In the other pass a '#' in the output would show that copying went on beyond
            // the NUL.
            std::memset(field, full ? 'x' : '#', size);
            if (!full) std::memcpy(field, text, std::strlen(text) + 1); // junk after the NUL
        };
        fill(r.name, sizeof r.name, "AL");
        fill(r.phone, sizeof r.phone, "555");
        fill(r.city, sizeof r.city, "Exactly eight");
        fill(r.address, sizeof r.address, "12345678");
        fill(r.alias, sizeof r.alias, "");
        // Exactly 44 characters: it fills its column at 132 and loses the final full stop in the
        // 43 characters it has at 80.
        fill(r.answer, sizeof r.answer, "An answer of forty-four characters, no more.");
        fill(r.comment, sizeof r.comment, "C");
        std::string name = field_text(r.name), phone = field_text(r.phone);
        std::string city = field_text(r.city), address = field_text(r.address);
        std::string alias = field_text(r.alias), answer = field_text(r.answer);
        std::string comment = field_text(r.comment);
        EXPECT_EQ(lines(80, 0x3), printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s\r\n"
                                          "     \xC4 %-26.26s \xC4 %-43.43s\r\n",
                                          17u, name.c_str(), phone.c_str(), city.c_str(),
                                          address.c_str(), answer.c_str()))
            << (full ? "fields without a NUL" : "bytes after the NUL");
        std::string wide = lines(132, 0x1);
        EXPECT_EQ(wide, printed("%-5u\xB3 %-26.26s \xB3 %-15.15s \xB3 %-25.25s \xB3 %-25.25s \xB3 "
                                "%-20.20s\r\n",
                                17u, name.c_str(), phone.c_str(), city.c_str(), address.c_str(),
                                alias.c_str()))
            << (full ? "fields without a NUL" : "bytes after the NUL");
        std::string second = lines(132, 0x2);
        // The compared part is the 7-character lead, the answer, a 3-character separator and the
        // comment. The birthdate and password after it are not touched by fill.
        EXPECT_EQ(second.substr(0, 7 + 44 + 3 + 45),
                  printed("     \xC4 %-44.44s \xC4 %-45.45s", answer.c_str(), comment.c_str()));
    }
}

TEST(ReportHeadings, EachWidthAndGroup) {
    ReportLayout l;
    l.groups = 0xF;
    std::string out;
    append_column_headings(out, l);
    std::string rule80(79, '\xC4');
    // The joints lie under the bars of the group 1 line: 5 for the number, then 5 + 1 + 28 = 34
    // past the name with its blanks, then 34 + 1 + 17 = 52 past the phone.
    rule80[5] = rule80[34] = rule80[52] = '\xC2';
    EXPECT_EQ(out, "Rec# \xB3 Real Name                  \xB3 Phone Number    \xB3 City, State\r\n"
                   "     \xC4 Street Address             \xC4 Answer to SysOp Question\r\n"
                   "     \xCD SysOp Comment                                \xCD Birthdate \xCD "
                   "Privilege \xCD L\r\n"
                   "     \xFE Keys                             \xFE Dnld:Upld \xFE Days \xFE \r\n" +
                       rule80 + "\r\n");
    l.width = 132;
    l.groups = 0x6;
    l.passwords = true;
    // Headings are appended to the string, so the 80-column text has to go first.
    out.clear();
    append_column_headings(out, l);
    EXPECT_EQ(out,
              printed("     \xC4 Answer to SysOp Question                     \xC4 SysOp "
                      "Comment                                 \xC4 Birthdate \xC4 %-15.15s\r\n",
                      "Password") +
                  "     \xFE Privilege \xFE Keys                             \xFE Dnld:Upld "
                  "\xFE Days \xFE FirstCall   \xFE Language\r\n")
        << "no rule without group 1";
}

} // namespace
