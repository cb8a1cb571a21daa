#pragma once
// The one access layer for record files: the user database, the save file and the board's
// status files. Opens with retries, reads and writes whole records by number into the two
// record buffers, applies the record fix-ups, and keeps changes of users who are online
// from being written.
//
// A record file is a plain sequence of 1024-byte UserRecords with no header:
//
// Offset              Size   Contents
// 0                   1024   record 1
// (n - 1) * 1024      1024   record n
// record_count * 1024 < 1024 a trailing partial record: never counted, never written
//
// Status folder of the board (config.status_path):
//
// Name           Contents
// ACTIVEnn.DAT   marker: task nn has a caller online (contents unused)
// LASTUSnn.DAT   one UserRecord: the user online on task nn

#include "userdb/user_record.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Program;
struct StoreState;
struct UserRecord;

// Where record n starts, as the seek that reaches it: whence is SEEK_SET or SEEK_END.
struct RecordSeek {
    int whence;
    int64_t offset;
};

// The seek for record n (n >= 1) of the file behind handle: records in the upper half of an
// exactly sized user database are reached from the end, everything else from the start.
RecordSeek record_position(const StoreState &store, int handle, uint16_t n);

// Opens path with the DOS_* mode and permission bits, trying attempts times 500 ms apart.
// With count the file is the user database: it becomes store.db_handle and is measured.
// Returns the handle, or -1 after the failure message (or ends through fatal_code if not 0).
int open_with_retry(Program &prog, const char *path, int mode, int permission, int attempts,
                    int fatal_code, bool count);

// Closes the user database when it is open and marks it closed. False, after "Error Closing
// %s%s! ", when the close failed: records written through it may not have reached the file.
bool close_database(Program &prog);

// Reads record n into record_buffer, applies every fix-up and sets record_dirty by them.
void read_record(Program &prog, int handle, uint16_t n);
// Bulk passes: reads up to count records from record n on with one large read into records
// (no fix-ups); returns how many whole records came. A failed seek reports code 12 and gives 0.
int read_record_block(Program &prog, int handle, uint16_t n, UserRecord *records, int count);
// Puts record n, as read from handle by read_record_block, into record_buffer exactly as
// read_record would have read it: every fix-up, record_dirty set by them.
void take_record(Program &prog, int handle, uint16_t n, const UserRecord &record);
// Bulk passes: writes count records as records n on with one write; a short write closes the
// file and ends through code 3.
void write_record_block(Program &prog, int handle, uint16_t n, const UserRecord *records,
                        int count);
// Writes record_buffer as record n when it (or a fix-up) changed it; clears record_dirty.
void write_record(Program &prog, int handle, uint16_t n);
// Before a changed record_buffer is written as the record it was read from, the record is
// read again: whatever the board wrote to it meanwhile is merged in field by field, so a
// caller's new counters survive the operator's edit. A field both sides changed keeps the
// operator's value and is named in board_changed_note.

// Shows once, on the status line, the fields that the last write-back took from the operator
// although the board had changed them too; true when there were any.
bool show_board_changes(Program &prog);

// Records of one file read ahead in blocks, for the passes that go through the database in
// record order (find, verify, report): one transfer serves many records.
struct RecordReadAhead {
    struct FreeBlock {
        void operator()(UserRecord *p) const;
    };
    // Records first .. first + count - 1 as last read, page-aligned: the kernel copies into an
    // aligned buffer markedly faster.
    std::unique_ptr<UserRecord[], FreeBlock> block;
    uint32_t capacity = 0;         // records block has room for
    UserRecord single;             // where one record at a time is read when no block can be had
    UserRecord *records = nullptr; // block, or &single
    uint32_t first = 0;            // 0: nothing read yet
    uint32_t count = 0;
};

// read_record through a read-ahead: record n into record_buffer with every fix-up, from the
// block holding it, reading a new block of records n onwards (within record_count) when it
// holds none. A short read or a failed seek is handled as in read_record.
void read_record_ahead(Program &prog, RecordReadAhead &ahead, int handle, uint16_t n);
// Reads the block of records from n on (up to 256, within record_count) into ahead; false when
// record n could not be read (the failure is handled as in read_record).
bool fill_read_ahead(Program &prog, RecordReadAhead &ahead, int handle, uint16_t n);
// Record n as the read-ahead holds it, before its fix-ups (which touch no text, key or
// privilege field), for looking at a record without taking it; null when it could not be read.
// Inline: the passes over every record take each one through here.
inline const UserRecord *peek_record_ahead(Program &prog, RecordReadAhead &ahead, int handle,
                                           uint16_t n) {
    bool held = ahead.first != 0 && n >= ahead.first && n - ahead.first < ahead.count;
    if (!held && !fill_read_ahead(prog, ahead, handle, n)) return nullptr;
    return &ahead.records[n - ahead.first];
}
// Writes a changed current record back unless its user is online on a board task, in which
// case the change is dropped (record_dirty cleared) after the check's message.
void write_back(Program &prog);

// Reads record n into spare_record with every fix-up; record_dirty is left alone.
void read_spare_record(Program &prog, int handle, uint16_t n);
// Writes spare_record as record n, always; record_dirty is left alone.
void write_spare_record(Program &prog, int handle, uint16_t n);

// 1 when record_buffer may be written, 0 when its user is online (changes are then dropped)
// or a status file cannot be read.
int user_online_check(Program &prog);
// 0 when nobody is online on any task; otherwise reports it and returns 14, or ends the run
// with code 8 in a batch zap or sort.
int any_user_online(Program &prog);
// The test of any_user_online without its report: true when a task has a caller online.
bool someone_online(Program &prog);
