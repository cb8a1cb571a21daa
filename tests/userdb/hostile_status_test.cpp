#include "platform/dos_path.h"
#include "program.h"
#include "support/records.h"
#include "support/test_program.h"
#include "userdb/record_store.h"
#include "userdb/user_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t OUR_ID = 4242;

// What a task's LASTUSnn.DAT holds.
enum class LastUser { missing, empty, short_file, other_user, same_user, long_other };

// Characters a marker name may hold besides digits: odd ones a folder can still carry.
const char ODD[] = {'A', 'z',    ' ',    '-',    '.',    '~', '*', '?', '\\',
                    '%', '\x01', '\x7f', '\xe9', '\xff', '_', '0', '9'};

// One random character of a marker's task part.
char task_char(std::mt19937 &rng) {
    if (rng() % 2 == 0) return static_cast<char>('0' + rng() % 10);
    return ODD[rng() % sizeof ODD];
}

// A random marker name: most fit "ACTIVE??.DAT" with odd task characters or letter case,
// some are near misses.
std::string marker_name(std::mt19937 &rng) {
    std::string name = rng() % 8 == 0 ? "active" : "ACTIVE";
    switch (rng() % 10) {
    case 0:
        name += task_char(rng);
        break; // one only
    case 1:
        name += std::string(1, task_char(rng)) + task_char(rng) + task_char(rng);
        break;
    default:
        name += std::string(1, task_char(rng)) + task_char(rng);
        break;
    }
    switch (rng() % 12) {
    case 0:
        name += ".DA";
        break;
    case 1:
        break; // no extension
    case 2:
        name += ".dat";
        break;
    default:
        name += ".DAT";
        break;
    }
    return name;
}

// The number a task text names, leading digits only.
int leading_number(const std::string &text) {
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The task texts of the markers the program looks at, in its order, at most limit of them.
std::vector<std::string> marker_texts(const std::vector<std::string> &names, size_t limit) {
    std::vector<std::string> found;
    for (const std::string &name : names)
        if (dos_wildcard_match("ACTIVE??.DAT", name)) found.push_back(name);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<std::string> texts;
    for (const std::string &name : found) {
        if (texts.size() >= limit) break;
        size_t dot = name.find('.');
        if (dot == std::string::npos || dot < 2) continue;
        texts.push_back(name.substr(dot - 2, 2));
    }
    return texts;
}

TEST(HostileStatus, OddMarkersAndShortStatusFilesNeverAllowAWriteTheyMustNot) {
    std::mt19937 rng(64);
    TempDir dir;
    std::string status = dir.path + "STATUS/";
    for (int n = 0; n < 400; n++) {
        SCOPED_TRACE("case " + std::to_string(n));
        std::filesystem::remove_all(status);
        std::filesystem::create_directory(status);
        std::vector<std::string> names;
        int markers = static_cast<int>(rng() % 20);
        for (int i = 0; i < markers; i++) {
            names.push_back(marker_name(rng));
            write_file(status + names.back(), rng() % 4 == 0 ? "x" : "");
        }
        std::error_code ec; // a folder of a marker's name is no marker
        if (rng() % 8 == 0) std::filesystem::create_directory(status + "ACTIVE77.DAT", ec);

        // Status files of a few tasks; the rest are missing.
        LastUser last[100];
        std::fill(std::begin(last), std::end(last), LastUser::missing);
        // Most markers get a status file of their task, mostly of another user; a few random
        // tasks get any kind.
        const LastUser kinds[] = {LastUser::other_user, LastUser::other_user, LastUser::other_user,
                                  LastUser::other_user, LastUser::long_other, LastUser::same_user,
                                  LastUser::short_file, LastUser::empty,      LastUser::missing};
        for (int i = 0; i < markers + 8; i++) {
            int task = static_cast<int>(rng() % 100);
            LastUser kind = static_cast<LastUser>(rng() % 6);
            if (i < markers) {
                task = leading_number(names[i].substr(6, 2)) % 100;
                kind = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
            }
            last[task] = kind;
            std::string bytes;
            UserRecord other = make_record("Other", 7000 + task);
            switch (last[task]) {
            case LastUser::missing:
                std::filesystem::remove(status + "LASTUS" + (task < 10 ? "0" : "") +
                                        std::to_string(task) + ".DAT");
                continue;
            case LastUser::empty:
                break;
            case LastUser::short_file:
                bytes = record_bytes(other).substr(0, 1 + rng() % 1023);
                break;
            case LastUser::other_user:
                bytes = record_bytes(other);
                break;
            case LastUser::same_user:
                bytes = record_bytes(make_record("Jane", OUR_ID));
                break;
            case LastUser::long_other:
                bytes = record_bytes(other) + std::string(rng() % 40, 'Z');
            }
            write_last_user_bytes(status, task, bytes);
        }

        // What the two checks must find.
        int want_check = 1;
        bool want_dirty = true;
        for (const std::string &text : marker_texts(names, 16)) {
            LastUser l = last[leading_number(text)];
            if (l == LastUser::other_user || l == LastUser::long_other) continue;
            want_check = 0;
            if (l == LastUser::same_user) want_dirty = false;
            break;
        }
        int want_any = 0;
        for (const std::string &text : marker_texts(names, 64)) {
            bool digits = text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
            if (digits && last[leading_number(text)] != LastUser::missing) want_any = 14;
        }

        auto prog = make_program();
        set_field_text(prog->config.status_path, status);
        prog->store.record_buffer = make_record("Jane Doe", OUR_ID);
        prog->store.record_dirty = true;
        testing::internal::CaptureStdout();
        int check = user_online_check(*prog);
        bool dirty = prog->store.record_dirty;
        int any = any_user_online(*prog);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(check, want_check);
        EXPECT_EQ(dirty, want_dirty);
        EXPECT_EQ(any, want_any);
        // The record itself is never touched by a check.
        EXPECT_EQ(record_bytes(prog->store.record_buffer),
                  record_bytes(make_record("Jane Doe", OUR_ID)));
        if (HasFailure()) {
            for (const std::string &name : names)
                ADD_FAILURE() << "marker \"" << name << "\"";
            for (int task = 0; task < 100; task++)
                if (last[task] != LastUser::missing)
                    ADD_FAILURE() << "LASTUS" << task << " " << static_cast<int>(last[task]);
            for (const std::string &text : marker_texts(names, 64))
                ADD_FAILURE() << "text \"" << text << "\"";
            break;
        }
    }
}

} // namespace
