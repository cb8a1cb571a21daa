#pragma once
// Expiration reset: moves the expiration date of users who expire by date to expire_days
// after their last call. Batch only (/E).

struct Program;

// Resets the expiration dates of the selected records through the shared database handle.
void reset_expirations(Program &prog);
