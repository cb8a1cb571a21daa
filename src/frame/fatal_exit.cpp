#include "frame/fatal_exit.h"
#include "program.h"

#include <cstdio>

// Minimal form until the frame lands: message-less, ends with the code.
void fatal_exit(Program &prog, int code)
{
    (void)prog;
    if (code > 1)
        std::fputs("Error: ", stdout);
    if (code >= 10 && code <= 14)
        return;
    throw ProgramExit{code};
}
