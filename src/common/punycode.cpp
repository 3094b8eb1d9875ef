// Punycode (RFC 3492) behind the prefix "xn--", plus the escape layer that file names
// use for the ASCII characters a file system forbids. Nothing here fails hard: overflow
// and malformed input are reported through `warning` and the input comes back unchanged.

#include "common/punycode.h"

#include "common/debug.h"
#include "common/fatal.h"

namespace Common {

namespace {

// Converts names between Unicode text and an ASCII form that starts with "xn--". The encoder
// copies the ASCII characters first, then writes one variable-length number per remaining
// character, telling how far to advance through code points and positions; the decoder replays
// these numbers as insertions. Both directions must derive the same thresholds and bias after each
// number, so adapt_bias and the constants cannot change for one side alone. The file-name pair
// wraps this codec, moving forbidden ASCII characters out of the ASCII range before encoding and
// restoring them only after a successful decode.
const uint32 kBase = 36;
const uint32 kTMin = 1;
const uint32 kTMax = 26;
const uint32 kSkew = 38;
const uint32 kDamp = 700;
const uint32 kInitialBias = 72;
const uint32 kInitialN = 128;
// Limit of every intermediate value, and the digit value of a non-digit.
const uint32 kSMax = 0x7FFFFFFF;

// The escape layer's introducer; a literal one is written as this and 'y'.
const char32_t kEscape = 0x81;
const char32_t kEscapedEscape = 0x79;

// punycode_needEncode and punycode_encodefilename share this list, so a character added here is
// both detected and escaped.
bool isSpecialChar(uint32 c) {
	switch (c) {
	case '/':
	case '"':
	case ':':
	case '*':
	case '|':
	case '\\':
	case '?':
	case '%':
	case '<':
	case '>':
	case 0x7F:
		return true;
	default:
		return false;
	}
}

// Fits the digit thresholds to the size of the last delta, which keeps the next number short. The
// first delta is usually far larger than later ones, hence its stronger damping.
uint32 adapt_bias(uint32 delta, uint32 numPoints, bool firstTime) {
	delta = firstTime ? delta / kDamp : delta / 2;
	delta += delta / numPoints;

	uint32 k = 0;
	while (delta > ((kBase - kTMin) * kTMax) / 2) {
		delta /= kBase - kTMin;
		k += kBase;
	}
	return k + ((kBase - kTMin + 1) * delta) / (delta + kSkew);
}

char encode_digit(uint32 d) {
	assert(d <= 35);
	return (char)(d < 26 ? 'a' + d : '0' + (d - 26));
}

// A digit below its threshold t ends the number, so numbers need no separator. With bias 72, delta
// 745 gives the digits 10, 21, 0, written "kva".
String encode_var_int(uint32 bias, uint64 delta) {
	String dst;
	uint64 q = delta;
	for (uint32 k = kBase;; k += kBase) {
		uint32 t = (k <= bias) ? kTMin : (k >= bias + kTMax) ? kTMax : k - bias;
		if (q < t)
			break;
		dst += encode_digit((uint32)(t + (q - t) % (kBase - t)));
		q = (q - t) / (kBase - t);
	}
	dst += encode_digit((uint32)q);
	return dst;
}

uint32 decode_digit(char c) {
	if (c >= '0' && c <= '9')
		return 26 + (uint32)(c - '0');
	if (c >= 'a' && c <= 'z')
		return (uint32)(c - 'a');
	if (c >= 'A' && c <= 'Z')
		return (uint32)(c - 'A');
	return kSMax;
}

bool isRunChar(char c) {
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

bool startsWithPrefix(const U32String &src) {
	return src.size() > 4 && src[0] == 'x' && src[1] == 'n' && src[2] == '-' && src[3] == '-';
}

} // End of anonymous namespace

bool punycode_hasprefix(const String &src) {
	return src.hasPrefix("xn--");
}

bool punycode_needEncode(const String &src) {
	if (src.empty())
		return false;
	// A literal name that begins like this would otherwise be taken for an encoded one.
	if (src.size() > 4 && punycode_hasprefix(src))
		return true;

	for (uint32 i = 0; i < src.size(); i++) {
		uint8 c = (uint8)src[i];
		if (c >= 0x80 || c < 0x20 || isSpecialChar(c))
			return true;
	}

	char last = src[src.size() - 1];
	return last == ' ' || last == '.';
}

String punycode_encode(const U32String &src) {
	const uint32 srclen = src.size();
	if (srclen == 0)
		return String();

	String dst("xn--");
	uint64 h = 0;
	for (uint32 si = 0; si < srclen; si++) {
		if (src[si] < 128) {
			dst += (char)src[si];
			h++;
		}
	}
	const uint64 b = h;

	// A final '-' with nothing after it marks an empty run: "foo." becomes "xn--foo.-" and decodes
	// back to "foo.".
	if (h == srclen) {
		char32_t last = src[srclen - 1];
		if (last == ' ' || last == '.' || startsWithPrefix(src))
			return dst + "-";
		return dst.substr(4);
	}

	if (b > 0)
		dst += '-';

	uint32 n = kInitialN;
	uint32 bias = kInitialBias;
	uint64 delta = 0;

	while (h < srclen) {
		// Code points are written in ascending order, because the decoder's n can only grow.
		uint32 m = kSMax;
		for (uint32 si = 0; si < srclen; si++) {
			if (src[si] >= n && src[si] < m)
				m = src[si];
		}

		// m below n happens only for code points past the limit; the unsigned
		// difference is then huge and lands here too.
		uint64 diff = (uint32)(m - n);
		if ((kSMax - delta) / (h + 1) < diff) {
			warning("punycode_encode: overflow1 for string (%s)", src.encode().c_str());
			return src.encode();
		}

		// Each code point step passes h + 1 insertion positions. In "bücher" five letters are
		// already out and ü is 252, so delta is 124 * 6 = 744, and the 'b' before it makes 745.
		delta += diff * (h + 1);
		n = m;

		for (uint32 si = 0; si < srclen; si++) {
			if (src[si] < n) {
				if (++delta == 0) {
					warning("punycode_encode: overflow2 for string (%s)", src.encode().c_str());
					return src.encode();
				}
			}

			if (src[si] == n) {
				dst += encode_var_int(bias, delta);
				bias = adapt_bias((uint32)delta, (uint32)(h + 1), h == b);
				delta = 0;
				h++;
			}
		}

		delta++;
		n++;
	}

	return dst;
}

// *error is cleared only at the very end, so text without the prefix reports an error too.
U32String punycode_decode(const String &src1, bool *error) {
	if (error)
		*error = true;

	if (!punycode_hasprefix(src1))
		return src1.decode(kUtf8);

	const char *src = src1.c_str();
	const uint32 srclen = src1.size();

	for (uint32 si = 4; si < srclen; si++) {
		if ((uint8)src[si] & 0x80)
			return src1.decode(kUtf8);
	}

	const uint32 p = 4;

	// The encoded run follows the last '-'; a '.' inside it starts a plain suffix
	// (an extension added after encoding), and any other stray character pushes the
	// run back to the previous '-'.
	uint32 runStart = p;
	for (uint32 si = srclen; si > p; si--) {
		if (src[si - 1] == '-') {
			runStart = si;
			break;
		}
	}
	uint32 runEnd = srclen;
	uint32 suffixStart = srclen;

	for (;;) {
		uint32 si = runStart;
		while (si < runEnd && isRunChar(src[si]))
			si++;
		if (si == runEnd)
			break;
		if (src[si] == '.') {
			runEnd = si;
			suffixStart = si;
			break;
		}
		if (runStart == p) {
			warning("punycode_decode: malformed string for string (%s)", src);
			return src1.decode(kUtf8);
		}

		// The rejected tail stays as plain suffix, dash included, and the search moves left:
		// "xn--bcher-kva-(1)" drops back to the run "kva" and yields "bücher-(1)".
		uint32 dash = runStart - 1;
		suffixStart = dash;
		runEnd = dash;
		runStart = p;
		for (uint32 j = dash; j > p; j--) {
			if (src[j - 1] == '-') {
				runStart = j;
				break;
			}
		}
	}

	U32String dst;
	if (runStart > p)
		dst = U32String(src + p, runStart - 1 - p, kUtf8);

	uint32 di = dst.size();
	uint32 i = 0;
	uint32 n = kInitialN;
	uint32 bias = kInitialBias;

	for (uint32 si = runStart; si < runEnd; di++) {
		uint32 org_i = i;

		for (uint32 w = 1, k = kBase;; k += kBase) {
			if (si >= runEnd) {
				warning("punycode_decode: incorrect digit for string (%s)", src);
				return src1.decode(kUtf8);
			}

			uint32 digit = decode_digit(src[si++]);
			if (digit == kSMax) {
				warning("punycode_decode: incorrect digit2 for string (%s)", src);
				return src1.decode(kUtf8);
			}

			if (digit > (kSMax - i) / w) {
				warning("punycode_decode: overflow1 for string (%s)", src);
				return src1.decode(kUtf8);
			}

			i += digit * w;
			uint32 t = (k <= bias) ? kTMin : (k >= bias + kTMax) ? kTMax : k - bias;

			if (digit < t)
				break;

			if (w > kSMax / (kBase - t)) {
				warning("punycode_decode: overflow2 for string (%s)", src);
				return src1.decode(kUtf8);
			}

			w *= kBase - t;
		}

		// i is at least 1 after an insertion, so org_i == 0 holds for the first number alone,
		// matching h == b in the encoder.
		bias = adapt_bias(i - org_i, di + 1, org_i == 0);

		if (i / (di + 1) > kSMax - n) {
			warning("punycode_decode: overflow3 for string (%s)", src);
			return src1.decode(kUtf8);
		}

		// One number carries both values: with di = 5, 745 / 6 = 124 raises n to 252 and 745 % 6 =
		// 1 puts ü after the 'b'.
		n += i / (di + 1);
		i %= (di + 1);

		dst.insertChar(n, i);
		i++;
	}

	// Appended last, since a longer dst would change every position computed above.
	if (suffixStart < srclen)
		dst += U32String(src + suffixStart, srclen - suffixStart, kUtf8);

	debug(9, "punycode_decode: returning %s", dst.encode(kUtf8).c_str());

	if (error)
		*error = false;

	return dst;
}

// Escaped characters land at 0x80 or above, so ':' (0x3A) becomes 0x81 0xBA and goes into the
// encoded run; 'y' lies below that range and cannot be confused with one.
String punycode_encodefilename(const U32String &src) {
	U32String dst;

	for (uint32 i = 0; i < src.size(); i++) {
		char32_t c = src[i];
		if (c == kEscape) {
			dst += kEscape;
			dst += kEscapedEscape;
		} else if (c < 0x20 || isSpecialChar(c)) {
			dst += kEscape;
			dst += (char32_t)(c + 0x80);
		} else {
			dst += c;
		}
	}

	return punycode_encode(dst);
}

U32String punycode_decodefilename(const String &src1) {
	bool error = false;
	U32String dst = punycode_decode(src1, &error);
	if (error)
		return dst;

	uint32 i = dst.find(kEscape, 0);
	// An introducer at the very end has no partner and is kept.
	while (i != U32String::npos && i + 1 < dst.size()) {
		if (dst[i + 1] == kEscapedEscape) {
			dst.deleteChar(i + 1);
		} else {
			dst.deleteChar(i);
			dst.setChar(dst[i] - 0x80, i);
		}
		// Resumes past the restored character, so a literal 0x81 is not read as an introducer
		// again.
		i = dst.find(kEscape, i + 1);
	}

	return dst;
}

} // End of namespace Common
