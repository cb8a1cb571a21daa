#include "utilities/zap.h"
#include "program.h"
#include "userdb/record_store.h"

// So far only the zap's first step: nothing is removed while a caller is online on the board
// (a batch zap has then ended with code 8). Removing records is not written yet.
void zap_database(Program &prog) {
    if (prog.frame.live_database && any_user_online(prog) != 0) return;
}
