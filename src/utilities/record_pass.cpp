/*
 * Moves records between a file and memory a block at a time, paces a pass's progress display and
 * tests its privilege filter. Reads go through a PassReader, which refills its block from the
 * wanted record on when pass_holds says no. Writes go through a PassWriter: begin_queue decides
 * whether a number extends the queued run, which waits in pending or as a borrowed stretch of a
 * reader's block until pass_flush writes it with one call. A pass must end with pass_flush, since
 * queueing alone leaves the last run in memory.
 */
#include "utilities/record_pass.h"
#include "console/key_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/dos_file.h"
#include "program.h"

#include <algorithm>

namespace {

// Closes a record file after a failed transfer; the user database handle is forgotten.
void close_after_failure(Program &prog, int handle) {
    dos_close(handle);
    if (handle == prog.store.db_handle) prog.store.db_handle = -1;
}

// Fills the reader's block with the records from n on (as many as the file still holds, at
// most a block). Ends the run when record n itself is not there whole.
void fill_block(Program &prog, PassReader &reader, uint16_t n) {
    // Back to full size first: a short read near the end of the file may have shrunk the block.
    reader.block.resize(PASS_BLOCK_RECORDS);
    reader.first = n;
    int64_t at = int64_t{n - 1} * RECORD_SIZE;
    ssize_t got =
        dos_read_at(reader.handle, reader.block.data(), reader.block.size() * RECORD_SIZE, at);
    // An error counts as no records, and a partial record at the end of the file is dropped.
    size_t whole = got > 0 ? static_cast<size_t>(got) / RECORD_SIZE : 0;
    reader.block.resize(whole);
    release_time_slice(prog, 0);
    if (whole == 0) {
        reader.first = 0;
        close_after_failure(prog, reader.handle);
        fatal_exit(prog, EXIT_READ_RECORD);
    }
}

// Records queued and not written yet.
size_t queued(const PassWriter &writer) {
    return writer.pending.size() + writer.borrowed_count;
}

// Starts a new run at record n unless n follows the queued run, which is written first.
bool begin_queue(Program &prog, PassWriter &writer, uint16_t n) {
    if (n == 0) {
        close_after_failure(prog, writer.handle);
        fatal_exit(prog, EXIT_WRITE_RECORD);
        return false;
    }
    if (writer.failed) return false; // after a held failure the records are dropped
    // With first 10 and three records queued, 13 follows; 12 or 14 starts a new run.
    bool follows = queued(writer) > 0 && n == writer.first + queued(writer);
    // A full queue is written even when n follows it, so one write never exceeds a block.
    if (!follows || queued(writer) >= PASS_BLOCK_RECORDS) {
        pass_flush(prog, writer);
        if (writer.failed) return false;
        writer.first = n;
    }
    if (writer.pending.capacity() < PASS_BLOCK_RECORDS) writer.pending.reserve(PASS_BLOCK_RECORDS);
    return true;
}

} // namespace

bool pass_holds(const PassReader &reader, uint16_t n) {
    return reader.first != 0 && n >= reader.first && n < reader.first + reader.block.size();
}

UserRecord &pass_record_in_place(Program &prog, PassReader &reader, uint16_t n, bool &changed) {
    if (n == 0) {
        close_after_failure(prog, reader.handle);
        fatal_exit(prog, EXIT_READ_RECORD);
    }
    if (!pass_holds(reader, n)) fill_block(prog, reader, n);
    UserRecord &record = reader.block[n - reader.first];
    changed = normalize_record(record);
    return record;
}

void pass_read_record(Program &prog, PassReader &reader, uint16_t n) {
    if (n == 0) {
        close_after_failure(prog, reader.handle);
        fatal_exit(prog, EXIT_READ_RECORD);
        return;
    }
    if (!pass_holds(reader, n)) fill_block(prog, reader, n);
    StoreState &store = prog.store;
    // The fix-ups go to this copy; the reader's block keeps the record as it was read.
    store.record_buffer = reader.block[n - reader.first];
    store.record_dirty = normalize_record(store.record_buffer);
}

void pass_settle(PassWriter &writer) {
    if (writer.borrowed_count == 0) return;
    writer.pending.insert(writer.pending.end(), writer.borrowed,
                          writer.borrowed + writer.borrowed_count);
    writer.borrowed = nullptr;
    writer.borrowed_count = 0;
}

void pass_flush(Program &prog, PassWriter &writer) {
    pass_settle(writer);
    if (writer.pending.empty()) return;
    // Comes before this writer's own write, so the other file already has its records when this
    // one is overwritten.
    if (writer.written_first) pass_flush(prog, *writer.written_first);
    int64_t at = int64_t{writer.first - 1} * RECORD_SIZE;
    size_t bytes = writer.pending.size() * RECORD_SIZE;
    bool ok = dos_write_at(writer.handle, writer.pending.data(), bytes, at) ==
              static_cast<ssize_t>(bytes);
    if (!ok && writer.hold_failure) {
        writer.failed = true;
        writer.pending.clear();
        return;
    }
    if (!ok) {
        close_after_failure(prog, writer.handle);
        fatal_exit(prog, EXIT_WRITE_RECORD);
        return;
    }
    writer.written += static_cast<uint32_t>(writer.pending.size());
    writer.pending.clear();
    if (writer.early_flush) {
        // One range of bytes not yet handed to the disk; a write apart from it starts it.
        int64_t end = at + static_cast<int64_t>(bytes);
        // A write that touches or overlaps the range extends it: after bytes 0 to 1000, one at
        // 1000 joins and one at 1500 is apart.
        bool apart = at > writer.unstarted_to || end < writer.unstarted_from;
        if (writer.unstarted_to > writer.unstarted_from && apart) pass_start_disk_writes(writer);
        // Tested again because the call above may have emptied the range; taking the minimum with
        // its zero start would stretch it back to the start of the file.
        bool empty = writer.unstarted_to <= writer.unstarted_from;
        writer.unstarted_from = empty ? at : std::min(writer.unstarted_from, at);
        writer.unstarted_to = empty ? end : std::max(writer.unstarted_to, end);
        if (writer.unstarted_to - writer.unstarted_from >= PASS_EARLY_FLUSH_BYTES)
            pass_start_disk_writes(writer);
    }
    release_time_slice(prog, 0);
}

void pass_start_disk_writes(PassWriter &writer) {
    if (writer.unstarted_to > writer.unstarted_from)
        dos_start_flush(writer.handle, writer.unstarted_from,
                        writer.unstarted_to - writer.unstarted_from);
    writer.unstarted_from = writer.unstarted_to = 0;
}

void pass_queue_record(Program &prog, PassWriter &writer, uint16_t n, const UserRecord &record) {
    if (!begin_queue(prog, writer, n)) return;
    // Borrowed records have lower numbers than this one, so they must enter pending before it.
    pass_settle(writer);
    writer.pending.push_back(record);
}

void pass_queue_in_place(Program &prog, PassWriter &writer, uint16_t n, const UserRecord &record) {
    if (!begin_queue(prog, writer, n)) return;
    // begin_queue has checked the number; this checks that the record also lies right behind the
    // borrowed run in memory. After a flush nothing is borrowed, so a new run starts below.
    if (writer.borrowed_count > 0 && &record == writer.borrowed + writer.borrowed_count) {
        writer.borrowed_count++;
        return;
    }
    pass_settle(writer);
    writer.borrowed = &record;
    writer.borrowed_count = 1;
}

void pass_write_record(Program &prog, PassWriter &writer, uint16_t n) {
    StoreState &store = prog.store;
    if (normalize_record(store.record_buffer, false)) store.record_dirty = true;
    // A skipped record leaves a gap in the numbers, so the next one queued starts a new run.
    if (!store.record_dirty) return;
    pass_queue_record(prog, writer, n, store.record_buffer);
    // Cleared once the record is queued, which can be well before it reaches the file.
    store.record_dirty = false;
}

// Short passes get coarse steps: 24 allows only the five values 0 to 4 of percent / step.
int progress_step(uint32_t count) {
    if (count < 100) return 24;
    if (count < 200) return 19;
    if (count < 300) return 13;
    if (count < 400) return 9;
    if (count < 500) return 4;
    if (count < 600) return 2;
    return 1;
}

void show_progress(Program &prog, uint32_t r, uint32_t count, int step, int &shown,
                   uint32_t &next) {
    // The last record is looked at even before next is reached, so the pass can end on 100.
    if (count == 0 || (r < next && r != count)) return;
    // The percentage changes at most once in count / 100 records.
    next = r + std::max(1u, count / 100);
    // The remaining share rounds down, so the percentage rounds up: of 1000 records, record 1
    // gives 100 - 99 = 1 and record 991 already gives 100. r must not exceed count, as the
    // subtraction is unsigned.
    int percent = static_cast<int>(100 - (count - r) * 100 / count);
    if (percent / step == shown) return;
    shown = percent / step;
    con_progress(prog, percent);
}

bool privilege_selected(const FrameState &frame, uint8_t privilege) {
    uint8_t x = frame.priv_filter;
    if (x == 0) return true;
    // The filter's own level passes in all three modes; if several mode flags are set, the first
    // one tested decides.
    if (frame.run_flags & RUN_PRIV_AND_BELOW) return privilege <= x;
    if (frame.run_flags & RUN_PRIV_ONLY) return privilege == x;
    if (frame.run_flags & RUN_PRIV_AND_ABOVE) return privilege >= x;
    return true;
}
