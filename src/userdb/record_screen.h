#pragma once
// The record screen: the fixed template of labels, frame and colours, and the drawing of the
// record in record_buffer into work_image with its values, markers and section highlight.

#include "console/screen_image.h"

struct Program;

// The empty record screen; never written. Every full screen starts as a copy of it.
extern const ScreenImage screen_template;

// The version text shown in the bottom border.
inline constexpr char VERSION_TEXT[] = "1.17";

// Writes the values and markers of the current record into work_image, then lights the labels
// of the current screen section. May set the by-date expiry bit (and record_dirty) of a record
// that has an expiry date but lacks the bit.
void fill_record_screen(Program &prog);

// Draws the record screen from a fresh template copy, shows it, and warns about a "/" in the
// password on the status line.
void show_record_screen(Program &prog);
