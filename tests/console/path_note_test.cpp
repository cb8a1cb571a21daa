/*
 * Checks the note that follows a message when a path names a drive with no folder set in the
 * environment. The first test makes a batch run and compares standard output; the second draws on
 * a captured 80 x 25 screen, where the note takes row 25. Both clear the drive variables first, so
 * settings of the caller's environment can't decide the result.
 */
#include "console/path_note.h"
#include "console/screen_output.h"
#include "program.h"
#include "support/scratch_dir.h"
#include "support/screen_capture.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string NOTE_Q = "Drive Q: is not mapped: set DARO_DRIVE_Q to its folder";
const std::string NOTE_R = "Drive R: is not mapped: set DARO_DRIVE_R to its folder";

// What fn printed as plain lines (a batch run).
template <typename F>
std::string batch_output(Program &prog, F fn) {
    // The flag has to be set before fn runs: it makes con_printf write to standard output, where
    // the capture can see it.
    prog.frame.run_flags |= RUN_EXPIRE_REQUESTED;
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(PathNote, EachUnmappedDriveIsNamedOnALineOfItsOwn) {
    TempDir dir;
    ScopedEnv q("DARO_DRIVE_Q", nullptr), r("DARO_DRIVE_R", nullptr);
    ScopedEnv c("DARO_DRIVE_C", dir.path.c_str());
    struct Case {
        std::vector<std::string> paths;
        const char *before; // printed first, as the message the note goes with
        std::string out;
    } cases[] = {
        {{"Q:\\OPUS\\OPUS.PRM"},
         "Could NOT Open Q:\\OPUS\\OPUS.PRM ",
         "Could NOT Open Q:\\OPUS\\OPUS.PRM \n" + NOTE_Q + "\n"},
        {{"q:\\a", "Q:\\B", "R:\\C", "C:\\D", "/tmp/x", "REL.DAT"},
         "Could NOT Locate X\n",
         "Could NOT Locate X\n" + NOTE_Q + "\n" + NOTE_R + "\n"},
        {{"C:\\USER.DAT", "/srv/USER.DAT", "USER.DAT"}, "Seen ", "Seen "}, // all map: no note
    };
    // The first message lacks a new line, so the note supplies one; the second ends in one and
    // gets no blank line. "q:\\a" and "Q:\\B" share one note, because drive letters ignore case
    // and repeats are dropped.
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.before);
        auto prog = make_program();
        bool noted = false;
        std::string out = batch_output(*prog, [&] {
            con_printf(*prog, "%s", cs.before);
            noted = note_unmapped_lines(*prog, cs.paths);
        });
        EXPECT_EQ(out, cs.out);
        EXPECT_EQ(noted, cs.out != cs.before);
    }
}

TEST(PathNote, OnTheScreenTheNoteTakesTheStatusLineAfterTheMessage) {
    ScopedEnv q("DARO_DRIVE_Q", nullptr);
    auto prog = make_program();
    ScreenCapture capture;
    attach_screen_capture(*prog, capture);
    clear_status_line(*prog);
    con_printf(*prog, "Q:\\STATUS\\LASTUS07.DAT Doesn't Exist");
    // The note replaces the message in the same row, so without this flush the terminal would not
    // get the message.
    screen_flush(*prog);
    EXPECT_NE(sent_text(capture.bytes).find("Q:\\STATUS\\LASTUS07.DAT Doesn't Exist"),
              std::string::npos)
        << "the message reached the terminal before the note";
    EXPECT_TRUE(note_unmapped_status(*prog, "Q:\\STATUS\\LASTUS07.DAT", 2000));
    EXPECT_EQ(screen_text_at(*prog, 1, 25, 80), NOTE_Q + std::string(80 - NOTE_Q.size(), ' '));
    EXPECT_EQ(screen_text_at(*prog, 1, 24, 80), std::string(80, ' ')) << "nothing scrolled";
    // A relative path names no drive: the result is false and the row keeps the earlier note.
    EXPECT_FALSE(note_unmapped_status(*prog, "STATUS\\LASTUS07.DAT", 2000));
    EXPECT_EQ(screen_text_at(*prog, 1, 25, NOTE_Q.size()), NOTE_Q) << "left as it was";
}

} // namespace
