#pragma once
// Child processes: start a program and wait for it.

#include <string>
#include <vector>

// Runs path with argv (argv[0] is what the child sees as its own name) and env (KEY=VALUE
// entries; empty means our own environment) and waits. Returns the exit code (0 and up), or a
// negative value when the program cannot be started. stdout_to_null throws its output away.
int process_run(const std::string &path, const std::vector<std::string> &argv,
                const std::vector<std::string> &env, bool stdout_to_null = false);

// The command interpreter: COMSPEC when set, else SHELL, else /bin/sh.
std::string process_command_interpreter();

// Runs a command line through the command interpreter ("-c") and waits; the exit code or -1.
int process_run_shell(const std::string &command_line);

// The real path of the running executable ("" when unknown).
std::string process_executable_path();
