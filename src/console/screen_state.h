#pragma once
// State of the screen output: the work image, the emulated PC text screen that every output
// method writes to, the renderer that mirrors it to the terminal, and the console's own state.

#include "console/screen_image.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

#include <cstdint>
#include <string>

struct ScreenState {
    ScreenImage work_image = {}; // every full screen is composed here, then presented

    // Stands for the screen memory: video_memory(prog) points here, and the operations that
    // take an image treat this address as the live emulated screen. Its own bytes are unused.
    // Whether the live screen shows colours or monochrome attributes follows option_flags and
    // the terminal (screen_mono), so it needs no separate colour and mono address.
    ScreenImage live_screen = {};

    TextScreen text;           // the emulated PC text screen (BIOS state and screen memory)
    TerminalRenderer renderer; // mirrors text to the real terminal, or to a test's sink

    uint8_t con_attr = 0x07;    // attribute of console output; ANSI SGR sequences change it
    char ansi_seq[24] = {};     // escape sequence being collected by the console's interpreter
    int ansi_len = 0;           // bytes in ansi_seq; 0 outside a sequence
    bool ansi_overflow = false; // the sequence outgrew ansi_seq: swallowed up to its end
    int saved_cursor_x = 0;     // cursor kept by "ESC [ s" for "ESC [ u"
    int saved_cursor_y = 0;

    // A child program's output is on the terminal and stays readable: console text goes to the
    // terminal as plain lines at its own cursor, and the next other screen operation redraws
    // everything (set by screen_resume).
    bool child_output = false;

    // What TERM's terminal can do, read from the terminfo database once for each value of TERM
    // (screen_mono asks at every flush).
    bool caps_known = false;
    std::string caps_term; // the TERM caps describe
    TerminalCaps caps;

    bool cursor_shape_known = false; // the normal cursor's scan lines have been captured
    uint8_t normal_cursor_start = 6; // the normal cursor's first scan line
    uint8_t normal_cursor_end = 7;   // the normal cursor's last scan line (also the block's)
};
