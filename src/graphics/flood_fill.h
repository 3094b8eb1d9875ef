// Four-way flood fill of a plain surface: every pixel reachable from the
// seeds through its four axis neighbours that has the old value is painted
// with the fill value, or, in mask mode, marked in a mask surface while the
// surface itself stays untouched.
#ifndef GRAPHICS_FLOOD_FILL_H
#define GRAPHICS_FLOOD_FILL_H

#include "common/list.h"
#include "common/rect.h"
#include "common/types.h"

namespace Graphics {

struct Surface;

class FloodFill {
public:
	// The mask (mask mode only) has the surface's size and format, zeroed.
	FloodFill(Surface *surface, uint32 oldColor, uint32 fillColor, bool maskMode = false);
	~FloodFill();
	FloodFill(const FloodFill &) = delete;
	FloodFill &operator=(const FloodFill &) = delete;

	// Positions outside the surface or already tried are ignored; a match is
	// painted (or marked) and queued for its neighbours.
	void addSeed(int x, int y);
	// Spreads from the queued positions until none is left.
	void fill();
	// Switches to mask mode, then fills.
	void fillMask();

	// The mask surface of mask mode, owned by the fill; null otherwise.
	Surface *getMask() { return _mask; }

private:
	Common::List<Common::Point *> _queue;
	Surface *_surface;
	Surface *_mask;
	uint32 _oldColor;
	uint32 _fillColor;
	byte *_visited;
	int _w, _h;
	bool _maskMode;
};

} // namespace Graphics

#endif
