#pragma once
// A seam for tests: makes one file-system call of the platform layer fail as the operating
// system would report it, so that the callers' handling of failures that a test cannot provoke
// otherwise (a close that reports a lost write, a rename refused) can be shown. Nothing but
// tests arms it; unarmed, every call goes through.

// The calls that can be made to fail.
enum FaultCall {
    FAULT_NONE,
    FAULT_CLOSE,  // dos_close (the descriptor is still closed)
    FAULT_RENAME, // dos_rename and dos_replace
    FAULT_DELETE, // dos_delete
    FAULT_CHDIR,  // dos_change_dir
    FAULT_FLUSH,  // dos_flush
};

// Makes the call of kind that follows skip successful ones of that kind fail with error.
void fault_arm(FaultCall call, int error, int skip = 0);
// Disarms the seam.
void fault_disarm();
// For the platform layer: true (with errno set) when this call of kind is to fail.
bool fault_hit(FaultCall call);
