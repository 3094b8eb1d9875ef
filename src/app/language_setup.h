// The --language-setup console command: shows the language choice kept in
// the settings file, or stores a new one after proving that a Russian
// translation folder really opens. Reports "key: value" lines on the
// standard output, which the launcher captures.
#pragma once

#include <string>
#include <vector>

namespace kestrin {

// Arguments: program name, "--language-setup", then option/value pairs.
// Returns 0; failures throw.
int vornLanguageSetupCommand(const std::vector<std::string>& arguments);

}  // namespace kestrin
