#pragma once
// State of the record store: the two record buffers and the open user database.

#include "userdb/user_record.h"
#include <cstdint>

struct StoreState {
    UserRecord record_buffer = {}; // the current record, shown and edited
    UserRecord spare_record = {};  // the other record of a swap, save-file and status records
    int db_handle = -1;            // the user database, or -1 when closed
    int64_t db_length = 0;         // byte length measured at the last counting open
    uint16_t record_count = 0;     // db_length / 1024
    uint16_t current_record = 0;   // 1-based number of the record in record_buffer
    bool record_dirty = false;     // record_buffer differs from what is stored
    bool index_needed = false;     // the board's index must be rebuilt
};
