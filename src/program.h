#pragma once
// Everything one run holds: the frame creates one Program, and each test creates its own.
// Operations are free functions of their modules that take the Program first.

#include "child/child_state.h"
#include "console/key_state.h"
#include "console/screen_state.h"
#include "editor/editor_state.h"
#include "frame/frame_state.h"
#include "userdb/config_record.h"
#include "userdb/store_state.h"

struct Program {
    FrameState frame;    // program location, run flags, run values
    ConfigRecord config; // the settings
    ScreenState screen;  // images, output method, emulated screen
    KeyState keys;       // key input, inactivity, time slices
    StoreState store;    // record buffers and the user database
    EditorState editor;  // the record editor
    ChildState child;    // the child program runner
};
