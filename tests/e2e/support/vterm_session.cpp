/*
 * Runs a program on a pseudo-terminal and draws its output on a libvterm screen that tests can
 * read cell by cell. Output comes from master_ through read_available and feed into libvterm;
 * typed keys and libvterm's own answers gather in to_child_, from where flush_to_child writes them
 * to the program. No thread does this in the background: wait_until and wait_exit call pump, which
 * takes in output and notices the exit, so a test waits for something before it looks at the
 * screen. The screen is made before the fork and freed after the program has ended.
 */
#include "e2e/support/vterm_session.h"
#include "e2e/support/batch_run.h"
#include "platform/cp437.h"
#include "support/scratch_dir.h"

#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// PC colour number of each ANSI colour (and back: the mapping is its own inverse).
constexpr int PC_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// libvterm hands us what the terminal sends back (reports, typed keys).
void on_output(const char *bytes, size_t len, void *user) {
    static_cast<VtermSession *>(user)->queue_to_child(bytes, len);
}

// libvterm reports cursor visibility and shape and the alternate screen.
int on_termprop(VTermProp prop, VTermValue *value, void *user) {
    auto *session = static_cast<VtermSession *>(user);
    // VTermValue is a union, so the member that is read has to fit the property: boolean for the
    // two switches, number for the shape.
    if (prop == VTERM_PROP_CURSORVISIBLE || prop == VTERM_PROP_ALTSCREEN)
        session->note_termprop(prop, value->boolean != 0);
    else if (prop == VTERM_PROP_CURSORSHAPE)
        session->note_termprop(prop, value->number == VTERM_PROP_CURSORSHAPE_BLOCK);
    return 1;
}

// libvterm reports a bell.
int on_bell(void *user) {
    static_cast<VtermSession *>(user)->note_bell();
    return 1;
}

// The entries are positional: the property callback is the fourth and the bell the fifth, and
// libvterm skips null ones. libvterm keeps the address, so the table must outlive every session.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, on_termprop, on_bell, nullptr, nullptr, nullptr,
};

// Milliseconds left until deadline (0 when passed).
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A remainder under one millisecond truncates to 0 and counts as passed. The result is never
    // negative, because poll would take a negative timeout as waiting for ever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The child's environment: ours, with the terminal libvterm stands for (TERM, a UTF-8 locale,
// no forced character set), the size variables dropped and the test's entries applied. The
// locale is set here so that a machine without one (CI) sees the screen the tests expect.
std::vector<std::string> child_environment(const std::vector<std::string> &extra) {
    // Curses programs let LINES and COLUMNS override the size of the terminal, so inherited values
    // could contradict the window size given to forkpty.
    std::vector<std::string> entries{"LINES",        "COLUMNS",        "TERM=xterm-256color",
                                     "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "DARO_CHARSET"};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return environment_with(entries);
}

// A NULL-terminated array of pointers into strings, for exec.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    // The pointers lead into the strings themselves, so the vector must stay alive and unchanged
    // until execve has used them.
    std::vector<char *> out;
    for (std::string &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Writes a text to the child's standard error without the C library (after fork).
void child_say(const char *a, const char *b) {
    // Standard error is the pseudo-terminal here, so the message shows up on the session's screen
    // and in dump.
    ssize_t ignored = write(2, a, strlen(a));
    ignored = write(2, b, strlen(b));
    ignored = write(2, "\r\n", 2);
    (void)ignored;
}

// Number of characters of a UTF-8 text.
int utf8_length(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx and are left out: a two-byte character such as C3
    // A9 counts once.
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Bytes shown with C escapes, for failure output.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char buf[8];
        if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// Palette index of a libvterm colour: -1 default, -2 a 24-bit colour.
int palette_index(const VTermColor &color, bool is_default) {
    if (is_default) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    return -2;
}

} // namespace

std::string utf8_of(uint32_t ch) {
    std::string out;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x2550, a double horizontal line, splits into 2, 0x15
        // and 0x10 and becomes E2 95 90.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return out;
}

int CellView::pc_attr() const {
    auto pc_colour = [](int index, int fallback) {
        if (index == -1) return fallback;
        // Indexes above 15 and 24-bit colours have no PC equivalent; one such colour makes the
        // whole attribute -1.
        if (index < 0 || index > 15) return -1;
        return PC_OF_ANSI[index & 7] | (index & 8);
    };
    int f = pc_colour(fg, 7);
    int b = pc_colour(bg, 0);
    if (f < 0 || b < 0) return -1;
    // Bold is applied before the swap, so reverse carries the bright bit to the background: a bold
    // reversed cell in default colours goes from 15 on 0 to 0 on 15 and yields 0xF0.
    if (bold) f |= 8;
    if (reverse) std::swap(f, b);
    // The attribute has three bits for the background colour, so a bright background sets bit 7
    // just as blinking does. Bold ANSI red (1) on ANSI blue (4) becomes 12 on 1, that is 0x1C.
    return f | (b & 7) << 4 | ((b & 8) || blink ? 0x80 : 0);
}

int CellView::cp437() const {
    return cp437_from_unicode(ch);
}

VtermSession::VtermSession(const SessionOptions &options) {
    start(options);
}

VtermSession::~VtermSession() {
    // This comes first, because reap reads the program's last output through master_ into vt_.
    stop_child();
    if (master_ >= 0) close(master_);
    if (pidfd_ >= 0) close(pidfd_);
    if (vt_) vterm_free(vt_);
}

// Makes the screen, then forks the program onto the slave side of a new pseudo-terminal.
void VtermSession::start(const SessionOptions &options) {
    columns_ = options.columns;
    rows_ = options.rows;
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    // All strings are built before the fork, so that the child only has to set itself up and exec.
    std::vector<std::string> argv_s{options.path};
    argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_s = child_environment(options.env);
    std::vector<char *> argv = c_strings(argv_s);
    std::vector<char *> envp = c_strings(env_s);
    const char *workdir = options.workdir.empty() ? nullptr : options.workdir.c_str();

    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(columns_);
    int pid = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid < 0) {
        start_error_ = std::string("forkpty: ") + std::strerror(errno);
        master_ = -1;
        return;
    }
    if (pid == 0) {
        // Blocked and ignored signals survive execve, so whatever the test process has set for
        // itself is undone here before the program starts.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGCHLD, SIGHUP, SIGTERM})
            signal(sig, SIG_DFL);
        if (options.file_size_limit > 0 &&
            !limit_child_file_size(static_cast<rlim_t>(options.file_size_limit))) {
            child_say("cannot limit the file size", "");
            _exit(127);
        }
        if (workdir && chdir(workdir) != 0) {
            child_say("cannot enter ", workdir);
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        child_say("cannot execute ", argv[0]);
        _exit(127);
    }
    pid_ = pid;
    // Non-blocking, because read_available reads until EAGAIN and would otherwise hang as soon as
    // the program falls silent.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The descriptor becomes readable when the program ends, so poll can wait for output and exit
    // together. Where the kernel lacks the call the value is -1, and pump looks at short intervals
    // instead.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

void VtermSession::queue_to_child(const char *bytes, size_t len) {
    to_child_.append(bytes, len);
}

void VtermSession::note_termprop(int prop, bool value) {
    if (prop == VTERM_PROP_CURSORVISIBLE)
        cursor_visible_ = value;
    else if (prop == VTERM_PROP_ALTSCREEN)
        alt_screen_ = value;
    else if (prop == VTERM_PROP_CURSORSHAPE)
        cursor_block_ = value;
}

// Hands program output to the terminal, then sends back whatever the terminal answered.
void VtermSession::feed(const char *bytes, size_t len) {
    output_.append(bytes, len);
    vterm_input_write(vt_, bytes, len);
    // A program that asks the terminal something, such as the cursor position, may be waiting for
    // the answer, so it goes out at once.
    flush_to_child();
}

// Reads and shows everything the program has written so far, without waiting.
void VtermSession::read_available() {
    char buf[4096];
    while (!eof_) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            feed(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            eof_ = true; // EIO: no process holds the terminal any more
        }
    }
}

// Writes the queued keys and answers to the program, within a bound.
void VtermSession::flush_to_child() {
    auto deadline = Clock::now() + std::chrono::milliseconds(E2E_WAIT_MS);
    while (!to_child_.empty() && master_ >= 0 && !eof_) {
        ssize_t n = write(master_, to_child_.data(), to_child_.size());
        if (n > 0) {
            to_child_.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break; // the program is gone; nobody reads the keys
        if (ms_left(deadline) == 0) {
            ADD_FAILURE() << "the program does not read its input\n" << dump();
            break;
        }
        // The program's input is full: it may be stuck writing to us, so keep its output
        // flowing meanwhile (shown later, in order, by read_available).
        struct pollfd p = {master_, POLLOUT, 0};
        poll(&p, 1, std::min(ms_left(deadline), 100));
        if (p.revents & POLLIN) {
            char buf[4096];
            ssize_t got = read(master_, buf, sizeof buf);
            if (got > 0) {
                output_.append(buf, static_cast<size_t>(got));
                vterm_input_write(vt_, buf, static_cast<size_t>(got));
            }
        }
    }
    // Whatever could not be delivered is dropped, so that old keys do not come out ahead of those
    // of a later type or press.
    to_child_.clear();
}

// Collects the program's exit status once it has ended (waiting for it when block is set).
void VtermSession::reap(bool block) {
    // An ended child can be collected once; afterwards its number may belong to another process.
    if (exited_ || pid_ <= 0) return;
    int status = 0;
    pid_t got = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (got != pid_) return;
    exited_ = true;
    // As in a shell, exit status 3 stays 3 and death by SIGKILL (9) becomes 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Output written just before the end can still be in the terminal's buffer and belongs on the
    // screen.
    read_available();
}

void VtermSession::pump(int timeout_ms) {
    if (pid_ <= 0) return;
    struct pollfd fds[2];
    nfds_t count = 0;
    // Descriptors that have reported their end are left out: they stay ready, and poll would
    // return at once each time.
    if (!eof_) fds[count++] = {master_, POLLIN, 0};
    if (pidfd_ >= 0 && !exited_) fds[count++] = {pidfd_, POLLIN, 0};
    // Without a process descriptor the exit is noticed by looking again every 10 ms.
    int wait = (pidfd_ < 0 && !exited_) ? std::min(timeout_ms, 10) : timeout_ms;
    if (count > 0) poll(fds, count, wait);
    if (!eof_) read_available();
    reap(false);
}

void VtermSession::type(std::string_view bytes) {
    to_child_.append(bytes);
    flush_to_child();
}

void VtermSession::press(Key key) {
    VTermModifier mod = VTERM_MOD_NONE;
    VTermKey vkey = VTERM_KEY_NONE;
    switch (key) {
    case Key::Enter:
        vkey = VTERM_KEY_ENTER;
        break;
    case Key::Tab:
        vkey = VTERM_KEY_TAB;
        break;
    case Key::Backspace:
        vkey = VTERM_KEY_BACKSPACE;
        break;
    case Key::Esc:
        vkey = VTERM_KEY_ESCAPE;
        break;
    case Key::Up:
        vkey = VTERM_KEY_UP;
        break;
    case Key::Down:
        vkey = VTERM_KEY_DOWN;
        break;
    case Key::Left:
        vkey = VTERM_KEY_LEFT;
        break;
    case Key::Right:
        vkey = VTERM_KEY_RIGHT;
        break;
    case Key::CtrlLeft:
        vkey = VTERM_KEY_LEFT, mod = VTERM_MOD_CTRL;
        break;
    case Key::CtrlRight:
        vkey = VTERM_KEY_RIGHT, mod = VTERM_MOD_CTRL;
        break;
    case Key::Ins:
        vkey = VTERM_KEY_INS;
        break;
    case Key::Del:
        vkey = VTERM_KEY_DEL;
        break;
    case Key::Home:
        vkey = VTERM_KEY_HOME;
        break;
    case Key::End:
        vkey = VTERM_KEY_END;
        break;
    case Key::PageUp:
        vkey = VTERM_KEY_PAGEUP;
        break;
    case Key::PageDown:
        vkey = VTERM_KEY_PAGEDOWN;
        break;
    default:
        // The remaining keys are taken as function keys, numbered by their distance from Key::F1:
        // F1 gives 1, and the enumerator two places later gives 3. This needs the function keys to
        // stand in sequence, and any other key added to the enum needs its own case above.
        vkey = static_cast<VTermKey>(
            VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::F1) + 1));
        break;
    }
    // libvterm picks the byte sequence by the modes the program has set (arrows differ in
    // application cursor mode) and queues it through on_output.
    vterm_keyboard_key(vt_, vkey, mod);
    flush_to_child();
}

void VtermSession::ctrl(char letter) {
    // Bit 0x20 makes the letter lower case: 'C' (0x43) becomes 'c' (0x63), which goes out as byte
    // 0x03. libvterm encodes Ctrl with a capital as a longer escape sequence.
    vterm_keyboard_unichar(vt_, static_cast<uint32_t>(letter | 0x20), VTERM_MOD_CTRL);
    flush_to_child();
}

void VtermSession::alt(char letter) {
    // Goes out as ESC followed by the letter. The case is kept here, since Alt with a capital is a
    // different sequence.
    vterm_keyboard_unichar(vt_, static_cast<unsigned char>(letter), VTERM_MOD_ALT);
    flush_to_child();
}

CellView VtermSession::cell(int column, int row) const {
    CellView view;
    // Columns and rows count from 1 here and from 0 in libvterm. A position outside the screen
    // gives the view as constructed.
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return view;
    VTermScreenCell c;
    VTermPos pos = {row - 1, column - 1};
    if (!vterm_screen_get_cell(screen_, pos, &c)) return view;
    // An empty cell holds 0 and reads as a space. Combining marks after the first code point are
    // not kept.
    view.ch = c.chars[0] ? c.chars[0] : ' ';
    view.fg = palette_index(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
    view.bg = palette_index(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
    view.bold = c.attrs.bold;
    view.blink = c.attrs.blink;
    view.underline = c.attrs.underline != 0;
    view.reverse = c.attrs.reverse;
    return view;
}

std::string VtermSession::text_at(int column, int row, int count) const {
    std::string out;
    for (int c = column; c < column + count && c <= columns_; ++c) {
        uint32_t ch = cell(c, row).ch;
        if (ch != static_cast<uint32_t>(-1)) // the right half of a wide character
            out += utf8_of(ch);
    }
    return out;
}

std::string VtermSession::cp437_at(int column, int row, int count) const {
    std::string out;
    for (int c = column; c < column + count && c <= columns_; ++c) {
        int byte = cell(c, row).cp437();
        // A character with no code page 437 byte becomes a zero byte, so that byte i still belongs
        // to column + i.
        out += static_cast<char>(byte < 0 ? 0 : byte);
    }
    return out;
}

std::string VtermSession::row_text(int row) const {
    return text_at(1, row, columns_);
}

std::string VtermSession::screen_text() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r)
        out += row_text(r) + "\n";
    return out;
}

bool VtermSession::contains(std::string_view text) const {
    // Rows are searched one at a time, so a text that wraps onto the next row is not found.
    for (int r = 1; r <= rows_; ++r)
        if (row_text(r).find(text) != std::string::npos) return true;
    return false;
}

int VtermSession::cursor_column() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int VtermSession::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

testing::AssertionResult VtermSession::wait_until(const std::function<bool()> &condition,
                                                  const std::string &what, int timeout_ms) {
    if (!started())
        return testing::AssertionFailure() << "the program did not start: " << start_error_;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pump(0);
    // The condition is tested before the exit and the deadline, so a program that prints the text
    // and ends at once still passes.
    while (!condition()) {
        // Both are needed: after the exit, another process may still hold the terminal and write
        // to it.
        if (exited_ && eof_)
            return testing::AssertionFailure()
                   << "the program ended (exit code " << exit_code_ << ") without " << what << "\n"
                   << dump();
        if (ms_left(deadline) == 0)
            return testing::AssertionFailure()
                   << "waited " << timeout_ms << " ms for " << what << "\n"
                   << dump();
        pump(ms_left(deadline));
    }
    // Whatever was written together with what we waited for belongs to the same picture.
    if (!eof_) read_available();
    return testing::AssertionSuccess();
}

testing::AssertionResult VtermSession::wait_for_text(std::string_view text, int timeout_ms) {
    std::string t(text);
    return wait_until([this, &t] { return contains(t); }, "\"" + t + "\" on the screen",
                      timeout_ms);
}

testing::AssertionResult VtermSession::wait_for_text_at(int column, int row, std::string_view text,
                                                        int timeout_ms) {
    std::string t(text);
    int n = utf8_length(t);
    return wait_until([this, &t, column, row, n] { return text_at(column, row, n) == t; },
                      "\"" + t + "\" at column " + std::to_string(column) + ", row " +
                          std::to_string(row),
                      timeout_ms);
}

testing::AssertionResult VtermSession::wait_for_cp437_at(int column, int row,
                                                         std::string_view bytes, int timeout_ms) {
    return wait_for_text_at(column, row, cp437_to_utf8(bytes), timeout_ms);
}

testing::AssertionResult VtermSession::wait_exit(int timeout_ms) {
    if (!started())
        return testing::AssertionFailure() << "the program did not start: " << start_error_;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pump(0);
    while (!exited_) {
        if (ms_left(deadline) == 0)
            return testing::AssertionFailure()
                   << "waited " << timeout_ms << " ms for the program to end\n"
                   << dump();
        // In this state pump has nothing to poll and would return at once, turning the loop into a
        // busy one; the blocking reap waits for the exit instead.
        if (eof_ && pidfd_ < 0) // it closed the terminal: only the exit is left to come
            reap(true);
        else
            pump(ms_left(deadline));
    }
    return testing::AssertionSuccess();
}

void VtermSession::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    // The screen changes size before the kernel tells the program, so the redraw that follows
    // lands on a screen of the new size.
    vterm_set_size(vt_, rows, columns);
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws); // the kernel sends SIGWINCH
}

std::string VtermSession::dump() const {
    std::string out = "screen " + std::to_string(columns_) + "x" + std::to_string(rows_) +
                      ", cursor at column " + std::to_string(cursor_column()) + ", row " +
                      std::to_string(cursor_row()) + (cursor_visible_ ? "" : " (hidden)") +
                      (cursor_block_ ? ", block cursor" : ", underline cursor");
    if (exited_) out += ", exit code " + std::to_string(exit_code_);
    out += "\n   +" + std::string(static_cast<size_t>(columns_), '-') + "+\n";
    for (int r = 1; r <= rows_; ++r) {
        char num[8];
        std::snprintf(num, sizeof num, "%2d |", r);
        out += num + row_text(r) + "|\n";
    }
    out += "   +" + std::string(static_cast<size_t>(columns_), '-') + "+\n";
    size_t tail = output_.size() > 300 ? output_.size() - 300 : 0;
    out += "last output: " + escaped(std::string_view(output_).substr(tail)) + "\n";
    return out;
}

std::string VtermSession::dump_attrs() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%2d ", r);
        out += buf;
        for (int c = 1; c <= columns_; ++c) {
            int a = cell(c, r).pc_attr();
            if (a < 0)
                out += "??";
            else {
                std::snprintf(buf, sizeof buf, "%02X", a);
                out += buf;
            }
        }
        out += "\n";
    }
    return out;
}

// Ends a program still running, with everything it started on its terminal.
void VtermSession::stop_child() {
    if (pid_ <= 0 || exited_) return;
    // forkpty makes the child the leader of its own session and process group, so the negative
    // number also reaches what it started in that group. The second kill covers a child that has
    // not yet become the leader.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
}

testing::AssertionResult VtermSession::wait_for_file(const std::string &path,
                                                     const std::string &want) {
    testing::AssertionResult r =
        wait_until([&] { return scratch_read(path) == want; }, "the file " + path);
    if (!r) {
        EXPECT_EQ(scratch_read(path), want);
    }
    return r;
}

testing::AssertionResult VtermSession::type_when_waiting(const std::string &keys) {
    // A text on the screen does not prove that the program has begun to read keys, as it may still
    // be drawing; the keys are held back until process pid_ is seen waiting.
    if (!wait_for_key_wait(pid_, E2E_WAIT_MS))
        return testing::AssertionFailure() << "the program never waited for a key\n" << dump();
    type(keys);
    return testing::AssertionSuccess();
}
