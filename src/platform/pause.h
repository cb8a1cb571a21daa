#pragma once
// The one pause of the program: every pause and retry wait goes through it.
// DARO_PAUSE_SCALE (default 1) multiplies the wait; tests set it to 0.

// Waits ms milliseconds times the pause scale.
void platform_pause(int ms);
// The pause scale read from the environment.
double pause_scale();
