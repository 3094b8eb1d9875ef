// Common::Path operations. The stored text is plain ('/' separates components, every
// other character is literal) unless it begins with '|': then "||" stands for a literal
// '|' and "|\" for a literal '/' inside a component. The escaped form is produced only
// where a component holds a '/' or the text would begin with '|'.

#include "common/path.h"

#include <cstring>

#include "common/fatal.h"
#include "common/hashmap.h"
#include "common/punycode.h"

namespace Common {

bool Path::_shownSeparatorCollisionWarning = false;

namespace {

// Ranges in this code are half-open; a null end means that the text runs to its terminating NUL.
const char *rangeEnd(const char *begin, const char *end) {
	return end ? end : begin + strlen(begin);
}

// The separator collision warnings report only the first collision of the process.
bool claimCollisionWarning() {
	// Tests and sets the flag in one go. Callers put this call last in their conditions, so the
	// one warning is used up only by a real collision.
	if (Path::_shownSeparatorCollisionWarning)
		return false;
	Path::_shownSeparatorCollisionWarning = true;
	return true;
}

} // End of anonymous namespace

// Text that already uses '/' can be stored as it is unless it starts with a bar, which would be
// read as the escape marker. With another separator it has to be converted, so the answer is true
// for all non-empty text.
bool Path::needsEncoding(const char *str, char separator) {
	if (!str || !*str)
		return false;
	if (separator == '/')
		return *str == ESCAPE;
	return true;
}

// str must not be null. With '\' as separator, "a\b" becomes plain "a/b", but "a/b\c" holds a
// literal slash and becomes "|a|\b/c".
String Path::encode(const char *str, char separator) {
	if (*str != ESCAPE && !strchr(str, '/')) {
		String result(str);
		if (separator != kNoSeparator)
			result.replace(separator, '/');
		return result;
	}

	String result("|");
	escape(result, separator, str);
	return result;
}

// Appends the escaped form of src to dst but not the leading marker, which the caller must have
// put there already.
void Path::escape(String &dst, char srcSeparator, const char *src, const char *end) {
	const char *stop = rangeEnd(src, end);
	dst.reserve(dst.size() + (uint32)(stop - src));
	for (const char *p = src; p < stop; p++) {
		char c = *p;
		// The bar is tested first, so it is doubled whatever the separator is.
		if (c == ESCAPE) {
			dst += ESCAPE;
			dst += ESCAPED_ESCAPE;
		} else if (c == '/' && srcSeparator != '/') {
			dst += ESCAPE;
			dst += ESCAPED_SEPARATOR;
		} else if (c == srcSeparator && srcSeparator != kNoSeparator) {
			dst += '/';
		} else {
			dst += c;
		}
	}
}

// src must point past the leading marker. With ':' as dstSeparator, "a|\b/c" becomes "a/b:c".
// Passing kNoSeparator is for a single component, where no unescaped '/' can occur.
String Path::unescape(char dstSeparator, const char *src, const char *end) {
	const char *stop = rangeEnd(src, end);

	// A literal character equal to the target separator can't be told from a separator afterwards:
	// "a:b/c" becomes "a:b:c" for ':'. The conversion goes on regardless. '/' and the bar are left
	// to the loop, where they show up as escape pairs.
	if (dstSeparator != kNoSeparator && dstSeparator != '/' && dstSeparator != ESCAPE &&
	    memchr(src, dstSeparator, stop - src) && claimCollisionWarning())
		warning("Collision in path \"%s\" with separator %c", src, dstSeparator);

	String result;
	result.reserve((uint32)(stop - src));
	for (const char *p = src; p < stop; p++) {
		char c = *p;
		if (c == '/' && dstSeparator != '/') {
			assert(dstSeparator);
			result += dstSeparator;
		} else if (c == ESCAPE) {
			// A bar at the very end of the range has no partner; next is then NUL and ends in the
			// error branch.
			char next = (p + 1 < stop) ? p[1] : '\0';
			if (next == ESCAPED_SEPARATOR) {
				if (dstSeparator == '/' && claimCollisionWarning())
					warning("Collision 2 while unescaping in path part \"%s\" with separator %c", src, dstSeparator);
				result += '/';
			} else if (next == ESCAPED_ESCAPE) {
				if (dstSeparator == ESCAPE && claimCollisionWarning())
					warning("Collision 1 while unescaping in path part \"%s\" with separator %c", src, dstSeparator);
				result += ESCAPE;
			} else {
				error("Invalid escape character '%c' in path part \"%s\"", next, src);
			}
			p++;
		} else {
			result += c;
		}
	}
	return result;
}

// Tells whether a piece of escaped text, given without its marker, can be stored in plain form.
// willBeAtBegin says that the piece will start the new text, wasAtBegin that it started the old
// one.
bool Path::canUnescape(bool willBeAtBegin, bool wasAtBegin, const char *begin, const char *end) {
	if (end ? begin == end : !*begin)
		return true;

	if (*begin == ESCAPE) {
		// Unescaped, this piece would start with a bar, and the plain result would be mistaken for
		// an escaped one.
		if (willBeAtBegin)
			return false;
	} else if (wasAtBegin && !end) {
		// The whole text of an escaped path that does not begin with an escaped bar
		// was escaped for a reason: it holds an escaped slash.
		return false;
	}

	const char *stop = rangeEnd(begin, end);
	for (const char *p = begin; p < stop; p++) {
		if (*p == ESCAPE) {
			if (p + 1 < stop && p[1] == ESCAPED_SEPARATOR)
				return false;
			// Skips the second half of the pair. In "||\x" the second bar would otherwise pair
			// with the backslash and look like an escaped slash.
			p++;
		}
	}
	return true;
}

// Keeps the rule the other methods depend on: _str starts with a bar only if the rest is escaped.
// A null str gives an empty path.
void Path::set(const char *str, char separator) {
	if (!needsEncoding(str, separator))
		_str = str ? str : "";
	else
		_str = encode(str, separator);
}

String Path::toString(char separator) const {
	assert(separator != kNoSeparator);

	if (_str.empty())
		return _str;

	if (!isEscaped()) {
		if (separator == '/')
			return _str;
		if (_str.contains(separator) && claimCollisionWarning())
			warning("Collision 3 while unescaping path \"%s\" with separator %c", _str.c_str(), separator);
		String result(_str);
		result.replace('/', separator);
		return result;
	}

	// The + 1 steps over the marker, which is not part of the path.
	return unescape(separator, _str.c_str() + 1);
}

// Brings both forms to the escaped one so that operator< can compare like with like: "a|b" becomes
// "|a||b".
String Path::escapedText() const {
	if (isEscaped())
		return _str;
	String result("|");
	escape(result, '/', _str.c_str());
	return result;
}

// begin and end must point into this path's _str and must not split an escape pair. The result is
// a valid path of its own, with a marker added or dropped as the piece requires.
Path Path::extract(const char *begin, const char *end) const {
	if (_str.empty())
		return Path();
	if (end ? begin == end : !*begin)
		return Path();

	Path result;
	if (!isEscaped()) {
		// A bar that was harmless inside the text now comes first: taking "|b" out of "a/|b" has
		// to give "|||b", the marker followed by the doubled bar.
		if (*begin == ESCAPE) {
			result._str = "|";
			escape(result._str, '/', begin, end);
		} else {
			result._str = String(begin, rangeEnd(begin, end));
		}
		return result;
	}

	// The marker belongs to the whole text and not to the piece; it is added again below if still
	// needed.
	if (begin == _str.c_str())
		begin++;

	// Goes back to plain form where possible: the last component of "|a|\b/c" is stored as "c".
	if (canUnescape(true, false, begin, end)) {
		result._str = unescape('/', begin, end);
	} else {
		result._str = "|";
		result._str += String(begin, rangeEnd(begin, end));
	}
	return result;
}

// last is an exclusive bound, so passing size - 1 ignores a trailing separator: in "a/b/" the
// search starts at index 2 and finds index 1. A literal slash can't be hit in escaped text, since
// it is stored there as "|\".
uint32 Path::findLastSeparator(uint32 last) const {
	if (last == String::npos || last > _str.size())
		last = _str.size();
	for (uint32 i = last; i > 0; i--) {
		if (_str[i - 1] == '/')
			return i - 1;
	}
	return String::npos;
}

// Counts separators plus one, so the empty component after a trailing '/' counts too: "a/b/" has
// 3. An empty path has 0, although splitComponents returns one empty string for it.
uint Path::numComponents() const {
	if (_str.empty())
		return 0;
	uint count = 1;
	for (uint32 i = isEscaped() ? 1 : 0; i < _str.size(); i++) {
		if (_str[i] == '/')
			count++;
	}
	return count;
}

Path Path::getParent() const {
	if (_str.empty())
		return Path();
	uint32 separatorPos = findLastSeparator(_str.size() - 1);
	if (separatorPos == String::npos)
		return Path();
	// The separator stays with the parent, so both "a/b" and "a/b/" give "a/".
	return extract(_str.c_str(), _str.c_str() + separatorPos + 1);
}

Path Path::getLastComponent() const {
	if (_str.empty())
		return Path();
	uint32 separatorPos = findLastSeparator(_str.size() - 1);
	if (separatorPos == String::npos)
		return *this;
	// A trailing separator stays in the result: "a/b/" gives "b/", where baseName gives "b".
	return extract(_str.c_str() + separatorPos + 1);
}

String Path::baseName() const {
	if (_str.empty())
		return String();

	uint32 last = _str.size();
	if (isSeparatorTerminated())
		last--;

	uint32 separatorPos = findLastSeparator(last);
	const char *begin;
	if (separatorPos == String::npos)
		begin = _str.c_str() + (isEscaped() ? 1 : 0);
	else
		begin = _str.c_str() + separatorPos + 1;
	const char *end = _str.c_str() + last;
	if (begin > end)
		return String();

	if (isEscaped())
		return unescape(kNoSeparator, begin, end);
	return String(begin, end);
}

// Folds fn over the components from left to right, passing each one decoded, with a flag on the
// last. An empty path returns value without calling fn. "a/" yields "a" and then an empty last
// component, which lets callers rebuild the trailing separator.
template<typename T, typename F>
T Path::reduceComponents(F fn, T value) const {
	if (_str.empty())
		return value;

	const bool escaped = isEscaped();
	const char *p = _str.c_str() + (escaped ? 1 : 0);
	const char *stop = _str.c_str() + _str.size();
	for (;;) {
		const char *next = (const char *)memchr(p, '/', stop - p);
		const char *componentEnd = next ? next : stop;
		String component = escaped ? unescape(kNoSeparator, p, componentEnd) : String(p, componentEnd);
		value = fn(value, component, next == nullptr);
		if (!next)
			return value;
		p = next + 1;
	}
}

Array<String> Path::splitComponents() const {
	Array<String> result;
	if (_str.empty()) {
		result.push_back(String());
		return result;
	}
	// The int accumulator is only a dummy; the result is collected through the capture.
	reduceComponents<int>([&result](int value, const String &component, bool) {
		result.push_back(component);
		return value;
	}, 0);
	return result;
}

// Undoes splitComponents. Components are added with kNoSeparator, so a '/' inside one is kept as a
// literal, and an empty first component gives a leading '/'.
Path Path::joinComponents(const String *begin, const String *end) {
	if (begin == end)
		return Path();

	Path result(*begin, kNoSeparator);
	for (const String *it = begin + 1; it != end; ++it) {
		result._str += '/';
		result.appendInPlace(*it, kNoSeparator);
	}
	return result;
}

// Joins the texts directly and inserts no separator; joinInPlace and appendComponent are the ones
// that add it.
Path &Path::appendInPlace(const char *str, char separator) {
	if (!str || !*str)
		return *this;

	if (_str.empty()) {
		set(str, separator);
		return *this;
	}

	if (isEscaped()) {
		escape(_str, separator, str);
		return *this;
	}

	if (!needsEncoding(str, separator)) {
		_str += str;
		return *this;
	}

	// A slash in str may be a literal, which plain form can't hold, so the existing text is
	// converted as well: "x/" plus the component "a/b" becomes "|x/a|\b".
	if (strchr(str, '/')) {
		String result("|");
		escape(result, '/', _str.c_str());
		escape(result, separator, str);
		_str = result;
		return *this;
	}

	// A leading bar in str needs no escape here, because it lands behind existing text and can't
	// be taken for the marker.
	String tail(str);
	if (separator != kNoSeparator)
		tail.replace(separator, '/');
	_str += tail;
	return *this;
}

Path &Path::appendInPlace(const Path &x) {
	if (x._str.empty())
		return *this;

	if (_str.empty()) {
		_str = x._str;
		return *this;
	}

	const bool thisEscaped = isEscaped();
	const bool otherEscaped = x.isEscaped();
	if (!thisEscaped && !otherEscaped) {
		_str += x._str;
	} else if (thisEscaped && otherEscaped) {
		// Only one marker may remain, so the second path's is skipped.
		_str += x._str.c_str() + 1;
	} else if (thisEscaped) {
		escape(_str, '/', x._str.c_str());
	} else {
		const char *other = x._str.c_str() + 1;
		// This succeeds if x was escaped only for its leading bar: "x/" plus "|||a" gives plain
		// "x/|a". Otherwise this path is converted to escaped form and x's text is added
		// unchanged.
		if (canUnescape(false, true, other)) {
			_str += unescape('/', other);
		} else {
			String result("|");
			escape(result, '/', _str.c_str());
			result += other;
			_str = result;
		}
	}
	return *this;
}

Path Path::append(const char *str, char separator) const {
	Path result(*this);
	result.appendInPlace(str, separator);
	return result;
}

Path Path::append(const Path &x) const {
	Path result(*this);
	result.appendInPlace(x);
	return result;
}

// Takes str as a single component, so a '/' in it is literal: "a" with "b/c" gives "|a/b|\c". An
// empty path gets no separator in front.
Path Path::appendComponent(const char *str) const {
	if (!str || !*str)
		return *this;
	if (_str.empty())
		return Path(str, kNoSeparator);

	const bool addSeparator = !isSeparatorTerminated();
	Path result;
	if (isEscaped()) {
		result._str = _str;
		if (addSeparator)
			result._str += '/';
		escape(result._str, kNoSeparator, str);
	} else if (strchr(str, '/')) {
		result._str = "|";
		escape(result._str, '/', _str.c_str());
		if (addSeparator)
			result._str += '/';
		escape(result._str, kNoSeparator, str);
	} else {
		result._str = _str;
		if (addSeparator)
			result._str += '/';
		result._str += str;
	}
	return result;
}

Path &Path::joinInPlace(const Path &x) {
	if (x._str.empty())
		return *this;

	if (_str.empty()) {
		_str = x._str;
		return *this;
	}

	// Looks past the marker at the first character that belongs to the path.
	const char *other = x._str.c_str() + (x.isEscaped() ? 1 : 0);
	// Adds a separator only if neither side supplies one. If both do, both stay: "a/" joined with
	// "/b" gives "a//b".
	if (!isSeparatorTerminated() && *other != '/')
		_str += '/';
	return appendInPlace(x);
}

Path &Path::joinInPlace(const char *str, char separator) {
	if (!str || !*str)
		return *this;

	if (_str.empty()) {
		set(str, separator);
		return *this;
	}

	if (!isSeparatorTerminated() && *str != separator)
		_str += '/';
	return appendInPlace(str, separator);
}

Path Path::join(const Path &x) const {
	Path result(*this);
	result.joinInPlace(x);
	return result;
}

Path Path::join(const char *str, char separator) const {
	Path result(*this);
	result.joinInPlace(str, separator);
	return result;
}

// The size limit keeps a lone "/" from being emptied.
Path &Path::removeTrailingSeparators() {
	while (_str.size() > 1 && _str.lastChar() == '/')
		_str.deleteLastChar();
	return *this;
}

// With a null ext, everything from the last dot is cut; otherwise ext is cut only if the name ends
// with it. Only the last component is searched, so a dot in a directory name is never taken:
// "d.x/name" stays as it is.
Path &Path::removeExtension(const char *ext) {
	if (_str.empty())
		return *this;

	uint32 last = _str.size();
	if (isSeparatorTerminated())
		last--;
	uint32 separatorPos = findLastSeparator(last);
	uint32 baseStart;
	if (separatorPos == String::npos)
		baseStart = isEscaped() ? 1 : 0;
	else
		baseStart = separatorPos + 1;

	String base(_str.c_str() + baseStart);
	if (ext && strlen(ext) > base.size())
		return *this;
	// A punycode name's dots belong to its encoding.
	if (punycode_hasprefix(base))
		return *this;

	if (!ext) {
		uint32 dot = base.rfind('.');
		if (dot != String::npos)
			_str.erase(baseStart + dot);
		return *this;
	}

	if (*ext && base.hasSuffix(ext))
		_str.erase(_str.size() - (uint32)strlen(ext));
	return *this;
}

// Returns the index in the stored text at which the part below other begins, or npos if other is
// no prefix ending at a component boundary. For "a/b/c", "a/b" gives 4; for "a/bc" it gives npos.
uint32 Path::getSuffix(const Path &other) const {
	if (other._str.empty())
		return isEscaped() ? 1 : 0;

	const bool thisEscaped = isEscaped();
	const bool otherEscaped = other.isEscaped();

	// Both texts use the same form here, so the stored characters can be compared directly.
	if (thisEscaped == otherEscaped) {
		if (!_str.hasPrefix(other._str))
			return String::npos;
		uint32 pos = other._str.size();
		if (other.isSeparatorTerminated())
			return pos;
		if (pos < _str.size() && _str[pos] == '/')
			return pos + 1;
		if (pos == _str.size())
			return pos;
		return String::npos;
	}

	if (!thisEscaped)
		return String::npos;

	// This path escaped, other plain: walk both, decoding this path's escapes.
	uint32 i = 1;
	for (uint32 j = 0; j < other._str.size(); j++) {
		if (i >= _str.size())
			return String::npos;
		char c = _str[i];
		if (c == ESCAPE) {
			char next = (i + 1 < _str.size()) ? _str[i + 1] : '\0';
			if (next == ESCAPED_SEPARATOR)
				c = '/';
			else if (next == ESCAPED_ESCAPE)
				c = ESCAPE;
			else
				error("Invalid escape character '%c' in path \"%s\"", next, _str.c_str());
			// An escape pair takes two characters here but matches one in other, so the two
			// indexes drift apart.
			i += 2;
		} else {
			i++;
		}
		if (c != other._str[j])
			return String::npos;
	}

	// The separator was matched as other's last character, so i is already behind it.
	if (other.isSeparatorTerminated())
		return i;
	if (i < _str.size() && _str[i] == '/')
		return i + 1;
	return String::npos;
}

Path Path::relativeTo(const Path &other) const {
	uint32 pos = getSuffix(other);
	if (pos == String::npos)
		return *this;
	// Skips repeated separators so that the result doesn't start with '/': "a//b" relative to "a"
	// is "b".
	while (pos < _str.size() && _str[pos] == '/')
		pos++;
	return extract(_str.c_str() + pos);
}

namespace {

// Drops empty and "." components and folds ".." into the component before it.
void reduceComponentList(Array<String> &kept, const char *p, const char *stop, char separator) {
	// Works on stored text, so kept holds components that are still escaped if the path was. A
	// trailing separator leaves p at stop and adds nothing.
	while (p < stop) {
		const char *next = (const char *)memchr(p, separator, stop - p);
		const char *componentEnd = next ? next : stop;
		String component(p, componentEnd);
		if (component.empty() || component == ".") {
			// dropped
		} else if (component == "..") {
			// A ".." with nothing left to cancel is kept: "a/../../b" reduces to "../b".
			if (!kept.empty() && kept.back() != "..")
				kept.pop_back();
			else
				kept.push_back(component);
		} else {
			kept.push_back(component);
		}
		if (!next)
			break;
		p = next + 1;
	}
}

} // End of anonymous namespace

Path Path::normalize() const {
	if (_str.empty())
		return Path();

	const bool escaped = isEscaped();
	const char *p = _str.c_str() + (escaped ? 1 : 0);
	const char *stop = _str.c_str() + _str.size();
	// Must be noted before the loop below drops the leading slashes.
	const bool absolute = (*p == '/');
	while (*p == '/')
		p++;

	Array<String> kept;
	reduceComponentList(kept, p, stop, '/');

	if (kept.empty())
		return absolute ? Path("/") : Path();

	Path result;
	String &out = result._str;

	if (escaped) {
		// The result can be plain if no kept component holds an escaped slash and no bar would
		// come first; a leading '/' already rules out the latter. "|a|\b/../c" thus becomes plain
		// "c".
		bool plain = absolute || kept[0].firstChar() != ESCAPE;
		for (uint32 i = 0; plain && i < kept.size(); i++) {
			if (!canUnescape(false, false, kept[i].c_str()))
				plain = false;
		}

		if (!plain)
			out = "|";
		if (absolute)
			out += '/';
		for (uint32 i = 0; i < kept.size(); i++) {
			if (i > 0)
				out += '/';
			if (plain)
				out += unescape(kNoSeparator, kept[i].c_str());
			else
				out += kept[i];
		}
		return result;
	}

	// Dropping components can move a bar to the front: "./|a" leaves "|a", which must be stored as
	// "|||a".
	const bool becomesEscaped = !absolute && kept[0].firstChar() == ESCAPE;
	if (becomesEscaped)
		out = "|";
	if (absolute)
		out += '/';
	for (uint32 i = 0; i < kept.size(); i++) {
		if (i > 0)
			out += '/';
		if (becomesEscaped)
			escape(out, kNoSeparator, kept[i].c_str());
		else
			out += kept[i];
	}
	return result;
}

// Does the same reduction on an ordinary string with a separator of choice and knows no escapes.
// One leading separator is kept: "//a/./b" becomes "/a/b", and "a/.." becomes empty.
String normalizePath(const String &path, char separator) {
	if (path.empty())
		return path;

	const char *p = path.c_str();
	const char *stop = p + path.size();
	String result;
	if (*p == separator)
		result += separator;
	while (p < stop && *p == separator)
		p++;

	Array<String> kept;
	reduceComponentList(kept, p, stop, separator);

	for (uint32 i = 0; i < kept.size(); i++) {
		if (i > 0)
			result += separator;
		result += kept[i];
	}
	return result;
}

// An empty path sorts before every other.
bool Path::operator<(const Path &x) const {
	if (x._str.empty())
		return false;
	if (_str.empty())
		return true;
	if (isEscaped() == x.isEscaped())
		return _str < x._str;
	return escapedText() < x.escapedText();
}

// Compares the stored text as a whole; unlike equalsIgnoreCaseAndMac, it doesn't decode punycode
// names.
bool Path::equalsIgnoreCase(const Path &other) const {
	return _str.equalsIgnoreCase(other._str);
}

// Calls fn on decoded component pairs, so it doesn't matter which form each path is stored in. It
// stops at the first pair fn rejects.
template<typename F>
bool Path::compareComponents(F fn, const Path &other) const {
	if (_str.empty() != other._str.empty())
		return false;
	if (_str.empty())
		return true;

	const bool escapedA = isEscaped();
	const bool escapedB = other.isEscaped();
	const char *a = _str.c_str() + (escapedA ? 1 : 0);
	const char *b = other._str.c_str() + (escapedB ? 1 : 0);
	const char *stopA = _str.c_str() + _str.size();
	const char *stopB = other._str.c_str() + other._str.size();

	for (;;) {
		const char *nextA = (const char *)memchr(a, '/', stopA - a);
		const char *nextB = (const char *)memchr(b, '/', stopB - b);
		const char *endA = nextA ? nextA : stopA;
		const char *endB = nextB ? nextB : stopB;

		String componentA = escapedA ? unescape(kNoSeparator, a, endA) : String(a, endA);
		String componentB = escapedB ? unescape(kNoSeparator, b, endB) : String(b, endB);
		if (!fn(componentA, componentB))
			return false;

		// If one path runs out first, the component counts differ and the paths don't match.
		if (!nextA || !nextB)
			return !nextA && !nextB;
		a = nextA + 1;
		b = nextB + 1;
	}
}

// Gives a component one common spelling for comparing and hashing. Decoding comes first, so that a
// '/' it yields also becomes ':'.
String Path::getIdentifierComponent(const String &in) {
	String part = punycode_hasprefix(in) ? punycode_decodefilename(in).encode(kUtf8) : in;
	part.replace('/', ':');
	return part;
}

bool Path::equalsIgnoreCaseAndMac(const Path &other) const {
	return compareComponents([](const String &x, const String &y) {
		return getIdentifierComponent(x).equalsIgnoreCase(getIdentifierComponent(y));
	}, other);
}

// Matches component by component, so a wildcard can't reach across a separator, and the pattern
// needs as many components as the path.
bool Path::matchPattern(const Path &pattern) const {
	return compareComponents([](const String &x, const String &y) {
		return getIdentifierComponent(x).matchString(getIdentifierComponent(y), true, nullptr);
	}, pattern);
}

uint Path::hash() const {
	return hashit(_str.c_str());
}

uint Path::hashIgnoreCase() const {
	return hashit_lower(_str.c_str());
}

// Hashes the same spelling that equalsIgnoreCaseAndMac compares; change the two together, or equal
// paths may get different hashes.
uint Path::hashIgnoreCaseAndMac() const {
	struct State {
		uint h;
		uint m;
	};
	State result = reduceComponents<State>([](State value, const String &component, bool) {
		uint c = hashit_lower(getIdentifierComponent(component).c_str());
		value.h = (value.h + c) * value.m;
		// The multiplier changes with each component, so their order affects the hash. Unsigned
		// overflow simply wraps.
		value.m *= 69069;
		return value;
	}, State{0x345678, 1000003});
	return result.h;
}

// Rebuilds the path from fn's results. A '/' that fn returns becomes a literal, and separators are
// copied one for one, including a trailing one.
template<typename F>
Path Path::mapComponents(F fn) const {
	Path result;
	reduceComponents<int>([&result, &fn](int value, const String &component, bool last) {
		result.appendInPlace(fn(component), kNoSeparator);
		if (!last)
			result._str += '/';
		return value;
	}, 0);
	return result;
}

// Components without the punycode prefix pass through unchanged.
Path Path::decodeComponents(CodePage page) const {
	return mapComponents([page](const String &component) {
		return punycode_hasprefix(component) ? punycode_decodefilename(component).encode(page) : component;
	});
}

Path Path::punycodeDecode() const {
	return decodeComponents(kUtf8);
}

Path Path::punycodeEncode() const {
	return mapComponents([](const String &component) { return punycode_encodefilename(component.decode(kUtf8)); });
}

bool Path::punycodeNeedsEncode() const {
	return reduceComponents<bool>([](bool value, const String &component, bool) {
		return value || punycode_needEncode(component);
	}, false);
}

bool Path::punycodeIsEncoded() const {
	return reduceComponents<bool>([](bool value, const String &component, bool) {
		return value || punycode_hasprefix(component);
	}, false);
}

String Path::toConfig() const {
	// The backslash form has no way to write a literal slash or backslash, so such paths are
	// written as punycode components joined by '/'. Others are simple: "a/b" becomes "a\b".
	if (isEscaped() || _str.contains('\\')) {
		String result;
		reduceComponents<int>([&result](int value, const String &component, bool last) {
			result += punycode_encodefilename(component.decode(kLatin1));
			if (!last)
				result += '/';
			return value;
		}, 0);
		return result;
	}
	return toString('\\');
}

Path Path::fromConfig(const String &value) {
	if (value.empty())
		return Path();

	// A plain path is stored with backslashes as its separators.
	if (value.contains('\\'))
		return fromCommandLine(value);

	// Without a backslash, the text is read as '/'-separated components, and Latin-1 matches the
	// code page toConfig encodes from.
	return Path(value, '/').decodeComponents(kLatin1);
}

Path Path::fromCommandLine(const String &value) {
	if (value.empty())
		return Path();
	String text(value);
	// Both slashes count as separators here: "a\b/c" becomes "a/b/c".
	text.replace('\\', '/');
	return Path(text, '/');
}

} // End of namespace Common
