#include "support/screen_capture.h"

#include "platform/terminal.h"
#include "platform/text_screen.h"

void attach_screen_capture(Program &prog, ScreenCapture &capture, int columns, int rows) {
    ScreenState &s = prog.screen;
    s.renderer.sink = [&capture](const char *data, size_t size) {
        capture.bytes.append(data, size);
    };
    s.renderer.flush_interval_ms = -1;
    s.renderer.cursor_style = CURSOR_STYLE_DECSCUSR;
    text_screen_resize(s.text, columns, rows);
    renderer_resize(s.renderer, columns, rows);
}
