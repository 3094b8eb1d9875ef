// Readable failure output for indoor draw commands: one line per command
// with its order, place, cell and draw.
#pragma once

#include <ostream>

#include "view/indoor_draw_command.h"

namespace kestrin {

void PrintTo(const VornIndoorDrawCommand& command, std::ostream* out);

}  // namespace kestrin
