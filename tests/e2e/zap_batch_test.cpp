// The zap and the expiration reset as cron runs them: the real program on a board whose user
// file and per-user files the test writes, checked through the files it leaves; and a Safe zap
// killed at many points, which must leave the old database whole.
#include "e2e/support/daro_run.h"
#include "platform/clock.h"
#include "support/db_program.h"
#include "support/records.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace {

constexpr int64_t DAY = 86400;

std::vector<uint32_t> ids(const std::vector<UserRecord> &records) {
    std::vector<uint32_t> out;
    for (const UserRecord &r : records)
        out.push_back(r.user_id);
    return out;
}

// A Normal user who called seconds ago.
UserRecord user_called(const std::string &name, uint32_t id, int64_t seconds_ago) {
    UserRecord r = make_record(name, id);
    r.privilege = PRIV_NORMAL;
    r.last_call = static_cast<int32_t>(clock_now() - seconds_ago);
    return r;
}

class ZapBatch : public ::testing::Test {
  protected:
    DemoBoard board;

    void SetUp() override {
        ASSERT_TRUE(board.build());
        ASSERT_TRUE(board.install_daro());
        clean();
    }
    // Takes away the per-user files and what a zap leaves.
    void clean() {
        namespace fs = std::filesystem;
        for (const fs::directory_entry &e : fs::directory_iterator(board.path())) {
            std::string ext = e.path().extension().string();
            if (ext == ".BBS" || ext == ".GBS" || ext == ".OLD") fs::remove(e.path());
        }
        for (const char *name : {"USER.SAV", "USER.DEL"})
            fs::remove(file(name));
    }
    std::string file(const std::string &name) const { return board.path() + name; }
    // The sort and zap method of the board's DARO.INI: 1 Fast, 2 Safe.
    void set_method(char method) {
        std::fstream ini(file("DARO.INI"), std::ios::in | std::ios::out | std::ios::binary);
        ini.seekp(20);
        ini.put(method);
    }
    BatchResult run(const std::vector<std::string> &args,
                    const std::vector<std::string> &env = {}) {
        BatchOptions options = daro_batch_options(board, args);
        for (const std::string &e : env)
            options.env.push_back(e);
        options.timeout_ms = 30000;
        return run_batch(options);
    }
};

TEST_F(ZapBatch, RemovalRulesFilesAndLog) {
    for (char method : {'\x01', '\x02'}) {
        clean();
        set_method(method);
        UserRecord sysop = user_called("Sys Op", 1, 3600);
        sysop.privilege = PRIV_SYSOP;
        sysop.status = STATUS_PURGE; // record 1 of a SysOp stays
        UserRecord idle31 = user_called("Idle Thirtyone", 2, 31 * DAY + 60);
        UserRecord idle30 = user_called("Idle Thirty", 3, 30 * DAY + 23 * 3600);
        UserRecord twit_purge = user_called("Clerk Purge", 4, 3600);
        twit_purge.privilege = PRIV_CLERK;
        twit_purge.status = STATUS_PURGE; // Purge wins over the filter
        UserRecord twit_idle = user_called("Clerk Idle", 5, 90 * DAY);
        twit_idle.privilege = PRIV_CLERK; // the filter keeps it
        UserRecord axe = user_called("Demote Remove", 6, 3600);
        axe.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE | EXPIRE_AXE;
        axe.expire_date = static_cast<int32_t>(clock_now() - DAY);
        UserRecord demote = user_called("Demote Keep", 7, 3600);
        demote.expire_flags = EXPIRE_BY_DATE | EXPIRE_DEMOTE;
        demote.expire_date = static_cast<int32_t>(clock_now() - DAY);
        write_user_file(file("USER.DAT"),
                        {sysop, idle31, idle30, twit_purge, twit_idle, axe, demote});
        for (const char *name : {"2.BBS", "4.BBS", "5.BBS", "5.GBS", "7.BBS", "4.OLD"})
            write_file(file(name), std::string("was ") + name);

        BatchResult r = run({"/ZE30", "/PN-", "/NS"});
        std::string what = std::string(method == 2 ? "Safe\n" : "Fast\n") + r.describe();
        ASSERT_EQ(r.exit_code, 0) << what;
        EXPECT_NE(r.out.find("Zap: Purge, Expire check, 30 days or more, Normal Priv & below \n"),
                  std::string::npos)
            << what;
        EXPECT_NE(r.out.find(" 3 Records Removed. "), std::string::npos) << what;
        EXPECT_NE(r.out.find("Updating Index... "), std::string::npos) << what;
        std::vector<UserRecord> db = read_all_records(file("USER.DAT"));
        std::vector<UserRecord> save = read_all_records(file("USER.SAV"));
        EXPECT_EQ(ids(db), (std::vector<uint32_t>{1, 3, 5, 7})) << what;
        ASSERT_EQ(ids(save), (std::vector<uint32_t>{2, 4, 6})) << what;
        EXPECT_EQ(save[2].privilege, PRIV_DISGRACE) << "the demoted copy is saved";
        EXPECT_EQ(db[3].privilege, PRIV_DISGRACE) << "demoted and kept";
        EXPECT_EQ(db[2].privilege, PRIV_CLERK);
        const char *expected[][2] = {
            {"2.OLD", "was 2.BBS"}, {"4.OLD", "was 4.BBS"}, {"3.BBS", "was 5.BBS"},
            {"3.GBS", "was 5.GBS"}, {"4.BBS", "was 7.BBS"}, {"2.BBS", ""},
            {"5.BBS", ""},          {"5.GBS", ""},          {"7.BBS", ""},
        };
        for (const auto &e : expected)
            EXPECT_EQ(read_file(file(e[0])), e[1]) << e[0] << "\n" << what;
        std::vector<std::string> log = crlf_lines(file("USER.DEL"));
        ASSERT_EQ(log.size(), 3u) << what;
        std::regex stamp(R"(\+ \d\d [A-Z][a-z]{2} \d\d:\d\d:\d\d DARO Removed: .*)");
        for (const std::string &line : log)
            EXPECT_TRUE(std::regex_match(line, stamp)) << line;
        EXPECT_TRUE(log[0].ends_with("Removed: Idle Thirtyone ->  Inactive")) << log[0];
        EXPECT_TRUE(log[1].ends_with("Removed: Clerk Purge ->  Purge")) << log[1];
        EXPECT_TRUE(log[2].ends_with("Removed: Demote Remove ->  Expired")) << log[2];
        EXPECT_FALSE(std::filesystem::exists(file("USER.$U$"))) << what;
    }
}

TEST_F(ZapBatch, SecondZapAppendsAndTheLogGetsAnEmptyLineBetweenRuns) {
    UserRecord keep = user_called("Keep Me", 1, 3600);
    UserRecord first = user_called("First Gone", 2, 3600);
    first.status = STATUS_PURGE;
    write_user_file(file("USER.DAT"), {keep, first});
    ASSERT_EQ(run({"/Z", "/NS"}).exit_code, 0);
    UserRecord second = user_called("Second Gone", 3, 3600);
    second.status = STATUS_PURGE;
    write_user_file(file("USER.DAT"), {keep, second});
    BatchResult r = run({"/Z", "/NS"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(ids(read_all_records(file("USER.SAV"))), (std::vector<uint32_t>{2, 3}));
    std::vector<std::string> log = crlf_lines(file("USER.DEL"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].ends_with("First Gone ->  Purge"));
    EXPECT_EQ(log[1], "");
    EXPECT_TRUE(log[2].ends_with("Second Gone ->  Purge"));
}

TEST_F(ZapBatch, NothingToRemoveLeavesNoFiles) {
    write_user_file(file("USER.DAT"), {user_called("A", 1, 60), user_called("B", 2, 60)});
    std::string bytes = read_file(file("USER.DAT"));
    BatchResult r = run({"/Z3", "/NS"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.out.find("\nZap: Purge \n Checking Records... "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 0 Records Removed. "), std::string::npos);
    EXPECT_EQ(read_file(file("USER.DAT")), bytes);
    EXPECT_FALSE(std::filesystem::exists(file("USER.SAV")));
    EXPECT_FALSE(std::filesystem::exists(file("USER.DEL")));
}

TEST_F(ZapBatch, UserOnlineEndsWithEightAndChangesNothing) {
    UserRecord gone = user_called("Gone", 2, 60);
    gone.status = STATUS_PURGE;
    write_user_file(file("USER.DAT"), {user_called("A", 1, 60), gone});
    std::string bytes = read_file(file("USER.DAT"));
    std::filesystem::create_directories(file("STATUS"));
    put_user_online(file("STATUS/"), 2, user_called("A", 1, 60));
    BatchResult r = run({"/Z", "/NS"});
    EXPECT_EQ(r.exit_code, 8) << r.describe();
    EXPECT_EQ(read_file(file("USER.DAT")), bytes);
    EXPECT_FALSE(std::filesystem::exists(file("USER.SAV")));
}

TEST_F(ZapBatch, ExpirationReset) {
    const int64_t last = clock_now() - 10 * DAY;
    auto expiring = [&](uint32_t id, uint8_t privilege, int64_t expire_date) {
        UserRecord r = make_record("User " + std::to_string(id), id);
        r.privilege = privilege;
        r.last_call = static_cast<int32_t>(last);
        r.expire_flags = EXPIRE_BY_DATE;
        r.expire_date = static_cast<int32_t>(expire_date);
        return r;
    };
    const int64_t target = last + 30 * DAY;
    const struct {
        std::vector<std::string> args;
        std::vector<int64_t> dates; // of records 1 to 4 afterwards
        const char *count;
    } cases[] = {
        {{"/E30"}, {target, target, target - 1800, target}, "3 records updated. "},
        {{"/E30+"}, {target, target + 90 * DAY, target - 1800, target}, "2 records updated. "},
        {{"/E30", "/PN+"}, {target, target, target - 1800, last}, "2 records updated. "},
    };
    for (const auto &c : cases) {
        write_user_file(file("USER.DAT"),
                        {expiring(1, PRIV_NORMAL, last), expiring(2, PRIV_CLERK, target + 90 * DAY),
                         expiring(3, PRIV_NORMAL, target - 1800), expiring(4, PRIV_TWIT, last)});
        std::vector<std::string> args = c.args;
        args.push_back("/NS");
        BatchResult r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_NE(r.out.find(c.count), std::string::npos) << c.args[0] << "\n" << r.out;
        std::vector<UserRecord> db = read_all_records(file("USER.DAT"));
        ASSERT_EQ(db.size(), 4u);
        for (size_t i = 0; i < 4; i++)
            EXPECT_EQ(db[i].expire_date, c.dates[i]) << c.args[0] << " record " << i + 1;
    }
}

// Another program holds the database through all the zap's attempts at it: the zap never runs,
// and cron hears it from the exit code (5), not the 0 of a zap that did its work.
TEST_F(ZapBatch, AZapThatCannotHaveTheDatabaseToItselfEndsWithFive) {
    for (char method : {'\x01', '\x02'}) {
        SCOPED_TRACE(method == 2 ? "Safe" : "Fast");
        clean();
        set_method(method);
        UserRecord gone = user_called("Gone", 2, 60);
        gone.status = STATUS_PURGE;
        write_user_file(file("USER.DAT"), {user_called("A", 1, 60), gone, user_called("C", 3, 60)});
        std::string bytes = read_file(file("USER.DAT"));
        int fd = open(file("USER.DAT").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
        BatchResult r = run({"/Z", "/NS"});
        close(fd);
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        EXPECT_NE(r.out.find("Could NOT Open "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nErrorlevel: 5\n"), std::string::npos) << r.out;
        EXPECT_TRUE(read_file(file("USER.DAT")) == bytes) << "the database changed";
        EXPECT_TRUE(read_all_records(file("USER.SAV")).empty()) << "a user saved twice";
    }
}

// The zap has checked that nobody is online and waits for its exclusive open, which a lock of
// the test refuses; meanwhile a caller comes online, then the lock goes. Once it holds the file
// the zap checks again and ends with code 8, leaving every file as it was.
TEST_F(ZapBatch, ACallerWhoComesOnlineWhileTheZapWaitsForTheFileStopsItWithEight) {
    for (char method : {'\x01', '\x02'}) {
        SCOPED_TRACE(method == 2 ? "Safe" : "Fast");
        clean();
        set_method(method);
        std::filesystem::remove_all(file("STATUS"));
        std::filesystem::create_directories(file("STATUS"));
        UserRecord gone = user_called("Gone", 2, 60);
        gone.status = STATUS_PURGE;
        write_user_file(file("USER.DAT"), {user_called("A", 1, 60), gone, user_called("C", 3, 60)});
        write_file(file("3.BBS"), "was 3.BBS");
        std::string bytes = read_file(file("USER.DAT"));
        int fd = open(file("USER.DAT").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);

        BatchOptions options = daro_batch_options(board, {"/Z", "/NS"});
        options.env.push_back("DARO_PAUSE_SCALE=4"); // 2 s between attempts at the file
        options.timeout_ms = 30000;
        // After the criteria line the first check is done; the program pausing between
        // attempts at the file shows that the lock has refused one.
        bool came_online = false, refused = false;
        options.on_output = [&](const std::string &out, int pid) {
            if (came_online || out.find("Checking Records") == std::string::npos) return;
            refused = wait_for_timed_pause(pid, 20000);
            put_user_online(file("STATUS/"), 4, user_called("A", 1, 60));
            close(fd);
            came_online = true;
        };
        BatchResult r = run_batch(options);
        if (!came_online) close(fd);
        ASSERT_TRUE(came_online) << r.describe();
        EXPECT_TRUE(refused) << "the program did not wait for the file";
        EXPECT_EQ(r.exit_code, 8) << r.describe();
        EXPECT_NE(r.out.find("Error: User Currently Online\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Could NOT Open"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Removed."), std::string::npos) << r.out;
        EXPECT_EQ(read_file(file("USER.DAT")), bytes);
        EXPECT_EQ(read_file(file("3.BBS")), "was 3.BBS");
        for (const char *name : {"USER.SAV", "USER.DEL", "USER.$U$", "2.BBS"})
            EXPECT_FALSE(std::filesystem::exists(file(name))) << name;
    }
}

// A Safe zap on a disk that fills up during the pass, in the work file (few removed) or in the
// save file (most removed): the run ends with code 3, the database keeps every byte, the
// per-user files keep their names, and no work file, save file or purge log is left with
// users the database still holds; the next zap with room removes each of them once.
TEST_F(ZapBatch, SafeZapOnADiskThatFillsUpLeavesEverythingAsItWas) {
    set_method('\x02');
    const struct {
        const char *what;
        int removed_of_five; // records i with i % 5 < this are removed (record 1 is kept)
        long limit;
    } cases[] = {
        {"the work file fills the disk", 1, 200 * 1024},
        {"the save file fills the disk", 4, 100 * 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clean();
        std::filesystem::remove(file("USER.$U$"));
        std::vector<UserRecord> old;
        std::vector<uint32_t> to_remove;
        for (uint32_t i = 1; i <= 600; i++) {
            old.push_back(user_called("User " + std::to_string(i), i, 3600));
            if (i > 1 && static_cast<int>(i % 5) < c.removed_of_five) {
                old.back().status = STATUS_PURGE;
                to_remove.push_back(i);
            }
        }
        write_user_file(file("USER.DAT"), old);
        const std::string old_bytes = read_file(file("USER.DAT"));
        const char *user_files[] = {"5.BBS", "6.BBS", "7.GBS", "599.BBS"};
        for (const char *name : user_files)
            write_file(file(name), std::string("was ") + name);

        BatchOptions options = daro_batch_options(board, {"/Z", "/NS"});
        options.file_size_limit = c.limit;
        options.timeout_ms = 30000;
        BatchResult r = run_batch(options);
        EXPECT_EQ(r.exit_code, 3) << r.describe();
        EXPECT_NE(r.out.find("Error: Writing Record ("), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nErrorlevel: 3\n"), std::string::npos) << r.out;
        EXPECT_TRUE(read_file(file("USER.DAT")) == old_bytes) << "the database changed";
        for (const char *name : {"USER.$U$", "USER.SAV", "USER.DEL"})
            EXPECT_FALSE(std::filesystem::exists(file(name))) << name << " is left";
        for (const char *name : user_files)
            EXPECT_EQ(read_file(file(name)), std::string("was ") + name) << name;

        r = run({"/Z", "/NS"});
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(ids(read_all_records(file("USER.SAV"))), to_remove);
        EXPECT_EQ(read_all_records(file("USER.DAT")).size(), 600 - to_remove.size());
    }
}

// A Fast zap whose save file fills the disk: the run ends with code 3, and every user is still
// in the database or in the save file (some twice: the documented risk of Fast), none lost.
// The first hundred users go, so the kept ones behind them move down over their places.
TEST_F(ZapBatch, FastZapWhoseSaveFileFillsTheDiskLosesNoUser) {
    set_method('\x01');
    clean();
    std::vector<UserRecord> old, earlier;
    for (uint32_t i = 1; i <= 600; i++) {
        old.push_back(user_called("User " + std::to_string(i), i, 3600));
        if (i >= 2 && i <= 101) old.back().status = STATUS_PURGE;
    }
    for (uint32_t i = 1; i <= 550; i++)
        earlier.push_back(user_called("Zapped " + std::to_string(i), 100000 + i, 3600));
    write_user_file(file("USER.DAT"), old);
    write_user_file(file("USER.SAV"), earlier); // appended to: already past the disk's room
    BatchOptions options = daro_batch_options(board, {"/Z", "/NS"});
    options.file_size_limit = 520 * 1024; // room for the database, none for the save file
    options.timeout_ms = 30000;
    BatchResult r = run_batch(options);
    EXPECT_EQ(r.exit_code, 3) << r.describe();
    std::set<uint32_t> present;
    for (const UserRecord &u : read_all_records(file("USER.DAT")))
        present.insert(u.user_id);
    for (const UserRecord &u : read_all_records(file("USER.SAV")))
        present.insert(u.user_id);
    for (const UserRecord &u : old)
        EXPECT_TRUE(present.count(u.user_id)) << field_text(u.name) << " is lost";
}

// A Safe zap killed after every few records it wrote, and at each step of its end: the database
// is always either the old one, whole, or the new one; the save file holds nothing twice and
// every removed user of a finished replacement.
TEST_F(ZapBatch, SafeZapKilledAnywhereLeavesTheDatabaseWhole) {
    set_method('\x02');
    std::vector<UserRecord> old;
    for (uint32_t i = 1; i <= 700; i++) {
        old.push_back(user_called("User " + std::to_string(i), i, 3600));
        if (i % 5 == 2) old.back().status = STATUS_PURGE;
    }
    write_user_file(file("USER.DAT"), old);
    const std::string old_bytes = read_file(file("USER.DAT"));
    auto reset = [&] {
        write_file(file("USER.DAT"), old_bytes);
        for (const char *name : {"USER.SAV", "USER.DEL", "USER.$U$"})
            std::filesystem::remove(file(name));
    };
    BatchResult whole = run({"/Z", "/NS"});
    ASSERT_EQ(whole.exit_code, 0) << whole.describe();
    const std::string new_bytes = read_file(file("USER.DAT"));
    const std::vector<uint32_t> removed = ids(read_all_records(file("USER.SAV")));
    ASSERT_EQ(removed.size(), 140u);
    int killed = 0, old_seen = 0, new_seen = 0;
    for (int at = 1;; at += at < 690 ? 23 : 1) {
        reset();
        BatchResult r = run({"/Z", "/NS"}, {"DARO_TEST_KILL_AT=" + std::to_string(at)});
        if (r.exit_code == 0) break;
        ASSERT_EQ(r.exit_code, 128 + SIGKILL) << "at " << at << "\n" << r.describe();
        killed++;
        std::string now = read_file(file("USER.DAT"));
        bool is_old = now == old_bytes, is_new = now == new_bytes;
        ASSERT_TRUE(is_old || is_new) << "kill point " << at << ": database neither old nor new";
        old_seen += is_old;
        new_seen += is_new;
        std::vector<uint32_t> saved = ids(read_all_records(file("USER.SAV")));
        ASSERT_LE(saved.size(), removed.size()) << at;
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), removed.begin())) << at;
        if (is_new) {
            EXPECT_EQ(saved, removed) << "replaced: every removed user is saved (" << at << ")";
        }
    }
    EXPECT_GT(killed, 30);
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0) << "a kill after the replacement was reached";
}

} // namespace
