#pragma once
// Pieces of the demo board that mkdemo writes into a folder.

#include <string>

#include <cstdint>

constexpr uint32_t DEMO_USERS = 300;
constexpr uint64_t DEMO_SEED = 0x0DA20C0DE1990ULL;

// USER.DAT with `users` varied users (at least the demo's 300 hand-set ones), and their
// per-user .BBS/.GBS files. Names are distinct within the first 300; a larger board (the
// benchmark's) has the repeats that chance gives. The same seed gives the same users.
bool write_demo_users(const std::string &folder, std::string &error, uint32_t users = DEMO_USERS,
                      uint64_t seed = DEMO_SEED);

// The board's parameter file naming that user file, an empty status folder, and DARO.INI.
bool write_demo_settings(const std::string &folder, std::string &error);
