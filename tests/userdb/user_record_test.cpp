#include "userdb/user_record.h"

#include <gtest/gtest.h>

TEST(UserRecordLayout, IsExactlyOneRecordLong) { EXPECT_EQ(sizeof(UserRecord), 1024u); }
