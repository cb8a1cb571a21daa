// Expiration reset: one pass over the shared database, reading a block at a time and writing
// only the records it changes (from the block itself, without a copy per record).
#include "utilities/expiration_reset.h"
#include "console/screen_output.h"
#include "program.h"
#include "utilities/record_pass.h"

#include <cstdint>

namespace {

constexpr uint32_t SECONDS_PER_DAY = 86400;
constexpr uint32_t TOLERANCE_SECONDS = 3600; // a date this close to the target stays

// Whether the record's expiration date needs the reset, and the date it gets.
bool reset_target(const Program &prog, const UserRecord &record, uint32_t &target) {
    if (!(record.expire_flags & EXPIRE_BY_DATE)) return false;
    uint32_t days = static_cast<uint32_t>(static_cast<int32_t>(prog.frame.expire_days));
    target = static_cast<uint32_t>(record.last_call) + days * SECONDS_PER_DAY;
    uint32_t date = static_cast<uint32_t>(record.expire_date);
    uint32_t off = target > date ? target - date : date - target;
    if ((prog.frame.run_flags & RUN_EXPIRE_PLUS) && date >= target) off = 0;
    return off > TOLERANCE_SECONDS;
}

} // namespace

void reset_expirations(Program &prog) {
    if (prog.frame.expire_days < 1) {
        con_printf(prog, "No Expiration Day Count! ");
        return;
    }
    StoreState &store = prog.store;
    uint16_t count = store.record_count;
    int step = progress_step(count);
    con_printf(prog, "Checking Expiration Dates... ");
    PassReader reader;
    reader.handle = store.db_handle;
    PassWriter writer;
    writer.handle = store.db_handle;
    uint32_t updated = 0;
    int shown = -1;
    uint32_t next_shown = 0;
    for (uint32_t r = 1; r <= count; r++) {
        uint16_t n = static_cast<uint16_t>(r);
        show_progress(prog, r, count, step, shown, next_shown);
        // The records are written from the reader's block: taken from it before it moves on.
        if (!pass_holds(reader, n)) pass_settle(writer);
        bool dirty = false;
        UserRecord &record = pass_record_in_place(prog, reader, n, dirty);
        if (!privilege_selected(prog.frame, record.privilege)) continue;
        uint32_t target = 0;
        if (reset_target(prog, record, target)) {
            record.expire_date = static_cast<int32_t>(target);
            dirty = true;
            updated++;
        }
        if (normalize_record(record, false)) dirty = true;
        if (dirty) pass_queue_in_place(prog, writer, n, record);
    }
    pass_flush(prog, writer);
    store.record_dirty = false; // record_buffer holds the last record, not current_record's
    con_printf(prog, "%u record%s updated. ", updated, updated == 1 ? "" : "s");
}
