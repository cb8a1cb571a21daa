#include "frame/install_dialog.h"

// Placeholder until the dialog is written: reports that no file was written.
int install_dialog(Program &) {
    return -1;
}
