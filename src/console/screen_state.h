#pragma once
// State of the screen output: the images, the output method and the emulated text screen.
// (Filled in by the screen output module.)

struct ScreenState {
    int output_method = 0;
};
