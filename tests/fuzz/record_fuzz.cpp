// One user record of any bytes: the read fix-ups settle in one pass, and the record screen
// fills from it without reading or writing outside the record or the image.
#include "fuzz_support.h"
#include "userdb/record_screen.h"
#include "userdb/user_record.h"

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
    return 0;
}
