// The interface translation manager: finding the data file, choosing a
// language, loading its translations and answering lookups.
#include "framework/translation.h"

#include "common/algorithm.h"
#include "common/archive.h"
#include "common/debug.h"
#include "common/file.h"
#include "common/fs.h"
#include "common/system.h"
#include "common/translation.h"
#include "framework/config_manager.h"
#include "framework/po_catalogue.h"
#include "framework/translations_data.h"

#include <cstring>

namespace Common {

namespace {

// Sits outside the 1 to N range of data-file languages, whose ids are their position in _langs
// plus one.
const int kBuiltinLanguageId = 1000;
const byte kTranslationsVersion = 4;

U32String decoded(const char *text) {
	return U32String(text, kUtf8);
}

// The PO catalogue key: the message, then 0x04 and the context when there is one.
String poKey(const char *message, const char *context) {
	// The separator keeps message and context apart: "ab" with context "c" and "a" with context
	// "bc" would otherwise share a key. Loading and lookup both build their keys here, so the
	// format can change only in this one place.
	String key(message);
	if (context && *context) {
		key += '\x04';
		key += context;
	}
	return key;
}

// A code from the data file names a catalogue file; one that could leave the
// "po" folder names none.
bool isPlainFileName(const String &code) {
	return !code.empty() && !code.contains('/') && !code.contains('\\') && code != "." && code != "..";
}

// The core hook takes a plain function, so the manager is reached through its singleton at each
// call.
U32String translateThroughMainManager(const char *message) {
	return MainTranslationManager::instance().getTranslation(message);
}

} // End of anonymous namespace

TranslationManager::TranslationManager(const String &translationsFile)
    : _currentLang(-1), _poFolderPresent(false), _usingPo(false) {
	// Without a host system there is no file system to look in.
	if (g_system) {
		// The folder is looked for once, relative to the working folder. A "po" folder that
		// appears later is not noticed by this object.
		const FSNode po = FSNode(Path(".")).getChild("po");
		_poFolderPresent = po.exists() && po.isDirectory();
	}
	loadTranslationsInfoDat(translationsFile);
	// Must follow the loading of the info, since matching searches _langs. With no match the index
	// stays at the initial -1 and no language is loaded.
	setLanguage("");
}

// ---------------------------------------------------------------------------
// The data file

bool TranslationManager::checkHeader(File &in) const {
	// Exactly the 12 letters of the signature without a terminator, hence memcmp. On success 13
	// bytes are consumed, and the callers go on reading from there.
	char magic[12];
	if (in.read(magic, sizeof(magic)) != sizeof(magic) || memcmp(magic, "TRANSLATIONS", sizeof(magic)) != 0) {
		warning("File '%s' is not a valid translations data file. Skipping this file", in.getName());
		return false;
	}
	byte version;
	if (in.read(&version, 1) != 1) {
		warning("File '%s' is not a valid translations data file. Skipping this file", in.getName());
		return false;
	}
	if (version != kTranslationsVersion) {
		warning("File '%s' has a mismatching version, expected was %d but you got %d. Skipping this file",
		        in.getName(), kTranslationsVersion, version);
		return false;
	}
	return true;
}

// Tries candidates until one passes checkHeader, and leaves that one open just past its header. A
// file with a bad header is closed and the search goes on, so a stale copy in the theme folder
// does not hide a good one in the search path.
bool TranslationManager::openTranslationsFile(File &file) const {
	// A theme folder the user configured is searched first, through its whole
	// tree. There is none without a host system.
	if (g_system && ConfMan.hasKey("themepath")) {
		if (openTranslationsFile(FSNode(ConfMan.getPath("themepath")), file, -1))
			return true;
	}

	ArchiveMemberList members;
	SearchMan.listMatchingMembers(members, Path(_translationsFile, Path::kNoSeparator));
	for (ArchiveMemberList::const_iterator it = members.begin(); it != members.end(); ++it) {
		SeekableReadStream *stream = (*it)->createReadStream();
		if (!stream)
			continue;
		if (file.open(stream, (*it)->getName())) {
			if (checkHeader(file))
				return true;
			file.close();
		}
	}
	return false;
}

// The depth counts the folder levels still allowed below this node: 0 looks in this folder alone,
// 1 also in its direct subfolders, and -1 has no limit and is passed down unchanged. A folder's
// own file is tried before its subfolders.
bool TranslationManager::openTranslationsFile(const FSNode &node, File &file, int depth) const {
	if (!node.exists() || !node.isReadable() || !node.isDirectory())
		return false;

	const FSNode child = node.getChild(_translationsFile);
	if (child.exists() && child.isReadable() && !child.isDirectory()) {
		if (file.open(child)) {
			if (checkHeader(file))
				return true;
			file.close();
		}
	}

	if (depth == 0)
		return false;
	FSList folders;
	if (!node.getChildren(folders, FSNode::kListDirectoriesOnly, true))
		return false;
	for (const FSNode &folder : folders) {
		// Linked folders are not entered: a link loop would never end.
		if (folder.isSymbolicLink())
			continue;
		if (openTranslationsFile(folder, file, depth == -1 ? -1 : depth - 1))
			return true;
	}
	return false;
}

void TranslationManager::loadTranslationsInfoDat(const String &name) {
	// Set before opening, because both openTranslationsFile overloads search for this name.
	_translationsFile = name;
	File in;
	// Read into a local first, so a failed read leaves the member lists as they were.
	TranslationsInfo info;
	if (!openTranslationsFile(in) || !readTranslationsInfo(in, info)) {
		warning("You are missing a valid '%s' file. GUI translation will not be available", name.c_str());
		return;
	}
	_langs = info.langs;
	_langNames = info.langNames;
	_messageIds = info.messageIds;
}

void TranslationManager::loadLanguageDat(int32 index) {
	// Cleared before anything can fail: with no messages, both kinds of lookup answer the message
	// itself, which is how the built-in language (-1) works.
	_currentMessages.clear();
	_poIndex.clear();

	if (index < 0 || index >= (int32)_langs.size()) {
		if (index != -1)
			warning("Invalid language index %d passed to TranslationManager::loadLanguageDat", index);
		return;
	}

	if (_poFolderPresent && loadLanguagePo(index))
		return;

	// Reset before the file is opened, so lookups leave the PO path even when opening fails.
	_usingPo = false;
	File in;
	if (!openTranslationsFile(in))
		return;

	// The counts remembered from start-up go in with the index, because the file is reopened for
	// each language and may have been replaced since.
	switch (readTranslationsLanguage(in, _langs.size(), index, _messageIds.size(), _currentMessages)) {
	case TranslationsLanguageResult::kLoaded:
		break;
	case TranslationsLanguageResult::kLanguageCountChanged:
		warning("The 'translations.dat' file has changed since starting Veltra. GUI translation will not be "
		        "available");
		break;
	case TranslationsLanguageResult::kInvalid:
		warning("File '%s' is not a valid translations data file. Skipping this file", in.getName());
		break;
	}
}

// Expects an index already checked against _langs. False sends the caller on to the data file;
// true means the catalogue exists and settles the matter, even if it could not be opened and no
// messages were loaded.
bool TranslationManager::loadLanguagePo(int32 index) {
	const String &code = _langs[index];
	if (!isPlainFileName(code))
		return false;
	const String fileName = "po/" + code + ".po";
	if (!FSNode(Path(fileName, '/')).exists())
		return false;

	_usingPo = true;
	// Needed only for the parser's signature and then dropped: PO lookups use _poIndex instead of
	// _messageIds.
	PlainPoMessageList messageIds;
	PlainPoMessageEntryList *catalogue = parsePoFile(fileName.c_str(), messageIds);
	if (!catalogue)
		return true;

	debug("TranslationManager: Loading strings from file %s", fileName.c_str());
	_currentMessages.reserve(catalogue->size());
	for (int i = 0; i < catalogue->size(); ++i) {
		const PlainPoMessageEntry *entry = catalogue->entry(i);
		// The index i is also the position in _currentMessages, which was emptied beforehand and
		// gains one element per pass. The msgid is never null here, as the list stores no entry
		// for an empty message.
		_poIndex[poKey(entry->msgid, entry->msgctxt)] = i;
		PoMessageEntry message;
		message.msgid = i;
		message.msgstr = entry->msgstr ? entry->msgstr : "";
		message.msgctxt = entry->msgctxt ? entry->msgctxt : "";
		_currentMessages.push_back(message);
	}
	delete catalogue;
	return true;
}

// ---------------------------------------------------------------------------
// Languages

void TranslationManager::setLanguage(const String &lang) {
	String wanted = lang;
	if (wanted.empty())
		wanted = g_system ? g_system->getSystemLanguage() : String("en_US");

	int32 index = findMatchingLanguage(wanted);
	while (index == -1 && wanted.contains('_')) {
		// Cuts from the last underscore on: "pt_BR_x" has it at 5 and keeps "pt_BR", then at 2 and
		// keeps "pt". Each pass shortens the text, so the loop ends.
		wanted = String(wanted.c_str(), wanted.rfind('_'));
		index = findMatchingLanguage(wanted);
	}

	// Choosing the active language again costs no reload. The index is stored even if loading
	// failed, so getCurrentLanguage still names the choice while lookups answer untranslated
	// messages.
	if (index != _currentLang) {
		loadLanguageDat(index);
		_currentLang = index;
	}
}

// The first match in data-file order wins: with "pt_BR" before "pt_PT", a wanted "pt" gives
// "pt_BR".
int32 TranslationManager::findMatchingLanguage(const String &lang) const {
	const uint32 length = lang.size();
	for (uint32 i = 0; i < _langs.size(); ++i) {
		const String &code = _langs[i];
		if (code.size() < length)
			continue;
		// "de" matches "de_DE" and "DE", but "de_DE" does not match "de".
		const String candidate = code.size() > length && code[length] == '_' ? String(code.c_str(), length) : code;
		if (candidate.equalsIgnoreCase(lang))
			return (int32)i;
	}
	return -1;
}

String TranslationManager::getCurrentLanguage() const {
	if (_currentLang == -1)
		return "en";
	return _langs[_currentLang];
}

TLangArray TranslationManager::getSupportedLanguageNames() const {
	TLangArray languages;
	// Ids are given out before sorting, so they still lead back to the position in _langs whatever
	// the display order.
	for (uint32 i = 0; i < _langNames.size(); ++i)
		languages.push_back(TLanguage(_langNames[i].decode(kUtf8), (int32)i + 1));
	sort(languages.begin(), languages.end());
	return languages;
}

// Stricter than setLanguage: case counts and nothing is shortened, so "de" gives 1000 when only
// "de_DE" is listed.
int TranslationManager::parseLanguage(const String &lang) const {
	for (uint32 i = 0; i < _langs.size(); ++i)
		if (_langs[i] == lang)
			return (int)i + 1;
	return kBuiltinLanguageId;
}

String TranslationManager::getLangById(int id) const {
	// An empty code passed on to setLanguage selects the host's language.
	if (id == 0)
		return "";
	if (id == kBuiltinLanguageId)
		return "en";
	if (id >= 1 && id <= (int)_langs.size())
		return _langs[id - 1];
	warning("Invalid language id %d passed to TranslationManager::getLangById", id);
	return "";
}

// ---------------------------------------------------------------------------
// Lookups

U32String TranslationManager::getTranslation(const char *message) const {
	if (_usingPo)
		return getPoTranslation(message);
	return getTranslation(message, nullptr);
}

U32String TranslationManager::getTranslation(const String &message) const {
	return getTranslation(message.c_str());
}

U32String TranslationManager::getTranslation(const String &message, const String &context) const {
	return getTranslation(message.c_str(), context.c_str());
}

// Positions are those of getContexts, so the two can be walked side by side until the language
// changes.
U32String TranslationManager::getTranslation(uint32 index) const {
	if (index >= _currentMessages.size())
		return U32String();
	return _currentMessages[index].msgstr.decode(kUtf8);
}

U32String TranslationManager::getTranslation(const char *message, const char *context) const {
	// Must come before the search below: a PO entry's msgid is its own position, not an index into
	// _messageIds.
	if (_usingPo)
		return getPoTranslation(message, context);
	if (_currentMessages.empty() || !message || !*message)
		return decoded(message);

	// The binary search relies on the records standing in strcmp order of their message texts.
	int low = 0;
	int high = (int)_currentMessages.size() - 1;
	while (low <= high) {
		const int middle = (low + high) / 2;
		const int32 id = _currentMessages[middle].msgid;
		const int order = strcmp(message, _messageIds[id].c_str());
		if (order < 0) {
			high = middle - 1;
		} else if (order > 0) {
			low = middle + 1;
		} else {
			// The records of one message: context-free first, then by context.
			int first = middle;
			// The search may land on any record of the message. If records 4 to 6 share the id and
			// middle is 5, this widens the range to first 4 and last 6.
			int last = middle;
			while (first > 0 && _currentMessages[first - 1].msgid == id)
				--first;
			while (last + 1 < (int)_currentMessages.size() && _currentMessages[last + 1].msgid == id)
				++last;
			if (context && *context) {
				// Walks the contexts downwards and stops at the first one smaller than the wanted
				// text. For "b" among none, "a" and "c", it passes "c", stops at "a" and falls
				// back to the first record. That record is left out of the loop because it is the
				// answer anyway, even when it has a context of its own.
				for (int i = last; i > first; --i) {
					const int byContext = strcmp(context, _currentMessages[i].msgctxt.c_str());
					if (byContext == 0)
						return _currentMessages[i].msgstr.decode(kUtf8);
					if (byContext > 0)
						break;
				}
			}
			return _currentMessages[first].msgstr.decode(kUtf8);
		}
	}
	return decoded(message);
}

U32String TranslationManager::getPoTranslation(const char *message) const {
	return getPoTranslation(message, nullptr);
}

U32String TranslationManager::getPoTranslation(const char *message, const char *context) const {
	if (_currentMessages.empty() || !message || !*message)
		return decoded(message);
	// One exact key is tried; unlike the data-file search, there is no step back to the
	// context-free record.
	const int32 index = _poIndex.getValOrDefault(poKey(message, context), -1);
	if (index == -1 || index >= (int32)_currentMessages.size())
		return decoded(message);
	return _currentMessages[index].msgstr.decode(kUtf8);
}

Array<String> TranslationManager::getContexts() const {
	Array<String> contexts;
	for (const PoMessageEntry &entry : _currentMessages)
		contexts.push_back(entry.msgctxt);
	return contexts;
}

// ---------------------------------------------------------------------------

MainTranslationManager::MainTranslationManager() : TranslationManager("translations.dat") {
	// Runs after the base constructor, so the hook is installed only once the languages and the
	// first translations have been dealt with.
	setMessageTranslator(&translateThroughMainManager);
}

MainTranslationManager::~MainTranslationManager() {
	// The hook goes before the base class's tables are destroyed, so no later message is looked up
	// in them.
	setMessageTranslator(nullptr);
}

} // End of namespace Common
