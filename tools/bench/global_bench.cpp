// bench, database figures: a global change of one field over every record of a 65,535-user
// board, driven by scripted keys in process, against copying the user file and flushing the
// copy in the same run.
#include "db_bench.h"

#include "program.h"
#include "userdb/user_record.h"
#include "utilities/global_change.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One global change of every record's credit to credit, typed from the menu key on; seconds,
// or a negative value when the pass did not change the credit of the last record.
double one_credit_change(Program &prog, const BigBoard &board, unsigned credit) {
    // Credit, the amount, not only tagged, no privilege limit, records 1 to the last.
    std::string keys = "C" + std::to_string(credit) + "\rnn1\r\r";
    prog.keys.script.push_back(ScriptedInput{0, keys});
    double start = bench_now();
    global_change(prog);
    double took = bench_now() - start;
    UserRecord last = {};
    FILE *f = std::fopen(board.user_dat.c_str(), "rb");
    bool ok = f && std::fseek(f, long{board.records - 1} * 1024, SEEK_SET) == 0 &&
              std::fread(&last, sizeof last, 1, f) == 1;
    if (f) std::fclose(f);
    return ok && last.credit == credit ? took : -1;
}

} // namespace

bool global_bench_rows(const DbBenchContext &ctx) {
    setenv("DARO_PAUSE_SCALE", "0", 1); // the message's pause is not part of the pass
    BigBoard board;
    if (!write_big_board(ctx.scratch + "global/", 65535, 5, board)) return false;
    std::unique_ptr<Program> prog = open_board_program(board);
    if (!prog) return false;
    double copy = copy_and_flush_seconds(board);
    double t[3];
    for (int i = 0; i < 3; i++)
        t[i] = one_credit_change(*prog, board, 11111u * (i + 1));
    std::sort(t, t + 3);
    if (t[0] < 0 || copy <= 0) {
        std::printf("global change: the pass could not be measured\n");
        return false;
    }
    std::printf("%-58s %10.1f ms\n", "global change: credit of all 65,535 records", t[1] * 1000);
    return bench_row("global change of one field / copy and flush", t[1] / copy, 1.5, "x");
}
