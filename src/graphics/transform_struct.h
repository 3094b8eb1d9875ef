// The rotation, zoom, placement and mirroring of a transformed blit, read by
// the rotating blit kernels and by the surfaces' rotate-and-zoom copies.
#ifndef GRAPHICS_TRANSFORM_STRUCT_H
#define GRAPHICS_TRANSFORM_STRUCT_H

#include "common/rect.h"
#include "common/types.h"

namespace Graphics {

constexpr int kDefaultZoomX = 100; // per cent: natural size
constexpr int kDefaultZoomY = 100;
constexpr int kDefaultHotspotX = 0;
constexpr int kDefaultHotspotY = 0;
constexpr int kDefaultAngle = 0;

struct TransformStruct {
	Common::Point _zoom;    // horizontal and vertical zoom, per cent
	Common::Point _hotspot; // the source point the image turns and zooms about
	int32 _angle;           // degrees
	byte _flip;             // bit 0 mirrors horizontally, bit 1 vertically

	TransformStruct()
		: _zoom(kDefaultZoomX, kDefaultZoomY), _hotspot(kDefaultHotspotX, kDefaultHotspotY), _angle(kDefaultAngle),
		  _flip(0) {}
	TransformStruct(int zoomX, int zoomY, int32 angle, int hotspotX = kDefaultHotspotX,
	                int hotspotY = kDefaultHotspotY, byte flip = 0)
		: _zoom((int16)zoomX, (int16)zoomY), _hotspot((int16)hotspotX, (int16)hotspotY), _angle(angle), _flip(flip) {}
};

} // namespace Graphics

#endif
