// The --sound-setup console command: lists the installer's sound questions
// with the configuration in force, resets the program's own VORN.CFG copy,
// or applies a set of installer answers and stores the result as that copy.
// Everything it reports goes to the standard output as "key: value" lines,
// which the launcher captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {

// Arguments as the dispatcher passes them: program name, "--sound-setup",
// the game folder, then option/value pairs. Returns 0; failures throw.
int vornSoundSetupCommand(const std::vector<std::string>& arguments);

// A sound answer read as a 32-bit stoul would: leading blanks and a sign
// allowed, no number throws std::invalid_argument "stoul", beyond 32 bits
// std::out_of_range "stoul"; `used` is how many bytes were read.
std::uint32_t vornParseSoundNumber(const std::string& text, std::size_t& used);

}  // namespace kestrin
