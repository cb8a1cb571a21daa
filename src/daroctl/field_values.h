#pragma once
// Fields of a user record as text, for scripts: each named as in the record layout, written in
// one canonical form (UTF-8 text, decimal numbers, ISO 8601 times with their UTC offset,
// privilege and help-level names, key letters, hex for raw bytes) and read back from it, so
// that a record's fields and its rest (record_rest) give back the same 1024 bytes.

#include "userdb/user_record.h"

#include <string>
#include <string_view>
#include <vector>

// How a field is written as text.
enum class FieldKind {
    TEXT,       // a NUL-terminated text field, code page 437 in the record
    FIXED_TEXT, // a text that may fill its field without a NUL (oec_file, signature)
    UNSIGNED,   // a little-endian unsigned number
    SIGNED,     // a little-endian signed number
    TIME,       // seconds since 1970; 0 is none
    PRIVILEGE,  // a privilege code, by name
    KEYS,       // 32 key or section bits, as their letters
    HELP,       // a help-level code, by name
    HEX,        // raw bytes
};

// One field of the layout with its text form.
struct FieldInfo {
    const RecordField *field;
    FieldKind kind;
};

// Every field in layout order.
const std::vector<FieldInfo> &all_fields();

// The field of a name (as in the layout, any case), or nullptr.
const FieldInfo *find_field(std::string_view name);

// The canonical text of a field (what export, list and set use).
std::string field_value(const UserRecord &r, const FieldInfo &f);

// The text the record screen shows for a field (what show prints).
std::string field_display(const UserRecord &r, const FieldInfo &f);

// Sets a field from its canonical text (numbers, names and dates in the forms the field
// editors take as well); false with error saying what the field accepts.
bool set_field_value(UserRecord &r, const FieldInfo &f, std::string_view text, std::string &error);

// The bytes of r that its field values do not carry (text after a field's NUL, say), as
// "offset:hex" patches separated by blanks; "" for a record its fields describe whole.
std::string record_rest(const UserRecord &r);

// Applies record_rest's patches to r; false with error when they are malformed.
bool apply_rest(UserRecord &r, std::string_view rest, std::string &error);

// Builds a record from (name, value) pairs and its rest, starting from all zero bytes; false
// with error naming the field, the value and what it accepts.
bool build_record(const std::vector<std::pair<std::string, std::string>> &values,
                  std::string_view rest, UserRecord &out, std::string &error);

// The numeric value a field compares by (times, privileges and numbers), with ok false for
// text and raw fields.
long long field_number(const UserRecord &r, const FieldInfo &f, bool &ok);
