/*
 * Plays the user for editor tests: scripted bytes go into the program's key state, and the status
 * line is read back from its emulated screen. Each typing call adds one entry, a pause and its
 * bytes, behind those already queued.
 */
#include "support/editor_keys.h"
#include "console/screen_output.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstring>

void type_keys(Program &prog, std::string_view bytes) {
    prog.keys.scripted = true;
    prog.keys.script.push_back({0, std::string(bytes)});
}

void type_keys_after_pause(Program &prog, std::string_view bytes) {
    prog.keys.scripted = true;
    prog.keys.script.push_back({1000, std::string(bytes)});
}

bool keys_all_read(Program &prog) {
    const KeyState &k = prog.keys;
    // A byte that has left the script may still wait in one of the later stages, so all four must
    // be empty. Scan code 0 counts as pending; only a negative value means none.
    return k.script.empty() && k.typeahead.empty() && k.decoded.empty() && k.pending_scan < 0;
}

void capture_screen(Program &prog) {
    // The sink is set before the status line is cleared, so that output of the clearing is dropped
    // too.
    prog.screen.renderer.sink = [](const char *, size_t) {};
    clear_status_line(prog);
}

std::string status_text(Program &prog) {
    std::string text = screen_text_at(prog, 1, STATUS_ROW, 80);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

bool status_starts_with(Program &prog, std::string_view text) {
    return screen_text_at(prog, 1, STATUS_ROW, 80).starts_with(text);
}

int64_t local_time(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so March 1995 becomes 95 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value marks daylight saving as unknown, so callers need not say whether a date
    // falls in summer time.
    t.tm_isdst = -1;
    return clock_make_time(&t);
}

std::string record_difference(const UserRecord &expected, const UserRecord &actual) {
    // Unsigned bytes keep a value such as 0x81 from being sign-extended when it is printed.
    const auto *e = reinterpret_cast<const unsigned char *>(&expected);
    const auto *a = reinterpret_cast<const unsigned char *>(&actual);
    for (size_t i = 0; i < sizeof(UserRecord); i++) {
        if (e[i] != a[i]) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "first difference at offset 0x%03zX: expected 0x%02X, got 0x%02X", i,
                          e[i], a[i]);
            return text;
        }
    }
    return "";
}
