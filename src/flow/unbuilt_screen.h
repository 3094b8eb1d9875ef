// A screen the flow hands over to that does not exist yet. It fails loudly:
// the screens that catch their own failures to recover let it through
// instead of taking it for a failure they can recover from.
#pragma once

#include <stdexcept>

namespace kestrin {

class VornUnbuiltScreen : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace kestrin
