#pragma once
// The record screen: the fixed template of labels, frame and colours, and the drawing of the
// record in record_buffer into work_image with its values, markers and section highlight.

#include "console/screen_image.h"

#include <cstdint>

struct Program;

// Bits of a tag_table byte: the tag, and the marks Verify leaves.
constexpr uint8_t TAG_BIT = 0x01;
constexpr uint8_t MARK_ID = 0x02;    // user ID
constexpr uint8_t MARK_NAME = 0x04;  // name
constexpr uint8_t MARK_PHONE = 0x08; // phone number

// What the record screen shows besides the record and its place in the file: handed in by the
// caller, which owns it.
struct RecordScreenView {
    int section = 1;             // the screen section lit, 1..5; 5 shows the macros
    uint8_t tag = 0;             // the record's tag_table byte: "T" and the verify marks
    bool search_set = false;     // a Find search is set up: "0)Search->"
    bool has_user_files = false; // a per-user file of the record exists: "*CWF*"
    bool live_database = false;  // the board's own database; otherwise "[COPY]"
};

// The empty record screen; never written. Every full screen starts as a copy of it.
extern const ScreenImage screen_template;

// The version text shown in the bottom border.
inline constexpr char VERSION_TEXT[] = "1.17";

// Writes the values and markers of the current record into work_image, then lights the labels
// of the view's screen section. May set the by-date expiry bit (and record_dirty) of a record
// that has an expiry date but lacks the bit.
void fill_record_screen(Program &prog, const RecordScreenView &view);

// Draws the record screen from a fresh template copy, shows it, and warns about a "/" in the
// password on the status line.
void show_record_screen(Program &prog, const RecordScreenView &view);
