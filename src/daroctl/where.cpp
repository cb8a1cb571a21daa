/*
 * Splits a filter word into field, operator and value once, so that records can then be tested
 * without parsing it again. For a field that compares as a number, the value is stored in the
 * clause's probe record and both sides are read through field_number. where_matches needs a clause
 * that parse_where accepted, as it dereferences field unchecked.
 */
#include "daroctl/where.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative char values, which UTF-8 bytes can be.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool parse_where(std::string_view text, WhereClause &out, std::string &error) {
    size_t n = 0;
    while (n < text.size() && (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '_'))
        n++;
    std::string_view rest = text.substr(n);
    static const char *ops[] = {"!=", "=", "~", "<", ">"};
    for (const char *op : ops) {
        // Only the start of rest counts: x!=a=b gives the value a=b.
        if (rest.substr(0, std::char_traits<char>::length(op)) != op) continue;
        out.op = op;
        out.value = std::string(rest.substr(out.op.size()));
        out.field = find_field(text.substr(0, n));
        if (!out.field) {
            error = "--where \"" + std::string(text) + "\": \"" + std::string(text.substr(0, n)) +
                    "\" is not a field of the record";
            return false;
        }
        bool ok = false;
        field_number(out.probe, *out.field, ok);
        // With ~ a fragment, such as part of a date, need not parse.
        if (ok && out.op != "~" && !set_field_value(out.probe, *out.field, out.value, error)) {
            error = "--where \"" + std::string(text) + "\": " + error;
            return false;
        }
        return true;
    }
    error = "--where \"" + std::string(text) + "\" is not FIELD OP VALUE with OP one of = != ~ < >";
    return false;
}

bool where_matches(const WhereClause &w, const UserRecord &r) {
    bool numeric = false;
    long long have = field_number(r, *w.field, numeric);
    // Precedes the numeric branch because probe is not set for ~.
    if (w.op == "~")
        return lower(field_value(r, *w.field)).find(lower(w.value)) != std::string::npos;
    int order;
    if (numeric) {
        long long want = field_number(w.probe, *w.field, numeric);
        order = have < want ? -1 : have > want ? 1 : 0;
    } else {
        // Text orders by character, so "10" sorts before "9".
        std::string a = lower(field_value(r, *w.field)), b = lower(w.value);
        order = a < b ? -1 : a > b ? 1 : 0;
    }
    if (w.op == "=") return order == 0;
    if (w.op == "!=") return order != 0;
    if (w.op == "<") return order < 0;
    return order > 0;
}
