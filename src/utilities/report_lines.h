#pragma once
// The text of the user report: the values computed for each record, the column headings, the
// rule line and the record lines of the detail groups, at 80 and 132 columns, in code page
// 437 and ended by CR LF as the report writes them.

#include "userdb/user_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Detail groups (bits of ReportLayout::groups); group 4 exists at 80 columns only.
constexpr unsigned REPORT_GROUP_1 = 0x1;
constexpr unsigned REPORT_GROUP_2 = 0x2;
constexpr unsigned REPORT_GROUP_3 = 0x4;
constexpr unsigned REPORT_GROUP_4 = 0x8;

// What decides the lines of one report.
struct ReportLayout {
    int width = 80; // 80 or 132
    unsigned groups = REPORT_GROUP_1;
    bool passwords = false;       // passwords are printed (below exclude_priv)
    uint8_t exclude_priv = 0xE0;  // records at or above this privilege show no password
    bool last_name_first = false; // "SMITH, JOHN"
    bool alias_mode = false;      // the board names its users by alias
};

// The download:upload figures of the report.
struct RatioFigures {
    uint16_t download = 0;
    uint16_t upload = 0;
};
RatioFigures ratio_figures(uint32_t download_total, uint32_t upload_total);

// Whole days from last_call to now; 0 when now is not later.
uint16_t days_since_call(int64_t now, int32_t last_call);

// The name as listed: with last_name_first its last word first ("SMITH, JOHN"); a name of
// one word stays as it is.
std::string report_name_text(std::string_view name, bool last_name_first);
// The same written to out, which has room for the name and two more characters; its length.
size_t report_name_into(std::string_view name, bool last_name_first, char *out);

// "14 Nov 55": day, month and the year's last two digits; nine blanks without a year or with
// a month outside 1-12.
std::string birthdate_text(const UserRecord &r);
// The same written to out (room for 16 characters); its length.
size_t birthdate_into(const UserRecord &r, char *out);

// True when the layout has the password column (group 4 at 80 columns, group 2 at 132).
bool report_has_password_column(const ReportLayout &layout);

// Appends the column headings of the chosen groups and, with group 1, the rule line.
void append_column_headings(std::string &out, const ReportLayout &layout);

// The most bytes the lines of one record take (three lines of at most 134 bytes).
constexpr size_t REPORT_LINES_MAX = 512;

// Where the lines of one record end: the offset just past each line's CR LF (a field may
// itself hold CR or LF, so only the builder knows where lines end).
struct ReportLineEnds {
    size_t at[4] = {};
    int count = 0;
};

// Writes the lines of record number n of the chosen groups to out, which has room for
// REPORT_LINES_MAX bytes, and returns their length; now is the time the days since the last
// call are counted to; dates, when given, keeps the first-call dates of the run; ends, when
// given, receives where each line ends.
size_t write_record_lines(char *out, const ReportLayout &layout, unsigned n, const UserRecord &r,
                          int64_t now, DateTextCache *dates = nullptr,
                          ReportLineEnds *ends = nullptr);
// The same appended to out. With line_ends, the offset in out just past each line's CR LF is
// added to it.
void append_record_lines(std::string &out, const ReportLayout &layout, unsigned n,
                         const UserRecord &r, int64_t now, std::vector<size_t> *line_ends = nullptr,
                         DateTextCache *dates = nullptr);
