// console_driver: a test-only program that runs the console modules alone, so end-to-end tests
// can look at frames, the line editor, number entry and Yes/No answers in a real terminal.
//
//   console_driver [--inactivity SECONDS] [--text TEXT] [--size N] [--capitalise]
//                  [--method direct|bios|dos|mono]
//
// It draws a frame, edits TEXT on the status line after "Name: ", reads a number after
// "Number: ", asks "Keep it? [Y/n] ", then shows what it got on the status line
// ("edit 1 [Jo] number 42 answer Y") and ends after one more key. It ends like the program:
// through ProgramExit and finish_run, so an inactivity time-out gives exit code 1.
#include "console/key_input.h"
#include "console/line_input.h"
#include "console/screen_image.h"
#include "console/screen_output.h"
#include "frame/run_end.h"
#include "program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// What the command line asked for.
struct DriverOptions {
    int inactivity = 0;
    std::string text = "SMITH";
    int size = 21;
    int capitalise = 0;
    uint16_t video_flags = 0;
};

// Reads the options; false (after a usage line) when one is wrong.
bool parse_options(int argc, char **argv, DriverOptions &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--inactivity" && has_value)
            o.inactivity = std::atoi(argv[++i]);
        else if (a == "--text" && has_value)
            o.text = argv[++i];
        else if (a == "--size" && has_value)
            o.size = std::atoi(argv[++i]);
        else if (a == "--capitalise")
            o.capitalise = 1;
        else if (a == "--method" && has_value) {
            std::string m = argv[++i];
            if (m == "bios")
                o.video_flags = OPT_VIDEO_FORCED | OPT_VIDEO_BIOS;
            else if (m == "dos")
                o.video_flags = OPT_VIDEO_FORCED | OPT_VIDEO_DOS;
            else if (m == "mono")
                o.video_flags = OPT_VIDEO_FORCED | OPT_VIDEO_MONO;
            else if (m != "direct")
                return false;
        } else {
            std::fprintf(stderr, "usage: console_driver [--inactivity S] [--text T] [--size N] "
                                 "[--capitalise] [--method direct|bios|dos|mono]\n");
            return false;
        }
    }
    return o.size > 0 && o.size <= 80;
}

// Composes the screen: a grey field, a framed box with a shadow and two lines of text.
void draw_screen(Program &prog) {
    ScreenImage *image = &prog.screen.work_image;
    for (int row = 1; row <= IMAGE_ROWS; ++row)
        image_printf(1, row, image, "%80s", "");
    image_paint(1, 1, 0x07, IMAGE_ROWS * IMAGE_COLUMNS, image);
    draw_frame(prog, 1, 10, 5, 70, 15, true); // the first section marked, as the editor starts
    image_printf(12, 7, image, "Console driver");
    image_printf(12, 9, image, "Type a name, a number and an answer.");
    present_work_image(prog);
}

// The name of a Yes/No answer.
const char *answer_name(int key) {
    switch (key) {
    case 'Y':
        return "Y";
    case 'N':
        return "N";
    case 0x0D:
        return "Enter";
    case 0x1B:
        return "Esc";
    default:
        return "?";
    }
}

// The driver's one run: the screen, the three questions, the result.
void run(Program &prog, const DriverOptions &o) {
    set_blink_mode(prog);
    draw_screen(prog);

    std::string buffer(static_cast<size_t>(o.size), '\0');
    std::strncpy(buffer.data(), o.text.c_str(), buffer.size() - 1);
    // The screen goes out now, so the prompt reaches the terminal with the editor's first key
    // wait, after the editor has thrown away keys typed ahead (the teletype editor draws
    // nothing else that a test could wait for).
    clear_status_line(prog);
    screen_flush(prog);
    con_printf(prog, "Name: ");
    int edited =
        edit_line(prog, cursor_column(prog), STATUS_ROW, buffer.data(), o.size, o.capitalise);

    clear_status_line(prog);
    con_printf(prog, "Number: ");
    int number = read_number(prog);

    clear_status_line(prog);
    con_printf(prog, "Keep it? [Y/n] ");
    int answer = ask_yes_no(prog);

    clear_status_line(prog);
    con_printf(prog, "edit %d [%s] number %d answer %s", edited, buffer.c_str(), number,
               answer_name(answer));
    get_key(prog);
}

} // namespace

int main(int argc, char **argv) {
    DriverOptions options;
    if (!parse_options(argc, argv, options)) return 2;
    auto prog = std::make_unique<Program>();
    prog->config.inactivity_seconds = static_cast<uint16_t>(options.inactivity);
    prog->config.option_flags = options.video_flags;
    release_time_slice(*prog, 0xFFFF);
    release_time_slice(*prog, 15);
    try {
        run(*prog, options);
        return finish_run(*prog, ProgramExit{0, true});
    } catch (const ProgramExit &exit) {
        return finish_run(*prog, exit);
    }
}
