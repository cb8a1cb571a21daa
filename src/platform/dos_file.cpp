#include "platform/dos_file.h"

#include "platform/dos_path.h"
#include "platform/fault_seam.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A printer device open as a pipe into the printer command, waited for on close. This is the
// platform's own bookkeeping of descriptors it handed out, like the kernel's descriptor table.
struct PrinterPipe {
    int fd = -1;
    pid_t pid = -1;
};
PrinterPipe printer_pipes[8];

// The slot of a printer descriptor, or nullptr.
PrinterPipe *printer_slot(int fd) {
    for (PrinterPipe &p : printer_pipes)
        if (p.fd >= 0 && p.fd == fd) return &p;
    return nullptr;
}

// The printer command for LPTn (PRN is LPT1): DARO_LPTn, default "lp". The command comes
// from the program's own settings, never from the data it edits.
std::string printer_command(int n) {
    char var[] = "DARO_LPT0";
    var[sizeof(var) - 2] = static_cast<char>('0' + n);
    const char *cmd = std::getenv(var);
    return (cmd && *cmd) ? cmd : "lp";
}

// Starts the printer command with a pipe on its standard input and returns the pipe's
// writing end. Its standard output (job numbers and the like) and its error output are thrown
// away: both would land on the editor's full screen. A command that fails shows as a failed
// write, which the report reports.
int open_printer(int n) {
    PrinterPipe *slot = nullptr;
    for (PrinterPipe &p : printer_pipes)
        if (p.fd < 0 && !slot) slot = &p;
    if (!slot) {
        errno = EMFILE;
        return -1;
    }
    std::string cmd = printer_command(n);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(fds[0]);
        close(fds[1]);
        errno = e;
        return -1;
    }
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (dup2(fds[0], 0) < 0 || null_fd < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0)
            _exit(127);
        signal(SIGPIPE, SIG_DFL);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    slot->fd = fds[1];
    slot->pid = pid;
    return fds[1];
}

// Opens a Linux device file with the access of flags; no sharing lock on devices.
int open_device_file(const char *path, int flags) {
    int fd = open(path, flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Linux open flags of a DOS access mode (read when no access bit is given).
int access_flags(int mode) {
    switch (mode & DOS_READ_WRITE) {
    case DOS_WRITE:
        return O_WRONLY;
    case DOS_READ_WRITE:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

// Opens a DOS device by its enum; -1 with errno for none.
int open_device(DosDevice device, int mode) {
    int flags = access_flags(mode);
    switch (device) {
    case DOS_DEVICE_NUL:
        return open_device_file("/dev/null", flags);
    case DOS_DEVICE_CON:
        return open_device_file("/dev/tty", flags);
    case DOS_DEVICE_AUX:
    case DOS_DEVICE_COM1:
        return open_device_file("/dev/ttyS0", flags);
    case DOS_DEVICE_COM2:
        return open_device_file("/dev/ttyS1", flags);
    case DOS_DEVICE_COM3:
        return open_device_file("/dev/ttyS2", flags);
    case DOS_DEVICE_COM4:
        return open_device_file("/dev/ttyS3", flags);
    case DOS_DEVICE_PRN:
    case DOS_DEVICE_LPT1:
        return open_printer(1);
    case DOS_DEVICE_LPT2:
        return open_printer(2);
    case DOS_DEVICE_LPT3:
        return open_printer(3);
    case DOS_DEVICE_LPT4:
        return open_printer(4);
    case DOS_DEVICE_NONE:
        break;
    }
    errno = ENODEV;
    return -1;
}

// Creation permission of a DOS permission word (read-only unless DOS_PERM_WRITE; 0 = both).
mode_t create_permission(int permission) {
    bool writable = (permission & ~DOS_PERM_PRIVATE) == 0 || (permission & DOS_PERM_WRITE);
    if (permission & DOS_PERM_PRIVATE) return writable ? 0600 : 0400;
    return writable ? 0666 : 0444;
}

// True when an open failure means "not allowed this access" rather than "no such file".
bool access_refused(int e) {
    return e == EACCES || e == EROFS || e == EPERM || e == ETXTBSY;
}

// Takes the whole-file lock of the open file description without waiting: 0 when taken or
// when the filesystem has no locks, -1 with EACCES when another holder conflicts.
int take_lock(int fd, short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof(fl));
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) {
        errno = EACCES;
        return -1;
    }
    return 0; // ENOLCK, EINVAL: this filesystem cannot lock; open unlocked
}

// Renames without replacing by a hard link and an unlink, for filesystems without
// renameat2's no-replace; a filesystem without hard links gets a test and a rename.
int rename_by_link(const std::string &from, const std::string &to) {
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) == 0) return 0;
        int e = errno; // the old name stays: take the new one away, the rename did not happen
        unlink(to.c_str());
        errno = e;
        return -1;
    }
    if (errno == EEXIST) return -1;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

// Flushes the folder holding path to disk, so a rename in it is durable.
int flush_folder_of(const std::string &path) {
    size_t cut = path.rfind('/');
    std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = fsync(fd);
    close(fd);
    return r == 0 ? 0 : -1;
}

// Follows a symbolic link at path (the link stays, the file it names is the one replaced);
// false when it leads nowhere.
bool resolve_link(std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return false;
    path = real;
    std::free(real);
    return true;
}

// Gives the new file fd the permissions of the file at path it replaces, and its owner as far
// as this user may (only root gives a file away); 0 when there is none or the mode was set.
int take_over_attributes(int fd, const std::string &path) {
    struct stat old_st, new_st;
    if (stat(path.c_str(), &old_st) != 0) return errno == ENOENT ? 0 : -1;
    if (fstat(fd, &new_st) != 0) return -1;
    if ((new_st.st_uid != old_st.st_uid || new_st.st_gid != old_st.st_gid) &&
        fchown(fd, old_st.st_uid, old_st.st_gid) != 0) {
        // Not root: the file stays this user's, with the group when it is one of theirs.
        (void)fchown(fd, static_cast<uid_t>(-1), old_st.st_gid);
    }
    return fchmod(fd, old_st.st_mode & 07777);
}

// Maps a DOS path for a file operation; false with errno ENODEV for an unmapped drive.
bool map_for_file(std::string_view dos_path, std::string &out) {
    MappedPath m = map_dos_path(dos_path);
    if (!m.ok || m.path.empty()) {
        errno = m.ok ? ENOENT : ENODEV;
        return false;
    }
    out = m.path;
    return true;
}

} // namespace

int dos_open(std::string_view dos_path, int mode, int permission) {
    DosDevice device = dos_device(dos_path);
    if (device != DOS_DEVICE_NONE) return open_device(device, mode);
    std::string path;
    if (mode & DOS_EXACT_PATH)
        path = dos_path;
    else if (!map_for_file(dos_path, path))
        return -1;
    int flags = access_flags(mode);
    int extra =
        O_CLOEXEC | ((mode & DOS_CREATE) ? O_CREAT : 0) | ((mode & DOS_APPEND) ? O_APPEND : 0);
    bool exclusive = (mode & DOS_DENY_ALL) != 0;
    short lock = exclusive ? F_WRLCK : F_RDLCK;
    // A write lock needs a descriptor open for writing and a read lock one open for reading:
    // when the access asked for lacks that, open read-write if allowed, else lock what we can.
    bool lockable = exclusive ? flags != O_RDONLY : flags != O_WRONLY;
    int fd = -1;
    if (!lockable) {
        fd = open(path.c_str(), O_RDWR | extra, create_permission(permission));
        if (fd < 0 && !access_refused(errno)) return -1;
    }
    if (fd < 0) {
        fd = open(path.c_str(), flags | extra, create_permission(permission));
        if (fd < 0) return -1;
        if (!lockable) lock = flags == O_RDONLY ? F_RDLCK : F_UNLCK;
    }
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && lock != F_UNLCK && take_lock(fd, lock) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    // An existing file that will hold secrets loses every access but its owner's first.
    bool restrict_access = (permission & DOS_PERM_PRIVATE) && flags != O_RDONLY && regular;
    if (restrict_access && fchmod(fd, st.st_mode & 0600) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    // Truncate only once the lock is held, never a file someone else is using. An empty file
    // is left alone: truncating it changes nothing, and ext4 would then flush everything
    // written to it when it is closed, as it does for a file replaced by truncation.
    struct stat held;
    bool empty = regular && fstat(fd, &held) == 0 && held.st_size == 0;
    bool truncate = (mode & DOS_TRUNCATE) && flags != O_RDONLY && regular && !empty;
    if (truncate && ftruncate(fd, 0) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int dos_close(int fd) {
    PrinterPipe *p = printer_slot(fd);
    if (!p && fault_hit(FAULT_CLOSE)) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    if (!p) return close(fd) == 0 ? 0 : -1;
    pid_t pid = p->pid;
    p->fd = -1;
    p->pid = -1;
    int r = close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (r == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        errno = EIO;
        r = -1;
    }
    return r == 0 ? 0 : -1;
}

int64_t dos_seek(int fd, int64_t offset, int whence) {
    return lseek(fd, offset, whence);
}

ssize_t dos_read(int fd, void *buffer, size_t count) {
    char *p = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Writes all of buffer, resuming after interruptions and short writes.
static ssize_t write_all(int fd, const void *buffer, size_t count) {
    const char *p = static_cast<const char *>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t dos_read_at(int fd, void *buffer, size_t count, int64_t offset) {
    char *p = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t dos_write_at(int fd, const void *buffer, size_t count, int64_t offset) {
    const char *p = static_cast<const char *>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

ssize_t dos_write(int fd, const void *buffer, size_t count) {
    if (!printer_slot(fd)) return write_all(fd, buffer, count);
    // A printer command that ended early must give an error, not end this program by SIGPIPE.
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    ssize_t n = write_all(fd, buffer, count);
    int e = errno;
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
        struct timespec zero = {0, 0};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = e;
    return n;
}

int64_t dos_file_length(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int dos_set_length(int fd, int64_t length) {
    if (length < 0) {
        errno = EINVAL;
        return -1;
    }
    return ftruncate(fd, length) == 0 ? 0 : -1;
}

int dos_reserve_length(int fd, int64_t length) {
    if (length < 0) {
        errno = EINVAL;
        return -1;
    }
    int r;
    while ((r = fallocate(fd, 0, 0, static_cast<off_t>(length))) != 0 && errno == EINTR) {
    }
    return r == 0 ? 0 : -1;
}

int dos_flush(int fd) {
    if (fault_hit(FAULT_FLUSH)) return -1;
    if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS)
        return 0; // pipes and devices have nothing to flush
    return -1;
}

void dos_start_flush(int fd, int64_t offset, int64_t length) {
    if (offset < 0 || length <= 0) return;
    (void)sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

int dos_rename(std::string_view from, std::string_view to) {
    std::string a, b;
    if (!map_for_file(from, a) || !map_for_file(to, b)) return -1;
    return dos_rename_exact(a, b);
}

int dos_rename_exact(const std::string &from, const std::string &to) {
    if (fault_hit(FAULT_RENAME)) return -1;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    return rename_by_link(from, to);
}

int dos_delete(std::string_view dos_path) {
    std::string path;
    if (!map_for_file(dos_path, path) || fault_hit(FAULT_DELETE)) return -1;
    return unlink(path.c_str()) == 0 ? 0 : -1;
}

int dos_delete_exact(const std::string &path) {
    if (fault_hit(FAULT_DELETE)) return -1;
    return unlink(path.c_str()) == 0 ? 0 : -1;
}

int dos_replace(std::string_view source, std::string_view target) {
    std::string a, b;
    if (!map_for_file(source, a) || !map_for_file(target, b) || fault_hit(FAULT_RENAME)) return -1;
    if (!resolve_link(b)) return -1;
    int fd = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = take_over_attributes(fd, b) == 0 && fsync(fd) == 0 ? 0 : -1;
    int e = errno;
    close(fd);
    errno = e;
    if (r != 0 || rename(a.c_str(), b.c_str()) != 0) return -1;
    return flush_folder_of(b);
}

int dos_dup(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int dos_dup2(int fd, int target) {
    int r;
    while ((r = dup2(fd, target)) < 0 && errno == EINTR) {
    }
    return r < 0 ? -1 : 0;
}
