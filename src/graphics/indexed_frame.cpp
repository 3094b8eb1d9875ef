// Construction, validity and sealing of the indexed frame handed from the
// screens to the platform layer.
#include "graphics/indexed_frame.h"

namespace kestrin {

IndexedFrame::IndexedFrame(std::int32_t w, std::int32_t h) : width(w), height(h) {
    if (w > 0 && h > 0) {
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    }
}

bool IndexedFrame::valid() const noexcept {
    if (width <= 0 || height <= 0) return false;
    // Computed in 64 bits: two positive 32-bit sizes cannot overflow it.
    const std::uint64_t count =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels.size() == count;
}

std::shared_ptr<const IndexedFrame> IndexedFrame::seal() {
    auto snapshot = std::make_shared<IndexedFrame>(*this);
    snapshot->sealed.reset();
    sealed = snapshot;
    return sealed;
}

}  // namespace kestrin
