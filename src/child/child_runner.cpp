#include "child/child_runner.h"

#include "platform/cp437.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/text_case.h"
#include "program.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { FILTER_TEXT, FILTER_ESC, FILTER_CSI, FILTER_ENDED };

// The longest escape sequence passed on; longer ones are dropped whole.
constexpr size_t MAX_SEQUENCE = 32;

// The value of an environment variable, or "" when unset.
std::string env_value(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Splits a text at blanks (spaces and tabs) into words.
std::vector<std::string> split_blanks(const std::string &text) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// The Linux file a program path names: a DOS or Linux path mapped, a bare name from the
// current folder or else PATH; "" when there is no such file.
std::string resolve_program(const std::string &program_path) {
    if (program_path.empty()) return "";
    MappedPath m = map_dos_path(program_path);
    if (m.ok && dos_exists(program_path)) return m.path;
    if (program_path.find_first_of("/\\:") == std::string::npos)
        return process_search_path(program_path);
    return "";
}

// True when a complete escape sequence ("ESC [ params final") may reach the terminal: colours,
// cursor position and movement, cursor save and restore, erasing the screen or the line.
bool sequence_allowed(const std::string &seq) {
    char final = seq.back();
    if (!std::strchr("mHfABCDsuJK", final)) return false;
    for (size_t i = 2; i + 1 < seq.size(); i++)
        if (!std::isdigit(static_cast<unsigned char>(seq[i])) && seq[i] != ';') return false;
    // Erasing the screen is part of ANSI pictures; "3J" (erase the scroll-back) is not.
    return final != 'J' || seq.size() == 3 || (seq.size() == 4 && seq[2] <= '2');
}

// Handles one byte of plain text.
void filter_text(TypeFilter &f, unsigned char c, std::string &out) {
    if (c == 0x1A) {
        f.state = FILTER_ENDED;
        return;
    }
    if (c == 0x1B) {
        f.state = FILTER_ESC;
        f.sequence.assign(1, static_cast<char>(c));
        return;
    }
    if (c == '\n') {
        out += f.after_cr ? "\n" : "\r\n";
    } else if (c == '\r' || c == '\t') {
        out += static_cast<char>(c);
    } else if (c >= 0x20) {
        char utf8[4];
        out.append(utf8, static_cast<size_t>(cp437_utf8(c, utf8)));
    } else {
        return; // other control characters are dropped and change nothing
    }
    f.after_cr = c == '\r';
}

// Handles one byte inside an escape sequence.
void filter_sequence(TypeFilter &f, unsigned char c, std::string &out) {
    if (f.state == FILTER_ESC) {
        if (c == '[') {
            f.sequence += '[';
            f.state = FILTER_CSI;
        } else {
            f.state = FILTER_TEXT; // ESC and the byte after it are dropped
            if (c < 0x20) filter_text(f, c, out);
        }
        return;
    }
    if (c >= 0x20 && c <= 0x3F) { // parameter and intermediate bytes
        if (f.sequence.size() < MAX_SEQUENCE + 1) f.sequence += static_cast<char>(c);
        return;
    }
    f.state = FILTER_TEXT;
    if (c >= 0x40 && c <= 0x7E) {
        f.sequence += static_cast<char>(c);
        if (f.sequence.size() <= MAX_SEQUENCE && sequence_allowed(f.sequence)) {
            out += f.sequence;
            f.coloured = f.coloured || c == 'm';
        }
        return;
    }
    filter_text(f, c, out); // a broken sequence is dropped; the byte counts as text
}

// Shows a file on standard output through the TYPE filter; 0, or 1 when it cannot be read.
int type_file(const std::string &name) {
    int fd = dos_open(name, DOS_READ | DOS_BINARY | DOS_DENY_NONE, 0);
    if (fd < 0) return 1;
    TypeFilter filter;
    std::string out;
    char buf[4096];
    ssize_t n;
    while (filter.state != FILTER_ENDED && (n = dos_read(fd, buf, sizeof(buf))) > 0) {
        out.clear();
        type_filter_feed(filter, std::string_view(buf, static_cast<size_t>(n)), out);
        dos_write(1, out.data(), out.size());
    }
    dos_close(fd);
    out.clear();
    type_filter_finish(filter, out);
    dos_write(1, out.data(), out.size());
    return 0;
}

// The file name of a "TYPE name" command line, or "" when the line is something else.
std::string type_argument(const std::string &line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.size() - start < 5) return "";
    for (size_t i = 0; i < 4; i++)
        if (upper_char(static_cast<unsigned char>(line[start + i])) != "TYPE"[i]) return "";
    if (line[start + 4] != ' ' && line[start + 4] != '\t') return "";
    size_t from = line.find_first_not_of(" \t", start + 4);
    if (from == std::string::npos) return "";
    size_t to = line.find_last_not_of(" \t");
    std::string name = line.substr(from, to - from + 1);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

} // namespace

void set_swap_directory(Program &prog, const char *directory, int swap_types) {
    std::string dir = env_value("SWAPDIR");
    if (dir.empty() && directory) dir = directory;
    if (dir.empty()) dir = env_value("TEMP");
    if (dir.empty()) dir = env_value("TMP");
    prog.child.swap_directory = dir;
    prog.child.swap_types = swap_types;
}

int run_program(const std::string &program_path, const std::vector<std::string> &args,
                const std::vector<std::string> &env, bool stdout_to_null) {
    std::string path = resolve_program(program_path);
    if (path.empty()) return -1;
    std::vector<std::string> argv = args;
    if (argv.empty() || argv[0].empty()) {
        if (argv.empty()) argv.emplace_back();
        argv[0] = program_path;
    }
    std::fflush(nullptr);
    if (process_is_native_executable(path)) return process_run(path, argv, env, stdout_to_null);
    std::vector<std::string> runner = split_blanks(env_value("DARO_DOS_RUNNER"));
    if (runner.empty()) return -1;
    std::string runner_path = process_search_path(runner[0]);
    if (runner_path.empty()) return -1;
    runner.push_back(path);
    runner.insert(runner.end(), argv.begin() + 1, argv.end());
    int r = process_run(runner_path, runner, env, stdout_to_null);
    return r < 0 ? -1 : r;
}

int run_command(const std::string &command_line) {
    std::fflush(nullptr);
    std::string name = type_argument(command_line);
    if (!name.empty()) return type_file(name);
    return process_run_shell(command_line);
}

void type_filter_feed(TypeFilter &filter, std::string_view text, std::string &out) {
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (filter.state == FILTER_ENDED) return;
        if (filter.state == FILTER_TEXT)
            filter_text(filter, c, out);
        else
            filter_sequence(filter, c, out);
    }
}

void type_filter_finish(TypeFilter &filter, std::string &out) {
    if (filter.coloured) out += "\x1b[0m";
    filter.coloured = false;
    filter.sequence.clear();
    if (filter.state != FILTER_ENDED) filter.state = FILTER_TEXT;
}
