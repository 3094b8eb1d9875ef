// The one function of the cutscene script model: the stride that hooks use so
// that a slow machine covers the same distance in the same time.
#include "front/cutscene_script.h"

#include <limits>

namespace kestrin {

std::uint32_t VornCutscene::stride(std::uint64_t ticks) {
    if (ticks <= 1) return 1;
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    return ticks >= most ? std::uint32_t(most) : std::uint32_t(ticks);
}

}  // namespace kestrin
