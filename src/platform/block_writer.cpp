// Blocks of output written on a thread of their own.
#include "platform/block_writer.h"
#include "platform/dos_file.h"

#include <csignal>
#include <pthread.h>
#include <system_error>
#include <utility>

namespace {

// The thread: writes each block handed over, until no more come.
void write_blocks(BlockWriter &w) {
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;) {
        w.changed.wait(hold, [&] { return w.busy || w.ending; });
        if (!w.busy) return;
        size_t size = w.block_size;
        hold.unlock();
        bool ok = dos_write(w.fd, w.block.data(), size) == static_cast<ssize_t>(size);
        hold.lock();
        if (!ok) w.failed = true;
        w.busy = false;
        w.changed.notify_all();
    }
}

} // namespace

void block_writer_start(BlockWriter &w, int fd, bool thread) {
    w.fd = fd;
    if (!thread) return;
    // The thread takes no signals: their handlers run on the program's own thread, and a
    // SIGPIPE from a printer command that ended is dropped with the thread (dos_write reports
    // the failed write).
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        w.thread = std::thread(write_blocks, std::ref(w));
    } catch (const std::system_error &) {
        // no thread: block_writer_put writes each block itself
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool block_writer_put(BlockWriter &w, std::vector<char> &buffer, size_t size) {
    if (!w.thread.joinable()) {
        if (w.failed) return false;
        w.failed = dos_write(w.fd, buffer.data(), size) != static_cast<ssize_t>(size);
        return !w.failed;
    }
    std::unique_lock<std::mutex> hold(w.lock);
    w.changed.wait(hold, [&] { return !w.busy; });
    if (w.failed) return false;
    size_t capacity = buffer.size();
    std::swap(w.block, buffer);
    if (buffer.size() < capacity) buffer.resize(capacity);
    w.block_size = size;
    w.busy = true;
    w.changed.notify_all();
    return true;
}

bool block_writer_finish(BlockWriter &w) {
    if (w.thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(w.lock);
            w.ending = true;
        }
        w.changed.notify_all();
        w.thread.join();
    }
    return !w.failed;
}

BlockWriter::~BlockWriter() {
    block_writer_finish(*this);
}
