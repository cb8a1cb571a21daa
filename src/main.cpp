#include "frame/startup.h"

int main(int argc, char **argv) { return daro_main(argc, argv); }
