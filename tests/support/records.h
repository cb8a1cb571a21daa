#pragma once
// Test fixtures for records: building records, user files and the board's status folders.

#include "userdb/user_record.h"

#include <string>
#include <vector>

// A good record as a board would write it: the new-user defaults with this name and user ID
// and fixed times, needing no fix-up.
UserRecord make_record(const std::string &name, uint32_t user_id);

// The 1024 bytes of a record.
std::string record_bytes(const UserRecord &record);

// A user file of these records followed by extra_bytes bytes of 0xEE (a partial record).
void write_user_file(const std::string &path, const std::vector<UserRecord> &records,
                     size_t extra_bytes = 0);

// Record n (1-based) of a file as it is on disk; a zeroed record when the file is too short.
UserRecord read_record_at(const std::string &path, unsigned n);

// ACTIVEnn.DAT in folder (ending with '/'): task nn has a caller online.
void write_active_marker(const std::string &folder, int task);

// LASTUSnn.DAT in folder holding the record of the user online on task nn.
void write_last_user(const std::string &folder, int task, const UserRecord &record);

// LASTUSnn.DAT in folder holding just these bytes (a short or odd status file).
void write_last_user_bytes(const std::string &folder, int task, const std::string &bytes);

// A task with a caller: its marker and its last-user record.
void put_user_online(const std::string &folder, int task, const UserRecord &record);
