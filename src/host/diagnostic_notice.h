// The process-wide notice hook: the player log points it at its notice writer
// while it is open and clears it when it closes. Callers that want a notice
// test it for null and call it; it is never called for them.
#pragma once

#include <string>

namespace kestrin {

using DiagnosticNoticeSink = void (*)(const std::string& text);

extern DiagnosticNoticeSink diagnosticNoticeSink;

}  // namespace kestrin
