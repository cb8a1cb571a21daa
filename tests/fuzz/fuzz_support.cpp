/*
 * Gives a fuzz target one temporary folder per process, made on the first call that needs it. The
 * program object and the file writer both reach it through fuzz_scratch(), so that first call also
 * redirects descriptor 1 and sets the environment before either goes on.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const std::string &fuzz_scratch() {
    static const std::string folder = [] {
        // Has to be a writable array: mkdtemp replaces the X's in place, and the finished name is
        // read back below.
        char templ[] = "/tmp/daro-fuzz-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        setenv("DARO_PAUSE_SCALE", "0", 1);
        setenv("TZ", "EST5EDT", 1);
        return std::string(templ) + "/";
    }();
    return folder;
}

std::unique_ptr<Program> fuzz_program() {
    const std::string &dir = fuzz_scratch();
    auto prog = std::make_unique<Program>();
    std::snprintf(prog->frame.program_dir, sizeof prog->frame.program_dir, "%s", dir.c_str());
    std::snprintf(prog->frame.program_name, sizeof prog->frame.program_name, "DARO");
    return prog;
}

void fuzz_write_file(const std::string &name, const uint8_t *data, size_t size) {
    std::string path = fuzz_scratch() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    // An empty input skips fwrite, as data may then be null.
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void fuzz_check(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

bool fuzz_terminated(const char *field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}
