#include "utilities/sort.h"
#include "program.h"
#include "userdb/record_store.h"

// So far only the sort's first step: nothing is sorted while a caller is online on the board
// (a batch sort has then ended with code 8). Moving records is not written yet.
void sort_database(Program &prog) {
    if (prog.frame.live_database && any_user_online(prog) != 0) return;
}
