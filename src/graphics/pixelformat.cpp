// The naming of pixel formats; everything else of the type is inline in the
// header because the blit kernels call it per pixel.
#include "graphics/pixelformat.h"

#include "common/algorithm.h"

namespace Graphics {

Common::String PixelFormat::toString() const {
	if (bytesPerPixel == 1)
		return "CLUT8";

	// Sorting (shift, loss, letter) keys in descending order lists channels
	// from the highest bit position down; ties go to the larger loss, then to
	// the letter order R, G, B, A.
	int keys[4] = {
		(rShift << 16) | (rLoss << 8) | 'R',
		(gShift << 16) | (gLoss << 8) | 'G',
		(bShift << 16) | (bLoss << 8) | 'B',
		(aShift << 16) | (aLoss << 8) | 'A',
	};
	Common::sort(keys, keys + 4, Common::Greater<int>());

	Common::String letters, digits;
	for (int key : keys) {
		int loss = (key >> 8) & 0xFF;
		if (loss == 8)
			continue;
		letters += (char)(key & 0xFF);
		digits += (char)('8' - loss);
	}
	return letters + digits + '@' + (char)('0' + bytesPerPixel);
}

} // namespace Graphics
