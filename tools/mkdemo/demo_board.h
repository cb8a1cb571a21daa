#pragma once
// Pieces of the demo board that mkdemo writes into a folder.

#include <string>

// USER.DAT with a few hundred varied users, and their per-user .BBS/.GBS files.
bool write_demo_users(const std::string &folder, std::string &error);

// The board's parameter file naming that user file, an empty status folder, and DARO.INI.
bool write_demo_settings(const std::string &folder, std::string &error);
