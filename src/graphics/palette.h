// Palettes of RGB byte triples, owned or borrowed, with the nearest-colour
// search under three distance measures, and a lookup that caches the answers
// for code asking about many pixels (the error-diffusion quantiser). Managed
// surfaces keep their palette in one; image decoders fill one.
#ifndef GRAPHICS_PALETTE_H
#define GRAPHICS_PALETTE_H

#include "common/hashmap.h"
#include "common/types.h"

namespace Graphics {

constexpr int PALETTE_COUNT = 256;
constexpr int PALETTE_SIZE = 256 * 3;

extern const byte EGA_PALETTE[16][3];
extern const byte HGC_A_PALETTE[2][3];
extern const byte HGC_G_PALETTE[2][3];

// dR, dG, dB are the differences between a palette entry and the colour asked for.
// A fixed underlying type: callers may hand any int, which findBestColor refuses.
enum ColorDistanceMethod : int {
	kColorDistancePlain = 0,    // dR² + dG² + dB²
	kColorDistanceWeighted = 1, // 3dR² + 5dG² + 2dB²
	kColorDistanceRedMean = 2,  // red-mean weighting of red and blue by the red level
};

class Palette {
public:
	// size zeroed entries, owned.
	explicit Palette(uint size);
	// An owned copy; empty when colors is null or size is 0.
	Palette(const byte *colors, uint size);
	// Adopts colors without copying; deletes them only with YES.
	Palette(byte *colors, uint size, DisposeAfterUse::Flag disposeAfterUse);
	Palette(const Palette &p);
	~Palette();

	// The 16 EGA colours, borrowed from the constant table.
	static Palette createEGAPalette();

	Palette &operator=(const Palette &rhs);

	bool equals(const Palette &p) const;
	bool operator==(const Palette &rhs) const { return equals(rhs); }
	bool operator!=(const Palette &rhs) const { return !equals(rhs); }
	// This palette starts with all of p's entries.
	bool contains(const Palette &p) const;

	const byte *data() const { return _data; }
	uint size() const { return _size; }
	bool empty() const { return _size == 0; }

	void clear();
	// Growing allocates new zeroed storage (keeping the old entries with
	// keepOld); shrinking only lowers the size.
	void resize(uint newSize, bool keepOld);

	void set(uint entry, byte r, byte g, byte b) {
		assert(entry < _size);
		_data[entry * 3] = r;
		_data[entry * 3 + 1] = g;
		_data[entry * 3 + 2] = b;
	}
	void get(uint entry, byte &r, byte &g, byte &b) const {
		assert(entry < _size);
		r = _data[entry * 3];
		g = _data[entry * 3 + 1];
		b = _data[entry * 3 + 2];
	}

	void set(const byte *colors, uint start, uint num);
	void set(const Palette &p, uint start, uint num);
	void grab(byte *colors, uint start, uint num) const;
	void grab(Palette &p, uint start, uint num) const;

	// The entry nearest to (r, g, b); an exact match wins at once, ties go to
	// the lowest index; 0 for an empty palette or an unknown method.
	byte findBestColor(byte r, byte g, byte b, ColorDistanceMethod method = kColorDistanceRedMean) const;

private:
	byte *_data;
	uint16 _size;
	DisposeAfterUse::Flag _disposeFlag;
};

class PaletteLookup {
public:
	PaletteLookup();
	PaletteLookup(const byte *colors, uint count);

	// False, keeping the cache, when the colours are those already held.
	bool setPalette(const byte *colors, uint count);

	// The cache key is the colour only: the first answer for a colour stands
	// whatever method later asks.
	byte findBestColor(byte r, byte g, byte b, ColorDistanceMethod method = kColorDistanceRedMean);

	// A new[]-allocated map of count indices into this palette for the given
	// colours (the caller deletes it), or null when the indices already agree.
	uint32 *createMap(const byte *colors, uint count, ColorDistanceMethod method = kColorDistanceRedMean);

private:
	Palette _palette;
	uint _paletteSize;
	Common::HashMap<int, byte> _colorHash;
};

} // namespace Graphics

#endif
