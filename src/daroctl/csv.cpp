/*
 * Turns rows of text fields into CSV lines and reads a whole CSV text back into rows. The reader
 * goes through the text once: quoted and after_quote tell where it stands in the current field,
 * and end_field stores the field and resets both for the next. A failure stops at once and leaves
 * the rows completed so far in the result.
 */
#include "daroctl/csv.h"

std::string csv_line(const std::vector<std::string> &fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); i++) {
        if (i > 0) line += ',';
        const std::string &f = fields[i];
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

bool csv_parse(std::string_view text, std::vector<std::vector<std::string>> &rows,
               std::string &error) {
    rows.clear();
    std::vector<std::string> row;
    std::string field;
    // row_line keeps the line where the row began, while line also counts breaks inside quotes;
    // errors name the former.
    size_t line = 1, row_line = 1;
    bool quoted = false, after_quote = false, any = false;
    auto end_field = [&] {
        row.push_back(field);
        field.clear();
        quoted = after_quote = false;
    };
    auto fail = [&](const char *what) {
        error = "line " + std::to_string(row_line) + ": " + what;
        return false;
    };
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"') {
                // Two quotes in a row inside a quoted field stand for one, so "a""b" yields a"b;
                // the second is skipped here.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    i++;
                } else {
                    quoted = false;
                    after_quote = true;
                }
            } else {
                if (c == '\n') line++;
                field += c;
            }
            continue;
        }
        if (c == ',') {
            end_field();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
            end_field();
            rows.push_back(row);
            row.clear();
            any = false;
            row_line = ++line;
        } else if (after_quote) {
            return fail("text after a closing quote");
        } else if (c == '"') {
            if (!field.empty()) return fail("a quote inside an unquoted field");
            quoted = true;
        } else {
            field += c;
        }
    }
    if (quoted) return fail("a quoted field is never closed");
    // Text after the last line end still forms a row. A text that finishes with a line end adds
    // nothing more, and an empty text gives no rows.
    if (any) {
        end_field();
        rows.push_back(row);
    }
    return true;
}
