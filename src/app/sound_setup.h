// The --sound-setup console command: lists the installer's sound questions
// with the configuration in force, resets the program's own VORN.CFG copy,
// or applies a set of installer answers and stores the result as that copy.
// Everything it reports goes to the standard output as "key: value" lines,
// which the launcher captures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// Arguments as the dispatcher passes them: program name, "--sound-setup",
// the game folder, then option/value pairs. Returns 0; failures throw.
int vornSoundSetupCommand(const std::vector<std::string>& arguments);

// A number answer as `--sound-setup` lists them: decimal, or "0x" and
// hexadecimal digits (either case), after optional blanks and a "+"; the
// whole text, at most 65535. Nothing for anything else.
std::optional<std::uint32_t> vornParseSoundNumber(std::string_view text);

}  // namespace kestrin
