#pragma once
// Child processes: start a program and wait for it.

#include <string>
#include <vector>

// Runs path with argv (argv[0] is what the child sees as its own name; empty means path) and
// env (KEY=VALUE entries; empty means our own environment) and waits. Returns the exit code
// (0 and up; 128 + the signal for a child killed by one), or a negative value when the
// program cannot be started. stdout_to_null throws its output away. While the child runs this
// program ignores the interrupt and quit keys, as system() does; the child gets them back.
int process_run(const std::string &path, const std::vector<std::string> &argv,
                const std::vector<std::string> &env, bool stdout_to_null = false);

// The command interpreter: COMSPEC when set, else SHELL, else /bin/sh.
std::string process_command_interpreter();

// Runs a command line through the command interpreter ("-c") and waits; the exit code or -1.
int process_run_shell(const std::string &command_line);

// The real path of the running executable ("" when unknown).
std::string process_executable_path();

// True when path is a program Linux can start itself: an executable regular file that is an
// ELF binary or a script starting with "#!".
bool process_is_native_executable(const std::string &path);

// The executable file a command name stands for through PATH, as execvp would find it; a name
// with a '/' is returned as it is; "" when there is none.
std::string process_search_path(const std::string &name);
