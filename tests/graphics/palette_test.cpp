// Palettes: ownership and resizing, comparisons, the nearest-colour search
// under each distance measure, and the caching lookup with its maps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/palette.h"
#include "support/common/warning_capture.h"

namespace {

using Graphics::Palette;
using Graphics::PaletteLookup;

TEST(PaletteTest, constructionOwnsOrBorrows) {
	// A null colour pointer gives an empty palette whatever count is passed with it.
	EXPECT_EQ(Palette(nullptr, 16).size(), 0u);
	EXPECT_TRUE(Palette(nullptr, 16).empty());

	Palette black(16);
	EXPECT_EQ(black.size(), 16u);
	byte r, g, b;
	black.get(15, r, g, b);
	// The components cannot be negative, so a sum of 0 means that all three are 0.
	EXPECT_EQ(r + g + b, 0);

	const Palette ega = Palette::createEGAPalette();
	EXPECT_EQ(ega.size(), 16u);
	// The created palette points straight at the shared table instead of copying it, which is why
	// copies must get storage of their own before being changed.
	EXPECT_EQ(ega.data(), &Graphics::EGA_PALETTE[0][0]);

	// Copies own their entries.
	Palette copy(ega);
	EXPECT_NE(copy.data(), ega.data());
	EXPECT_TRUE(copy.equals(ega));
	copy.set(0, 1, 2, 3);
	EXPECT_FALSE(copy.equals(ega));
	Palette assigned(2);
	assigned = ega;
	EXPECT_NE(assigned.data(), ega.data());
	EXPECT_EQ(assigned, ega);
	const Palette &sameAssigned = assigned; // self-assignment, through an alias
	// If the assignment freed the old entries first, there would be nothing left to copy and the
	// size check could not be relied on.
	assigned = sameAssigned;
	EXPECT_EQ(assigned.size(), 16u);
	assigned = Palette(0);
	EXPECT_TRUE(assigned.empty());
}

TEST(PaletteTest, resizeGrowsFreshAndShrinksInPlace) {
	const byte colors[] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
	Palette p(colors, 4);
	// Without the preserve flag the old colours are dropped, so all 8 * 3 = 24 bytes must be 0.
	p.resize(8, false);
	EXPECT_EQ(p.size(), 8u);
	for (int i = 0; i < 24; ++i)
		EXPECT_EQ(p.data()[i], 0) << i;

	Palette q(colors, 4);
	// Preserving keeps the four old entries: byte 9 is entry 3's red, 40. Byte 12 starts entry 4,
	// the first added one, and is 0.
	q.resize(8, true);
	EXPECT_EQ(q.data()[9], 40);
	EXPECT_EQ(q.data()[12], 0);
	const byte *storage = q.data();
	// Shrinking changes the size but not the storage, so the data pointer taken before remains
	// valid.
	q.resize(2, true);
	EXPECT_EQ(q.size(), 2u);
	EXPECT_EQ(q.data(), storage);
}

TEST(PaletteTest, equalsAndContains) {
	const byte colors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
	const Palette three(colors, 3), two(colors, 2);
	// A palette contains itself and its own first two entries, but not a longer one. equals() also
	// needs equal sizes.
	EXPECT_TRUE(three.contains(three));
	EXPECT_TRUE(three.contains(two));
	EXPECT_FALSE(two.contains(three));
	EXPECT_FALSE(three.equals(two));
	EXPECT_NE(three, two);
}

TEST(PaletteTest, rangeCopiesInAndOut) {
	Palette p(4);
	const byte in[] = {1, 2, 3, 4, 5, 6};
	// Fills entries 2 and 3. The grab of entries 1 and 2 below therefore returns one black entry
	// followed by (1, 2, 3).
	p.set(in, 2, 2);
	byte out[6] = {};
	p.grab(out, 1, 2);
	const byte expected[] = {0, 0, 0, 1, 2, 3};
	// The explicit length matters, because the data begins with zero bytes that would end a C
	// string at once.
	EXPECT_EQ(std::string((const char *)out, 6), std::string((const char *)expected, 6));

	Palette other(2);
	// Entries 2 and 3 land at 0 and 1 of the other palette, so byte 5, the last blue, is 6. set()
	// then goes the other way: entry 0 arrives at entry 1, putting 1 at byte 3.
	p.grab(other, 2, 2);
	EXPECT_EQ(other.data()[5], 6);
	Palette target(4);
	target.set(other, 1, 2);
	EXPECT_EQ(target.data()[3], 1);

	// Start 3 alone is valid for four entries; it is 3 + 2 = 5 that breaks the limit. Entry 4 in
	// the next check is the first index past the end.
	EXPECT_DEATH(p.set(in, 3, 2), "start < _size && \\(start \\+ num\\) <= _size");
	EXPECT_DEATH(p.set(4, 0, 0, 0), "entry < _size");
}

TEST(PaletteTest, findBestColorOnEga) {
	const Palette ega = Palette::createEGAPalette();
	struct Case {
		byte r, g, b;
		Graphics::ColorDistanceMethod method;
		int expected;
	};
	// Mixes exact hits with near ones. For instance, (200, 200, 200) is 30 per channel from the
	// light grey 170 at index 7 but 55 from white at index 15, so 7 is expected.
	const Case cases[] = {
		{170, 85, 0, Graphics::kColorDistancePlain, 6},
		{170, 85, 0, Graphics::kColorDistanceWeighted, 6},
		{170, 85, 0, Graphics::kColorDistanceRedMean, 6},
		{1, 1, 1, Graphics::kColorDistancePlain, 0},
		{1, 1, 1, Graphics::kColorDistanceWeighted, 0},
		{1, 1, 1, Graphics::kColorDistanceRedMean, 0},
		{200, 200, 200, Graphics::kColorDistancePlain, 7},
		{255, 255, 255, Graphics::kColorDistanceRedMean, 15},
		{90, 90, 250, Graphics::kColorDistancePlain, 9},
	};
	for (const Case &c : cases)
		EXPECT_EQ(ega.findBestColor(c.r, c.g, c.b, c.method), c.expected)
			<< (int)c.r << "," << (int)c.g << "," << (int)c.b << " method " << c.method;
	// An unknown method answers 0, although white is present at index 15. An empty palette also
	// gives 0, so a result of 0 does not prove that a match was found.
	EXPECT_EQ(ega.findBestColor(255, 255, 255, (Graphics::ColorDistanceMethod)7), 0);
	EXPECT_EQ(Palette(0).findBestColor(9, 9, 9), 0);
}

TEST(PaletteTest, methodsDisagreeWhereWeightsMatter) {
	// Green differences weigh 5 against red's 3 under the weighted measure.
	const byte colors[] = {50, 0, 0, 85, 30, 0};
	const Palette p(colors, 2);
	// Entry 0 is off by 30 in green, entry 1 by 35 in red. Unweighted, 900 beats 1225 and entry 0
	// wins; weighted, 5 * 900 = 4500 loses to 3 * 1225 = 3675 and entry 1 wins.
	EXPECT_EQ(p.findBestColor(50, 30, 0, Graphics::kColorDistancePlain), 0);
	EXPECT_EQ(p.findBestColor(50, 30, 0, Graphics::kColorDistanceWeighted), 1);
}

TEST(PaletteTest, duplicateColourAnswersLowestIndex) {
	Palette p(12);
	p.set(3, 50, 60, 70);
	p.set(9, 50, 60, 70);
	EXPECT_EQ(p.findBestColor(50, 60, 70), 3);
	// The rule also holds without an exact match: entries 3 and 9 are equally far away, and the
	// lower index is returned.
	EXPECT_EQ(p.findBestColor(52, 60, 70), 3);
}

TEST(PaletteLookupTest, setPaletteReportsChange) {
	const byte colors[] = {0, 0, 0, 255, 255, 255};
	PaletteLookup lookup;
	EXPECT_TRUE(lookup.setPalette(colors, 2));
	EXPECT_FALSE(lookup.setPalette(colors, 2));
	// The one colour left is unchanged, but a different count is enough to be reported as a
	// change.
	EXPECT_TRUE(lookup.setPalette(colors, 1));
}

TEST(PaletteLookupTest, searchesOnlyTheEntriesSet) {
	const byte colors[] = {200, 0, 0, 0, 200, 0, 0, 0, 200, 200, 200, 200};
	PaletteLookup lookup(colors, 4);
	// Black is not among the four entries; the unset ones are black.
	EXPECT_LT(lookup.findBestColor(0, 0, 0), 4);
	EXPECT_EQ(lookup.findBestColor(190, 10, 10), 0);
}

TEST(PaletteLookupTest, cacheKeepsFirstAnswerWhateverMethod) {
	const byte colors[] = {50, 0, 0, 85, 30, 0};
	PaletteLookup lookup(colors, 2);
	EXPECT_EQ(lookup.findBestColor(50, 30, 0, Graphics::kColorDistancePlain), 0);
	// The weighted measure would pick entry 1 by itself. The cache is looked up by colour without
	// regard to the method, so the first answer comes back; callers should not mix methods on one
	// lookup.
	EXPECT_EQ(lookup.findBestColor(50, 30, 0, Graphics::kColorDistanceWeighted), 0);
	// A different palette empties the cache.
	const byte swapped[] = {85, 30, 0, 50, 0, 0};
	lookup.setPalette(swapped, 2);
	// The same colour now sits at index 1, so an answer of 0 would mean that a stale entry
	// survived setPalette().
	EXPECT_EQ(lookup.findBestColor(50, 30, 0, Graphics::kColorDistancePlain), 1);
}

TEST(PaletteLookupTest, unsetPaletteWarnsAndAnswersZero) {
	// Must exist before the lookup is used, so that the warning is caught and can be counted.
	kestrin::test::WarningCapture capture;
	PaletteLookup lookup;
	EXPECT_EQ(lookup.findBestColor(1, 2, 3), 0);
	ASSERT_EQ(capture.warnings().size(), 1u);
	EXPECT_EQ(capture.warnings()[0], "PaletteLookup::findBestColor(): Palette was not set");
}

TEST(PaletteLookupTest, createMapTranslatesOrAnswersNull) {
	const byte colors[] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
	PaletteLookup lookup(colors, 3);
	// Null means that no translation is needed. That covers the same palette and also a shorter
	// one whose entries sit at the same indices, so callers must handle null as "use the indices
	// unchanged".
	EXPECT_EQ(lookup.createMap(colors, 3), nullptr);
	EXPECT_EQ(lookup.createMap(colors, 2), nullptr);

	const byte permuted[] = {30, 30, 30, 10, 10, 10, 20, 20, 20};
	// The caller owns the returned array, and the array form of unique_ptr releases it with
	// delete[].
	std::unique_ptr<uint32[]> map(lookup.createMap(permuted, 3));
	ASSERT_NE(map, nullptr);
	// The map runs from the given palette's index to the lookup's: (30, 30, 30) is entry 0 here
	// but entry 2 there, and so on.
	EXPECT_EQ(map[0], 2u);
	EXPECT_EQ(map[1], 0u);
	EXPECT_EQ(map[2], 1u);
}

} // namespace
