#include "console/screen_output.h"
#include "platform/pause.h"
#include "program.h"

#include <cstdarg>
#include <cstdio>

// Plain standard output until the emulated screen lands.
int con_printf(Program &prog, const char *format, ...)
{
    (void)prog;
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    return n;
}

void clear_status_line(Program &prog) { (void)prog; }

void pause_ms(Program &prog, int ms)
{
    std::fflush(stdout);
    if (!batch_mode(prog.frame))
        platform_pause(ms);
}
