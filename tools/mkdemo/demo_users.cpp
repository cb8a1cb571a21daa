#include "demo_board.h"

bool write_demo_users(const std::string &, std::string &error)
{
    error = "demo users not written yet";
    return false;
}
