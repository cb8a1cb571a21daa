#pragma once
// A program running in a pseudo-terminal whose output feeds a libvterm screen, so that a test
// can type keys and look at the screen as a person at an xterm would see it.
//
// Coordinates are 1-based (column, row), as in the program. Every wait is bounded and polls the
// terminal; a wait that runs out fails with a dump of the screen in its message, so tests write
// ASSERT_TRUE(session.wait_for_text("Done")).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// How long a wait lasts unless the test says otherwise.
constexpr int E2E_WAIT_MS = 5000;

// What to start and in what surroundings.
struct SessionOptions {
    std::string path;              // the program to run
    std::vector<std::string> args; // its arguments (argv[0] is path)
    std::vector<std::string> env;  // "NAME=VALUE" sets or replaces, "NAME" removes
    std::string workdir;           // working folder ("" keeps ours)
    int columns = 80;
    int rows = 25;
    // Above 0: the program's writes past this many bytes of any file fail (EFBIG), as on a
    // disk that is full there.
    long file_size_limit = 0;
};

// Named keys, sent as an xterm sends them (libvterm's keyboard, so the cursor-key mode the
// program selects is honoured).
enum class Key {
    Enter,
    Tab,
    Backspace,
    Esc,
    Up,
    Down,
    Left,
    Right,
    CtrlLeft,
    CtrlRight,
    Ins,
    Del,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// One cell as the terminal shows it.
struct CellView {
    uint32_t ch = ' '; // Unicode character (a space for an empty cell)
    int fg = -1;       // palette index 0-255 of the foreground, -1 for the default colour
    int bg = -1;       // the same for the background
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    // The PC text attribute these colours stand for: foreground bits 0-3 (bright from palette
    // 8-15 or bold), background bits 4-6, bit 7 from blink or a bright background; reverse
    // swaps the colours; default colours count as light grey on black. -1 when a colour is
    // outside the 16 of the PC palette.
    int pc_attr() const;
    // The code page 437 byte whose glyph the character is, -1 when it is none.
    int cp437() const;
};

class VtermSession {
  public:
    explicit VtermSession(const SessionOptions &options);
    ~VtermSession();
    VtermSession(const VtermSession &) = delete;
    VtermSession &operator=(const VtermSession &) = delete;

    // False when the pseudo-terminal could not be made (start_error says why). A program that
    // cannot be executed still starts: it prints why and exits with 127.
    bool started() const { return pid_ > 0; }
    const std::string &start_error() const { return start_error_; }
    int pid() const { return pid_; }

    // Typing: bytes as they are, named keys, Ctrl+letter (0x01-0x1A), Alt+letter (Esc, letter).
    // After Esc, wait for its effect before the next key, or the two read as one Alt key.
    void type(std::string_view bytes);
    void press(Key key);
    void ctrl(char letter);
    void alt(char letter);

    // Reading the screen: a cell, a row as UTF-8 text (every column, blanks included), part
    // of a row, the whole screen, and the cursor.
    CellView cell(int column, int row) const;
    std::string row_text(int row) const;
    std::string text_at(int column, int row, int count) const;
    // Part of a row as code page 437 bytes (0x00 for a glyph outside the code page).
    std::string cp437_at(int column, int row, int count) const;
    std::string screen_text() const;
    bool contains(std::string_view text) const;
    int cursor_column() const;
    int cursor_row() const;
    bool cursor_visible() const { return cursor_visible_; }
    // True for a block cursor, false for an underline or a bar (libvterm starts with a block).
    bool cursor_block() const { return cursor_block_; }
    bool alt_screen() const { return alt_screen_; }
    int bell_count() const { return bells_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Everything the program wrote so far, as raw bytes.
    const std::string &output() const { return output_; }

    // Waiting, bounded: for a text anywhere (within one row), for a text at a cell, for any
    // condition, and for the program to end (then exit_code holds its code, 128 + signal
    // number when a signal ended it).
    testing::AssertionResult wait_for_text(std::string_view text, int timeout_ms = E2E_WAIT_MS);
    testing::AssertionResult wait_for_text_at(int column, int row, std::string_view text,
                                              int timeout_ms = E2E_WAIT_MS);
    // The same for a text in code page 437 bytes ("\xC9\xCD\xBB").
    testing::AssertionResult wait_for_cp437_at(int column, int row, std::string_view bytes,
                                               int timeout_ms = E2E_WAIT_MS);
    testing::AssertionResult wait_until(const std::function<bool()> &condition,
                                        const std::string &what, int timeout_ms = E2E_WAIT_MS);
    testing::AssertionResult wait_exit(int timeout_ms = E2E_WAIT_MS);
    // Waits until the file at path holds want (a report, say, complete once it is closed);
    // on a failure the two texts are compared in the message.
    testing::AssertionResult wait_for_file(const std::string &path, const std::string &want);
    // Types keys once the program waits for a key: a text prompt drops keys typed before its
    // editor waits for them, so its answer waits for that.
    testing::AssertionResult type_when_waiting(const std::string &keys);
    bool exited() const { return exited_; }
    int exit_code() const { return exit_code_; }

    // Changes the terminal size; the program gets SIGWINCH.
    void resize(int columns, int rows);
    // Reads what the program has written within timeout_ms (0: only what is there now).
    void pump(int timeout_ms);

    // The screen with row numbers and the cursor, for failure messages.
    std::string dump() const;
    // The PC attributes of the screen as hex, one row a line.
    std::string dump_attrs() const;

    // Called by libvterm: answers of the terminal (cursor reports) and typed keys.
    void queue_to_child(const char *bytes, size_t len);
    void note_termprop(int prop, bool value);
    void note_bell() { ++bells_; }

  private:
    void start(const SessionOptions &options);
    void feed(const char *bytes, size_t len);
    void read_available();
    void flush_to_child();
    void reap(bool block);
    void stop_child();

    VTerm *vt_ = nullptr;
    VTermScreen *screen_ = nullptr;
    int master_ = -1;
    int pidfd_ = -1;
    int pid_ = -1;
    int columns_ = 80;
    int rows_ = 25;
    bool eof_ = false;
    bool exited_ = false;
    int exit_code_ = -1;
    bool cursor_visible_ = true;
    bool cursor_block_ = true;
    bool alt_screen_ = false;
    int bells_ = 0;
    std::string to_child_;
    std::string output_;
    std::string start_error_;
};

// Encodes one Unicode character as UTF-8.
std::string utf8_of(uint32_t ch);
