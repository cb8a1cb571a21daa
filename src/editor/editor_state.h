#pragma once
// State of the record editor. (Filled in by the editor.)

#include <cstdint>
#include <vector>

// Values of editor_action: what the frame loop does after a step.
constexpr int ACTION_QUIT = 0;      // end the program
constexpr int ACTION_REDRAW = 1;    // redraw the screen without rereading
constexpr int ACTION_WAIT = 2;      // nothing: wait for the next key
constexpr int ACTION_REREAD = 3;    // write back if changed, reread current_record, redraw
constexpr int ACTION_UNCLAIMED = 6; // no command has taken the key yet (inside a step only)

struct EditorState {
    int editor_action = 0;          // what the frame loop does after a step (ACTION_*)
    int current_section = 1;        // screen section 1..5
    std::vector<uint8_t> tag_table; // one byte per record: 0x01 tag, 0x02/0x04/0x08 verify marks
    bool key_set_cancelled = false; // the last toggle_key_set was left with Esc
    uint16_t search_field = 0;      // field code of the Find search set up; 0 = none (the record
                                    // screen and the main help show whether '0' continues one)
    char search_text[36] = {};      // text searched for (upper-cased by the search); for priV
                                    // one privilege code and a 0
    uint32_t search_keys = 0;       // key set searched for by Keys
    uint32_t swap_first = 0;        // first record of the last swap dialog; record_count + 1
                                    // after Esc there, 0 before any
    uint32_t swap_second = 0;       // second record of the last swap dialog, likewise
};
