// Storage, ownership, sub-surfaces, dirty-rectangle forwarding, palette and
// transparent colour of the managed surface. The blits are in
// managed_surface_blit.cpp. Every internal call of free, create and
// addDirtyRect goes through the virtual slot so derived surfaces are honoured.
#include "graphics/managed_surface.h"

#include <cstring>

namespace Graphics {

// Keeps one inner surface together with the record of who owns its pixels. The public w, h, pitch
// and format are references bound here to that inner surface, so they follow it through each
// reallocation and need no update of their own. The other constructors delegate to this one,
// because free, which create and copyFrom call first, reads the ownership flag and deletes the
// palette. Creating or copying releases the old state, fills the inner surface and then records
// ownership. Changed rectangles and palette entries travel up the chain of owners, so an owner
// must outlive its views.
ManagedSurface::ManagedSurface()
	: disposeAfterUse(DisposeAfterUse::NO), owner(nullptr), offsetFromOwner(0, 0), transparentColor(0),
	  transparentColorSet(false), palette(nullptr), w(innerSurface.w), h(innerSurface.h),
	  pitch(innerSurface.pitch), format(innerSurface.format) {}

ManagedSurface::ManagedSurface(int width, int height) : ManagedSurface() {
	create((int16)width, (int16)height);
}

ManagedSurface::ManagedSurface(int width, int height, const PixelFormat &pixelFormat) : ManagedSurface() {
	create((int16)width, (int16)height, pixelFormat);
}

ManagedSurface::ManagedSurface(ManagedSurface &surf, const Common::Rect &bounds) : ManagedSurface() {
	create(surf, bounds);
}

ManagedSurface::ManagedSurface(const ManagedSurface &surf) : ManagedSurface() {
	copyFrom(surf);
}

ManagedSurface::ManagedSurface(ManagedSurface &&surf) noexcept : ManagedSurface() {
	takeOver(surf);
}

ManagedSurface::~ManagedSurface() {
	// While a destructor runs, the virtual call resolves to this class's free, so an override in a
	// derived class is not reached and that class must release its own data.
	free();
}

// Forgets the pointers without releasing them, so it is only for a surface whose pixels and
// palette another one has taken; free is the releasing counterpart.
void ManagedSurface::resetToEmpty() {
	innerSurface.init(0, 0, 0, nullptr, PixelFormat());
	disposeAfterUse = DisposeAfterUse::NO;
	owner = nullptr;
	offsetFromOwner = Common::Point(0, 0);
	transparentColor = 0;
	transparentColorSet = false;
	palette = nullptr;
}

void ManagedSurface::takeOver(ManagedSurface &surf) {
	innerSurface = surf.innerSurface;
	disposeAfterUse = surf.disposeAfterUse;
	owner = surf.owner;
	offsetFromOwner = surf.offsetFromOwner;
	transparentColor = surf.transparentColor;
	transparentColorSet = surf.transparentColorSet;
	palette = surf.palette;
	surf.resetToEmpty();
}

void ManagedSurface::copyPaletteFrom(const ManagedSurface &surf) {
	// surf must be a different surface, or its palette would be deleted before being read; both
	// callers return early when given themselves.
	delete palette;
	palette = surf.palette ? new Palette(*surf.palette) : nullptr;
}

ManagedSurface &ManagedSurface::operator=(const ManagedSurface &surf) {
	// Freeing first would destroy the pixels about to be copied.
	if (this == &surf)
		return *this;
	free();

	if (surf.disposeAfterUse == DisposeAfterUse::YES) {
		create(surf.w, surf.h, surf.format);
		if (getPixels() && surf.getPixels())
			memcpy(getPixels(), surf.getPixels(), (size_t)surf.w * surf.h * surf.format.bytesPerPixel);
	} else {
		owner = surf.owner;
		offsetFromOwner = surf.offsetFromOwner;
		innerSurface.init(surf.w, surf.h, 0, const_cast<void *>(surf.getPixels()), surf.format);
		// A view's rows lie as far apart as its owner's, so the pitch is copied and not derived
		// from w.
		innerSurface.pitch = surf.pitch;
	}

	transparentColor = surf.transparentColor;
	transparentColorSet = surf.transparentColorSet;
	copyPaletteFrom(surf);
	return *this;
}

ManagedSurface &ManagedSurface::operator=(ManagedSurface &&surf) noexcept {
	if (this == &surf)
		return *this;
	// takeOver overwrites the pointers without releasing them, so owned pixels and the palette
	// must go first.
	free();
	takeOver(surf);
	return *this;
}

void ManagedSurface::setPixels(void *newPixels) {
	free();
	innerSurface.setPixels(newPixels);
}

void ManagedSurface::create(int16 width, int16 height) {
	create(width, height, PixelFormat::createFormatCLUT8());
}

void ManagedSurface::create(int16 width, int16 height, const PixelFormat &pixelFormat) {
	free();
	innerSurface.create(width, height, pixelFormat);
	if (pixelFormat.aBits())
		clear(0);
	disposeAfterUse = DisposeAfterUse::YES;
	// free has cleared the owner, so the base addDirtyRect drops this; only an override that
	// records changes sees it.
	markAllDirty();
}

void ManagedSurface::create(ManagedSurface &surf, const Common::Rect &bounds) {
	free();
	offsetFromOwner = Common::Point(bounds.left, bounds.top);
	// For bounds (10, 5)-(30, 15) in an 8-bit surface of pitch 320 the view starts at byte 5 * 320
	// + 10 = 1610; its rows are 20 wide but still step by 320.
	innerSurface.setPixels(surf.getBasePtr(bounds.left, bounds.top));
	innerSurface.pitch = surf.pitch;
	innerSurface.format = surf.format;
	innerSurface.w = bounds.width();
	innerSurface.h = bounds.height();
	owner = &surf;
	disposeAfterUse = DisposeAfterUse::NO;

	transparentColor = surf.transparentColor;
	transparentColorSet = surf.transparentColorSet;
	if (surf.palette)
		palette = new Palette(*surf.palette);
}

void ManagedSurface::free() {
	if (disposeAfterUse == DisposeAfterUse::YES)
		innerSurface.free();
	else
		innerSurface.setPixels(nullptr);

	disposeAfterUse = DisposeAfterUse::NO;
	owner = nullptr;
	offsetFromOwner = Common::Point(0, 0);
	transparentColorSet = false;

	delete palette;
	palette = nullptr;
}

void ManagedSurface::addDirtyRect(const Common::Rect &r) {
	if (!owner)
		return;
	Common::Rect bounds(r);
	// Clipped while still in this view's coordinates, then moved. In a 20 by 10 view at offset
	// (10, 5), (15, 5)-(40, 12) becomes (15, 5)-(20, 10) and reaches the owner as (25, 10)-(30,
	// 15).
	bounds.clip(Common::Rect(0, 0, w, h));
	bounds.translate(offsetFromOwner.x, offsetFromOwner.y);
	owner->addDirtyRect(bounds);
}

void ManagedSurface::copyFrom(const ManagedSurface &surf) {
	if (this == &surf)
		return;
	free();
	innerSurface.copyFrom(surf.innerSurface);
	markAllDirty();
	disposeAfterUse = DisposeAfterUse::YES;

	transparentColor = surf.transparentColor;
	transparentColorSet = surf.transparentColorSet;
	copyPaletteFrom(surf);
}

void ManagedSurface::copyFrom(const Surface &surf) {
	free();
	innerSurface.copyFrom(surf);
	markAllDirty();
	disposeAfterUse = DisposeAfterUse::YES;

	transparentColor = 0;
	transparentColorSet = false;
}

void ManagedSurface::convertFrom(const ManagedSurface &surf, const PixelFormat &fmt) {
	if (this == &surf)
		return;
	free();
	innerSurface.convertFrom(surf.innerSurface, fmt);
	markAllDirty();
	disposeAfterUse = DisposeAfterUse::YES;

	transparentColorSet = surf.transparentColorSet;
	transparentColor = convertTransparentColor(surf, fmt);
	if (fmt.isCLUT8() && surf.palette)
		palette = new Palette(*surf.palette);
}

void ManagedSurface::convertFrom(const Surface &surf, const PixelFormat &fmt) {
	free();
	innerSurface.convertFrom(surf, fmt);
	markAllDirty();
	disposeAfterUse = DisposeAfterUse::YES;

	transparentColor = 0;
	transparentColorSet = false;
}

void ManagedSurface::convertToInPlace(const PixelFormat &fmt) {
	// Must come before the pixels are converted: format refers to the inner surface, so afterwards
	// it would already equal fmt and the key would be returned unconverted.
	transparentColor = convertTransparentColor(*this, fmt);
	if (palette)
		innerSurface.convertToInPlace(fmt, palette->data(), (uint16)palette->size());
	else
		innerSurface.convertToInPlace(fmt);
}

uint32 ManagedSurface::convertTransparentColor(const ManagedSurface &surf, const PixelFormat &fmt) const {
	const uint32 color = surf.transparentColor;
	if (surf.format == fmt)
		return color;

	if (surf.format.isCLUT8()) {
		// Without a palette there is no colour to express: keep the value.
		if (!surf.palette)
			return color;
		byte r, g, b;
		surf.palette->get(color, r, g, b);
		return fmt.RGBToColor(r, g, b);
	}

	uint8 a, r, g, b;
	surf.format.colorToARGB(color, a, r, g, b);
	return fmt.ARGBToColor(a, r, g, b);
}

void ManagedSurface::fillRect(const Common::Rect &r, uint32 color) {
	innerSurface.fillRect(r, color);
	addDirtyRect(r);
}

void ManagedSurface::clear(uint32 color) {
	if (!empty())
		fillRect(getBounds(), color);
}

void ManagedSurface::setPalette(const byte *colors, uint start, uint num) {
	if (!palette)
		palette = new Palette(256);
	palette->set(colors, start, num);
	// The owner updates its own copy; other views of the same owner keep the entries they had.
	if (owner)
		owner->setPalette(colors, start, num);
}

void ManagedSurface::grabPalette(byte *colors, uint start, uint num) const {
	if (palette)
		palette->grab(colors, start, num);
}

void ManagedSurface::clearPalette() {
	delete palette;
	palette = nullptr;
}

} // namespace Graphics
