#pragma once
// The filters of `daroctl list --where`: one word FIELD OP VALUE, OP one of = != ~ < >.
// Text compares without regard to case (~ is a substring); times, privileges and numbers
// compare as values, VALUE read as set reads it.

#include "daroctl/field_values.h"

#include <string>
#include <string_view>

struct WhereClause {
    const FieldInfo *field = nullptr;
    std::string op;     // "=", "!=", "~", "<" or ">"
    std::string value;  // as given
    UserRecord probe{}; // value set into a record, for fields that compare as values
};

// Reads one clause; false with error saying what is wrong.
bool parse_where(std::string_view text, WhereClause &out, std::string &error);

// True when the record satisfies the clause.
bool where_matches(const WhereClause &w, const UserRecord &r);
