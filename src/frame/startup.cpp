#include "frame/startup.h"
#include "frame/fatal_exit.h"
#include "program.h"

#include <cstdio>
#include <memory>

int daro_main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    auto prog = std::make_unique<Program>();
    try {
        std::printf("Quillmarsh User Editor v%s ", "1.17");
        fatal_exit(*prog, 0);
    } catch (const ProgramExit &e) {
        return e.code;
    }
    return 0;
}
