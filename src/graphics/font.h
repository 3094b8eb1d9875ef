// The abstract bitmap font of the graphics library and the text layout every
// font shares: string widths with kerning, aligned and clipped string drawing
// with a middle ellipsis, the bounding box of such a drawing, and word
// wrapping. Fonts supply only metrics, kerning and the drawing of one
// character; the BDF font (graphics/fonts/bdf) is the implementation, and it
// draws its 1-bit glyphs through drawCharIntern.
#ifndef GRAPHICS_FONT_H
#define GRAPHICS_FONT_H

#include "common/array.h"
#include "common/rect.h"
#include "common/str.h"
#include "common/types.h"
#include "common/ustr.h"

namespace Graphics {

struct Surface;
class ManagedSurface;

// Horizontal placement of a string in its box. The string operations centre
// for kAlignCenter and right-align for kAlignRight; every other value places
// the text at x.
enum TextAlign {
	kAlignInvalid = 0,
	kAlignStart = 1,
	kAlignLeft = 2,
	kAlignCenter = 3,
	kAlignEnd = 4,
	kAlignRight = 5,
};

// Word-wrap mode bits.
enum WordWrapMode : uint32 {
	kWrapEvenLines = 1,          // balance the line widths
	kWrapOnNewlines = 2,         // an end of line in the text ends the line
	kWrapAllowTrailingSpace = 4, // white space never forces a break
};

// Start and end become left or right by the reading direction.
TextAlign convertTextAlignH(TextAlign align, bool rtl);

// Puts h rows of a 1-bit glyph (rows of (width + 7) / 8 bytes, most
// significant bit leftmost) at ptr: every set bit whose column lies in
// minX..maxX stores color at ptr[column - minX]. Instances for uint8, uint16
// and uint32 pixels.
template<typename T>
void drawCharIntern(byte *ptr, uint pitch, const byte *src, int h, int width, int minX, int maxX, const T color);

class Font {
public:
	Font() {}
	virtual ~Font() {}

	virtual int getFontHeight() const = 0;
	virtual Common::String getFontName() const { return Common::String(); }
	virtual int getFontAscent() const { return -1; }
	virtual int getFontDescent() const { return -1; }
	virtual int getFontLeading() const { return -1; }
	virtual int getMaxCharWidth() const = 0;
	virtual int getCharWidth(uint32 chr) const = 0;
	virtual int getKerningOffset(uint32 left, uint32 right) const {
		(void)left;
		(void)right;
		return 0;
	}
	// Relative to the pen position at the top of the line.
	virtual Common::Rect getBoundingBox(uint32 chr) const;

	virtual void drawChar(Surface *dst, uint32 chr, int x, int y, uint32 color) const = 0;
	virtual void drawChar(ManagedSurface *dst, uint32 chr, int x, int y, uint32 color) const;
	// Fills the character's box with color (alpha bits cleared), then draws
	// the glyph with the alpha bits set.
	virtual void drawAlphaChar(Surface *dst, uint32 chr, int x, int y, uint32 color) const;
	virtual void drawAlphaChar(ManagedSurface *dst, uint32 chr, int x, int y, uint32 color) const;

	int getStringWidth(const Common::String &str) const;
	int getStringWidth(const Common::U32String &str) const;

	// w is the width of the text box starting at x; deltax shifts the text
	// inside it. Characters that would end past x + w + 1 stop the drawing
	// unless noWidthLimit is set.
	void drawString(Surface *dst, const Common::String &str, int x, int y, int w, uint32 color,
	                TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                bool noWidthLimit = false) const;
	void drawString(Surface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
	                TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                bool noWidthLimit = false) const;
	void drawString(ManagedSurface *dst, const Common::String &str, int x, int y, int w, uint32 color,
	                TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                bool noWidthLimit = false) const;
	void drawString(ManagedSurface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
	                TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                bool noWidthLimit = false) const;

	void drawAlphaString(Surface *dst, const Common::String &str, int x, int y, int w, uint32 color,
	                     TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                     bool noWidthLimit = false) const;
	void drawAlphaString(Surface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
	                     TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                     bool noWidthLimit = false) const;
	void drawAlphaString(ManagedSurface *dst, const Common::String &str, int x, int y, int w, uint32 color,
	                     TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                     bool noWidthLimit = false) const;
	void drawAlphaString(ManagedSurface *dst, const Common::U32String &str, int x, int y, int w, uint32 color,
	                     TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                     bool noWidthLimit = false) const;

	// The area drawString would touch; (0, 0, 0, 0) when it draws nothing.
	// With w 0 the whole string is measured, left-aligned, without ellipsis.
	Common::Rect getBoundingBox(const Common::String &str, int x = 0, int y = 0, const int w = 0,
	                            TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                            bool noWidthLimit = false) const;
	Common::Rect getBoundingBox(const Common::U32String &str, int x = 0, int y = 0, const int w = 0,
	                            TextAlign align = kAlignLeft, int deltax = 0, bool useEllipsis = false,
	                            bool noWidthLimit = false) const;

	// Breaks the text into lines of less than maxWidth pixels (the first line
	// already holds initWidth pixels) and returns the widest line's width.
	// lineContinuation is true for a line that ends inside a word cut because
	// it was wider than a line.
	int wordWrapText(const Common::String &str, int maxWidth, Common::Array<Common::String> &lines,
	                 int initWidth = 0, uint32 mode = 0) const;
	int wordWrapText(const Common::U32String &str, int maxWidth, Common::Array<Common::U32String> &lines,
	                 int initWidth = 0, uint32 mode = 0) const;
	int wordWrapText(const Common::U32String &str, int maxWidth, Common::Array<Common::U32String> &lines,
	                 Common::Array<bool> &lineContinuation, int initWidth = 0, uint32 mode = 0) const;

	// Redraws chr scaled by area coverage: chr is drawn into the 1-byte
	// scratch surface at (xOffset, yOffset), the covered area of every target
	// pixel is summed into grayMap (width entries per row) and the scratch
	// pixels become 1 where the sum exceeds grayLevel.
	void scaleSingleGlyph(Surface *scratch, int *grayMap, int grayMapSize, int width, int height, int xOffset,
	                      int yOffset, int grayLevel, uint32 chr, int srcHeight, int srcWidth, float scale) const;
	static void magnifyGray(Surface *surface, int *grayMap, int srcWidth, int srcHeight, float scale);
	static void countupScore(int *grayMap, int x, int y, int w, int h, float scale);
};

} // namespace Graphics

#endif
