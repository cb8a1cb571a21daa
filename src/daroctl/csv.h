#pragma once
// Comma-separated values as RFC 4180 has them: fields with a comma, a quote or a line break
// are quoted, quotes doubled inside; lines end with CR LF on output, CR LF or LF on input.

#include <string>
#include <string_view>
#include <vector>

// One row as a line of CSV, CR LF included.
std::string csv_line(const std::vector<std::string> &fields);

// The rows of a whole CSV text; false with error naming the line where it is malformed (a
// quote inside an unquoted field, text after a closing quote, a quote never closed).
bool csv_parse(std::string_view text, std::vector<std::vector<std::string>> &rows,
               std::string &error);
