#pragma once
// Writes blocks of output to a file or pipe on a thread of its own while the caller fills the
// next block: the copy into the page cache (or a slow printer command) then overlaps the work
// that makes the output. Blocks are written in the order handed over, each whole (dos_write),
// one at a time; after a failed write nothing more is written.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

struct BlockWriter {
    int fd = -1;
    std::thread thread; // not joinable: the blocks are written at once, on the caller's thread
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> block; // the block being written
    size_t block_size = 0;
    bool busy = false;   // block holds bytes not yet written
    bool failed = false; // a write failed
    bool ending = false; // no more blocks come
    BlockWriter() = default;
    BlockWriter(const BlockWriter &) = delete;
    BlockWriter &operator=(const BlockWriter &) = delete;
    ~BlockWriter(); // waits for the block being written
};

// Starts writing to fd, on a thread of its own when `thread` is true. Without one (not asked
// for, or none could be made) block_writer_put writes each block itself.
void block_writer_start(BlockWriter &w, int fd, bool thread);

// Hands over the first size bytes of buffer and gives buffer back as an empty one to fill
// (the one the previous block was written from, or a new one). False when a write has failed,
// this block's or an earlier one's: the block is not written then.
bool block_writer_put(BlockWriter &w, std::vector<char> &buffer, size_t size);

// Waits until every block handed over is written and ends the thread; false when a write
// failed.
bool block_writer_finish(BlockWriter &w);
