// The PO catalogue reader and its sorted lists.
#include "framework/po_catalogue.h"

#include "common/path.h"
#include "common/stream.h"
#include "common/util.h"
#include "framework/plain_file.h"

#include <cstring>

namespace Common {

namespace {

// One input line; a longer line arrives in pieces that are handled as lines.
const size_t kLineSize = 1024;
// The message, context and translation being collected.
const size_t kTextSize = 20480;

// A heap copy, or null for a null or empty text.
char *copyText(const char *text) {
	if (!text || !*text)
		return nullptr;
	const size_t size = strlen(text) + 1;
	char *copy = new char[size];
	memcpy(copy, text, size);
	return copy;
}

const char *orEmpty(const char *text) {
	return text ? text : "";
}

// The lists grow by 100 slots whenever an insertion finds them full.
template<class Vector>
void makeRoom(Vector &list) {
	if (list.size() == list.capacity())
		list.reserve(list.capacity() + 100);
}

// Binary search over a sorted range: `compare(i)` is the text's order against
// element i. Sets `found` and returns its index, or the insertion point.
template<class Compare>
int searchSorted(int count, Compare compare, bool &found) {
	int low = 0;
	int high = count - 1;
	found = false;
	while (low <= high) {
		const int middle = (low + high) / 2;
		const int order = compare(middle);
		if (order == 0) {
			found = true;
			return middle;
		}
		if (order < 0)
			high = middle - 1;
		else
			low = middle + 1;
	}
	return low;
}

} // End of anonymous namespace

PlainPoMessageEntry::PlainPoMessageEntry(const char *translation, const char *message, const char *context)
    : msgstr(copyText(translation)), msgid(copyText(message)), msgctxt(copyText(context)) {
}

PlainPoMessageEntry::~PlainPoMessageEntry() {
	delete[] msgstr;
	delete[] msgid;
	delete[] msgctxt;
}

PlainPoMessageEntryList::PlainPoMessageEntryList(const char *lang)
    : _lang(copyText(lang)), _langName(nullptr), _langNameAlt(copyText(lang)), _useUTF8(true) {
}

PlainPoMessageEntryList::~PlainPoMessageEntryList() {
	delete[] _lang;
	delete[] _langName;
	delete[] _langNameAlt;
}

const PlainPoMessageEntry *PlainPoMessageEntryList::entry(int index) const {
	if (index < 0 || index >= size())
		return nullptr;
	return _list[index].get();
}

void PlainPoMessageEntryList::addMessageEntry(const char *translation, const char *message, const char *context) {
	if (!message || !*message) {
		// The header: its fields describe the catalogue.
		const char *header = orEmpty(translation);
		if (char *name = parseLine(header, "X-Language-name:")) {
			delete[] _langName;
			_langName = name;
		}
		if (char *name = parseLine(header, "Language:")) {
			delete[] _langNameAlt;
			_langNameAlt = name;
		}
		if (char *charset = parseLine(header, "charset=")) {
			if (strcmp(charset, "utf-8") != 0 && strcmp(charset, "UTF-8") != 0)
				_useUTF8 = false;
			delete[] charset;
		}
		return;
	}

	// Order against an entry: by message, then no context before any context,
	// then by context. An equal order is a duplicate, which is ignored.
	bool duplicate;
	const int point = searchSorted(size(), [&](int i) {
		const PlainPoMessageEntry &other = *_list[i];
		const int order = strcmp(message, other.msgid);
		if (order != 0)
			return order;
		if (!context)
			return other.msgctxt ? -1 : 0;
		if (!other.msgctxt)
			return 1;
		return strcmp(context, other.msgctxt);
	}, duplicate);
	if (duplicate)
		return;

	const bool hasContext = context && *context;
	if (hasContext) {
		// A context entry that repeats the context-free translation adds nothing.
		int first = point;
		while (first > 0 && strcmp(message, _list[first - 1]->msgid) == 0)
			--first;
		if (first < point && !_list[first]->msgctxt && strcmp(orEmpty(translation), orEmpty(_list[first]->msgstr)) == 0)
			return;
	}

	makeRoom(_list);
	_list.insert(_list.begin() + point, std::make_unique<PlainPoMessageEntry>(translation, message, context));

	if (!hasContext) {
		// Context entries that only repeat the new context-free translation go.
		size_t i = point + 1;
		while (i < _list.size() && strcmp(message, _list[i]->msgid) == 0) {
			if (strcmp(orEmpty(translation), orEmpty(_list[i]->msgstr)) == 0)
				_list.erase(_list.begin() + i);
			else
				++i;
		}
	}
}

void PlainPoMessageList::insert(const char *text) {
	if (!text || !*text)
		return;
	bool present;
	const int point = searchSorted(size(), [&](int i) { return strcmp(text, _list[i].get()); }, present);
	if (present)
		return;
	makeRoom(_list);
	const size_t length = strlen(text) + 1;
	std::unique_ptr<char[]> copy(new char[length]);
	memcpy(copy.get(), text, length);
	_list.insert(_list.begin() + point, std::move(copy));
}

int PlainPoMessageList::findIndex(const char *text) const {
	if (!text || !*text)
		return -1;
	bool present;
	const int index = searchSorted(size(), [&](int i) { return strcmp(text, _list[i].get()); }, present);
	return present ? index : -1;
}

const char *PlainPoMessageList::operator[](int index) const {
	if (index < 0 || index >= size())
		return nullptr;
	return _list[index].get();
}

char *stripLine(char *const line) {
	char *source = strchr(line, '"');
	char *target = line;
	if (source) {
		++source;
		while (*source && *source != '"') {
			if (*source != '\\') {
				*target++ = *source++;
				continue;
			}
			++source;
			if (!*source)
				break;
			switch (*source) {
			case 'n':
				*target++ = '\n';
				break;
			case 't':
				*target++ = '\t';
				break;
			case '"':
			case '\'':
			case '\\':
				*target++ = *source;
				break;
			default:
				// An unknown escape drops both characters.
				break;
			}
			++source;
		}
	}
	*target = '\0';
	return line;
}

char *parseLine(const char *text, const char *field) {
	const char *value = strstr(text, field);
	if (!value)
		return nullptr;
	value += strlen(field);
	while (*value && isSpace((byte)*value))
		++value;
	const char *end = strchr(value, '\n');
	const size_t length = end ? (size_t)(end - value) : strlen(value);
	if (length == 0)
		return nullptr;
	char *copy = new char[length + 1];
	memcpy(copy, value, length);
	copy[length] = '\0';
	return copy;
}

PlainPoMessageEntryList *parsePoFile(const char *fileName, PlainPoMessageList &messageIds) {
	SeekableReadStream *in = openPlainFile(Path(fileName, '/'));
	if (!in)
		return nullptr;

	// The language code: the file name after its folders, up to its first '.'.
	const char *base = fileName;
	for (const char *p = fileName; *p; ++p)
		if (*p == '/' || *p == '\\')
			base = p + 1;
	const char *dot = strchr(base, '.');
	const size_t codeLength = dot ? (size_t)(dot - base) : strlen(base);
	std::unique_ptr<char[]> code(new char[codeLength + 1]);
	memcpy(code.get(), base, codeLength);
	code[codeLength] = '\0';
	PlainPoMessageEntryList *list = new PlainPoMessageEntryList(code.get());

	// The three collecting buffers are large; keep them off the stack.
	std::unique_ptr<char[]> buffers(new char[3 * kTextSize]);
	char *message = buffers.get();
	char *context = message + kTextSize;
	char *translation = context + kTextSize;
	message[0] = context[0] = translation[0] = '\0';
	char *continued = translation;
	bool fuzzy = false;
	bool fuzzyNext = false;

	// Hands the collected entry on unless it is fuzzy or untranslated.
	auto finishEntry = [&]() {
		if (*translation && !fuzzy) {
			messageIds.insert(message);
			list->addMessageEntry(translation, message, context);
		}
	};

	char line[kLineSize];
	while (in->readLine(line, sizeof(line), true)) {
		if (strncmp(line, "#,", 2) == 0 && strstr(line, "fuzzy")) {
			fuzzyNext = true;
			continue;
		}
		if (line[0] == '\n' || line[0] == '#')
			continue;

		const bool isMessage = strncmp(line, "msgid", 5) == 0;
		if (isMessage || strncmp(line, "msgctxt", 7) == 0) {
			if (continued == translation) {
				finishEntry();
				message[0] = context[0] = translation[0] = '\0';
				fuzzy = fuzzyNext;
				fuzzyNext = false;
			}
			continued = isMessage ? message : context;
			strcpy_s(continued, kTextSize, stripLine(line));
		} else if (strncmp(line, "msgstr", 6) == 0) {
			continued = translation;
			strcpy_s(continued, kTextSize, stripLine(line));
		} else {
			strlcat(continued, stripLine(line), kTextSize);
		}
	}
	finishEntry();

	delete in;
	return list;
}

} // End of namespace Common
