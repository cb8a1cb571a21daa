// The command line: any arguments (split at NUL bytes) parse or end with the usage text; no
// run value leaves its range. The installation dialog (/I) is left out: it needs a terminal.
#include "frame/command_line.h"
#include "frame/run_end.h"
#include "fuzz_support.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args = {"DARO"};
    std::string arg;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-') && (a[1] == 'I' || a[1] == 'i')) return 0;
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    auto prog = fuzz_program();
    try {
        parse_command_line(*prog, static_cast<int>(args.size()), argv.data());
    } catch (const ProgramExit &) {
        return 0;
    }
    const ConfigRecord &c = prog->config;
    fuzz_check(fuzz_terminated(c.user_path, sizeof c.user_path), "user_path terminated");
    fuzz_check(fuzz_terminated(c.user_file, sizeof c.user_file), "user_file terminated");
    return 0;
}
