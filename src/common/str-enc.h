// Code pages of the core library's text conversions: the enumeration that names them,
// the one-byte conversion tables and the double-byte East Asian pages whose tables come
// from the optional "encoding.dat". The conversions themselves are members of
// Common::String and Common::U32String; this header carries what they share.

#ifndef COMMON_STR_ENC_H
#define COMMON_STR_ENC_H

#include "common/types.h"

namespace Common {

// Values are fixed: they are stored and compared as plain 32-bit numbers.
enum CodePage : int32 {
	kCodePageInvalid = -1,
	kUtf8 = 0,
	kWindows1250 = 1,
	kWindows1251 = 2,
	kWindows1252 = 3,
	kWindows1253 = 4,
	kWindows1254 = 5,
	kWindows1255 = 6,
	kWindows1256 = 7,
	kWindows1257 = 8,
	kWindows932 = 9,
	kWindows936 = 10,
	kWindows949 = 11,
	kWindows950 = 12,
	kLatin1 = 13,
	kLatin2 = 14,
	kISO5 = 15,
	kMacCentralEurope = 16,
	kMacRoman = 17,
	kDos850 = 18,
	kDos862 = 19,
	kDos866 = 20,
	kJohab = 21,
	kASCII = 22,

	kLastEncoding = kASCII
};

// Code points below this have a slot in the reverse lookup trees of the one-byte pages.
const uint32 kMaxCharSingleByte = 0x3000;

// What undecodable input turns into.
const char32_t invalidCode = 0xFFFD;

// Upper halves (bytes 0x80 to 0xFF) of the one-byte code pages; 0 marks a byte
// without a character.
extern const uint16 kWindows1250ConversionTable[128];
extern const uint16 kWindows1251ConversionTable[128];
extern const uint16 kWindows1252ConversionTable[128];
extern const uint16 kWindows1253ConversionTable[128];
extern const uint16 kWindows1254ConversionTable[128];
extern const uint16 kWindows1255ConversionTable[128];
extern const uint16 kWindows1256ConversionTable[128];
extern const uint16 kWindows1257ConversionTable[128];
extern const uint16 kLatin1ConversionTable[128];
extern const uint16 kLatin2ConversionTable[128];
extern const uint16 kISO5ConversionTable[128];
extern const uint16 kMacCentralEuropeConversionTable[128];
extern const uint16 kMacRomanConversionTable[128];
extern const uint16 kDos850ConversionTable[128];
extern const uint16 kDos862ConversionTable[128];
extern const uint16 kDos866ConversionTable[128];
extern const uint16 kASCIIConversionTable[128];

// Transliteration of U+0400 to U+045F into ASCII, used for pages that lack Cyrillic.
extern const char g_cyrillicTransliterationTable[96];

// The Windows-949 code point of one lead/trail pair, 0 when there is none; loads the
// double-byte tables first when that has not been tried yet.
uint16 convertUHCToUCS(uint8 lead, uint8 trail);

// Frees every double-byte table so that the next conversion reads "encoding.dat" again.
void releaseCJKTables();

} // End of namespace Common

#endif
