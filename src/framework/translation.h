// Interface translations: the languages and message texts of the translations
// data file, the translations of one language at a time (from that file, or
// from a gettext PO catalogue when the working folder has a "po" folder), and
// lookups of a message, optionally in a context, decoded from UTF-8. The
// process-wide MainTranslationManager over "translations.dat" becomes the
// core library's translation hook when it is created.
#ifndef FRAMEWORK_TRANSLATION_H
#define FRAMEWORK_TRANSLATION_H

#include "common/array.h"
#include "common/hashmap.h"
#include "common/singleton.h"
#include "common/str.h"
#include "common/ustr.h"

namespace Common {

class File;
class FSNode;

// A language the data file offers: its display name and its id (1 to N).
struct TLanguage {
	U32String name;
	int32 id = 0;

	TLanguage() {}
	TLanguage(const U32String &n, int32 i) : name(n), id(i) {}

	bool operator<(const TLanguage &other) const { return name < other.name; }
};

typedef Array<TLanguage> TLangArray;

// One translation of the current language. From the data file msgid is the
// index of the message text; from a PO catalogue the entry's own position.
struct PoMessageEntry {
	int32 msgid = 0;
	String msgctxt; // empty for none
	String msgstr;  // UTF-8
};

class TranslationManager : NonCopyable {
public:
	// Reads the languages and messages of the named data file and sets the
	// host's language (or "en_US" without a host system object).
	explicit TranslationManager(const String &translationsFile);
	virtual ~TranslationManager() {}

	// An empty text means the host's language. "pt_BR_x" falls back to
	// "pt_BR", then "pt"; no match is the built-in language.
	void setLanguage(const String &lang);
	// "en" for the built-in language.
	String getCurrentLanguage() const;
	bool currentIsBuiltinLanguage() const { return _currentLang == -1; }

	// The translation in the current language, or the message itself.
	U32String getTranslation(const char *message) const;
	U32String getTranslation(const char *message, const char *context) const;
	U32String getTranslation(const String &message) const;
	U32String getTranslation(const String &message, const String &context) const;
	// The current translation at that position; empty past the end.
	U32String getTranslation(uint32 index) const;

	// The lookups of a PO catalogue: an absent context entry answers the message.
	U32String getPoTranslation(const char *message) const;
	U32String getPoTranslation(const char *message, const char *context) const;

	// The context of every current translation in order, empty ones included.
	Array<String> getContexts() const;
	// The data file's languages by display name.
	TLangArray getSupportedLanguageNames() const;
	// The id of the code (exact match), or 1000 for the built-in language.
	int parseLanguage(const String &lang) const;
	// "" for 0, "en" for 1000, the code for 1 to N; anything else warns.
	String getLangById(int id) const;

private:
	int32 findMatchingLanguage(const String &lang) const;
	void loadTranslationsInfoDat(const String &name);
	void loadLanguageDat(int32 index);
	bool loadLanguagePo(int32 index);
	bool openTranslationsFile(File &file) const;
	bool openTranslationsFile(const FSNode &node, File &file, int depth) const;
	bool checkHeader(File &file) const;

	Array<String> _langs;
	Array<String> _langNames;
	Array<String> _messageIds;
	Array<PoMessageEntry> _currentMessages;
	int32 _currentLang;
	String _translationsFile;
	bool _poFolderPresent;
	bool _usingPo;
	HashMap<String, int32> _poIndex;
};

// The manager over "translations.dat", created on first use.
class MainTranslationManager : public TranslationManager, public Singleton<MainTranslationManager> {
public:
	MainTranslationManager();
	~MainTranslationManager() override;
};

} // End of namespace Common

#endif
