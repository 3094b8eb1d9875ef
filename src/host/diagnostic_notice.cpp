// Storage of the process-wide notice hook; empty until the player log opens.
#include "host/diagnostic_notice.h"

namespace kestrin {

DiagnosticNoticeSink diagnosticNoticeSink = nullptr;

}  // namespace kestrin
