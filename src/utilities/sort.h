#pragma once
// Sort: puts a range of records in order by a primary and a secondary key. The range is read
// into one table of short key extracts, sorted there, and the records are then moved on disk
// either in place (only the records that move) or by copying the whole database into a work
// file that replaces it in one rename.

#include <cstddef>
#include <cstdint>

struct Program;
struct FrameState;
struct UserRecord;

// Sort key codes: one bit per key; SORT_DESCENDING set means "Descending".
constexpr uint16_t SORT_PRIVILEGE = 0x0001;
constexpr uint16_t SORT_FIRST_NAME = 0x0002;
constexpr uint16_t SORT_LAST_NAME = 0x0004;
constexpr uint16_t SORT_CITY = 0x0008;
constexpr uint16_t SORT_PHONE = 0x0040;
constexpr uint16_t SORT_FIRST_ALIAS = 0x0080;
constexpr uint16_t SORT_LAST_ALIAS = 0x0100;
constexpr uint16_t SORT_CALLS = 0x0200;
constexpr uint16_t SORT_BIRTHDAY = 0x0800;
constexpr uint16_t SORT_LAST_CALL = 0x1000;
constexpr uint16_t SORT_DESCENDING = 0x8000;

// The sort table's limit: n entries of 28 bytes must stay below this.
constexpr size_t SORT_TABLE_LIMIT = 65400;

// One record of the range in the sort table (28 bytes).
//
// Offset Size Field
// 0      2    former: the record's number when read; travels with the entry
// 2      2    source: the record whose contents belong at the entry's position
// 4      12   key1: primary key, 11 bytes of contents and a 0
// 16     12   key2: secondary key, the same form
struct SortEntry {
    uint16_t former;
    uint16_t source;
    uint8_t key1[12];
    uint8_t key2[12];
};
static_assert(sizeof(SortEntry) == 28);

// The key of a key letter of the dialog and of /O (P N C H A # B T); first picks the first
// name or alias part for N and A. 0 for any other letter.
uint16_t sort_key_of_letter(int letter, bool first);

// The name in the batch banner of a key word ("?" for none of the key bits).
const char *sort_key_name(uint16_t code);

// The first and the last part of a name field (size 36 for the name, 32 for the alias), each
// NUL-terminated in a buffer of 37 bytes.
void name_parts(const char *field, size_t size, char *first_part, char *last_part);

// Fills key (12 bytes) for key word code from record; other is the sort's other key word (it
// decides the key of a one-word name under a last-part code). alias_mode exchanges the name and
// alias fields.
void build_sort_key(const UserRecord &record, uint16_t code, uint16_t other, bool alias_mode,
                    uint8_t *key);

// Compares two keys of key word code: negative when x belongs before y.
int compare_sort_keys(uint16_t code, const uint8_t *x, const uint8_t *y);

// The compare of the sort: by key1 under sort_primary, then key2 under sort_secondary.
int compare_sort_entries(const FrameState &frame, const SortEntry &x, const SortEntry &y);

// The compare that shell_sort calls: > 0 means x belongs after y.
using SortCompare = int (*)(const Program &prog, const void *x, const void *y);

// Sorts count elements of size bytes in place with the 3h+1 gap series; prints a spinner per
// pass and gives time slices away. Not stable.
void shell_sort(Program &prog, void *table, size_t count, size_t size, SortCompare compare);

// Sorts records sort_start to sort_end by sort_primary and sort_secondary (batch), or asks for
// the keys and the range (interactive).
void sort_database(Program &prog);
