// Labels of the two world halves for developer texts.
#include "model/side_label.h"

namespace kestrin {

const char* vornSideLabel(VornSide side) {
    switch (static_cast<unsigned>(side)) {
        case 0:
            return " (Hollin)";
        case 1:
            return " (Umbrane)";
        default:
            return " (invalid side)";
    }
}

}  // namespace kestrin
