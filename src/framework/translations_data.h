// The checked reader of the translations data file that the translation
// manager loads its languages, message texts and translations from. Every
// count, length, index and block size from the file is checked before use;
// a file that breaks any of them is refused whole.
#ifndef FRAMEWORK_TRANSLATIONS_DATA_H
#define FRAMEWORK_TRANSLATIONS_DATA_H

#include "common/array.h"
#include "common/str.h"
#include "framework/translation.h"

namespace Common {

class SeekableReadStream;

// Language codes and display names are at most this long, with their zero.
const uint32 kTranslationsNameLimit = 256;
// Contexts likewise.
const uint32 kTranslationsContextLimit = 1024;

struct TranslationsInfo {
	Array<String> langs;      // language codes, in file order
	Array<String> langNames;  // their display names, UTF-8
	Array<String> messageIds; // every message text, in file order
};

// Reads from just after the magic and version: the language count, the block
// sizes, the language table and the message table. False for a malformed file.
bool readTranslationsInfo(SeekableReadStream &in, TranslationsInfo &info);

enum class TranslationsLanguageResult { kLoaded, kLanguageCountChanged, kInvalid };

// Reads the translations of language `index` (below languageCount), from
// just after the magic and version. Only kLoaded fills `messages`; every
// record's message index must be below messageCount.
TranslationsLanguageResult readTranslationsLanguage(SeekableReadStream &in, uint32 languageCount, uint32 index,
                                                    uint32 messageCount, Array<PoMessageEntry> &messages);

} // End of namespace Common

#endif
