#include "console/key_input.h"
#include "console/run_exit.h"
#include "console/screen_output.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/text_case.h"
#include "platform/tty_input.h"
#include "program.h"

#include <algorithm>

namespace {

constexpr int64_t WARNING_LEAD_MS = 20000;  // the first bell this long before the deadline
constexpr int64_t WARNING_REPEAT_MS = 5000; // then one bell this often

// The monotonic clock of the key waits: the script's in tests.
int64_t now_ms(const KeyState &k) {
    return k.scripted ? k.script_clock_ms : clock_monotonic_ms();
}

// Decodes bytes into the queue of keys, noting when the decoder last took a byte.
void decode_bytes(KeyState &k, const uint8_t *bytes, size_t count) {
    int out[KEY_DECODE_MAX];
    for (size_t i = 0; i < count; i++) {
        int n = key_decoder_feed(k.decoder, bytes[i], out);
        k.decoded.insert(k.decoded.end(), out, out + n);
    }
    if (count > 0 && key_decoder_holding(k.decoder)) k.held_since_ms = now_ms(k);
}

// Moves the script's already-typed bytes into the type-ahead.
void take_script(KeyState &k) {
    while (!k.script.empty() && k.script.front().delay_ms <= 0) {
        k.typeahead += k.script.front().bytes;
        k.script.pop_front();
    }
}

// Decodes everything that has arrived, without waiting.
void read_pending(KeyState &k) {
    if (k.scripted) take_script(k);
    if (!k.typeahead.empty()) {
        std::string bytes;
        bytes.swap(k.typeahead);
        decode_bytes(k, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    if (k.scripted || k.input_closed) return;
    uint8_t buffer[256];
    int n;
    while ((n = tty_read_input(k.input_fd, buffer, sizeof buffer)) > 0)
        decode_bytes(k, buffer, static_cast<size_t>(n));
    if (n < 0) k.input_closed = true;
}

// Settles what the decoder holds once its timeout has passed (at once with force).
void settle_decoder(KeyState &k, bool force) {
    if (!key_decoder_holding(k.decoder)) return;
    if (!force && now_ms(k) - k.held_since_ms < key_decoder_timeout_ms(k.decoder)) return;
    int out[KEY_DECODE_MAX];
    int n = key_decoder_expire(k.decoder, out);
    k.decoded.insert(k.decoded.end(), out, out + n);
}

// Drops the cursor-position reports at the front of the queue: they are no keys.
void drop_reports(KeyState &k) {
    while (!k.decoded.empty() && k.decoded.front() == KEY_CURSOR_REPORT)
        k.decoded.pop_front();
}

// Takes the next decoded key, or KEY_NONE.
int next_key(KeyState &k) {
    read_pending(k);
    settle_decoder(k, k.input_closed);
    drop_reports(k);
    if (k.decoded.empty()) return KEY_NONE;
    int key = k.decoded.front();
    k.decoded.pop_front();
    return key;
}

// The scripted terminal's wait: time passes until the next bytes arrive or the limit is up.
void wait_script(KeyState &k, int64_t timeout_ms) {
    if (k.script.empty()) {
        if (timeout_ms < 0)
            k.input_closed = true; // nobody will ever type: do not wait for ever
        else
            k.script_clock_ms += timeout_ms;
        return;
    }
    ScriptedInput &next = k.script.front();
    int64_t step = (timeout_ms < 0) ? next.delay_ms : std::min(next.delay_ms, timeout_ms);
    k.script_clock_ms += step;
    next.delay_ms -= step;
}

// Waits until input arrives or timeout_ms (negative: no limit) have passed.
void wait_input(Program &prog, int64_t timeout_ms) {
    KeyState &k = prog.keys;
    screen_flush(prog);
    if (k.scripted) {
        wait_script(k, timeout_ms);
        return;
    }
    int limit = timeout_ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout_ms, 1 << 30));
    if (tty_wait_input(k.input_fd, limit) == TTY_CLOSED) k.input_closed = true;
}

// Ends the run the way the inactivity timeout does; later key waits get Esc at once.
[[noreturn]] void end_run(Program &prog, unsigned inactive_seconds) {
    prog.keys.ending = true;
    clear_status_line(prog);
    if (inactive_seconds != 0) con_printf(prog, "Inactive for %u seconds...\n", inactive_seconds);
    fatal_exit(prog, EXIT_ABNORMAL);
    throw ProgramExit{EXIT_ABNORMAL, false, true}; // not reached: fatal_exit throws for 1
}

// Rings one warning bell, sent at once so that bells in quick succession stay apart.
void ring_bell(Program &prog) {
    prog.keys.bells++;
    con_printf(prog, "\a");
    screen_flush(prog);
}

// Milliseconds until the decoder's timeout settles what it holds, or -1 when it holds nothing.
int64_t decoder_wait_ms(const KeyState &k, int64_t now) {
    if (!key_decoder_holding(k.decoder)) return -1;
    return std::max<int64_t>(0, k.held_since_ms + key_decoder_timeout_ms(k.decoder) - now);
}

// Waits for the next key (our number: extended keys above 255), ringing the warning bells
// and ending the run at the inactivity deadline, which counts from the start of this wait.
int wait_key(Program &prog) {
    KeyState &k = prog.keys;
    unsigned idle_seconds = prog.config.inactivity_seconds;
    int64_t deadline = now_ms(k) + int64_t{idle_seconds} * 1000;
    int64_t warning = deadline - WARNING_LEAD_MS;
    for (;;) {
        if (screen_too_small(prog)) drain_keys(prog); // the notice takes no key
        int key = next_key(k);
        if (key != KEY_NONE) return key;
        if (k.ending) return 0x1B;
        if (k.input_closed || terminal_hangup_pending()) end_run(prog, 0);
        int64_t now = now_ms(k);
        int64_t timeout = -1;
        if (idle_seconds != 0) {
            if (now >= warning) {
                ring_bell(prog);
                warning += WARNING_REPEAT_MS;
                if (now >= deadline) {
                    ring_bell(prog);
                    end_run(prog, idle_seconds);
                }
                continue;
            }
            timeout = warning - now;
        }
        int64_t settle = decoder_wait_ms(k, now);
        if (settle >= 0 && (timeout < 0 || settle < timeout)) timeout = settle;
        wait_input(prog, timeout);
    }
}

} // namespace

int get_key(Program &prog) {
    return upper_char(get_key_raw(prog));
}

int get_key_raw(Program &prog) {
    KeyState &k = prog.keys;
    if (k.pending_scan >= 0) {
        int scan = k.pending_scan;
        k.pending_scan = -1;
        return scan;
    }
    int key = wait_key(prog);
    if (key >= KEY_EXTENDED) {
        k.pending_scan = key & 0xFF;
        return 0;
    }
    return key;
}

int get_plain_key(Program &prog) {
    int key = get_key(prog);
    if (key == 0) get_key_raw(prog);
    return key;
}

bool key_waiting(Program &prog) {
    KeyState &k = prog.keys;
    if (screen_too_small(prog)) {
        drain_keys(prog);
        return false;
    }
    if (k.pending_scan >= 0) return true;
    read_pending(k);
    settle_decoder(k, k.input_closed);
    drop_reports(k);
    return !k.decoded.empty();
}

bool drain_keys(Program &prog) {
    KeyState &k = prog.keys;
    // A script's bytes are what is typed from now on: only what has arrived is drained.
    bool esc = k.typeahead.find('\x1b') != std::string::npos;
    if (!k.scripted && !k.input_closed) {
        uint8_t buffer[256];
        int n;
        while ((n = tty_read_input(k.input_fd, buffer, sizeof buffer)) > 0) {
            esc = esc || std::find(buffer, buffer + n, 0x1B) != buffer + n;
            k.typeahead.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n));
        }
        if (n < 0) k.input_closed = true;
    }
    std::string bytes;
    bytes.swap(k.typeahead);
    decode_bytes(k, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    settle_decoder(k, true);
    for (int key : k.decoded)
        esc = esc || key == 0x1B || key == KEY_CURSOR_REPORT;
    k.decoded.clear();
    k.pending_scan = -1;
    return esc;
}

void push_typeahead(Program &prog, std::string_view bytes) {
    prog.keys.typeahead += bytes;
}

void release_time_slice(Program &prog, uint16_t n) {
    KeyState &k = prog.keys;
    if (n == 0xFFFF) {
        k.multitasker_flags = 0;
        k.timeslice_counter = k.timeslice_frequency = 1;
    } else if (n != 0) {
        k.timeslice_counter = k.timeslice_frequency = n;
    }
    if (--k.timeslice_counter != 0) return;
    if (k.multitasker_flags == 0) // the release doubles as the detection
        k.multitasker_flags =
            tty_yield_processor() ? MULTITASKER_HOST_RELEASE : MULTITASKER_DOS_IDLE;
    tty_yield_processor(); // both kinds of give-up are a scheduler yield here
    k.slices_released++;
    k.timeslice_counter = k.timeslice_frequency;
}

bool keys_available(const Program &prog) {
    return prog.keys.scripted || terminal_available();
}
