// Common::Path: the stored form built from each kind of separator, splitting and joining,
// normalisation, extensions, suffixes, comparison and hashing, punycode components,
// configuration texts, and the once-per-process separator collision warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hashmap.h"
#include "common/path.h"
#include "common/punycode.h"
#include "support/common/warning_capture.h"

namespace {

using Common::Path;
using Common::String;

const char kNoSep = Path::kNoSeparator;

// Passes the length along, so a zero byte inside the stored text would not cut the comparison
// short.
std::string raw(const Path &p) {
	return std::string(p.rawString().c_str(), p.rawString().size());
}

std::vector<std::string> split(const Path &p) {
	std::vector<std::string> out;
	for (const String &s : p.splitComponents())
		out.emplace_back(s.c_str(), s.size());
	return out;
}

// A path with components a and b/c, built the only way such a path can be built.
Path escapedPath() {
	// The slash in "b/c" belongs to the name, so the stored form is |a/b|\c. Parsing "a/b/c" would
	// give three components, and parsing it with kNoSep would give one.
	return Path("a").appendComponent("b/c");
}

// The warning flag is static and outlives each Path, so without the reset a test's result would
// depend on which tests ran before it.
class PathTest : public ::testing::Test {
protected:
	// Collision warnings are issued once per process; each test starts afresh.
	void SetUp() override { Path::_shownSeparatorCollisionWarning = false; }
};

// A leading '|' marks the escaped form. Inside it '/' still separates components, a '|' in a name
// is doubled and a '/' in a name becomes |\. So "|x" is stored as the marker, two bars and x,
// while "x|y/z" stays plain because its bar is not the first character.
TEST_F(PathTest, storesPlainTextUnchangedAndEscapesOnlyWhereNeeded) {
	const struct {
		const char *text;
		char separator;
		const char *stored;
	} cases[] = {
		{"a/b", '/', "a/b"},
		{"x|y/z", '/', "x|y/z"},
		{"|x", '/', "|||x"},
		{"|x", kNoSep, "|||x"},
		{"a/b", kNoSep, "|a|\\b"},
		{"name", kNoSep, "name"},
		{"dir\\file", '\\', "dir/file"},
		{"dir\\a/b", '\\', "|dir/a|\\b"},
		{"a:b:c", ':', "a/b/c"},
		{"", '/', ""},
		{"", kNoSep, ""},
	};
	for (const auto &c : cases) {
		Path p(c.text, c.separator);
		EXPECT_EQ(raw(p), c.stored) << c.text;
		EXPECT_EQ(p.isEscaped(), c.stored[0] == '|') << c.text;
	}
	// The cast makes the argument a const char *, and a null text gives an empty path.
	EXPECT_TRUE(Path((const char *)nullptr, '/').empty());
}

TEST_F(PathTest, toStringGivesBackTheTextItWasBuiltFrom) {
	const struct {
		const char *text;
		char separator;
	} cases[] = {
		{"a/b/c", '/'}, {"|x/y", '/'}, {"a|b", kNoSep}, {"dir\\sub\\f.txt", '\\'}, {"x:y", ':'},
	};
	for (const auto &c : cases) {
		Path p(c.text, c.separator);
		// toString does not accept kNoSep, so such texts are read back with '/'. The one used
		// here, "a|b", holds no slash and cannot collide with it.
		char back = c.separator == kNoSep ? '/' : c.separator;
		EXPECT_EQ(p.toString(back), c.text) << c.text;
	}
	EXPECT_EQ(Path("a/b").toString('\\'), "a\\b");
	// The slash is part of a single name here, so the chosen separator does not replace it; in the
	// line above it separates two components and does change.
	EXPECT_EQ(Path("a/b", kNoSep).toString('\\'), "a/b");
}

TEST_F(PathTest, firstSeparatorCollisionWarnsOnce) {
	kestrin::test::WarningCapture capture;
	// The component a/b written with '/' reads like two components. The text is still returned,
	// and the ambiguity is only reported.
	EXPECT_EQ(Path("a/b", kNoSep).toString('/'), "a/b");
	ASSERT_EQ(capture.warnings().size(), 1u);
	EXPECT_EQ(capture.warnings()[0], "Collision 2 while unescaping in path part \"a|\\b\" with separator /");

	// Later collisions of every kind stay silent.
	EXPECT_EQ(Path("dir\\a/b", '\\').toString('\\'), "dir\\a/b");
	// This path is plain and its first name holds a backslash, so the result looks like three
	// components although there are two.
	EXPECT_EQ(Path("a\\b/c").toString('\\'), "a\\b\\c");
	EXPECT_EQ(capture.warnings().size(), 1u);
}

TEST_F(PathTest, collisionWarningTexts) {
	const struct {
		// The paths are built along with the table, before any capture exists, so each capture
		// sees only what toString reports.
		Path path;
		char separator;
		std::string result;
		std::string warning;
	} cases[] = {
		{Path("dir\\a/b", '\\'), '\\', "dir\\a/b", "Collision in path \"dir/a|\\b\" with separator \\"},
		{Path("a\\b/c"), '\\', "a\\b\\c", "Collision 3 while unescaping path \"a\\b/c\" with separator \\"},
		{Path("x").appendComponent("a|b/c"), '|', "x|a|b/c", "Collision 1 while unescaping in path part \"x/a||b|\\c\" with separator |"},
	};
	for (const auto &c : cases) {
		// Without clearing the flag for each row, only the first row would warn and the next would
		// fail the size check.
		Path::_shownSeparatorCollisionWarning = false;
		kestrin::test::WarningCapture capture;
		EXPECT_EQ(std::string(c.path.toString(c.separator).c_str()), c.result);
		// Stops the test when nothing was captured, because the next line reads element 0.
		ASSERT_EQ(capture.warnings().size(), 1u) << c.result;
		EXPECT_EQ(capture.warnings()[0], c.warning);
	}
}

// A trailing separator stays with the last component ("b/") but not with the base name ("b"), and
// it adds an empty part to the split, so "a/b/" counts three. Parent and last component each
// decide anew whether they need escaping: |a/b|\c gives the plain "a/" and the escaped |b|\c.
TEST_F(PathTest, componentsOfPlainAndEscapedPaths) {
	const struct {
		Path path;
		const char *parent;
		const char *last;
		const char *base;
		unsigned count;
		std::vector<std::string> parts;
	} cases[] = {
		{Path("a/b/c"), "a/b/", "c", "c", 3, {"a", "b", "c"}},
		{Path("a/b/"), "a/", "b/", "b", 3, {"a", "b", ""}},
		{Path("/a"), "/", "a", "a", 2, {"", "a"}},
		{Path("a"), "", "a", "a", 1, {"a"}},
		{Path(), "", "", "", 0, {""}},
		{Path("/"), "", "/", "", 2, {"", ""}},
		{escapedPath(), "a/", "|b|\\c", "b/c", 2, {"a", "b/c"}},
		{Path("x").appendComponent("|y"), "x/", "|||y", "|y", 2, {"x", "|y"}},
	};
	for (const auto &c : cases) {
		const std::string name = raw(c.path);
		EXPECT_EQ(raw(c.path.getParent()), c.parent) << name;
		EXPECT_EQ(raw(c.path.getLastComponent()), c.last) << name;
		EXPECT_EQ(c.path.baseName(), c.base) << name;
		// The count and the split differ for the empty path: it has 0 components, yet splits into
		// one empty string.
		EXPECT_EQ(c.path.numComponents(), c.count) << name;
		EXPECT_EQ(split(c.path), c.parts) << name;
	}
}

TEST_F(PathTest, joinComponentsRebuildsWhatSplitTookApart) {
	const Path paths[] = {
		Path("a/b/c"), Path("a/b/"), Path("/a"), Path("a"), Path("/"), escapedPath(),
		Path("x").appendComponent("|y"), Path("|x/y"), Path("dir\\a/b", '\\'),
	};
	for (const Path &p : paths) {
		Common::Array<String> parts = p.splitComponents();
		// The empty parts carry the outer separators: "a/b/" splits into a, b and "", and joining
		// the last one puts the final slash back. Dropping empty parts would also lose the root of
		// "/a".
		EXPECT_EQ(raw(Path::joinComponents(parts)), raw(p));
	}
	EXPECT_TRUE(Path::joinComponents(nullptr, nullptr).empty());
}

// appendInPlace glues text on without a separator, so "ab" and "cd" become one name, while
// appendComponent adds one where it is missing and treats its whole argument as a single name.
// With ':' as separator, the slash in "/x:y" is an ordinary character: it extends the last name
// a/b to a/b/x, and y starts a new component. Once a name needs escaping, the whole stored text
// takes the escaped form.
TEST_F(PathTest, appendingKeepsEveryComponentIntact) {
	const struct {
		Path result;
		const char *stored;
		std::vector<std::string> parts;
	} cases[] = {
		{Path("dir/").appendInPlace("x\\y", '\\'), "dir/x/y", {"dir", "x", "y"}},
		{Path("ab").appendInPlace("cd"), "abcd", {"abcd"}},
		{Path("dir/").appendInPlace("a/b", kNoSep), "|dir/a|\\b", {"dir", "a/b"}},
		{Path().appendInPlace("a/b", kNoSep), "|a|\\b", {"a/b"}},
		{Path("dir/").appendInPlace(Path("a/b", kNoSep)), "|dir/a|\\b", {"dir", "a/b"}},
		{Path("dir/").appendInPlace(Path("|x")), "dir/|x", {"dir", "|x"}},
		{Path("a/b", kNoSep).appendInPlace(Path("/c|d")), "|a|\\b/c||d", {"a/b", "c|d"}},
		{Path("a/b", kNoSep).appendInPlace("/x:y", ':'), "|a|\\b|\\x/y", {"a/b/x", "y"}},
		{Path("a").append("/b"), "a/b", {"a", "b"}},
		{Path("a").appendComponent("b/c"), "|a/b|\\c", {"a", "b/c"}},
		{Path("a/").appendComponent("b"), "a/b", {"a", "b"}},
		{Path().appendComponent("a/b"), "|a|\\b", {"a/b"}},
		{escapedPath().appendComponent("d|e"), "|a/b|\\c/d||e", {"a", "b/c", "d|e"}},
		{Path("a").appendComponent(""), "a", {"a"}},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(raw(c.result), c.stored);
		EXPECT_EQ(split(c.result), c.parts) << c.stored;
	}
}

// The separator is added only when neither side brings one, and not at all when one side is empty;
// otherwise "b" would turn into the absolute "/b".
TEST_F(PathTest, joiningAddsOneSeparator) {
	EXPECT_EQ(raw(Path("a/").join(Path("b"))), "a/b");
	EXPECT_EQ(raw(Path("a").join(Path("/b"))), "a/b");
	EXPECT_EQ(raw(Path("a").join(Path("b"))), "a/b");
	EXPECT_EQ(raw(Path().join(Path("b"))), "b");
	EXPECT_EQ(raw(Path("a").join(Path())), "a");
	// One escaped side is enough to turn the whole result into the escaped form, so the plain "a"
	// gains the marker in front.
	EXPECT_EQ(raw(Path("a").join(escapedPath())), "|a/a/b|\\c");

	Path p("dir");
	p.joinInPlace("sub\\file", '\\');
	EXPECT_EQ(raw(p), "dir/sub/file");
	p.joinInPlace("\\more", '\\');
	EXPECT_EQ(raw(p), "dir/sub/file/more");
	// Under kNoSep the text is a single name, which makes p escaped from here on. The split shows
	// that the four earlier components came through that change unharmed.
	p.joinInPlace("x/y", kNoSep);
	EXPECT_EQ(split(p), (std::vector<std::string>{"dir", "sub", "file", "more", "x/y"}));
}

// A ".." removes the name before it and is kept when there is none to remove: "a/../../b" loses a
// and leaves "../b", and "/../a" keeps its dots. Whether escaping is needed is decided again for
// the result: in "x/../|y" the name |y moves to the front and has to be stored as |||y, while
// "/x/../|y" still starts with a slash and stays plain.
TEST_F(PathTest, normalizeFoldsDotsAndRepeatedSeparators) {
	const struct {
		Path path;
		const char *stored;
	} cases[] = {
		{Path("/../a/./b//c/.."), "/../a/b"},
		{Path("a/.."), ""},
		{Path("/"), "/"},
		{Path("/a/.."), "/"},
		{Path("a/./b/"), "a/b"},
		{Path("a/../../b"), "../b"},
		{Path("./"), ""},
		{escapedPath(), "|a/b|\\c"},
		{Path("|x/../y"), "y"},
		{Path("x/../|y"), "|||y"},
		{Path("/x/../|y"), "/|y"},
		{Path("x/..").appendComponent("a/b"), "|a|\\b"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(raw(c.path.normalize()), c.stored) << raw(c.path);
}

// The plain-text version follows the same rules with any separator: in "a\..\.." the first ".."
// cancels a and the second one stays.
TEST_F(PathTest, normalizePathOnPlainText) {
	const struct {
		const char *text;
		char separator;
		const char *result;
	} cases[] = {
		{"", '/', ""},
		{"/a//b/../c", '/', "/a/c"},
		{"a\\..\\..", '\\', ".."},
		{"//a/..", '/', "/"},
		{"./x/", '/', "x"},
		{"/../a", '/', "/../a"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(Common::normalizePath(c.text, c.separator), c.result) << c.text;
}

TEST_F(PathTest, removeTrailingSeparatorsKeepsTheRoot) {
	EXPECT_EQ(raw(Path("a/b//").removeTrailingSeparators()), "a/b");
	// Stripping the last remaining slash would turn the root into an empty path.
	EXPECT_EQ(raw(Path("/").removeTrailingSeparators()), "/");
	EXPECT_EQ(raw(Path("///").removeTrailingSeparators()), "/");
}

// With a null extension the text from the last dot of the last component is cut, along with a
// trailing slash, so "a.b/" gives "a" but the dot in "dir.d/file" is left alone. A given extension
// has to match the very end, which "a.txt/" does not. Names starting with xn-- stay whole in both
// modes.
TEST_F(PathTest, removeExtension) {
	const struct {
		const char *path;
		const char *ext;
		const char *stored;
	} cases[] = {
		{"dir/file.txt", nullptr, "dir/file"},
		{"a.b/", nullptr, "a"},
		{"a.tar.gz", nullptr, "a.tar"},
		{"dir.d/file", nullptr, "dir.d/file"},
		{"file", nullptr, "file"},
		{"xn--abc.txt", nullptr, "xn--abc.txt"},
		{"xn--abc.txt", ".txt", "xn--abc.txt"},
		{"a.txt", ".txt", "a"},
		{"a.txt/", ".txt", "a.txt/"},
		{"a.txt", ".doc", "a.txt"},
		{"a", ".txt", "a"},
		{"", nullptr, ""},
	};
	for (const auto &c : cases) {
		Path p(c.path);
		EXPECT_EQ(raw(p.removeExtension(c.ext)), c.stored) << c.path << " " << (c.ext ? c.ext : "null");
	}
}

// relativeTo gives the path back unchanged when the other one is not a prefix of it. A prefix has
// to end at a component boundary, so "a/b" does not match "a/bc".
TEST_F(PathTest, suffixesAndRelativePaths) {
	EXPECT_EQ(raw(Path("a/b/c").relativeTo(Path("a/b"))), "c");
	EXPECT_EQ(raw(Path("a/b/c").relativeTo(Path("a/b/"))), "c");
	EXPECT_EQ(raw(Path("a/b").relativeTo(Path("a/b"))), "");
	EXPECT_EQ(raw(Path("a/bc").relativeTo(Path("a/b"))), "a/bc");
	EXPECT_EQ(Path("a/bc").getSuffix(Path("a/b")), String::npos);
	// The offset skips the prefix and its separator: 3 characters of "a/b" plus one slash make 4.
	EXPECT_EQ(Path("a/b/c").getSuffix(Path("a/b")), 4u);
	EXPECT_EQ(Path("a/b").getSuffix(Path()), 0u);

	// Plain against escaped never matches; escaped against plain compares decoded text.
	EXPECT_EQ(raw(Path("a/b/c").relativeTo(Path("a/b", kNoSep))), "a/b/c");
	// Stored as |dir/a|\b, so a raw comparison with "dir" would fail at the marker. The remainder
	// is a path of its own and gets its own marker, |a|\b.
	Path mixed = Path("dir").appendComponent("a/b");
	EXPECT_EQ(raw(mixed.relativeTo(Path("dir"))), "|a|\\b");
	EXPECT_EQ(raw(mixed.relativeTo(Path("dir/"))), "|a|\\b");
	EXPECT_EQ(mixed.getSuffix(Path("di")), String::npos);
	EXPECT_EQ(raw(Path("a/b", kNoSep).relativeTo(Path())), "|a|\\b");
	// "dir/|x" is stored plain, but once dir is gone the bar comes first and has to be escaped.
	EXPECT_EQ(raw(Path("dir").appendComponent("|x").relativeTo(Path("dir"))), "|||x");
}

TEST_F(PathTest, equalityAndHashing) {
	Path upper("A/B");
	Path lower("a/b");
	EXPECT_FALSE(upper == lower);
	EXPECT_TRUE(upper != lower);
	EXPECT_TRUE(upper.equalsIgnoreCase(lower));
	// Paths that compare equal without case must also hash equally, or a hash map using the pair
	// would miss entries.
	EXPECT_EQ(upper.hashIgnoreCase(), lower.hashIgnoreCase());
	EXPECT_NE(upper.hash(), lower.hash());
	// For a plain path the hash is that of the stored text.
	EXPECT_EQ(lower.hash(), Common::hashit("a/b"));
	EXPECT_EQ(Path().hash(), 0u);

	// The same component list in two forms is not the same stored text.
	EXPECT_FALSE(Path("a/b", kNoSep) == Path("a/b"));
}

TEST_F(PathTest, ordering) {
	// The empty path sorts before a non-empty one and is not less than itself, as a strict
	// ordering requires.
	EXPECT_TRUE(Path() < Path("a"));
	EXPECT_FALSE(Path("a") < Path());
	EXPECT_FALSE(Path() < Path());
	EXPECT_TRUE(Path("a") < Path("b"));
	EXPECT_FALSE(Path("b") < Path("a"));
	// One escaped: the plain one is compared in escaped form, so '/' (0x2F) sorts
	// before an escaped slash's '|' (0x7C).
	EXPECT_TRUE(Path("a/c") < Path("a/b", kNoSep));
	EXPECT_FALSE(Path("a/b", kNoSep) < Path("a/c"));
}

TEST_F(PathTest, macAwareEqualityMatchesItsHash) {
	// A slash inside a name equals a colon, so the single component a/b matches "a:b" but not the
	// two components of "a/b". The literal is split after \xBC because the c that follows is a hex
	// digit and would be read as part of the escape.
	const struct {
		Path a;
		Path b;
		bool equal;
	} cases[] = {
		{Path("Dir/File"), Path("dir/file"), true},
		{Path("xn--bcher-kva/FILE"), Path("b\xC3\xBC" "cher/file"), true},
		{Path("a/b", kNoSep), Path("a:b"), true},
		{Path("a/b", kNoSep), Path("A:B", kNoSep), true},
		{Path("a/b", kNoSep), Path("a/b"), false},
		{Path("a/b/"), Path("a/b"), false},
		{Path(), Path(), true},
		{Path(), Path("a"), false},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.a.equalsIgnoreCaseAndMac(c.b), c.equal) << raw(c.a) << " vs " << raw(c.b);
		// Only equal paths have to share a hash; unequal ones may collide, so nothing is asked of
		// them here.
		if (c.equal) {
			EXPECT_EQ(c.a.hashIgnoreCaseAndMac(), c.b.hashIgnoreCaseAndMac()) << raw(c.a);
		}
	}
	// Unlike hash(), which gives 0, this hash of an empty path is a nonzero constant.
	EXPECT_EQ(Path().hashIgnoreCaseAndMac(), 0x345678u);
	// The order of the components and the boundaries between them both enter the hash.
	EXPECT_NE(Path("a/b").hashIgnoreCaseAndMac(), Path("b/a").hashIgnoreCaseAndMac());
	EXPECT_NE(Path("ab").hashIgnoreCaseAndMac(), Path("a/b").hashIgnoreCaseAndMac());
}

TEST_F(PathTest, hashFunctorsServeHashMaps) {
	// Hash and comparison have to come from the same family; mixing them could put equal keys on
	// different probe paths.
	Common::HashMap<Path, int, Path::IgnoreCaseAndMac_Hash, Path::IgnoreCaseAndMac_EqualTo> byMac;
	byMac[Path("Data/xn--bcher-kva")] = 7;
	EXPECT_TRUE(byMac.contains(Path("data/b\xC3\xBC" "cher")));

	Common::HashMap<Path, int, Path::IgnoreCase_Hash, Path::IgnoreCase_EqualTo> byCase;
	byCase[Path("A/B")] = 1;
	EXPECT_TRUE(byCase.contains(Path("a/b")));
	// Ignoring case does not blur structure: the key has two components and this path has one.
	EXPECT_FALSE(byCase.contains(Path("a/b", kNoSep)));
}

// Path and pattern are matched component by component, so '*' does not reach across a separator
// and "*" fails on "dir/file.cc". '#' takes a digit: "file##" fits "file12", but "c#" does not fit
// "cc". Names are compared decoded and without case, with a slash in a name matching ':'.
TEST_F(PathTest, matchPatternPerComponent) {
	const struct {
		Path path;
		Path pattern;
		bool matches;
	} cases[] = {
		{Path("dir/file.cc"), Path("DIR/*.CC"), true},
		{Path("dir/file.cc"), Path("*"), false},
		{Path("dir/file.cc"), Path("*/*"), true},
		{Path("dir/file.cc"), Path("d?r/file.c#"), false},
		{Path("dir/file12"), Path("dir/file##"), true},
		{Path(), Path(), true},
		{Path(), Path("*"), false},
		{Path("a"), Path(), false},
		{Path("xn--bcher-kva"), Path("B*R"), true},
		{Path("a/b", kNoSep), Path("a:*"), true},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.path.matchPattern(c.pattern), c.matches) << raw(c.path) << " ~ " << raw(c.pattern);
}

TEST_F(PathTest, punycodeComponentsRoundTrip) {
	Path original = Path("caf\xC3\xA9").appendComponent("a:b").appendComponent("plain");
	// One name with a non-ASCII letter, one with a colon and one that needs no encoding, which has
	// to pass through unchanged.
	Path encoded = original.punycodeEncode();

	EXPECT_EQ(split(encoded)[0], "xn--caf-dma");
	EXPECT_EQ(split(encoded)[1], std::string(Common::punycode_encodefilename(Common::U32String("a:b")).c_str()));
	EXPECT_EQ(split(encoded)[2], "plain");
	// None of the encoded names holds a slash and the first does not begin with '|', so the plain
	// form is enough.
	EXPECT_FALSE(encoded.isEscaped());
	EXPECT_TRUE(encoded.punycodeIsEncoded());
	EXPECT_FALSE(original.punycodeIsEncoded());
	EXPECT_TRUE(original.punycodeNeedsEncode());
	EXPECT_FALSE(Path("a/b.txt").punycodeNeedsEncode());

	EXPECT_EQ(raw(encoded.punycodeDecode()), raw(original));

	// A name holding '/' comes back as one component.
	Path slashName("x/y", kNoSep);
	EXPECT_EQ(raw(slashName.punycodeEncode().punycodeDecode()), raw(slashName));
	// The empty first component survives the encoding, so an absolute path stays absolute.
	EXPECT_EQ(raw(Path("/abs/x").punycodeEncode()), "/abs/x");
}

TEST_F(PathTest, configTextsRoundTrip) {
	EXPECT_EQ(Path("a/b").toConfig(), "a\\b");
	EXPECT_EQ(raw(Path::fromConfig("a\\b")), "a/b");
	// A slash in a configuration text is read as a separator too, so both spellings give the same
	// path.
	EXPECT_EQ(raw(Path::fromConfig("a/b")), "a/b");
	EXPECT_TRUE(Path::fromConfig("").empty());

	// Beyond plain paths, these cover a slash inside a name, a backslash inside a name next to a
	// byte that is not valid UTF-8, and a leading and trailing separator.
	const Path paths[] = {
		Path("a/b"),
		Path("a/b", kNoSep),
		Path("games").appendComponent("x/y"),
		Path("x\\caf\xE9"),
		Path("/root/dir/"),
	};
	for (const Path &p : paths)
		EXPECT_EQ(raw(Path::fromConfig(p.toConfig())), raw(p)) << p.toConfig().c_str();

	// Both kinds of slash separate components here, even when mixed in one text.
	EXPECT_EQ(raw(Path::fromCommandLine("a\\b/c")), "a/b/c");
	EXPECT_TRUE(Path::fromCommandLine("").empty());
}

TEST_F(PathTest, isSeparatorTerminated) {
	EXPECT_TRUE(Path("a/").isSeparatorTerminated());
	EXPECT_FALSE(Path("a").isSeparatorTerminated());
	EXPECT_FALSE(Path().isSeparatorTerminated());
}

TEST(PathDeathTest, toStringWithoutSeparatorIsAPreconditionFailure) {
	// kNoSep means that a text has no separator, so it can describe input but cannot join
	// components on output.
	EXPECT_DEATH(Path("a").toString(kNoSep), "separator != kNoSeparator");
}

} // namespace
