// The program borrow of a gameplay session.
#include "flow/program_borrow.h"

#include "flow/program_state.h"
#include "model/world.h"

namespace kestrin {

VornProgramState& vornBorrowProgram(VornProgramState& program, VornWorld& world) {
    world.borrowTreasureStaging(program.pendingTreasure);
    return program;
}

}  // namespace kestrin
