#include "frame/startup.h"

// Hands the arguments to the frame; its result is the process exit code.
int main(int argc, char **argv) {
    return daro_main(argc, argv);
}
