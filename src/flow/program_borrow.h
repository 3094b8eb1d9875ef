// The borrow with which a gameplay session's flows take over the program's
// pending treasure: the world stages treasure into the program state's own
// record from then on, so that it survives the session.
#pragma once

namespace kestrin {

struct VornProgramState;
class VornWorld;

// Lends the program's pending treasure to the world and returns the program
// state. The world's refusals pass through.
VornProgramState& vornBorrowProgram(VornProgramState& program, VornWorld& world);

}  // namespace kestrin
