#include <cstdio>

int main(int argc, char **)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdemo FOLDER\n");
        return 2;
    }
    std::fprintf(stderr, "mkdemo: not written yet\n");
    return 1;
}
