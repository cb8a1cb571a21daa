/*
 * Redirects a program's renderer into a string and reduces the captured bytes to comparable text.
 * The sink holds a reference to the capture, so the capture must outlive any rendering.
 */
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

std::string sent_text(const std::string &bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        char c = bytes[i];
        if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            // Parameters run until a final byte in 0x40 to 0x7E; i stays on it and the loop steps
            // past, so "ESC[5;10H" becomes one blank.
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E))
                i++;
            c = ' ';
        }
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}
