// Palette storage and the nearest-colour searches.
#include "graphics/palette.h"

#include <cstring>

#include "common/fatal.h"

namespace Graphics {

// Entry 6 breaks the regular pattern: its green is 85 instead of 170, which makes it brown instead
// of dark yellow.
const byte EGA_PALETTE[16][3] = {
	{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
	{170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
	{85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
	{255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

const byte HGC_A_PALETTE[2][3] = {{0, 0, 0}, {174, 105, 56}};
const byte HGC_G_PALETTE[2][3] = {{0, 0, 0}, {0, 255, 0}};

// The trailing parentheses zero the array, so a new palette is all black.
Palette::Palette(uint size) : _data(nullptr), _size((uint16)size), _disposeFlag(DisposeAfterUse::YES) {
	if (_size > 0)
		_data = new byte[_size * 3]();
}

Palette::Palette(const byte *colors, uint size) : _data(nullptr), _size(0), _disposeFlag(DisposeAfterUse::YES) {
	if (colors && size > 0) {
		_size = (uint16)size;
		_data = new byte[_size * 3];
		memcpy(_data, colors, _size * 3);
	}
}

// Takes the pointer without copying. With YES the destructor calls delete[] on it, so it must come
// from new[]; with NO the caller must keep it alive as long as this object uses it.
Palette::Palette(byte *colors, uint size, DisposeAfterUse::Flag disposeAfterUse)
	: _data(colors), _size((uint16)size), _disposeFlag(disposeAfterUse) {}

Palette::Palette(const Palette &p) : _data(nullptr), _size(p._size), _disposeFlag(DisposeAfterUse::YES) {
	if (_size > 0) {
		_data = new byte[_size * 3];
		memcpy(_data, p._data, _size * 3);
	}
}

Palette::~Palette() {
	if (_disposeFlag == DisposeAfterUse::YES)
		delete[] _data;
}

Palette Palette::createEGAPalette() {
	// Wraps the constant table in place. The NO flag keeps the destructor from freeing static
	// memory.
	return Palette(const_cast<byte *>(&EGA_PALETTE[0][0]), 16, DisposeAfterUse::NO);
}

Palette &Palette::operator=(const Palette &rhs) {
	// Without this test, self-assignment would free the very bytes it is about to copy.
	if (this == &rhs)
		return *this;
	if (_disposeFlag == DisposeAfterUse::YES)
		delete[] _data;
	_data = nullptr;
	_size = rhs._size;
	// The copy always owns its bytes, even if the old buffer or the one in rhs was borrowed.
	_disposeFlag = DisposeAfterUse::YES;
	if (_size > 0) {
		_data = new byte[_size * 3];
		memcpy(_data, rhs._data, _size * 3);
	}
	return *this;
}

bool Palette::equals(const Palette &p) const {
	return _size == p._size && (_size == 0 || memcmp(_data, p._data, _size * 3) == 0);
}

// True only if p matches the first entries of this palette in order. The same colours at other
// indices do not count.
bool Palette::contains(const Palette &p) const {
	return _size >= p._size && (p._size == 0 || memcmp(_data, p._data, p._size * 3) == 0);
}

void Palette::clear() {
	if (_disposeFlag == DisposeAfterUse::YES)
		delete[] _data;
	_data = nullptr;
	_size = 0;
}

// Growing allocates a zeroed buffer and, with keepOld, copies the old entries to its front.
// Shrinking only lowers the count and keeps the buffer, whatever keepOld says.
void Palette::resize(uint newSize, bool keepOld) {
	if (newSize > _size) {
		byte *newData = new byte[newSize * 3]();
		if (keepOld && _data && _size > 0)
			memcpy(newData, _data, _size * 3);
		if (_disposeFlag == DisposeAfterUse::YES)
			delete[] _data;
		_data = newData;
		_disposeFlag = DisposeAfterUse::YES;
	}
	_size = (uint16)newSize;
}

void Palette::set(const byte *colors, uint start, uint num) {
	// start must name an existing entry even when num is 0.
	assert(start < _size && (start + num) <= _size);
	memcpy(_data + start * 3, colors, num * 3);
}

void Palette::set(const Palette &p, uint start, uint num) {
	assert(start < _size && (start + num) <= _size);
	assert(num <= p._size);
	// Colours are read from the front of p; start applies to this palette only.
	memcpy(_data + start * 3, p._data, num * 3);
}

void Palette::grab(byte *colors, uint start, uint num) const {
	assert(start < _size && (start + num) <= _size);
	memcpy(colors, _data + start * 3, num * 3);
}

void Palette::grab(Palette &p, uint start, uint num) const {
	assert(start < _size && (start + num) <= _size);
	assert(num <= p._size);
	memcpy(p._data, _data + start * 3, num * 3);
}

// Linear search for the smallest distance. An exact match ends it at once, ties keep the lowest
// index, and an empty palette or unknown method gives 0.
byte Palette::findBestColor(byte cr, byte cg, byte cb, ColorDistanceMethod method) const {
	if (method != kColorDistancePlain && method != kColorDistanceWeighted && method != kColorDistanceRedMean)
		return 0;
	uint32 bestColor = 0;
	uint32 min = 0xFFFFFFFF;

	for (uint i = 0; i < _size; ++i) {
		const int r = _data[3 * i];
		const int g = _data[3 * i + 1];
		const int b = _data[3 * i + 2];
		if (r == cr && g == cg && b == cb)
			return (byte)i;

		const int dr = r - cr;
		const int dg = g - cg;
		const int db = b - cb;
		uint32 distance;
		switch (method) {
		case kColorDistancePlain:
			distance = (uint32)(dr * dr + dg * dg + db * db);
			break;
		case kColorDistanceWeighted:
			distance = (uint32)(3 * dr * dr + 5 * dg * dg + 2 * db * db);
			break;
		default: {
			// Red and blue weights shift with the mean red. For red 200 against 170, m is 185 and
			// the distance is (697 * 900) >> 8 = 2450.
			const int m = (r + cr) / 2;
			distance = (uint32)((((512 + m) * dr * dr) >> 8) + 4 * dg * dg + (((767 - m) * db * db) >> 8));
			break;
		}
		}
		if (distance < min) {
			bestColor = i;
			min = distance;
		}
	}
	return (byte)bestColor;
}

PaletteLookup::PaletteLookup() : _palette(256), _paletteSize(0) {}

PaletteLookup::PaletteLookup(const byte *colors, uint count) : _palette(256), _paletteSize(count) {
	_palette.set(colors, 0, count);
}

bool PaletteLookup::setPalette(const byte *colors, uint count) {
	// Reports whether anything changed, so setting the same colours again keeps the cached
	// answers.
	if (count == _paletteSize && (count == 0 || memcmp(_palette.data(), colors, count * 3) == 0))
		return false;
	_paletteSize = count;
	_palette.set(colors, 0, count);
	// Cached indices refer to the old colours and would be wrong for the new ones.
	_colorHash.clear();
	return true;
}

byte PaletteLookup::findBestColor(byte r, byte g, byte b, ColorDistanceMethod method) {
	if (_paletteSize == 0) {
		warning("PaletteLookup::findBestColor(): Palette was not set");
		return 0;
	}
	// Packs the colour into one integer: (1, 2, 3) becomes 0x010203.
	const int key = (r << 16) | (g << 8) | b;
	if (_colorHash.contains(key))
		return _colorHash[key];

	// Only the entries that were set take part: a 4-entry lookup never answers 4 or more.
	const Palette used(const_cast<byte *>(_palette.data()), _paletteSize, DisposeAfterUse::NO);
	const byte index = used.findBestColor(r, g, b, method);
	_colorHash[key] = index;
	return index;
}

uint32 *PaletteLookup::createMap(const byte *colors, uint count, ColorDistanceMethod method) {
	// Null means that the colours already match the start of the palette, so indices need no
	// translation. Otherwise the caller owns the returned array and must delete[] it.
	if (count <= _paletteSize && (count == 0 || memcmp(_palette.data(), colors, count * 3) == 0))
		return nullptr;
	uint32 *map = new uint32[count];
	for (uint i = 0; i < count; ++i)
		map[i] = findBestColor(colors[i * 3], colors[i * 3 + 1], colors[i * 3 + 2], method);
	return map;
}

} // namespace Graphics
