#pragma once
// Child programs: the board's index program, the command interpreter and the viewer's TYPE
// command line, each started and waited for. A plain start-and-wait: nothing is swapped out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct Program;

// Keeps the swap directory: SWAPDIR when set, else directory, else TEMP, else TMP.
void set_swap_directory(Program &prog, const char *directory, int swap_types);

// Runs the program at program_path (a DOS or Linux path; a bare name is looked for in the
// current folder, then in PATH) with args (args[0] is the child's own name) and env (KEY=VALUE;
// empty means our own environment) and waits. A file Linux cannot start (not ELF, not a "#!"
// script, or not executable) runs as "$DARO_DOS_RUNNER program args[1..]" when that variable
// is set (its value split at blanks, no shell). With stdout_to_null the child's standard output
// is the null device (ours is never redirected, so it cannot be left there). Returns the exit
// code (0 and up), or -1 when the program cannot be started.
int run_program(const std::string &program_path, const std::vector<std::string> &args,
                const std::vector<std::string> &env, bool stdout_to_null = false);

// Runs a command line through the command interpreter and waits; returns its exit code or -1.
// "TYPE file" is done here: the file is shown on standard output through type_filter_feed.
int run_command(const std::string &command_line);

// The TYPE filter: code page 437 text to UTF-8 for the terminal. Colour (SGR) and cursor
// sequences of ANSI pictures (ESC [ digits and ';' then m H f A B C D s u J K) pass; every
// other escape sequence and control character except CR, LF and TAB is dropped, a bare LF
// becomes CR LF, and Ctrl+Z ends the text as it does for DOS.
struct TypeFilter {
    int state = 0;         // 0 text, 1 after ESC, 2 inside ESC [, 3 ended by Ctrl+Z
    std::string sequence;  // the escape sequence collected so far
    bool after_cr = false; // the last byte written was CR
    bool coloured = false; // an SGR went out: reset the colours at the end
};

// Converts the next piece of a text, appending the terminal bytes to out.
void type_filter_feed(TypeFilter &filter, std::string_view text, std::string &out);
// Ends a text: appends the colour reset when colours were set.
void type_filter_finish(TypeFilter &filter, std::string &out);
