// The flood fill's queue of positions still to spread from, and its map of
// positions already tried, which bounds the work to one visit per pixel.
#include "graphics/flood_fill.h"

#include "common/fatal.h"
#include "graphics/blit/pixel_access.h"
#include "graphics/surface.h"

namespace Graphics {

FloodFill::FloodFill(Surface *surface, uint32 oldColor, uint32 fillColor, bool maskMode)
	: _surface(surface), _mask(nullptr), _oldColor(oldColor), _fillColor(fillColor), _w(surface->w),
	  _h(surface->h), _maskMode(maskMode) {
	_visited = new byte[(size_t)MAX(_w, 0) * (size_t)MAX(_h, 0) + 1]();
	if (_maskMode) {
		_mask = new Surface();
		_mask->create((int16)_w, (int16)_h, _surface->format);
	}
}

FloodFill::~FloodFill() {
	while (!_queue.empty()) {
		delete _queue.front();
		_queue.pop_front();
	}
	delete[] _visited;
	if (_mask) {
		_mask->free();
		delete _mask;
	}
}

void FloodFill::addSeed(int x, int y) {
	if (x < 0 || x >= _w || y < 0 || y >= _h)
		return;
	byte &visited = _visited[(size_t)y * (size_t)_w + (size_t)x];
	if (visited)
		return;
	visited = 1;

	const int bpp = _surface->format.bytesPerPixel;
	if (bpp != 1 && bpp != 2 && bpp != 4)
		error("Unsupported bpp in FloodFill, got %d", bpp);
	if (BlitPixel::read(static_cast<const byte *>(_surface->getBasePtr(x, y)), bpp) != _oldColor)
		return;

	// The mask shares the surface's format; writing all ones keeps the low
	// bytes that fit the pixel.
	if (_maskMode)
		BlitPixel::write(static_cast<byte *>(_mask->getBasePtr(x, y)), bpp, 0xFFFFFFFF);
	else
		BlitPixel::write(static_cast<byte *>(_surface->getBasePtr(x, y)), bpp, _fillColor);
	_queue.push_back(new Common::Point((int16)x, (int16)y));
}

void FloodFill::fill() {
	while (!_queue.empty()) {
		Common::Point *p = _queue.front();
		_queue.pop_front();
		addSeed(p->x, p->y - 1);
		addSeed(p->x - 1, p->y);
		addSeed(p->x, p->y + 1);
		addSeed(p->x + 1, p->y);
		delete p;
	}
}

void FloodFill::fillMask() {
	_maskMode = true;
	if (!_mask) {
		_mask = new Surface();
		_mask->create((int16)_w, (int16)_h, _surface->format);
	}
	fill();
}

} // namespace Graphics
