/*
 * Checks that 16-bit values are read and written low byte first, and that a write changes exactly
 * two bytes and drops the bits above 16.
 */
#include "platform/le_bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(LeBytes, LowByteFirst) {
    const uint8_t bytes[] = {0x34, 0x12, 0xFF, 0xFF};
    EXPECT_EQ(get16(bytes), 0x1234);
    EXPECT_EQ(get16(bytes + 2), 0xFFFF);
}

TEST(LeBytes, PutKeepsTheLow16BitsAndTheNeighbours) {
    uint8_t bytes[4] = {0xAA, 0, 0, 0xBB};
    put16(bytes + 1, 0x12345);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0x45);
    EXPECT_EQ(bytes[2], 0x23);
    EXPECT_EQ(bytes[3], 0xBB);
    EXPECT_EQ(get16(bytes + 1), 0x2345);
}

} // namespace
