#pragma once
// Verify: finds suspicious and duplicate names, user IDs and phone numbers and marks them in
// the tag table.

#include "userdb/user_record.h"

#include <cstdint>
#include <vector>

struct Program;

// Which checks run (verify_marks).
constexpr int VERIFY_NAMES = 1;
constexpr int VERIFY_IDS = 2;
constexpr int VERIFY_PHONES = 4;
constexpr int VERIFY_ALL = VERIFY_NAMES | VERIFY_IDS | VERIFY_PHONES;

// Checks every record, marks the suspicious ones and moves to the first of them.
void verify_database(Program &prog);

// The findings of the checks over records in record order, without a screen: one byte per
// record with TAG_BIT and the MARK_* bit of each problem found, as verify_database leaves them
// in the tag table. The name check reads the alias in alias mode.
std::vector<uint8_t> verify_marks(const std::vector<UserRecord> &records, bool alias_mode,
                                  int checks);
