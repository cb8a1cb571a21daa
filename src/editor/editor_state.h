#pragma once
// State of the record editor. (Filled in by the editor.)

#include <cstdint>
#include <vector>

struct EditorState {
    int editor_action = 0;          // what the frame loop does after a step
    int current_section = 1;        // screen section 1..5
    std::vector<uint8_t> tag_table; // one byte per record: 0x01 tag, 0x02/0x04/0x08 verify marks
};
