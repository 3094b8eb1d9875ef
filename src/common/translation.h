// The translation catalogue that user-visible texts pass through. This program ships no
// catalogue data, so every message comes back as itself, decoded from UTF-8; the
// process-wide instance is MainTranslationManager, created on first use.

#ifndef COMMON_TRANSLATION_H
#define COMMON_TRANSLATION_H

#include "common/singleton.h"
#include "common/str.h"
#include "common/ustr.h"

namespace Common {

class TranslationManager : NonCopyable {
public:
	explicit TranslationManager(const String &fileName) : _fileName(fileName) {}
	virtual ~TranslationManager() {}

	// The message in the current language, or the message itself when the
	// catalogue holds no translation for it; UTF-8 decoded either way.
	U32String getTranslation(const String &message) const;

	const String &getCatalogueName() const { return _fileName; }

private:
	String _fileName;
};

class MainTranslationManager : public TranslationManager, public Singleton<MainTranslationManager> {
public:
	MainTranslationManager() : TranslationManager("translations.dat") {}
	~MainTranslationManager() override {}
};

} // End of namespace Common

#endif
