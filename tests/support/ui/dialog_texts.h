// A DOS UI module for dialog tests: every key the dialogs read holds a short
// template of our own that has the field's conversions and echoes its
// arguments in order, so a formatted text shows its argument vector. English
// fields have fixed sizes, so each template is padded with blanks to its
// field; `padded` adds the same blanks to a text a test writes out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/dos_text.h"
#include "support/formats/dos_module_writer.h"

namespace kestrin::test {

// The writer with our templates, for a test that changes one more text.
fixtures::EnglishDosModuleWriter dialogModuleWriter();
// The module read back; built once per test binary.
const VornDosText& dialogDosText();
// `text` followed by the blanks that pad the template of `key` (string
// `index` of a table) to its field.
std::string padded(std::string_view key, std::string text, std::size_t index = 0);

}  // namespace kestrin::test
