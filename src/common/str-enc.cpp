// Conversions between byte strings and Unicode strings: UTF-8, the one-byte code pages
// with their reverse lookup trees and Cyrillic transliteration, and the double-byte East
// Asian pages whose tables are read on first use from "encoding.dat" through the search
// set. The members of String and U32String that convert live here, next to the tables.

#include "common/str-enc.h"

#include <cstring>

#include "common/fatal.h"
#include "common/file.h"
#include "common/str.h"
#include "common/ustr.h"

namespace Common {

// Upper halves of the published code pages. Windows pages map their undefined bytes to
// the code point of the same number, so every byte of a Windows page has a character.

const uint16_t kWindows1250ConversionTable[128] = {
	0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
	0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
	0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
	0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
	0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
	0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
	0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
	0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
	0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
	0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
	0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
	0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
	0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
	0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
	0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Bytes 0xC0-0xFF run in step with U+0410-U+044F, so 0xC0 is index 0x40 and gives U+0410. The
// other Cyrillic letters are scattered over the first 64 entries, which is why encoding needs a
// reverse lookup instead of an offset.
const uint16_t kWindows1251ConversionTable[128] = {
	0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
	0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
	0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
	0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
	0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
	0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
	0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
	0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
	0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
	0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
	0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
	0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
	0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
	0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
	0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// From 0xA0 up the byte equals the code point; only 0x80-0x9F holds characters from elsewhere,
// such as 0x80 for U+20AC.
const uint16_t kWindows1252ConversionTable[128] = {
	0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
	0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
	0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
	0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
	0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
	0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
	0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
	0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
	0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
	0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
	0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
	0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
	0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
	0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
	0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The gaps at 0xAA, 0xD2 and 0xFF keep their own number in the middle of the Greek block, so an
// entry equal to its byte is not a sign of a Latin letter here.
const uint16_t kWindows1253ConversionTable[128] = {
	0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
	0x0088, 0x2030, 0x008A, 0x2039, 0x008C, 0x008D, 0x008E, 0x008F,
	0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F,
	0x00A0, 0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
	0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x2015,
	0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6, 0x00B7,
	0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,
	0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397,
	0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
	0x03A0, 0x03A1, 0x00D2, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,
	0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,
	0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7,
	0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF,
	0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7,
	0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0x00FF,
};

// Differs from the Windows-1252 table in eight cells: 0x8E, 0x9E, 0xD0, 0xDD, 0xDE, 0xF0, 0xFD and
// 0xFE.
const uint16_t kWindows1254ConversionTable[128] = {
	0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
	0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
	0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
	0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
	0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
	0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
	0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
	0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
	0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
	0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
	0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF,
	0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
	0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
	0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
	0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF,
};

// 0xE0-0xFA give the letters U+05D0-U+05EA. 0xFD and 0xFE are the invisible direction marks U+200E
// and U+200F, which decode to real code points like any other entry.
const uint16_t kWindows1255ConversionTable[128] = {
	0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
	0x02C6, 0x2030, 0x008A, 0x2039, 0x008C, 0x008D, 0x008E, 0x008F,
	0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x02DC, 0x2122, 0x009A, 0x203A, 0x009C, 0x009D, 0x009E, 0x009F,
	0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7,
	0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
	0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
	0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
	0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7,
	0x05B8, 0x05B9, 0x05BA, 0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF,
	0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3,
	0x05F4, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
	0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7,
	0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF,
	0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,
	0x05E8, 0x05E9, 0x05EA, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x00FF,
};

// Arabic letters are interleaved with Latin ones that keep their Windows-1252 place, for example
// 0xE0 is U+00E0 and 0xE1 is U+0644, so no run of this table can be replaced by an offset.
const uint16_t kWindows1256ConversionTable[128] = {
	0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
	0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
	0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
	0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
	0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
	0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
	0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
	0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
	0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
	0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
	0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
	0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
	0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
	0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
	0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

// 0xA8, 0xAF, 0xB8 and 0xBF hold letters, and the signs that sit there in Latin-1 have moved:
// U+00A8 to 0x8D, U+00AF to 0x9D and U+00B8 to 0x8F.
const uint16_t kWindows1257ConversionTable[128] = {
	0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
	0x0088, 0x2030, 0x008A, 0x2039, 0x008C, 0x00A8, 0x02C7, 0x00B8,
	0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
	0x0098, 0x2122, 0x009A, 0x203A, 0x009C, 0x00AF, 0x02DB, 0x009F,
	0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
	0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
	0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
	0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,
	0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,
	0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,
	0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,
	0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
	0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,
	0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,
	0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,
	0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,
};

// The identity mapping, spelled out so that this page goes through the same decoding and
// reverse-tree code as the others.
const uint16_t kLatin1ConversionTable[128] = {
	0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087,
	0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
	0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
	0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
	0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
	0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
	0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
	0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
	0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
	0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
	0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
	0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
	0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
	0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
	0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
	0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The zeros for 0x80-0x9F mean "no character": decoding such a byte gives invalidCode, and the
// reverse tree gets no entry for it.
const uint16_t kLatin2ConversionTable[128] = {
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,
	0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,
	0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
	0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,
	0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
	0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
	0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
	0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
	0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
	0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
	0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
	0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Apart from 0xA0, 0xAD, 0xF0 and 0xFD, a byte from 0xA1 up is its code point minus 0x360, so 0xA1
// gives U+0401. The zeros below 0xA0 mark bytes without a character.
const uint16_t kISO5ConversionTable[128] = {
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
	0x00A0, 0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407,
	0x0408, 0x0409, 0x040A, 0x040B, 0x040C, 0x00AD, 0x040E, 0x040F,
	0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
	0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
	0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
	0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
	0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
	0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
	0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
	0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
	0x2116, 0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0456, 0x0457,
	0x0458, 0x0459, 0x045A, 0x045B, 0x045C, 0x00A7, 0x045E, 0x045F,
};

// No entry is zero, so every high byte decodes to a character. The no-break space sits at 0xCA,
// not at 0xA0.
const uint16_t kMacCentralEuropeConversionTable[128] = {
	0x00C4, 0x0100, 0x0101, 0x00C9, 0x0104, 0x00D6, 0x00DC, 0x00E1,
	0x0105, 0x010C, 0x00E4, 0x010D, 0x0106, 0x0107, 0x00E9, 0x0179,
	0x017A, 0x010E, 0x00ED, 0x010F, 0x0112, 0x0113, 0x0116, 0x00F3,
	0x0117, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x011A, 0x011B, 0x00FC,
	0x2020, 0x00B0, 0x0118, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
	0x00AE, 0x00A9, 0x2122, 0x0119, 0x00A8, 0x2260, 0x0123, 0x012E,
	0x012F, 0x012A, 0x2264, 0x2265, 0x012B, 0x0136, 0x2202, 0x2211,
	0x0142, 0x013B, 0x013C, 0x013D, 0x013E, 0x0139, 0x013A, 0x0145,
	0x0146, 0x0143, 0x00AC, 0x221A, 0x0144, 0x0147, 0x2206, 0x00AB,
	0x00BB, 0x2026, 0x00A0, 0x0148, 0x0150, 0x00D5, 0x0151, 0x014C,
	0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
	0x014D, 0x0154, 0x0155, 0x0158, 0x2039, 0x203A, 0x0159, 0x0156,
	0x0157, 0x0160, 0x201A, 0x201E, 0x0161, 0x015A, 0x015B, 0x00C1,
	0x0164, 0x0165, 0x00CD, 0x017D, 0x017E, 0x016A, 0x00D3, 0x00D4,
	0x016B, 0x016E, 0x00DA, 0x016F, 0x0170, 0x0171, 0x0172, 0x0173,
	0x00DD, 0x00FD, 0x0137, 0x017B, 0x0141, 0x017C, 0x0122, 0x02C7,
};

// 0xDE, 0xDF and 0xF0 give U+FB01, U+FB02 and U+F8FF. These lie above the range of the reverse
// tree, so the three entries serve decoding only.
const uint16_t kMacRomanConversionTable[128] = {
	0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
	0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
	0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
	0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
	0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
	0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
	0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
	0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
	0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
	0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
	0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
	0x00FF, 0x0178, 0x2044, 0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02,
	0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
	0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
	0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
	0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Box-drawing characters from U+2500 up share the page with accented letters, so its reverse tree
// needs nodes for several high bytes, 0x25 among them.
const uint16_t kDos850ConversionTable[128] = {
	0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
	0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
	0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
	0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
	0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
	0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
	0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
	0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
	0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
	0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
	0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
	0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
	0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
	0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
	0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
	0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The letters U+05D0-U+05EA start right at 0x80, so 0x80-0x9A are the code point minus 0x550.
const uint16_t kDos862ConversionTable[128] = {
	0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7,
	0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF,
	0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,
	0x05E8, 0x05E9, 0x05EA, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
	0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
	0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
	0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
	0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
	0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
	0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
	0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
	0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
	0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
	0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
	0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
	0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The small letters are split by the box-drawing block: 0xA0-0xAF give U+0430-U+043F, while
// U+0440-U+044F follow at 0xE0-0xEF.
const uint16_t kDos866ConversionTable[128] = {
	0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
	0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
	0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
	0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
	0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
	0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
	0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
	0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
	0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
	0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
	0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
	0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
	0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
	0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
	0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
	0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// All zero, so every high byte decodes to invalidCode. decodeOneByte() also falls back on this
// table for a page that has none of its own.
const uint16_t kASCIIConversionTable[128] = {
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
	0, 0, 0, 0, 0, 0, 0, 0,
};

// U+0400 to U+045F as ASCII letters; entry 0 (U+0400) is never used.
const char g_cyrillicTransliterationTable[96] = {
	' ', 'E', 'D', 'G', 'E', 'Z', 'I', 'I', 'J', 'L', 'N', 'C', 'K', 'I', 'U', 'D',
	'A', 'B', 'V', 'G', 'D', 'E', 'Z', 'Z', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
	'R', 'S', 'T', 'U', 'F', 'H', 'C', 'C', 'S', 'S', '"', 'Y', '\'', 'E', 'U', 'A',
	'a', 'b', 'v', 'g', 'd', 'e', 'z', 'z', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
	'r', 's', 't', 'u', 'f', 'h', 'c', 'c', 's', 's', '"', 'y', '\'', 'e', 'u', 'a',
	'e', 'e', 'd', 'g', 'e', 'z', 'i', 'i', 'j', 'l', 'n', 'c', 'k', 'i', 'u', 'd',
};

namespace {

// Reverse lookup of a one-byte page: the high byte of a code point picks a level-2
// node, whose entry for the low byte holds the encoded byte (0 = none).
struct ReverseTablePrefixTreeLevel2 {
	// Zero can stand for "none" because the bytes stored here are 0x80-0xFF; ASCII is handled
	// before the tree is consulted.
	uint8 next[256];
};

// Covers code points below kMaxCharSingleByte. A null pointer means the page has no character with
// that high byte, which keeps a page down to the few nodes it uses.
struct ReverseTablePrefixTreeLevel1 {
	// Needed apart from the pointers: the ASCII page builds no node at all, and without the flag
	// it would be scanned again on every call.
	bool built;
	ReverseTablePrefixTreeLevel2 *next[kMaxCharSingleByte >> 8];
};

// Built lazily, one page at a time, and never freed.
ReverseTablePrefixTreeLevel1 reverseTables[kLastEncoding + 1];

// Guards the index into reverseTables, which has kLastEncoding + 1 elements, and the public encode
// and decode calls.
bool isValidCodePage(CodePage page) {
	return page >= kUtf8 && page <= kLastEncoding;
}

// Returns the 128 entries for bytes 0x80-0xFF, so callers index with b - 0x80. The result is null
// for UTF-8 and the double-byte pages, which have their own converters.
const uint16 *getConversionTable(CodePage page) {
	switch (page) {
	case kWindows1250:
		return kWindows1250ConversionTable;
	case kWindows1251:
		return kWindows1251ConversionTable;
	case kWindows1252:
		return kWindows1252ConversionTable;
	case kWindows1253:
		return kWindows1253ConversionTable;
	case kWindows1254:
		return kWindows1254ConversionTable;
	case kWindows1255:
		return kWindows1255ConversionTable;
	case kWindows1256:
		return kWindows1256ConversionTable;
	case kWindows1257:
		return kWindows1257ConversionTable;
	case kLatin1:
		return kLatin1ConversionTable;
	case kLatin2:
		return kLatin2ConversionTable;
	case kISO5:
		return kISO5ConversionTable;
	case kMacCentralEurope:
		return kMacCentralEuropeConversionTable;
	case kMacRoman:
		return kMacRomanConversionTable;
	case kDos850:
		return kDos850ConversionTable;
	case kDos862:
		return kDos862ConversionTable;
	case kDos866:
		return kDos866ConversionTable;
	case kASCII:
		return kASCIIConversionTable;
	default:
		return nullptr;
	}
}

// Inverts the page's decoding table on first request and returns the finished tree afterwards.
// Windows-1251 byte 0xC0, for example, holds U+0410 and is stored as next[0x04]->next[0x10] =
// 0xC0. The result is null for an invalid page or one without a one-byte table; the caller then
// treats each non-ASCII character as missing.
const ReverseTablePrefixTreeLevel1 *getReverseConversionTable(CodePage page) {
	if (!isValidCodePage(page))
		return nullptr;

	ReverseTablePrefixTreeLevel1 &tree = reverseTables[page];
	if (tree.built)
		return &tree;

	const uint16 *table = getConversionTable(page);
	// Tested before the built flag is set, so a page without a table is not recorded as having a
	// tree.
	if (!table)
		return nullptr;

	tree.built = true;
	for (uint32 b = 0x80; b <= 0xFF; b++) {
		uint16 c = table[b - 0x80];
		// Zero is an undefined byte. Code points from kMaxCharSingleByte up would index past the
		// end of the level-1 array.
		if (c == 0 || c >= kMaxCharSingleByte)
			continue;
		// A reference to the slot itself, so that the allocation below is stored in the tree.
		ReverseTablePrefixTreeLevel2 *&node = tree.next[c >> 8];
		if (!node)
			node = new ReverseTablePrefixTreeLevel2();
		// If two bytes shared a code point, the higher byte would win, because b runs upwards.
		node->next[c & 0xFF] = (uint8)b;
	}
	return &tree;
}

// Appends one ASCII stand-in for c; false when there is one, else the replacement
// byte is appended and the result is true.
bool translitCharTo(String &dst, char32_t c, char invalidCharReplacement) {
	if (c == 0xA0) {
		dst += ' ';
		return false;
	}
	if (c == 0xAD) {
		dst += '-';
		return false;
	}
	if (c == 0x2116) {
		dst += 'N';
		return false;
	}
	// U+0400 is left out and takes the replacement path. The upper bound is the last table entry:
	// 0x45F - 0x400 = 95.
	if (c >= 0x401 && c <= 0x45F) {
		dst += g_cyrillicTransliterationTable[c - 0x400];
		return false;
	}
	dst += invalidCharReplacement;
	return true;
}

// Appends to dst one byte per source character: the character itself for ASCII, else the byte from
// the reverse tree, else a transliteration or the replacement. The result is true when at least
// one replacement byte went in; a successful transliteration does not count.
bool encodeOneByteTo(String &dst, const U32String &src, CodePage page, bool transliterate, char invalidCharReplacement) {
	// May be null for a page without a one-byte table; the loop then passes ASCII through and
	// sends the rest to the fallback.
	const ReverseTablePrefixTreeLevel1 *tree = getReverseConversionTable(page);
	bool replaced = false;

	dst.reserve(dst.size() + src.size());
	for (uint32 i = 0; i < src.size(); i++) {
		char32_t c = src[i];
		if (c <= 0x7F) {
			dst += (char)c;
			continue;
		}

		// Characters from U+3000 up have no slot in the tree; like every other
		// character the page lacks they are transliterated or replaced.
		if (tree && c < kMaxCharSingleByte) {
			const ReverseTablePrefixTreeLevel2 *node = tree->next[c >> 8];
			// Both levels can be empty: the node when no character has that high byte, the entry
			// when this one character is missing.
			if (node && node->next[c & 0xFF]) {
				dst += (char)node->next[c & 0xFF];
				continue;
			}
		}

		// Reached only for characters the page lacks, so a Cyrillic letter stays itself on a
		// Cyrillic page and turns into an ASCII letter on, say, Windows-1252.
		if (transliterate) {
			if (translitCharTo(dst, c, invalidCharReplacement))
				replaced = true;
		} else {
			dst += invalidCharReplacement;
			replaced = true;
		}
	}
	return replaced;
}

// Declared here because encodeInternal() calls these encoders before the double-byte section
// defines them. The definitions must stay in an anonymous namespace of this same file to match.
bool encodeWindows932To(String &dst, const U32String &src, char invalidCharReplacement);
bool encodeWindows936To(String &dst, const U32String &src, char invalidCharReplacement);
bool encodeWindows949To(String &dst, const U32String &src, char invalidCharReplacement);
bool encodeWindows950To(String &dst, const U32String &src, bool transliterate, char invalidCharReplacement);
bool encodeJohabTo(String &dst, const U32String &src, char invalidCharReplacement);

} // End of anonymous namespace

// ---- Decoding

void U32String::decodeInternal(const char *str, uint32 len, CodePage page) {
	// A null pointer is refused even when len is 0.
	assert(str);

	// The decoders append to the string, so old content has to go first.
	clear();
	switch (page) {
	case kUtf8:
		decodeUTF8(str, len);
		break;
	case kWindows932:
		decodeWindows932(str, len);
		break;
	case kWindows936:
		decodeWindows936(str, len);
		break;
	case kWindows949:
		decodeWindows949(str, len);
		break;
	case kWindows950:
		decodeWindows950(str, len);
		break;
	case kJohab:
		decodeJohab(str, len);
		break;
	// Every page not listed above is taken as a one-byte page; a value without a table is then
	// decoded as ASCII.
	default:
		decodeOneByte(str, len, page);
		break;
	}
}

// The lead byte alone decides how long a sequence is; of the bytes that follow, the low six bits
// are used without a test of their top bits. Appends the decoded characters to the string.
void U32String::decodeUTF8(const char *src, uint32 len) {
	// A character takes at least one byte, so len is an upper bound for the number of characters.
	ensureCapacity(len, false);

	for (uint32 i = 0; i < len;) {
		const uint8 *b = (const uint8 *)src + i;
		uint32 chars = 1;
		// The masks test the whole prefix, including the zero bit that ends it: 0xF0 & 0xF8 is
		// 0xF0, but 0xF8 & 0xF8 is not, so 0xF8-0xFF stay at length 1.
		if ((b[0] & 0xF8) == 0xF0)
			chars = 4;
		else if ((b[0] & 0xF0) == 0xE0)
			chars = 3;
		else if ((b[0] & 0xE0) == 0xC0)
			chars = 2;

		// An incomplete sequence at the end is dropped.
		if (len - i < chars)
			break;

		char32_t c;
		switch (chars) {
		case 4:
			// For F0 9F 98 80 the parts are 0, 0x1F << 12, 0x18 << 6 and 0, which add up to
			// U+1F600.
			c = ((b[0] & 0x07) << 18) | ((b[1] & 0x3F) << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F);
			break;
		case 3:
			c = ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
			break;
		case 2:
			c = ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
			break;
		default:
			// A stray continuation byte or 0xF8-0xFF keeps its low seven bits.
			c = b[0] & 0x7F;
			break;
		}

		*this += c;
		// Moves past the whole sequence; the bounds test above has made sure that i does not
		// exceed len.
		i += chars;
	}
}

// Gives one character per byte. A high byte whose entry is zero becomes invalidCode, so length and
// positions are preserved.
void U32String::decodeOneByte(const char *src, uint32 len, CodePage page) {
	const uint16 *table = getConversionTable(page);
	// Without the fallback a page that has no one-byte table would be read through a null pointer.
	if (!table)
		table = kASCIIConversionTable;

	ensureCapacity(len, false);
	for (uint32 i = 0; i < len; i++) {
		uint8 b = (uint8)src[i];
		if (b < 0x80) {
			*this += (char32_t)b;
			continue;
		}
		uint16 c = table[b - 0x80];
		*this += c ? (char32_t)c : invalidCode;
	}
}

U32String String::decode(CodePage page) const {
	// The page is checked here since decodeInternal() would take an unknown value for a one-byte
	// page.
	if (!isValidCodePage(page))
		error("Invalid codepage");
	// The length is passed along with the pointer, so the decoders count bytes and do not look for
	// a terminating zero.
	return U32String(c_str(), _size, page);
}

// ---- Encoding

String::String(const U32String &str, CodePage page) : BaseString<char>() {
	*this = str.encode(page);
}

// Appends src to the string. The trailing bytes are filled from the last to the second, six bits
// at a time, and what remains of the code point is merged with the length mark in the first byte.
// U+20AC takes 3 bytes: 0xAC, then 0x82, then 0x02 | 0xE0, giving E2 82 AC.
void String::encodeUTF8(const U32String &src) {
	// Indexed by the sequence length; entry 0 is a filler, and entry 1 adds no bits to an ASCII
	// byte.
	static const uint8 firstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

	// Counts one byte per character, which is exact for ASCII; other text makes the string grow
	// while appending.
	ensureCapacity(_size + src.size(), true);
	for (uint32 i = 0; i < src.size(); i++) {
		char32_t c = src[i];
		uint32 bytes;
		if (c < 0x80) {
			bytes = 1;
		} else if (c < 0x800) {
			bytes = 2;
		} else if (c <= 0xFFFF) {
			// Surrogate code points fall in this range too and are written as three bytes like
			// their neighbours.
			bytes = 3;
		} else if (c <= 0x10FFFF) {
			bytes = 4;
		} else {
			// A value beyond the Unicode range is exchanged for invalidCode, which the next line
			// writes in three bytes.
			c = invalidCode;
			bytes = 3;
		}

		// Four bytes for the longest sequence and one for the terminator.
		char buf[5];
		buf[bytes] = 0;
		for (uint32 k = bytes - 1; k > 0; k--) {
			buf[k] = (char)((c & 0x3F) | 0x80);
			c >>= 6;
		}
		buf[0] = (char)(c | firstByteMark[bytes]);

		// Appended as a C string, so U+0000 adds nothing.
		*this += buf;
	}
}

// Drops the information whether something was replaced; encodeInternal() is the path that reports
// it.
void String::encodeOneByte(const U32String &src, CodePage page, bool transliterate, char invalidCharReplacement) {
	encodeOneByteTo(*this, src, page, transliterate, invalidCharReplacement);
}

bool String::translitChar(char32_t c, char invalidCharReplacement) {
	return translitCharTo(*this, c, invalidCharReplacement);
}

// Picks the encoder for the page and appends to this string without clearing it. The result is
// true when invalidCharReplacement had to be used at least once.
bool String::encodeInternal(const U32String &src, CodePage page, char invalidCharReplacement) {
	switch (page) {
	case kUtf8:
		encodeUTF8(src);
		// UTF-8 does not use the replacement byte, so there is nothing to report.
		return false;
	case kWindows932:
		return encodeWindows932To(*this, src, invalidCharReplacement);
	case kWindows936:
		return encodeWindows936To(*this, src, invalidCharReplacement);
	case kWindows949:
		return encodeWindows949To(*this, src, invalidCharReplacement);
	case kWindows950:
		// Windows-950 is the one double-byte page that tries a transliteration before the
		// replacement; the true here asks for it, as it does for the one-byte pages below.
		return encodeWindows950To(*this, src, true, invalidCharReplacement);
	case kJohab:
		return encodeJohabTo(*this, src, invalidCharReplacement);
	default:
		return encodeOneByteTo(*this, src, page, true, invalidCharReplacement);
	}
}

// The convenience form: characters that the page cannot hold become question marks, and the caller
// does not learn of it.
String U32String::encode(CodePage page) const {
	String out;
	encode(out, page, '?');
	return out;
}

// Appends to out, so a caller that reuses a string has to empty it first. Returns true if a
// replacement byte was written.
bool U32String::encode(String &out, CodePage page, char invalidCharReplacement) const {
	if (!isValidCodePage(page))
		error("Invalid codepage");
	return out.encodeInternal(*this, page, invalidCharReplacement);
}

// ---- UTF-16

namespace {

enum class Utf16Order { kBig, kLittle, kNative };

// Reads one 16-bit unit in the given byte order. The native case reads through the pointer
// directly and so expects it to be aligned for uint16.
uint16 readUnit(const uint16 *p, Utf16Order order) {
	switch (order) {
	case Utf16Order::kBig:
		return READ_BE_UINT16(p);
	case Utf16Order::kLittle:
		return READ_LE_UINT16(p);
	default:
		return *p;
	}
}

void writeUnit(uint16 *p, uint16 unit, Utf16Order order) {
	switch (order) {
	case Utf16Order::kBig:
		WRITE_BE_UINT16(p, unit);
		break;
	case Utf16Order::kLittle:
		WRITE_LE_UINT16(p, unit);
		break;
	default:
		*p = unit;
		break;
	}
}

// Joins surrogate pairs into one character and turns an unpaired surrogate into invalidCode. len
// counts 16-bit units, not bytes, and a zero unit does not end the text.
U32String decodeUTF16(const uint16 *start, uint32 len, Utf16Order order) {
	U32String dst;
	dst.reserve(len);
	for (uint32 i = 0; i < len; i++) {
		uint16 u = readUnit(start + i, order);
		// Units outside 0xD800-0xDFFF are complete characters.
		if (u < 0xD800 || u > 0xDFFF) {
			dst += (char32_t)u;
		} else if (u <= 0xDBFF && i + 1 < len) {
			// Only looked at when i + 1 is still inside the input; a high surrogate as the last
			// unit ends up in the invalid branch below.
			uint16 next = readUnit(start + i + 1, order);
			if (next >= 0xDC00 && next <= 0xDFFF) {
				// Each half carries ten bits. 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
				// 0x200 = U+1F600. The extra i++ skips the second half.
				dst += (char32_t)(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
				i++;
			} else {
				// The following unit is decoded on its own next.
				dst += invalidCode;
			}
		} else {
			// A low surrogate with no high one before it, or a high one at the very end.
			dst += invalidCode;
		}
	}
	return dst;
}

// Returns a zero-terminated array made with new[], which the caller must release with delete[].
// len may be null; otherwise it receives the number of units without the terminator, which is the
// only way to tell an embedded U+0000 from the end.
uint16 *encodeUTF16(const U32String &src, uint *len, Utf16Order order) {
	// The worst case: two units for each character and one for the terminator.
	uint16 *out = new uint16[src.size() * 2 + 1];
	uint16 *p = out;
	for (uint32 i = 0; i < src.size(); i++) {
		char32_t c = src[i];
		if (c > 0xFFFF) {
			// The reverse of the joining step: for U+1F600 the remainder is 0xF600, whose upper
			// ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
			writeUnit(p++, (uint16)(0xD800 | (((c - 0x10000) >> 10) & 0x3FF)), order);
			writeUnit(p++, (uint16)(0xDC00 | ((c - 0x10000) & 0x3FF)), order);
		} else {
			writeUnit(p++, (uint16)c, order);
		}
	}
	*p = 0;
	// p still points at the terminator, so the difference leaves it out.
	if (len)
		*len = (uint)(p - out);
	return out;
}

} // End of anonymous namespace

U32String U32String::decodeUTF16BE(const uint16 *start, uint32 len) {
	return decodeUTF16(start, len, Utf16Order::kBig);
}

U32String U32String::decodeUTF16LE(const uint16 *start, uint32 len) {
	return decodeUTF16(start, len, Utf16Order::kLittle);
}

U32String U32String::decodeUTF16Native(const uint16 *start, uint32 len) {
	return decodeUTF16(start, len, Utf16Order::kNative);
}

uint16 *U32String::encodeUTF16BE(uint *len) const {
	return encodeUTF16(*this, len, Utf16Order::kBig);
}

uint16 *U32String::encodeUTF16LE(uint *len) const {
	return encodeUTF16(*this, len, Utf16Order::kLittle);
}

uint16 *U32String::encodeUTF16Native(uint *len) const {
	return encodeUTF16(*this, len, Utf16Order::kNative);
}

// ---- Double-byte code pages
//
// "encoding.dat" (little-endian numbers, two ASCII tags):
//   offset  size    content
//   0       4       "ELTR"
//   4       4       "ENCD"
//   8       4       uint32 version, must be 0
//   12      4       int32 table count n, at least 3
//   16      4 * n   uint32 file offset of table k
// Tables: 0 Windows-932, 1 Windows-949, 2 Windows-950, 3 Johab, 4 Windows-936 (uint16
// entries), 5 Traditional-to-Simplified Chinese (uint32 count m, then m uint16 pairs).

namespace {

// 47 rows are the lead ranges of 4, 25, 15 and 3 bytes counted by windows932Row(); 192 columns are
// the trails 0x40-0xFF. These sizes also fix how many bytes are read from the file, so they must
// agree with it.
const uint32 kWindows932Rows = 47, kWindows932Cols = 192;
// Leads 0x81-0xFE, and trails 0x40-0x7E and 0x80-0xFE: 63 + 127 = 190 columns.
const uint32 kWindows936Rows = 126, kWindows936Cols = 190;
// Leads 0x81-0xFE, and trails in three runs: 26 + 26 + 126 = 178 columns.
const uint32 kWindows949Rows = 126, kWindows949Cols = 178;
// Leads 0xA1-0xF9, and trails 0x40-0x7E and 0xA1-0xFE: 63 + 94 = 157 columns. The width also
// drives the arithmetic for the Private Use Area.
const uint32 kWindows950Rows = 89, kWindows950Cols = 157;
// Leads 0x84-0xD3, and trails 0x41-0x7E and 0x81-0xFE: 62 + 126 = 188 columns.
const uint32 kJohabRows = 80, kJohabCols = 188;
// One slot for every 16-bit value, so a uint16 taken from a table can be used as an index without
// a range check.
const uint32 kReverseTableSize = 0x10000;

// Means that loading was tried, not that it worked; whether a page is usable shows in its table
// pointer.
bool cjk_tables_loaded = false;

// The forward tables, from byte pair to code point, row by row, with 0 for an empty cell. A null
// pointer means the page is not supported by the loaded file or that nothing has been loaded.
uint16 *windows932ConversionTable = nullptr;
uint16 *windows936ConversionTable = nullptr;
uint16 *windows949ConversionTable = nullptr;
uint16 *windows950ConversionTable = nullptr;
uint16 *johabConversionTable = nullptr;
// The reverse tables, indexed by code point, hold lead << 8 | trail, or 0 for none. Each is
// derived from its forward table when that page is first encoded.
uint16 *windows932ReverseConversionTable = nullptr;
uint16 *windows936ReverseConversionTable = nullptr;
uint16 *windows949ReverseConversionTable = nullptr;
uint16 *windows950ReverseConversionTable = nullptr;
uint16 *johabReverseConversionTable = nullptr;
// Indexed by code point and complete: characters without a simplified form map to themselves.
uint16 *traditional2SimplifiedChineseConversionTable = nullptr;

const char *const kEncodingFileInvalid = "encoding.dat is invalid. Support for CJK is disabled";

// Where each forward table comes from in the file, in file-table order.
struct ForwardTableSlot {
	// The address of the global pointer, which lets the loader publish every table in one loop.
	uint16 **table;
	// Counts uint16 entries; the size in the file is twice that.
	uint32 entries;
};

// The index is the table number in the file, so the order must not be changed. Windows-936 comes
// last because the file has it as table 4.
const ForwardTableSlot kForwardTableSlots[5] = {
	{&windows932ConversionTable, kWindows932Rows * kWindows932Cols},
	{&windows949ConversionTable, kWindows949Rows * kWindows949Cols},
	{&windows950ConversionTable, kWindows950Rows * kWindows950Cols},
	{&johabConversionTable, kJohabRows * kJohabCols},
	{&windows936ConversionTable, kWindows936Rows * kWindows936Cols},
};

// Resets the pointer as well, since the rest of the code takes a non-null pointer for a usable
// table. Null is fine as input.
void freeTable(uint16 *&table) {
	delete[] table;
	table = nullptr;
}

// Returns true only when the seek worked, all size bytes arrived and the stream reports no error;
// a short read counts as failure.
bool readExactly(SeekableReadStream &s, int64 offset, void *dst, uint32 size) {
	if (!s.seek(offset))
		return false;
	return s.read(dst, size) == size && !s.err();
}

// Reads every table the header announces. Every offset, size and count from the file is
// checked against the file's size before anything is allocated or read; a file that
// cannot provide what it announces loads nothing.
void loadCJKTablesFrom(SeekableReadStream &s) {
	const int64 fileSize = s.size();
	uint8 header[16];

	// The smallest acceptable header takes 28 bytes: 16 fixed ones and three table offsets of 4
	// bytes. Both tags are adjacent and can be compared in one go.
	if (fileSize <= 27 || !readExactly(s, 0, header, 16) || memcmp(header, "ELTRENCD", 8) != 0) {
		warning("%s", kEncodingFileInvalid);
		return;
	}

	const uint32 version = READ_LE_UINT32(header + 8);
	// Read as signed, so a count with the top bit set is negative and fails the test below.
	const int32 numTables = READ_LE_INT32(header + 12);
	if (version != 0 || numTables <= 2) {
		warning("encoding.dat is of incompatible version. Support for CJK is disabled");
		return;
	}

	// Computed in 64 bits, because four times a large count would overflow 32 bits and pass the
	// comparison.
	if (16 + 4 * (int64)numTables > fileSize) {
		warning("%s", kEncodingFileInvalid);
		return;
	}

	// Further tables are ignored; a file with fewer than six leaves the later ones unsupported.
	const uint32 tablesToRead = MIN<uint32>((uint32)numTables, 6);
	uint32 offsets[6] = {};
	uint8 raw[4];
	for (uint32 k = 0; k < tablesToRead; k++) {
		if (!readExactly(s, 16 + 4 * k, raw, 4)) {
			warning("%s", kEncodingFileInvalid);
			return;
		}
		offsets[k] = READ_LE_UINT32(raw);
	}

	const uint32 forwardTables = MIN<uint32>(tablesToRead, 5);
	for (uint32 k = 0; k < forwardTables; k++) {
		// Windows-932, for instance, needs 47 * 192 = 9024 entries, or 18048 bytes, from its
		// offset to the end of the file.
		if ((int64)offsets[k] + 2 * (int64)kForwardTableSlots[k].entries > fileSize) {
			warning("%s", kEncodingFileInvalid);
			return;
		}
	}

	uint32 pairCount = 0;
	if (tablesToRead > 5) {
		// The count itself must fit in the file before it can be read, and the pairs it announces
		// are then checked with it.
		if ((int64)offsets[5] + 4 > fileSize || !readExactly(s, offsets[5], raw, 4)) {
			warning("%s", kEncodingFileInvalid);
			return;
		}
		pairCount = READ_LE_UINT32(raw);
		if ((int64)offsets[5] + 4 + 4 * (int64)pairCount > fileSize) {
			warning("%s", kEncodingFileInvalid);
			return;
		}
	}

	// Null entries stand for tables the file does not have, and they also make the clean-up after
	// a failure uniform.
	uint16 *loaded[5] = {};
	uint16 *t2s = nullptr;
	bool ok = true;

	for (uint32 k = 0; k < forwardTables && ok; k++) {
		const uint32 entries = kForwardTableSlots[k].entries;
		// Read as raw bytes first and then assembled, so the result does not depend on the byte
		// order of the machine.
		uint8 *bytes = new uint8[2 * entries];
		ok = readExactly(s, offsets[k], bytes, 2 * entries);
		if (ok) {
			loaded[k] = new uint16[entries];
			for (uint32 e = 0; e < entries; e++)
				loaded[k][e] = READ_LE_UINT16(bytes + 2 * e);
		}
		// Runs on success and failure alike; the loop condition then stops at the first table that
		// could not be read.
		delete[] bytes;
	}

	if (ok && tablesToRead > 5) {
		t2s = new uint16[kReverseTableSize];
		// Starts as the identity, so the file needs to list only the characters that change.
		for (uint32 c = 0; c < kReverseTableSize; c++)
			t2s[c] = (uint16)c;

		// The extra byte keeps the allocation non-empty when the file announces no pairs.
		uint8 *pairs = new uint8[4 * (size_t)pairCount + 1];
		ok = readExactly(s, (int64)offsets[5] + 4, pairs, 4 * pairCount);
		// Each pair is a source code point and its substitute. Both are 16-bit, so the index stays
		// within the table; a source listed twice keeps its last substitute.
		for (uint32 p = 0; ok && p < pairCount; p++)
			t2s[READ_LE_UINT16(pairs + 4 * p)] = READ_LE_UINT16(pairs + 4 * p + 2);
		delete[] pairs;
	}

	// All or nothing: tables already read are released too, so a damaged file does not leave some
	// pages working and others not.
	if (!ok) {
		for (uint16 *&t : loaded)
			freeTable(t);
		freeTable(t2s);
		warning("%s", kEncodingFileInvalid);
		return;
	}

	// Overwrites the pointers without freeing them, which relies on their being null: loading
	// happens once, and releaseCJKTables() clears them before it can happen again.
	for (uint32 k = 0; k < 5; k++)
		*kForwardTableSlots[k].table = loaded[k];
	traditional2SimplifiedChineseConversionTable = t2s;
}

void loadCJKTables() {
	// Set before the file is opened, so that a missing or invalid file is looked for and warned
	// about once instead of at every conversion.
	cjk_tables_loaded = true;

	File f;
	if (!f.open(Path("encoding.dat"))) {
		warning("encoding.dat is not found. Support for CJK is disabled");
		return;
	}

	loadCJKTablesFrom(f);
}

// Has to run before a table pointer is read or a reverse table requested; every double-byte
// conversion begins with it.
void ensureCJKTables() {
	if (!cjk_tables_loaded)
		loadCJKTables();
}

// Row of a Windows-932 lead byte, or -1 outside the four lead ranges.
int windows932Row(uint8 lead) {
	if (lead >= 0x81 && lead <= 0x84)
		return lead - 0x81;
	if (lead >= 0x87 && lead <= 0x9F)
		return lead - 0x87 + 4;
	if (lead >= 0xE0 && lead <= 0xEE)
		return lead - 0xE0 + 29;
	if (lead >= 0xFA && lead <= 0xFC)
		return lead - 0xFA + 44;
	return -1;
}

// The inverse of windows932Row() for rows 0-46; the two must be changed together. Row 5 gives 0x87
// + 5 - 4 = 0x88.
uint8 windows932Lead(uint32 row) {
	if (row < 4)
		return (uint8)(0x81 + row);
	if (row < 29)
		return (uint8)(0x87 + row - 4);
	if (row < 44)
		return (uint8)(0xE0 + row - 29);
	return (uint8)(0xFA + row - 44);
}

// Looks up one Windows-949 pair without loading anything, and returns 0 for a missing table, a
// byte outside the ranges or an empty cell. The subtractions close the gaps between the three
// trail runs, so that they start at columns 0, 26 and 52. Lead 0xB0 with trail 0xA1 is row 47,
// column 84, entry 47 * 178 + 84 = 8450.
uint16 convertUHCToUCSReal(uint8 lead, uint8 trail) {
	if (!windows949ConversionTable || lead < 0x81 || lead > 0xFE)
		return 0;

	uint32 col;
	if (trail >= 0x41 && trail <= 0x5A)
		col = trail - 0x41;
	else if (trail >= 0x61 && trail <= 0x7A)
		col = trail - 0x47;
	else if (trail >= 0x81 && trail <= 0xFE)
		col = trail - 0x4D;
	else
		return 0;

	return windows949ConversionTable[(lead - 0x81) * kWindows949Cols + col];
}

// Works like convertUHCToUCSReal() with two trail runs, starting at columns 0 and 62. Lead 0x88
// with trail 0x61 is row 4, column 32, entry 4 * 188 + 32 = 784.
uint16 convertJohabToUCSReal(uint8 lead, uint8 trail) {
	if (!johabConversionTable || lead < 0x84 || lead > 0xD3)
		return 0;

	uint32 col;
	if (trail >= 0x41 && trail <= 0x7E)
		col = trail - 0x41;
	else if (trail >= 0x81 && trail <= 0xFE)
		col = trail - 0x43;
	else
		return 0;

	return johabConversionTable[(lead - 0x84) * kJohabCols + col];
}

// Byte pairs of the five pages, in the order in which their reverse tables are filled;
// a code point held by several cells keeps the one visited last.
uint8 windows936Trail(uint32 col) { return (uint8)(col < 0x3F ? col + 0x40 : col + 0x41); }
// Undoes the column arithmetic of convertUHCToUCSReal(): columns 0, 26 and 52 give 0x41, 0x61 and
// 0x81.
uint8 windows949Trail(uint32 col) { return (uint8)(col < 26 ? col + 0x41 : col < 52 ? col + 0x47 : col + 0x4D); }
// Column 62 is 0x7E and column 63 jumps to 0xA1, over the bytes between the two trail runs.
uint8 windows950Trail(uint32 col) { return (uint8)(col <= 62 ? col + 0x40 : col + 0x62); }
// Undoes the column arithmetic of convertJohabToUCSReal(): column 61 is 0x7E and column 62 is
// 0x81.
uint8 johabTrail(uint32 col) { return (uint8)(col < 62 ? col + 0x41 : col + 0x43); }

void storeReverse(uint16 *reverse, uint16 c, uint8 lead, uint8 trail) {
	// Empty cells are skipped; they would otherwise leave a byte pair in the entry of U+0000.
	if (c)
		reverse[c] = (uint16)((lead << 8) | trail);
}

// Visits the cells row by row, so for a code point with several cells the highest lead wins, and
// within that row the highest trail. The lead is asked for through a function because the rows
// need not be consecutive lead bytes.
uint16 *buildReverseRowMajor(const uint16 *table, uint32 rows, uint32 cols, uint8 (*lead)(uint32), uint8 (*trail)(uint32)) {
	// The empty parentheses zero the array, and zero is what the encoders read as "not in this
	// page".
	uint16 *reverse = new uint16[kReverseTableSize]();
	for (uint32 r = 0; r < rows; r++)
		for (uint32 c = 0; c < cols; c++)
			storeReverse(reverse, table[r * cols + c], lead(r), trail(c));
	return reverse;
}

// Visits the cells column by column, so here the highest trail wins and the lead decides only
// within one column. For a character at row 0, column 5 and at row 3, column 2, this keeps row 0,
// while the row-major order keeps row 3. Swapping the loops would change the bytes written for
// such characters.
uint16 *buildReverseColumnMajor(const uint16 *table, uint32 rows, uint32 cols, uint8 firstLead, uint8 (*trail)(uint32)) {
	uint16 *reverse = new uint16[kReverseTableSize]();
	for (uint32 c = 0; c < cols; c++)
		for (uint32 r = 0; r < rows; r++)
			storeReverse(reverse, table[r * cols + c], (uint8)(firstLead + r), trail(c));
	return reverse;
}

// Builds the table on the first call that finds a forward table. The result is null when there is
// none, and encodeWithReverse() copes with that. The array stays owned by the global pointer.
uint16 *getWindows932Reverse() {
	if (!windows932ReverseConversionTable && windows932ConversionTable)
		windows932ReverseConversionTable = buildReverseRowMajor(
			windows932ConversionTable, kWindows932Rows, kWindows932Cols, windows932Lead,
			[](uint32 col) { return (uint8)(col + 0x40); });
	return windows932ReverseConversionTable;
}

uint16 *getWindows936Reverse() {
	if (!windows936ReverseConversionTable && windows936ConversionTable)
		windows936ReverseConversionTable = buildReverseRowMajor(
			windows936ConversionTable, kWindows936Rows, kWindows936Cols,
			[](uint32 row) { return (uint8)(0x81 + row); }, windows936Trail);
	return windows936ReverseConversionTable;
}

uint16 *getWindows949Reverse() {
	if (!windows949ReverseConversionTable && windows949ConversionTable)
		windows949ReverseConversionTable = buildReverseColumnMajor(
			windows949ConversionTable, kWindows949Rows, kWindows949Cols, 0x81, windows949Trail);
	return windows949ReverseConversionTable;
}

uint16 *getWindows950Reverse() {
	if (!windows950ReverseConversionTable && windows950ConversionTable)
		windows950ReverseConversionTable = buildReverseColumnMajor(
			windows950ConversionTable, kWindows950Rows, kWindows950Cols, 0xA1, windows950Trail);
	return windows950ReverseConversionTable;
}

uint16 *getJohabReverse() {
	if (!johabReverseConversionTable && johabConversionTable)
		johabReverseConversionTable = buildReverseColumnMajor(
			johabConversionTable, kJohabRows, kJohabCols, 0x84, johabTrail);
	return johabReverseConversionTable;
}

// Lead byte first, which is the order the decoders expect.
void appendPair(String &dst, uint16 pair) {
	dst += (char)(pair >> 8);
	dst += (char)(pair & 0xFF);
}

// The common part of the double-byte encoders: ASCII as is, then `special` may take the
// code point, then a mapped code point becomes its pair; anything else goes to `miss`,
// which tells whether it had to put a replacement in.
template<class Special, class Miss>
bool encodeWithReverse(String &dst, const U32String &src, const uint16 *reverse, Special special, Miss miss) {
	bool replaced = false;
	// No character yields more than two bytes, so this is enough for the whole text.
	dst.reserve(dst.size() + 2 * src.size());
	for (uint32 i = 0; i < src.size(); i++) {
		char32_t c = src[i];
		if (c <= 0x7F) {
			dst += (char)c;
		} else if (special(dst, c)) {
			continue;
		} else if (reverse && c <= 0xFFFF && reverse[c]) {
			appendPair(dst, reverse[c]);
		} else if (miss(dst, c)) {
			replaced = true;
		}
	}
	return replaced;
}

bool noSpecial(String &, char32_t) {
	return false;
}

// The byte is captured by value, because the returned closure is used after this call has ended.
auto replaceWith(char replacement) {
	return [replacement](String &out, char32_t) {
		out += replacement;
		return true;
	};
}

bool encodeWindows932To(String &dst, const U32String &src, char invalidCharReplacement) {
	ensureCJKTables();
	// Half-width katakana are single bytes and need no table.
	return encodeWithReverse(dst, src, getWindows932Reverse(), [](String &out, char32_t c) {
		// Inverse of the single-byte case in decodeWindows932(): U+FF61 - 0xFEC0 = 0xA1 and U+FF9F
		// - 0xFEC0 = 0xDF.
		if (c < 0xFF61 || c > 0xFF9F)
			return false;
		out += (char)(c - 0xFEC0);
		return true;
	}, replaceWith(invalidCharReplacement));
}

bool encodeWindows936To(String &dst, const U32String &src, char invalidCharReplacement) {
	ensureCJKTables();
	return encodeWithReverse(dst, src, getWindows936Reverse(), noSpecial, replaceWith(invalidCharReplacement));
}

bool encodeWindows949To(String &dst, const U32String &src, char invalidCharReplacement) {
	ensureCJKTables();
	return encodeWithReverse(dst, src, getWindows949Reverse(), noSpecial, replaceWith(invalidCharReplacement));
}

bool encodeJohabTo(String &dst, const U32String &src, char invalidCharReplacement) {
	ensureCJKTables();
	return encodeWithReverse(dst, src, getJohabReverse(), noSpecial, replaceWith(invalidCharReplacement));
}

// The byte pair of a Private Use Area code point of Windows-950, 0 outside the ranges
// that the user-defined lead bytes cover.
uint16 windows950PrivateUsePair(char32_t c) {
	uint32 offset;
	uint8 firstLead;
	// 785 code points fill five rows of 157, the leads 0xFA-0xFE. Each range has its own first
	// lead, because the order of the code points is not the order of the lead bytes.
	if (c >= 0xE000 && c <= 0xE310) {
		offset = c - 0xE000;
		firstLead = 0xFA;
	} else if (c >= 0xE311 && c <= 0xEEB7) {
		// 19 rows of 157, the leads 0x8E-0xA0.
		offset = c - 0xE311;
		firstLead = 0x8E;
	} else if (c >= 0xEEB8 && c <= 0xF6B0) {
		// 13 rows of 157, the leads 0x81-0x8D.
		offset = c - 0xEEB8;
		firstLead = 0x81;
	} else if (c >= 0xF6B1 && c <= 0xF848) {
		// This range begins in the middle of a row: the base is 63 below U+F6B1, so the first pair
		// has column 63 and is 0xC6 0xA1. The last, U+F848, has offset 470 = 2 * 157 + 156 and is
		// 0xC8 0xFE.
		offset = c - 0xF672;
		firstLead = 0xC6;
	} else {
		return 0;
	}
	uint8 lead = (uint8)(firstLead + offset / kWindows950Cols);
	return (uint16)((lead << 8) | windows950Trail(offset % kWindows950Cols));
}

// Adds two things to the common loop: the euro sign as the single byte 0x80, and computed pairs
// for the Private Use Area. Other characters the table lacks are transliterated if asked for, else
// replaced.
bool encodeWindows950To(String &dst, const U32String &src, bool transliterate, char invalidCharReplacement) {
	ensureCJKTables();
	// Kept in a variable because the miss handler below writes into the table as well as testing
	// it.
	uint16 *reverse = getWindows950Reverse();
	return encodeWithReverse(dst, src, reverse, [](String &out, char32_t c) {
		if (c != 0x20AC)
			return false;
		out += (char)0x80;
		return true;
	}, [&](String &out, char32_t c) {
		// Without loaded tables the computed pairs are not used either, so the page is then off as
		// a whole and these characters are replaced.
		if (uint16 pair = reverse ? windows950PrivateUsePair(c) : 0) {
			// Remembered so that the next encoding finds it directly.
			reverse[c] = pair;
			appendPair(out, pair);
			return false;
		}
		if (reverse && transliterate)
			return translitCharTo(out, c, invalidCharReplacement);
		out += invalidCharReplacement;
		return true;
	});
}

} // End of anonymous namespace

// The entry point for callers outside the decoders: loads the tables if needed, then returns the
// code point of one pair, or 0 if there is none.
uint16 convertUHCToUCS(uint8 lead, uint8 trail) {
	ensureCJKTables();
	return convertUHCToUCSReal(lead, trail);
}

// Releases the forward, reverse and Chinese tables together and allows a new load, so the next
// double-byte conversion reads the file again. The reverse tables have to go too, since their
// getters return an existing one without comparing it with the forward table. No conversion may be
// in progress, because the encoders hold plain pointers to these arrays.
void releaseCJKTables() {
	cjk_tables_loaded = false;
	freeTable(windows932ConversionTable);
	freeTable(windows936ConversionTable);
	freeTable(windows949ConversionTable);
	freeTable(windows950ConversionTable);
	freeTable(johabConversionTable);
	freeTable(windows932ReverseConversionTable);
	freeTable(windows936ReverseConversionTable);
	freeTable(windows949ReverseConversionTable);
	freeTable(windows950ReverseConversionTable);
	freeTable(johabReverseConversionTable);
	freeTable(traditional2SimplifiedChineseConversionTable);
}

namespace {

// The loop the double-byte decoders share: ASCII as is; a byte of 0x80 or more goes to
// `single`, which gives its code point when it stands alone or 0 when it leads a pair;
// a pair goes to `pair`, whose 0 means no mapping. A lead at the very end is invalid.
template<class Single, class Pair>
void decodeDoubleByte(U32String &dst, const char *src, uint32 len, Single single, Pair pair) {
	for (uint32 i = 0; i < len;) {
		uint8 lead = (uint8)src[i];
		if (lead < 0x80) {
			dst += (char32_t)lead;
			i++;
			continue;
		}
		// A nonzero result consumes one byte. invalidCode counts as nonzero, which is how a byte
		// that neither leads a pair nor has a character is passed over alone.
		if (char32_t alone = single(lead)) {
			dst += alone;
			i++;
			continue;
		}
		if (i + 1 >= len) {
			// The second byte would lie beyond the input, so the lone lead becomes one
			// invalidCode.
			dst += invalidCode;
			break;
		}

		char32_t c = pair(lead, (uint8)src[i + 1]);
		// Both bytes are consumed even when the pair has no mapping, so a trail in the ASCII range
		// is not read again as a character.
		i += 2;
		dst += c ? c : invalidCode;
	}
}

// 0x80 and 0xFF stand alone in the Korean pages and carry no character.
char32_t koreanSingle(uint8 lead) {
	return lead == 0x80 || lead == 0xFF ? invalidCode : 0;
}

// 0x80 is the euro sign in the Chinese pages; 0xFF carries no character.
char32_t chineseSingle(uint8 lead) {
	return lead == 0x80 ? (char32_t)0x20AC : lead == 0xFF ? invalidCode : 0;
}

} // End of anonymous namespace

void U32String::decodeWindows932(const char *src, uint32 len) {
	ensureCJKTables();
	ensureCapacity(len, false);
	decodeDoubleByte(*this, src, len,
		[](uint8 lead) { return lead >= 0xA1 && lead <= 0xDF ? (char32_t)(lead + 0xFEC0) : 0; },
		[](uint8 lead, uint8 trail) -> char32_t {
			// The row is -1 for a lead such as 0x80 or 0xA0, and the pair then has no mapping.
			// With the trail at 0x40 or above the column is 0-191, inside the 192 of a row.
			int row = windows932Row(lead);
			if (trail <= 0x3F || row < 0 || !windows932ConversionTable)
				return 0;
			return windows932ConversionTable[row * kWindows932Cols + (trail - 0x40)];
		});
}

void U32String::decodeWindows936(const char *src, uint32 len) {
	ensureCJKTables();
	ensureCapacity(len, false);
	decodeDoubleByte(*this, src, len, chineseSingle, [](uint8 lead, uint8 trail) -> char32_t {
		// These are the trail values for which the page has no column: below 0x40, the gap at
		// 0x7F, and 0xFF.
		if (trail < 0x40 || trail == 0x7F || trail == 0xFF || !windows936ConversionTable)
			return 0;
		// Closes the gap at 0x7F: 0x7E is column 62 and 0x80 is column 63, matching
		// windows936Trail().
		uint32 col = trail < 0x80 ? trail - 0x40 : trail - 0x41;
		// The row is within 0-125, because chineseSingle() has already taken 0x80 and 0xFF out of
		// the leads.
		return windows936ConversionTable[(lead - 0x81) * kWindows936Cols + col];
	});
}

void U32String::decodeWindows949(const char *src, uint32 len) {
	ensureCJKTables();
	ensureCapacity(len, false);
	// The lookup that does not load is enough here, since the tables were requested at the start.
	decodeDoubleByte(*this, src, len, koreanSingle, convertUHCToUCSReal);
}

void U32String::decodeWindows950(const char *src, uint32 len) {
	ensureCJKTables();
	ensureCapacity(len, false);
	decodeDoubleByte(*this, src, len, chineseSingle, [](uint8 lead, uint8 trail) -> char32_t {
		// A trail below 0x40 or of 0xFF would fall outside its row.
		if (trail < 0x40 || trail == 0xFF)
			return 0;

		uint8 col = (uint8)(trail < 0x80 ? trail - 0x40 : trail - 0x62);
		// Leads of the table proper: 0xA4 with trail 0x40 is row 3, column 0, entry 3 * 157 = 471.
		// Without the table these pairs have no mapping.
		if (lead >= 0xA1 && lead <= 0xF9)
			return windows950ConversionTable ? windows950ConversionTable[(lead - 0xA1) * kWindows950Cols + col] : 0;

		// User-defined leads map arithmetically into the Private Use Area.
		uint32 v = lead * kWindows950Cols + col;
		// Leads 0x81-0x8D. The constant moves the first pair onto the start of the range: 0x81 *
		// 157 + 40859 = 61112, which is U+EEB8, as in windows950PrivateUsePair().
		if (lead <= 0x8D)
			return v + 40859;
		// Leads 0x8E-0xA0: 0x8E * 157 + 35835 = 58129, which is U+E311.
		if (lead <= 0xA0)
			return v + 35835;
		// Leads 0xFA-0xFE, as all others have been dealt with: 0xFA * 157 + 18094 = 57344, which
		// is U+E000.
		return v + 18094;
	});
}

void U32String::decodeJohab(const char *src, uint32 len) {
	ensureCJKTables();
	ensureCapacity(len, false);
	decodeDoubleByte(*this, src, len, koreanSingle, convertJohabToUCSReal);
}

// Replaces characters one for one, so the result has the same length and positions as the
// original. Without the table the text is returned unchanged.
U32String U32String::transcodeChineseT2S() const {
	ensureCJKTables();
	if (!traditional2SimplifiedChineseConversionTable)
		return *this;

	U32String dst;
	dst.reserve(size());
	for (uint32 i = 0; i < size(); i++) {
		char32_t c = (*this)[i];
		// The table covers 16-bit code points only; higher ones are copied, as they would index
		// past its end.
		dst += c < 0x10000 ? (char32_t)traditional2SimplifiedChineseConversionTable[c] : c;
	}
	return dst;
}

} // End of namespace Common
