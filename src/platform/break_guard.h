#pragma once
// The keyboard-interrupt guard of an interactive run: while it is armed, SIGINT and SIGQUIT
// have no effect, as Ctrl-C and Ctrl-Break have none on the editor's console. What was there
// when it was first armed is kept and put back when it is released.

// Ignores SIGINT and SIGQUIT. The first call keeps the dispositions it found; a later call
// (after something else replaced them, the terminal taken back after a child program, say)
// only ignores them again.
void break_guard_arm();

// Puts back what the first arm found; does nothing when the guard is not armed.
void break_guard_release();

// True while the guard is armed.
bool break_guard_armed();
