// mkdemo FOLDER [USERS [SEED]]: writes a complete demo board into FOLDER (created when
// missing), with 300 users unless USERS asks for more (up to 65,535: the benchmark's board).
#include "demo_board.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char **argv) {
    unsigned long users = DEMO_USERS;
    unsigned long long seed = DEMO_SEED;
    char *end = nullptr;
    bool bad = argc < 2 || argc > 4 || argv[1][0] == '\0';
    if (!bad && argc > 2) {
        users = std::strtoul(argv[2], &end, 10);
        bad = *end != '\0' || users < DEMO_USERS || users > 65535;
    }
    if (!bad && argc > 3) {
        seed = std::strtoull(argv[3], &end, 0);
        bad = *end != '\0';
    }
    if (bad) {
        std::fprintf(stderr, "usage: mkdemo FOLDER [USERS (300-65535) [SEED]]\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/') folder += '/';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string error;
    if (!write_demo_users(folder, error, static_cast<uint32_t>(users), seed) ||
        !write_demo_settings(folder, error)) {
        std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("Demo board written to %s\n", folder.c_str());
    return 0;
}
