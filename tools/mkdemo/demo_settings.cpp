#include "demo_board.h"

bool write_demo_settings(const std::string &, std::string &error)
{
    error = "demo settings not written yet";
    return false;
}
