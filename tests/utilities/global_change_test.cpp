// Global change in process: a flush or close that fails after the pass is a failed write
// (code 3), never " N Records Changed.".
#include "console/run_exit.h"
#include "platform/fault_seam.h"
#include "support/db_program.h"
#include "support/frame_files.h"
#include "support/key_script.h"
#include "support/records.h"
#include "utilities/global_change.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Six users; the credit of records 2 to 6 is set to 250 cents from the keyboard.
const char *const CREDIT_ALL = "C250\rnn\r\r";

// What the program sends to its terminal from here on.
std::string &terminal_bytes(Program &prog) {
    static std::string sent;
    sent.clear();
    prog.screen.renderer.sink = [](const char *data, size_t size) { sent.append(data, size); };
    return sent;
}

std::vector<UserRecord> six_users() {
    std::vector<UserRecord> users;
    for (uint32_t n = 1; n <= 6; n++)
        users.push_back(make_record("Global User " + std::to_string(n), 100 + n));
    return users;
}

TEST(GlobalChangePass, ChangesTheRangeAndSaysHowMany) {
    TempDir dir;
    auto prog = make_db_program(dir, six_users(), {.live = false});
    use_key_script(*prog);
    script_keys(*prog, CREDIT_ALL);
    std::string &sent = terminal_bytes(*prog);
    global_change(*prog);
    EXPECT_NE(sent.find(" 5 Records Changed. "), std::string::npos) << sent;
    std::vector<UserRecord> after = read_all_records(dir.path + "USER.DAT");
    ASSERT_EQ(after.size(), 6u);
    EXPECT_EQ(after[0].credit, 0);
    for (size_t i = 1; i < 6; i++)
        EXPECT_EQ(after[i].credit, 250) << i;
}

TEST(GlobalChangePass, AFailedFlushOrCloseEndsWithAWriteFailure) {
    for (FaultCall call : {FAULT_FLUSH, FAULT_CLOSE}) {
        SCOPED_TRACE(call == FAULT_FLUSH ? "flush" : "close");
        TempDir dir;
        auto prog = make_db_program(dir, six_users(), {.live = false});
        use_key_script(*prog);
        script_keys(*prog, CREDIT_ALL);
        // The exclusive open closes the shared handle first: that close is not the one.
        fault_arm(call, EIO, call == FAULT_CLOSE ? 1 : 0);
        std::string &sent = terminal_bytes(*prog);
        std::optional<ProgramExit> exit;
        run_captured([&] { global_change(*prog); }, &exit);
        fault_disarm();
        ASSERT_TRUE(exit.has_value()) << sent;
        EXPECT_EQ(exit->code, EXIT_WRITE_RECORD);
        EXPECT_EQ(sent.find("Records Changed"), std::string::npos) << sent;
    }
}

} // namespace
