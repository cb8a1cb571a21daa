// mkdemo FOLDER: writes a complete demo board into FOLDER (created when missing).
#include "demo_board.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: mkdemo FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/') folder += '/';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string error;
    if (!write_demo_users(folder, error) || !write_demo_settings(folder, error)) {
        std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("Demo board written to %s\n", folder.c_str());
    return 0;
}
