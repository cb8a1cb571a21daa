#pragma once
// Long passes over a record file: records read and written a block at a time (one system
// call per block instead of one per record), with the same fix-ups, record_dirty rules and
// fatal codes as read_record and write_record of the record store. The time slice is given
// back once per transfer, that is once per block.

#include "userdb/user_record.h"

#include <cstdint>
#include <vector>

struct FrameState;
struct Program;

// Records per block: 256 KiB moved per system call.
constexpr uint16_t PASS_BLOCK_RECORDS = 256;
// A writer with early_flush starts the disk writes behind the pass every this many bytes.
constexpr int64_t PASS_EARLY_FLUSH_BYTES = int64_t{8} << 20;

// Reads a file's records in ascending order, a block ahead.
struct PassReader {
    int handle = -1;
    uint32_t first = 0;            // record number of block[0]; 0 while nothing is held
    std::vector<UserRecord> block; // the records read ahead
};

// Writes a file's records, gathering runs of consecutive numbers into one write.
struct PassWriter {
    int handle = -1;
    uint32_t first = 0;              // record number of pending[0]
    std::vector<UserRecord> pending; // records not written yet
    // Records queued in place: a run of neighbours in a reader's block that follows pending
    // and is copied to it in one step.
    const UserRecord *borrowed = nullptr;
    uint32_t borrowed_count = 0;
    uint32_t written = 0; // records written to the file so far
    // For a file that is flushed to disk at the end: its data goes to disk while the pass
    // goes on, so the final flush finds most of it done.
    bool early_flush = false;
    int64_t unstarted_from = 0, unstarted_to = 0; // bytes written, not yet handed to the disk
    // Set by a caller that must clean up before the run ends: a failed write then sets failed
    // (and later records are dropped) instead of ending the run with code 3.
    bool hold_failure = false;
    bool failed = false;
    // A writer whose pending records must be in their file before this one writes: the save
    // file before a Fast zap writes over the database the records it removed.
    PassWriter *written_first = nullptr;
};

// Reads record n (ascending from one call to the next) into record_buffer as read_record
// does: every fix-up applied, record_dirty set by them. A short file ends the run (code 2).
void pass_read_record(Program &prog, PassReader &reader, uint16_t n);

// Record n of the pass in place in the reader's block, with every fix-up of read_record
// applied (changed: a fix-up changed it); valid while the reader holds that block. Saves the
// two copies of a record per pass step that record_buffer costs a pass over every record.
UserRecord &pass_record_in_place(Program &prog, PassReader &reader, uint16_t n, bool &changed);
// Whether the reader holds record n in its block (otherwise the next read replaces it).
bool pass_holds(const PassReader &reader, uint16_t n);

// Queues record as record n; a number that does not follow the pending run writes the run
// first. A short write ends the run (code 3).
void pass_queue_record(Program &prog, PassWriter &writer, uint16_t n, const UserRecord &record);
// The same for a record in a reader's block, taken from there later: pass_settle (or a write)
// must come before the reader leaves that block.
void pass_queue_in_place(Program &prog, PassWriter &writer, uint16_t n, const UserRecord &record);
// Copies the records queued in place to the writer's own pending records.
void pass_settle(PassWriter &writer);
// Writes record_buffer as record n as write_record does: only when it (or a fix-up) changed
// it; record_dirty is cleared.
void pass_write_record(Program &prog, PassWriter &writer, uint16_t n);
// Writes what is pending.
void pass_flush(Program &prog, PassWriter &writer);
// With early_flush: hands everything written so far to the disk without waiting (call
// after pass_flush, before the file's dos_flush).
void pass_start_disk_writes(PassWriter &writer);

// Progress step of a pass over count records: the percentage is shown when percent / step
// changes.
int progress_step(uint32_t count);
// Shows "%3i%%" in place after record r of count when its step changed since shown (-1 at
// the start of the pass). next (0 at the start) is the record at which to look again: the
// percentage is worked out once per hundredth of the pass, not at every record, and no value
// is skipped.
void show_progress(Program &prog, uint32_t r, uint32_t count, int step, int &shown, uint32_t &next);

// Whether a record of privilege passes the run's privilege filter (/P or the zap dialog): no
// filter passes everything, as does a filter without a mode.
bool privilege_selected(const FrameState &frame, uint8_t privilege);
