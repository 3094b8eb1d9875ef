// Proof that an object or monster sprite is safe for the sprite decoder
// before it is drawn: the frame directory, every cell header, and for the
// requested frame every row, run and back-reference the decoder will follow.
// The bridge runs it on every object and monster sprite it admits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kestrin {

// Every message begins with "M16 sprite preflight: ".
class VornSpritePreflightError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~VornSpritePreflightError() override;
};

// Returns when frame `frame` of the sprite can be drawn; throws
// VornSpritePreflightError otherwise. With `lenient`, cells that are empty
// placeholders (yOffset above 0x3FFF or height 0) are skipped, as loose
// program sprites carry them.
void validateVornObjectSprite(const std::vector<std::uint8_t>& bytes, std::size_t frame, bool lenient);

// Whether the 8-byte cell header at `offset` lies wholly inside the `size`
// bytes at `data` and marks an empty placeholder cell.
bool isVornPlaceholderCell(const std::uint8_t* data, std::size_t size, std::size_t offset);

}  // namespace kestrin
