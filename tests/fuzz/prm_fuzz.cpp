// The board's parameter file: any bytes leave the program's paths terminated and in bounds.
#include "frame/prm_file.h"
#include "frame/run_end.h"
#include "fuzz_support.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_write_file("OPUS.PRM", data, size);
    auto prog = fuzz_program();
    // A reference, not a copy: the paths set here reach read_prm, and the checks at the end see
    // what the calls left in the record.
    ConfigRecord &c = prog->config;
    std::snprintf(c.opus_path, sizeof c.opus_path, "%s", fuzz_scratch().c_str());
    // Only the bare name; opus_path carries the folder with its closing '/'.
    std::snprintf(c.prm_file, sizeof c.prm_file, "OPUS.PRM");
    try {
        read_prm(*prog);
        // Works on the state read_prm left, so it comes second. A ProgramExit from either call is
        // accepted and skips the checks.
        expired_privilege(*prog);
    } catch (const ProgramExit &) {
        return 0;
    }
    const FrameState &f = prog->frame;
    fuzz_check(fuzz_terminated(c.user_path, sizeof c.user_path), "user_path terminated");
    fuzz_check(fuzz_terminated(c.user_file, sizeof c.user_file), "user_file terminated");
    fuzz_check(fuzz_terminated(c.status_path, sizeof c.status_path), "status_path terminated");
    fuzz_check(fuzz_terminated(c.index_path, sizeof c.index_path), "index_path terminated");
    fuzz_check(fuzz_terminated(f.oec_path, sizeof f.oec_path), "oec_path terminated");
    fuzz_check(fuzz_terminated(f.spann_path, sizeof f.spann_path), "spann_path terminated");
    fuzz_check(fuzz_terminated(f.prm_user_file_path, sizeof f.prm_user_file_path),
               "prm_user_file_path terminated");
    return 0;
}
