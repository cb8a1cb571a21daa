#include "startup_bench.h"

#include "platform/cp437.h"
#include "platform/process.h"

#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int COLUMNS = 80, ROWS = 25;
constexpr int START_LIMIT_MS = 10000; // a run that shows no record screen by then failed
constexpr int END_LIMIT_MS = 3000;    // for the run to end after SIGTERM, then SIGKILL

using Clock = std::chrono::steady_clock;

// The terminal's answers (cursor reports) go back to the program.
void answer_program(const char *bytes, size_t len, void *user) {
    int master = *static_cast<int *>(user);
    while (len > 0) {
        ssize_t n = write(master, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        len -= static_cast<size_t>(n);
    }
}

// Row 1 of the emulated screen as code page 437 text.
std::string top_row(VTermScreen *screen) {
    std::string row;
    for (int x = 0; x < COLUMNS; x++) {
        VTermScreenCell cell{};
        VTermPos pos{0, x};
        vterm_screen_get_cell(screen, pos, &cell);
        int c = cell.chars[0] == 0 ? ' ' : cp437_from_unicode(cell.chars[0]);
        row += static_cast<char>(c < 0 ? '?' : c);
    }
    return row;
}

// True when the top row shows the record screen of record 1.
bool record_screen_shown(VTermScreen *screen) {
    std::string top = top_row(screen);
    return top.find("Record:") != std::string::npos && top.find(" 1 of ") != std::string::npos;
}

// Ends the run started as pid: SIGTERM (it ends as on a hang-up), SIGKILL when it lingers.
void end_run(pid_t pid, int master) {
    kill(pid, SIGTERM);
    Clock::time_point limit = Clock::now() + std::chrono::milliseconds(END_LIMIT_MS);
    char buf[4096];
    while (Clock::now() < limit) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0) usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// One start-up of daro in board: seconds until record 1's screen shows, negative on failure.
double one_startup(const std::string &board, const std::string &daro) {
    VTerm *vt = vterm_new(ROWS, COLUMNS);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    int master = -1;
    vterm_output_set_callback(vt, answer_program, &master);

    struct winsize ws = {};
    ws.ws_row = ROWS;
    ws.ws_col = COLUMNS;
    Clock::time_point start = Clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (chdir(board.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        setenv("DARO_DRIVE_C", board.c_str(), 1);
        setenv("OPUS", "C:\\OPUS.PRM", 1);
        setenv("TZ", "EST5EDT", 1);
        setenv("DARO_PAUSE_SCALE", "0", 1);
        execl(daro.c_str(), daro.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    double seconds = -1;
    if (pid > 0) {
        Clock::time_point limit = start + std::chrono::milliseconds(START_LIMIT_MS);
        char buf[8192];
        while (Clock::now() < limit) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t n = read(master, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // the program ended without its record screen
            vterm_input_write(vt, buf, static_cast<size_t>(n));
            if (record_screen_shown(screen)) {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
        }
        end_run(pid, master);
    }
    if (master >= 0) close(master);
    vterm_free(vt);
    return seconds;
}

} // namespace

double startup_seconds(const std::string &board, int runs) {
    // An installed copy, as on a board: its configuration is the board's DARO.INI.
    std::string built = std::filesystem::path(process_executable_path()).parent_path() / "daro";
    std::string daro = board + "daro";
    std::error_code ec;
    std::filesystem::copy_file(built, daro, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return -1;
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        double t = one_startup(board, daro);
        if (t < 0) return -1;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
