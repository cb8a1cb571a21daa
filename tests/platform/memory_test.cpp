/*
 * Checks that available memory is the smaller of MemAvailable and the soft address-space limit
 * less the process size. The three helpers build texts in the form of the proc files, and the
 * table test writes them to scratch files whose paths it passes in. Unusable memory information
 * has to give 0, while a missing limit or process size just drops the limit from the sum. The last
 * test asks the real machine.
 */
#include "platform/memory.h"

#include "../support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint64_t KB = 1024;
constexpr uint64_t MB = 1024 * KB;

// A MemAvailable line as /proc/meminfo writes it.
std::string meminfo(uint64_t kb) {
    // MemFree holds a different figure, so reading the wrong line would show up as a wrong result.
    return "MemTotal:       32000000 kB\nMemFree:          100000 kB\nMemAvailable:   " +
           std::to_string(kb) + " kB\nBuffers:           2000 kB\n";
}

// The address-space line of /proc/self/limits with a soft limit ("unlimited" or bytes).
std::string limits(const std::string &soft) {
    return "Limit                     Soft Limit           Hard Limit           Units     \n"
           "Max stack size            8388608              unlimited            bytes     \n"
           "Max address space         " +
           soft + "            unlimited            bytes     \n";
}

// The VmSize line of /proc/self/status.
std::string status(uint64_t kb) {
    return "Name:\tdaro\nVmPeak:\t  999999 kB\nVmSize:\t  " + std::to_string(kb) + " kB\n";
}

TEST(Memory, AvailableMemoryIsTheSmallerOfFreeMemoryAndTheAddressSpaceLeft) {
    struct Case {
        const char *name;
        const char *meminfo; // nullptr: no such file
        const char *limits;
        const char *status;
        uint64_t bytes;
    };
    // The cases keep only c_str() pointers, so these strings have to outlive the table.
    const std::string free_64m = meminfo(64 * 1024);
    const std::string unlimited = limits("unlimited");
    const std::string limit_100m = limits(std::to_string(100 * MB));
    const std::string limit_1g = limits(std::to_string(1024 * MB));
    const std::string used_90m = status(90 * 1024);
    const std::string used_200m = status(200 * 1024);
    // With 100 MB allowed and 90 MB in use, 10 MB are left, less than the 64 MB free. With 200 MB
    // in use the difference must stop at 0 and not wrap round as an unsigned number.
    const Case cases[] = {
        {"no address-space limit", free_64m.c_str(), unlimited.c_str(), used_90m.c_str(), 64 * MB},
        {"the limit leaves less", free_64m.c_str(), limit_100m.c_str(), used_90m.c_str(), 10 * MB},
        {"the limit leaves more", free_64m.c_str(), limit_1g.c_str(), used_90m.c_str(), 64 * MB},
        {"already past the limit", free_64m.c_str(), limit_100m.c_str(), used_200m.c_str(), 0},
        {"no process size known", free_64m.c_str(), limit_100m.c_str(), nullptr, 64 * MB},
        {"no limits file", free_64m.c_str(), nullptr, used_90m.c_str(), 64 * MB},
        {"no MemAvailable line", "MemTotal: 1000 kB\nMemFree: 500 kB\n", unlimited.c_str(),
         used_90m.c_str(), 0},
        {"MemAvailable without a number", "MemAvailable: lots\n", unlimited.c_str(),
         used_90m.c_str(), 0},
        {"no meminfo file", nullptr, unlimited.c_str(), used_90m.c_str(), 0},
        {"empty meminfo file", "", unlimited.c_str(), used_90m.c_str(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string paths[3] = {dir.file("meminfo"), dir.file("limits"), dir.file("status")};
        const char *texts[3] = {c.meminfo, c.limits, c.status};
        for (int i = 0; i < 3; i++)
            if (texts[i]) scratch_write(paths[i], texts[i]);
        EXPECT_EQ(memory_available_from(paths[0].c_str(), paths[1].c_str(), paths[2].c_str()),
                  c.bytes);
    }
}

TEST(Memory, ThisMachineReportsSomeMemory) {
    // The real figure varies, so only a low bound is checked.
    EXPECT_GT(memory_available(), 1 * MB);
}

} // namespace
