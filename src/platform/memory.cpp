#include "platform/memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The first number after key on the line of a text file that starts with key; false when
// there is no such line or no number follows ("unlimited", say).
bool proc_value(const char *path, const std::string &key, uint64_t &value) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        unsigned long long number = 0;
        if (!(fields >> number)) return false;
        value = number;
        return true;
    }
    return false;
}

} // namespace

uint64_t memory_available_from(const char *meminfo_path, const char *limits_path,
                               const char *status_path) {
    uint64_t available_kb = 0, limit = 0, used_kb = 0;
    if (!proc_value(meminfo_path, "MemAvailable:", available_kb)) return 0;
    uint64_t available = available_kb * 1024;
    if (proc_value(limits_path, "Max address space", limit) &&
        proc_value(status_path, "VmSize:", used_kb)) {
        uint64_t used = used_kb * 1024;
        uint64_t left = limit > used ? limit - used : 0;
        if (left < available) available = left;
    }
    return available;
}

uint64_t memory_available() {
    return memory_available_from("/proc/meminfo", "/proc/self/limits", "/proc/self/status");
}
