#pragma once
// State of the record store: the two record buffers and the open user database.

#include "userdb/user_record.h"
#include <cstdint>
#include <string>

struct StoreState {
    UserRecord record_buffer = {}; // the current record, shown and edited
    UserRecord spare_record = {};  // the other record of a swap, save-file and status records
    int db_handle = -1;            // the user database, or -1 when closed
    int64_t db_length = 0;         // byte length measured at the last counting open
    uint16_t record_count = 0;     // db_length / 1024
    uint16_t current_record = 0;   // 1-based number of the record in record_buffer
    bool record_dirty = false;     // record_buffer differs from what is stored
    bool index_needed = false;     // the board's index must be rebuilt
    bool db_exclusive = false;     // the user database is open deny-all (bulk work): nobody
                                   // else can write it meanwhile

    // What the user database held for record_buffer when it was read, before the fix-ups: a
    // write-back compares the disk with it and keeps what the board wrote meanwhile.
    UserRecord read_image = {};
    uint16_t read_image_record = 0;    // its record number; 0 when record_buffer was not read
    int read_image_handle = -1;        // the handle it was read through
    std::string board_changed_note;    // fields the board changed that the operator's values
                                       // replaced at the last write-back; shown, then cleared
    uint16_t board_changed_record = 0; // the record of that write-back
};
