// The details text of the creation screen: the race and sex of the chosen
// face, the rolled attributes, the ten classes coloured by whether the rolls
// allow them, the starting skills of the class and race, and the class line.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "formats/dos_text.h"

namespace kestrin {

// "CREATE_DETAILS" with its 22 arguments. A class above 9, a short name
// table or a skill start past its name's end throw std::out_of_range; no
// partial text is returned.
std::string vornCreateDetails(const VornDosText& text, unsigned face, const std::array<int, 7>& rolls,
                              std::optional<unsigned> cls);

}  // namespace kestrin
