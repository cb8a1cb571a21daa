#pragma once
// Files with the DOS sharing modes, realised with advisory record locks over the whole file:
// deny all takes an exclusive lock, deny none and deny write (and no sharing bit) a shared one,
// so two instances (or a board under an emulator that maps sharing to locks) cannot corrupt
// each other. The locks belong to the open file, not the process (Linux open-file-description
// locks), so two opens inside this program conflict too. A write lock needs write access: a
// deny-all open for reading opens the file read-write underneath when allowed, else it takes
// a shared lock. Devices take no lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

// Access, creation and sharing bits of dos_open.
enum : int {
    DOS_READ = 0x0001,
    DOS_WRITE = 0x0002,
    DOS_READ_WRITE = 0x0003,
    DOS_CREATE = 0x0100,
    DOS_TRUNCATE = 0x0200,
    DOS_APPEND = 0x0400,
    DOS_BINARY = 0x8000,
    DOS_DENY_ALL = 0x0010,
    DOS_DENY_WRITE = 0x0020,
    DOS_DENY_NONE = 0x0040,
    // Ours: the path is a Linux path already mapped (map_dos_path), taken exactly as written:
    // no drive mapping, no case lookup, no folder searched again.
    DOS_EXACT_PATH = 0x2000,
};

// Permission bits of a created file. DOS_PERM_PRIVATE (ours) keeps a file that will hold
// secrets to its owner: it is created so, and a regular file opened for writing with it is
// restricted so before anything is written (the open fails when that is not allowed).
enum : int { DOS_PERM_READ = 0x0100, DOS_PERM_WRITE = 0x0080, DOS_PERM_PRIVATE = 0x1000 };

// Opens a DOS path (devices included) and takes the sharing lock without waiting; truncation
// happens only once the lock is held. Returns a close-on-exec descriptor, or -1 with errno set
// (EACCES when another holder's lock conflicts, ENODEV for an unmapped drive letter).
// NUL is /dev/null, CON /dev/tty, AUX and COM1-COM4 /dev/ttyS0-3, PRN and LPT1-LPT4 a pipe
// into the printer command DARO_LPTn run by /bin/sh (default "lp"; PRN is LPT1).
int dos_open(std::string_view dos_path, int mode, int permission);
// Closes a descriptor; a printer pipe also waits for its command (-1, EIO when it failed).
int dos_close(int fd);

// Positioned access; whence is SEEK_SET, SEEK_CUR or SEEK_END. -1 on failure.
int64_t dos_seek(int fd, int64_t offset, int whence);
// Reads and writes move the whole count, as on DOS, unless the file ends or fails first:
// the bytes moved, or -1 when a failure came before any byte.
ssize_t dos_read(int fd, void *buffer, size_t count);
ssize_t dos_write(int fd, const void *buffer, size_t count);
// The same at a position of a regular file, without moving the file position: one system
// call where a seek and a transfer would take two.
ssize_t dos_read_at(int fd, void *buffer, size_t count, int64_t offset);
ssize_t dos_write_at(int fd, const void *buffer, size_t count, int64_t offset);

// Length of the open file, or -1.
int64_t dos_file_length(int fd);
// Truncates or extends the open file to length bytes; 0 on success.
int dos_set_length(int fd, int64_t length);
// Extends the open file to length bytes (zeros to read) with their disk space taken at once,
// so that writing them later costs the file system less work than growing the file block by
// block. 0 on success; -1 where the file system cannot, the file then left as it was as far
// as it can be (cut it to the length it must have).
int dos_reserve_length(int fd, int64_t length);
// Flushes the open file to disk; 0 on success.
int dos_flush(int fd);
// Starts writing length bytes of the open file from offset to disk and returns without
// waiting, so that a later dos_flush finds most of it done. Only a hint: nothing is promised
// until dos_flush succeeds, and a file that cannot take it is left as it is.
void dos_start_flush(int fd, int64_t offset, int64_t length);

// Renames a file; fails (EEXIST) when the target exists (renameat2 with no-replace, or a hard
// link and an unlink where the filesystem lacks it). 0 on success.
int dos_rename(std::string_view from, std::string_view to);
// The same for Linux paths taken exactly as written (no drive mapping, no case lookup), for
// callers that already know the names on disk: no folder is searched. 0 on success.
int dos_rename_exact(const std::string &from, const std::string &to);
// Deletes a file; 0 on success.
int dos_delete(std::string_view dos_path);
// The same for a Linux path taken exactly as written.
int dos_delete_exact(const std::string &path);
// Replaces target by source atomically, for a whole file written aside (in target's folder):
// source takes target's permissions (and owner, where allowed), is flushed to disk and renamed
// over target, then the folder is flushed. A target that is a symbolic link keeps the link: the
// file it names is replaced. 0 on success; -1 with errno set, target untouched when the failure
// came before the rename (EXDEV for a link to another filesystem), already replaced but perhaps
// not yet durable when only the folder's flush failed.
int dos_replace(std::string_view source, std::string_view target);

// A close-on-exec copy of a descriptor, or -1 (for saving standard output).
int dos_dup(int fd);
// Makes target refer to what fd refers to (redirecting standard output); 0 on success.
int dos_dup2(int fd, int target);
