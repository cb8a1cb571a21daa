/*
 * Creates a default-constructed Program on the heap, owned by the caller.
 */
#include "support/test_program.h"

std::unique_ptr<Program> make_program() {
    return std::make_unique<Program>();
}
