#pragma once
// Runs a program the way cron does: no terminal, standard input from /dev/null (or closed, or a
// given text), standard output and error captured, and a bound on how long it may take.

#include <functional>
#include <string>
#include <vector>

// What standard input the program gets.
enum class BatchInput { DevNull, Closed, Text };

struct BatchOptions {
    std::string path;              // the program to run
    std::vector<std::string> args; // its arguments (argv[0] is path)
    std::vector<std::string> env;  // "NAME=VALUE" sets or replaces, "NAME" removes
    std::string workdir;           // working folder ("" keeps ours)
    BatchInput input = BatchInput::DevNull;
    std::string input_text; // standard input when input is Text
    int timeout_ms = 10000; // then the program is killed
    // Above 0: the program's writes past this many bytes of any file fail (EFBIG), as on a
    // disk that is full there.
    long file_size_limit = 0;
    // Called with all standard output so far and the program's process id whenever more
    // output arrives, while the program runs.
    std::function<void(const std::string &out, int pid)> on_output;
};

struct BatchResult {
    int exit_code = -1;      // 128 + signal number when a signal ended it; -1 not started
    bool timed_out = false;  // killed because it ran past the bound
    std::string out;         // standard output
    std::string err;         // standard error
    std::string start_error; // why it could not be started ("" when it ran)
    // A summary for failure messages.
    std::string describe() const;
};

// Waits, at most timeout_ms, until process pid sleeps in a timed pause (nanosleep), as a
// program does between the attempts of an open that another holder refuses. False when it
// did not within the bound or has ended.
bool wait_for_timed_pause(int pid, int timeout_ms);

// Waits (at most timeout_ms) until process pid is blocked waiting for input (poll), as the
// program is in a key wait: keys typed from then on are read by that wait, not drained by the
// prompt before it. False when it never was.
bool wait_for_key_wait(int pid, int timeout_ms);

// Runs the program and waits for it, at most options.timeout_ms.
BatchResult run_batch(const BatchOptions &options);

// The environment a child gets: ours with the entries applied ("NAME=VALUE", "NAME" removes).
std::vector<std::string> environment_with(const std::vector<std::string> &entries);
