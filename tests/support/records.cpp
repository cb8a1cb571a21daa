/*
 * Builds user records and writes them into the user files and status files that tests start from.
 * Records reach the disk as their raw memory image through record_bytes, and read_record_at copies
 * that image back, so both directions depend on the same struct layout. The status-file writers
 * share one naming helper, and put_user_online combines two of them.
 */
#include "support/records.h"
#include "support/test_program.h"

#include <cstdio>
#include <cstring>

UserRecord make_record(const std::string &name, uint32_t user_id) {
    Program scratch; // new_user_record marks its program's record changed: not ours
    UserRecord r;
    new_user_record(scratch, r);
    r.first_call = 600000000;
    r.last_call = 700000000;
    r.user_id = user_id;
    set_field_text(r.name, name);
    return r;
}

std::string record_bytes(const UserRecord &record) {
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

void write_user_file(const std::string &path, const std::vector<UserRecord> &records,
                     size_t extra_bytes) {
    std::string bytes;
    for (const UserRecord &r : records)
        bytes += record_bytes(r);
    bytes += std::string(extra_bytes, '\xEE');
    write_file(path, bytes);
}

UserRecord read_record_at(const std::string &path, unsigned n) {
    UserRecord r = {};
    std::string bytes = read_file(path);
    // Records lie back to back, so with 1024-byte records n = 3 starts at byte 2048. For n = 0 the
    // unsigned subtraction wraps, and the n >= 1 test below keeps that offset from being used.
    size_t start = (n - 1) * sizeof r;
    if (n >= 1 && bytes.size() >= start + sizeof r) std::memcpy(&r, bytes.data() + start, sizeof r);
    return r;
}

// Name of a status file of a task: prefix ACTIVE or LASTUS, two-digit task, ".DAT".
static std::string status_name_of(const std::string &folder, const char *prefix, int task) {
    char name[32];
    // Task 7 gives "07", as in ACTIVE07.DAT; the folder is prepended as it stands, without a
    // separator.
    std::snprintf(name, sizeof name, "%s%2.2d.DAT", prefix, task);
    return folder + name;
}

void write_active_marker(const std::string &folder, int task) {
    write_file(status_name_of(folder, "ACTIVE", task), "");
}

void write_last_user(const std::string &folder, int task, const UserRecord &record) {
    write_file(status_name_of(folder, "LASTUS", task), record_bytes(record));
}

void write_last_user_bytes(const std::string &folder, int task, const std::string &bytes) {
    write_file(status_name_of(folder, "LASTUS", task), bytes);
}

void put_user_online(const std::string &folder, int task, const UserRecord &record) {
    write_active_marker(folder, task);
    write_last_user(folder, task, record);
}
