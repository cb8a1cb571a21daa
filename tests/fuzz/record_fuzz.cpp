// One user record of any bytes: the read fix-ups settle in one pass, the record screen fills
// from it, and the report's record lines are made from it at both widths with every detail
// group, without reading or writing outside the record, the image or the lines.
#include "fuzz_support.h"
#include "userdb/record_screen.h"
#include "userdb/user_record.h"
#include "utilities/report_lines.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    UserRecord r;
    std::memset(&r, 0, sizeof r);
    // The first byte picks the screen section and the tag byte; the rest is the record.
    uint8_t pick = data[0];
    std::memcpy(&r, data + 1, size - 1 < sizeof r ? size - 1 : sizeof r);
    normalize_record(r);
    UserRecord once = r;
    fuzz_check(!normalize_record(once), "the fix-ups are settled after one pass");
    auto prog = fuzz_program();
    prog->store.record_buffer = r;
    prog->store.record_count = 1;
    prog->store.current_record = 1;
    RecordScreenView view;
    view.section = 1 + pick % 5;
    view.tag = static_cast<uint8_t>(pick >> 3);
    prog->config.hide_password_priv = static_cast<uint8_t>(pick & 0xF0);
    fill_record_screen(*prog, view);
    for (int width : {80, 132}) {
        ReportLayout layout;
        layout.width = width;
        layout.groups = width == 80 ? 0xF : 0x7;
        layout.passwords = (pick & 1) != 0;
        layout.last_name_first = (pick & 2) != 0;
        layout.alias_mode = (pick & 4) != 0;
        std::string lines;
        append_column_headings(lines, layout);
        append_record_lines(lines, layout, 1u + pick, r, 1767225600);
        for (size_t at = 0, next; at < lines.size(); at = next + 2) {
            next = lines.find("\r\n", at);
            fuzz_check(next != std::string::npos, "every line ends in CR LF");
            fuzz_check(next - at <= static_cast<size_t>(width), "no line wider than the report");
        }
    }
    return 0;
}
