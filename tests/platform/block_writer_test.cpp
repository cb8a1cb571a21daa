#include "platform/block_writer.h"

#include "../support/scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fills buffer with the text of block i and returns its size.
size_t fill_block(std::vector<char> &buffer, int i) {
    std::string text =
        "block " + std::to_string(i) + std::string(static_cast<size_t>(i) * 977, 'x');
    buffer.assign(buffer.size() > text.size() ? buffer.size() : text.size() + 64, '#');
    text.copy(buffer.data(), text.size());
    return text.size();
}

// Blocks handed over one after the other come out whole and in order, on a thread or without
// one, and the buffer given back is as large as the one handed over.
TEST(BlockWriter, WritesEveryBlockInOrder) {
    for (bool thread : {true, false}) {
        ScratchDir dir;
        std::string path = dir.file("out.txt");
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string want;
        {
            BlockWriter w;
            block_writer_start(w, fd, thread);
            std::vector<char> buffer(4096);
            for (int i = 0; i < 40; i++) {
                size_t size = fill_block(buffer, i);
                want.append(buffer.data(), size);
                size_t capacity = buffer.size();
                ASSERT_TRUE(block_writer_put(w, buffer, size));
                EXPECT_GE(buffer.size(), capacity);
            }
            EXPECT_TRUE(block_writer_finish(w));
        }
        close(fd);
        EXPECT_EQ(scratch_read(path), want) << (thread ? "on a thread" : "without one");
    }
}

// A write that fails is reported by the next hand-over or by the finish, and nothing is
// written after it.
TEST(BlockWriter, AFailedWriteIsReportedAndEndsTheWrites) {
    for (bool thread : {true, false}) {
        int fd = open("/dev/full", O_WRONLY);
        ASSERT_GE(fd, 0);
        BlockWriter w;
        block_writer_start(w, fd, thread);
        std::vector<char> buffer(64, 'a');
        bool first = block_writer_put(w, buffer, buffer.size());
        EXPECT_EQ(first, thread) << "on a thread the failure shows later";
        EXPECT_FALSE(block_writer_put(w, buffer, buffer.size()));
        EXPECT_FALSE(block_writer_finish(w));
        close(fd);
    }
    // A pipe whose reader is gone fails the same way, without ending the program by SIGPIPE.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
    BlockWriter w;
    block_writer_start(w, pipe_fds[1], true);
    std::vector<char> buffer(64, 'a');
    block_writer_put(w, buffer, buffer.size());
    EXPECT_FALSE(block_writer_finish(w));
    close(pipe_fds[1]);
}

// A writer that is dropped unfinished still writes what it was handed.
TEST(BlockWriter, TheDestructorWaitsForTheBlocksHandedOver) {
    ScratchDir dir;
    std::string path = dir.file("out.txt");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        BlockWriter w;
        block_writer_start(w, fd, true);
        std::vector<char> buffer(1 << 20, 'z');
        ASSERT_TRUE(block_writer_put(w, buffer, 1 << 20));
    }
    close(fd);
    EXPECT_EQ(scratch_read(path), std::string(1 << 20, 'z'));
}

} // namespace
