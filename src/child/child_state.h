#pragma once
// State of the child program runner.

#include <string>

struct ChildState {
    std::string swap_directory; // chosen at start-up; Linux needs no swap space, it is kept only
    int swap_types = 0;         // kinds of swap space allowed (0xFF = all); no effect on Linux
};
