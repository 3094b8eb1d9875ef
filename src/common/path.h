// Common::Path, the core library's value type for file and archive-member paths. A path
// keeps one separator-independent text ('/' between components, an escaped form when a
// component itself holds a '/'), so that host paths, archive listings and single names
// with slashes can all be compared, hashed, split and joined. Archives, files and
// file-system nodes name everything with it.

#ifndef COMMON_PATH_H
#define COMMON_PATH_H

#include "common/array.h"
#include "common/str.h"
#include "common/ustr.h"

namespace Common {

class Path {
public:
	// Separator argument meaning "the text is one component".
	static const char kNoSeparator = '\0';
	static const char SEPARATOR = '/';

	Path() {}
	Path(const Path &path) : _str(path._str) {}
	Path(const char *str, char separator = '/') { set(str, separator); }
	Path(const String &str, char separator = '/') { set(str.c_str(), separator); }

	Path &operator=(const Path &path) {
		_str = path._str;
		return *this;
	}

	void set(const char *str, char separator = '/');
	void set(const String &str, char separator = '/') { set(str.c_str(), separator); }
	void clear() { _str.clear(); }

	bool empty() const { return _str.empty(); }
	bool isEscaped() const { return isEscaped(_str); }
	bool isSeparatorTerminated() const { return !_str.empty() && _str.lastChar() == '/'; }

	// separator must not be kNoSeparator.
	String toString(char separator = '/') const;

	String baseName() const;
	Path getParent() const;
	Path getLastComponent() const;
	uint numComponents() const;

	Path &appendInPlace(const char *str, char separator = '/');
	Path &appendInPlace(const String &str, char separator = '/') { return appendInPlace(str.c_str(), separator); }
	Path &appendInPlace(const Path &x);
	Path append(const char *str, char separator = '/') const;
	Path append(const String &str, char separator = '/') const { return append(str.c_str(), separator); }
	Path append(const Path &x) const;

	Path appendComponent(const char *str) const;
	Path appendComponent(const String &str) const { return appendComponent(str.c_str()); }

	Path &joinInPlace(const Path &x);
	Path &joinInPlace(const char *str, char separator = '/');
	Path &joinInPlace(const String &str, char separator = '/') { return joinInPlace(str.c_str(), separator); }
	Path join(const Path &x) const;
	Path join(const char *str, char separator = '/') const;
	Path join(const String &str, char separator = '/') const { return join(str.c_str(), separator); }

	Path &removeTrailingSeparators();
	Path &removeExtension(const char *ext = nullptr);

	// Position in the stored text where this path continues past other, or npos.
	uint32 getSuffix(const Path &other) const;
	Path relativeTo(const Path &other) const;

	Path normalize() const;
	Array<String> splitComponents() const;
	static Path joinComponents(const String *begin, const String *end);
	static Path joinComponents(const Array<String> &c) { return joinComponents(c.begin(), c.end()); }

	bool operator==(const Path &x) const { return _str == x._str; }
	bool operator!=(const Path &x) const { return !(*this == x); }
	bool operator<(const Path &x) const;
	bool equalsIgnoreCase(const Path &other) const;
	// Case ignored, punycode-encoded components compared decoded, '/' in a name as ':'.
	bool equalsIgnoreCaseAndMac(const Path &other) const;
	// Wildcards of String::matchString, per component; a pattern never spans a '/'.
	bool matchPattern(const Path &pattern) const;

	uint hash() const;
	uint hashIgnoreCase() const;
	uint hashIgnoreCaseAndMac() const;

	Path punycodeDecode() const;
	Path punycodeEncode() const;
	bool punycodeNeedsEncode() const;
	bool punycodeIsEncoded() const;

	static Path fromConfig(const String &value);
	String toConfig() const;
	static Path fromCommandLine(const String &value);

	struct IgnoreCase_Hash {
		uint operator()(const Path &x) const { return x.hashIgnoreCase(); }
	};
	struct IgnoreCase_EqualTo {
		bool operator()(const Path &x, const Path &y) const { return x.equalsIgnoreCase(y); }
	};
	struct IgnoreCaseAndMac_Hash {
		uint operator()(const Path &x) const { return x.hashIgnoreCaseAndMac(); }
	};
	struct IgnoreCaseAndMac_EqualTo {
		bool operator()(const Path &x, const Path &y) const { return x.equalsIgnoreCaseAndMac(y); }
	};

	// The stored text, for diagnostics and tests.
	const String &rawString() const { return _str; }

	// Only the first separator collision of the process is reported.
	static bool _shownSeparatorCollisionWarning;

private:
	static const char ESCAPE = '|';
	static const char ESCAPED_ESCAPE = '|';
	static const char ESCAPED_SEPARATOR = '\\';

	static bool isEscaped(const String &s) { return s.firstChar() == ESCAPE; }
	static bool needsEncoding(const char *str, char separator);
	static String encode(const char *str, char separator);
	static void escape(String &dst, char srcSeparator, const char *src, const char *end = nullptr);
	static String unescape(char dstSeparator, const char *src, const char *end = nullptr);
	static bool canUnescape(bool willBeAtBegin, bool wasAtBegin, const char *begin, const char *end = nullptr);

	Path extract(const char *begin, const char *end = nullptr) const;
	uint32 findLastSeparator(uint32 last = String::npos) const;
	// The stored text of this path in escaped form (a plain path gets the marker and
	// every '|' doubled).
	String escapedText() const;

	// Calls fn(value, component, isLast) for each component in order, unescaped.
	template<typename T, typename F>
	T reduceComponents(F fn, T value) const;
	template<typename F>
	bool compareComponents(F fn, const Path &other) const;
	static String getIdentifierComponent(const String &in);
	// This path with each component replaced by fn(component), unescaped text in and out.
	template<typename F>
	Path mapComponents(F fn) const;
	// This path with each punycode component decoded and its text read in `page`.
	Path decodeComponents(CodePage page) const;

	String _str;
};

// The text reduced like Path::normalize, with the caller's separator.
String normalizePath(const String &path, char separator);

} // End of namespace Common

#endif
