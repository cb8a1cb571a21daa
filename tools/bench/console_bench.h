#pragma once
// bench, console figures: the processor time of an idle key wait on a pseudo-terminal, the
// bytes the renderer sends for an unchanged and for a one-field-changed record screen, and how
// soon get_key hands out a key written into the terminal.

// Measures and prints the console figures, each next to its bound with PASS or OVER; an idle
// wait of idle_seconds (0 skips it). Returns 0 when every figure is within its bound, 1 when
// one is over or could not be measured.
int console_bench(int idle_seconds);
