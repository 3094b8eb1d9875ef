// gettext PO catalogues of interface translations. The reader turns one
// catalogue into a list of entries sorted by message (and context), with the
// catalogue's language code, display name and character-set flag, and collects
// every message text into a sorted set that several catalogues may share. The
// translation manager reads a "po" folder through it. The reader works on
// fixed line buffers, which bound what it accepts, and plain heap strings.
#ifndef FRAMEWORK_PO_CATALOGUE_H
#define FRAMEWORK_PO_CATALOGUE_H

#include "common/types.h"

#include <memory>
#include <vector>

namespace Common {

// One catalogue entry. Each field is a heap copy, null when the given text was
// null or empty; the entry owns them.
struct PlainPoMessageEntry : NonCopyable {
	PlainPoMessageEntry(const char *translation, const char *message, const char *context);
	~PlainPoMessageEntry();

	char *msgstr;  // the translation
	char *msgid;   // the message text
	char *msgctxt; // the context
};

// One parsed catalogue. Entries stay sorted byte-wise by message; entries of
// one message stand together, the one without context first, then the others
// by context.
class PlainPoMessageEntryList : NonCopyable {
public:
	explicit PlainPoMessageEntryList(const char *lang);
	~PlainPoMessageEntryList();

	// An empty message is the catalogue header, which sets the language name,
	// the alternative name and the character-set flag instead of adding an
	// entry. Duplicates, and context entries that repeat the context-free
	// translation, are left out.
	void addMessageEntry(const char *translation, const char *message, const char *context);

	const char *language() const { return _lang; }
	// "X-Language-name:" from the header, else "Language:", else the code.
	const char *languageName() const { return _langName ? _langName : _langNameAlt; }
	bool useUTF8() const { return _useUTF8; }

	int size() const { return (int)_list.size(); }
	// Null outside 0 to size()-1.
	const PlainPoMessageEntry *entry(int index) const;

private:
	char *_lang;
	char *_langName;
	char *_langNameAlt;
	bool _useUTF8;
	std::vector<std::unique_ptr<PlainPoMessageEntry>> _list;
};

// A sorted set of message texts without duplicates or empty strings.
class PlainPoMessageList : NonCopyable {
public:
	PlainPoMessageList() {}

	// Ignores null and empty texts and texts already present.
	void insert(const char *text);
	// The text's index, or -1 (also for a null or empty text).
	int findIndex(const char *text) const;

	int size() const { return (int)_list.size(); }
	// Null outside 0 to size()-1.
	const char *operator[](int index) const;

private:
	std::vector<std::unique_ptr<char[]>> _list;
};

// Reads the catalogue at a '/'-separated path (a plain host file, so the host
// system object must be set). The language code is the file name up to its
// first '.'. Each message is added to messageIds just before its entry is
// handed to the list. Null, without a message, when the file cannot be opened;
// the caller owns the result.
PlainPoMessageEntryList *parsePoFile(const char *fileName, PlainPoMessageList &messageIds);

// Rewrites the line in place to the unescaped text between its first pair of
// double quotes and returns it.
char *stripLine(char *line);

// The value of a header field (after the field name and any white space, up to
// the line end) as a new array-allocated string, or null when the field is
// absent or empty.
char *parseLine(const char *text, const char *field);

} // End of namespace Common

#endif
