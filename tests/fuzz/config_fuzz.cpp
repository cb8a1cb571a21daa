// DARO.INI as found on disk: any bytes load into terminated fields or end the run cleanly.
#include "frame/config_file.h"
#include "frame/run_end.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Goes first, since load_config looks for the file in the scratch folder that fuzz_program
    // names; each input overwrites the one before.
    fuzz_write_file("DARO.INI", data, size);
    auto prog = fuzz_program();
    try {
        load_config(*prog);
    } catch (const ProgramExit &) {
        // A ProgramExit is an accepted end, so the record goes unchecked; any other exception
        // escapes the target and ends the process.
        return 0;
    }
    const ConfigRecord &c = prog->config;
    fuzz_check(fuzz_terminated(c.user_path, sizeof c.user_path), "user_path terminated");
    fuzz_check(fuzz_terminated(c.user_file, sizeof c.user_file), "user_file terminated");
    fuzz_check(fuzz_terminated(c.opus_path, sizeof c.opus_path), "opus_path terminated");
    fuzz_check(fuzz_terminated(c.status_path, sizeof c.status_path), "status_path terminated");
    fuzz_check(fuzz_terminated(c.time_zone, sizeof c.time_zone), "time_zone terminated");
    return 0;
}
