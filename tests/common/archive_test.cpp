// Archives and the search set: directory maps built from member listings,
// pattern listing, the search set's priority order, name clashes, the
// memory-caching archive, and File opening through SearchMan.
#include <gtest/gtest.h>

#include "common/archive.h"
#include "common/fatal.h"
#include "common/file.h"
#include "common/stream.h"
#include "support/common/memory_archive.h"
#include "support/common/warning_capture.h"
#include "support/common/stream_text.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using kestrin::test::MemoryArchive;
using kestrin::test::WarningCapture;

// gtest builds a new fixture object for each test, so a test gets its own capture, and indexes
// into warnings() count only what that test has caused.
class WarningsTest : public ::testing::Test {
protected:
	const std::vector<std::string> &warnings() const { return capture.warnings(); }

	WarningCapture capture;
};

using kestrin::test::readAll;

// Sorting lets a listing be compared with a literal vector whatever order the archive returns.
// Duplicates survive, so a name listed twice still shows up as two entries.
std::vector<std::string> sorted(const Common::Array<Common::String> &names) {
	std::vector<std::string> v;
	for (uint32 i = 0; i < names.size(); ++i)
		v.push_back(names[i].c_str());
	std::sort(v.begin(), v.end());
	return v;
}

// Collects getName(), which is the full stored path and not just the last component. The sort is
// case-sensitive, so "A/Z.TXT" comes before "a/x" in the expected vectors.
std::vector<std::string> names(const Common::ArchiveMemberList &list) {
	std::vector<std::string> v;
	for (Common::ArchiveMemberList::const_iterator it = list.begin(); it != list.end(); ++it)
		v.push_back((*it)->getName().c_str());
	std::sort(v.begin(), v.end());
	return v;
}

using kestrin::test::P;

// No directory is ever added as such: "a" and "a/b" exist only because member paths run through
// them. "a/b" is also added as a file, which gives the clash checked below.
TEST(ArchiveTest, directoryMapsFromMemberPaths) {
	MemoryArchive arc;
	arc.add("a/b/c.txt", "c").add("a/b", "file-and-dir").add("a/.hidden", "h").add("top.bin", "t");

	EXPECT_TRUE(arc.isPathDirectory(P("a")));
	EXPECT_TRUE(arc.isPathDirectory(P("a/b")));
	EXPECT_TRUE(arc.isPathDirectory(P("")));
	EXPECT_FALSE(arc.isPathDirectory(P("top.bin")));
	EXPECT_FALSE(arc.isPathDirectory(P("missing")));

	Common::Array<Common::String> list;
	EXPECT_TRUE(arc.getChildren(P("a"), list, Common::Archive::kListAll, true));
	// b is both a file and a directory: it is listed once, as a directory.
	EXPECT_EQ(sorted(list), (std::vector<std::string>{".hidden", "b"}));
	// The result tells whether the directory exists, not whether something was listed. Here "b"
	// drops out as a directory and ".hidden" as hidden, so the call succeeds with an empty list.
	// The two names from the previous call must be gone too, as the same list is reused.
	EXPECT_TRUE(arc.getChildren(P("a"), list, Common::Archive::kListFilesOnly, false));
	EXPECT_TRUE(list.empty());
	EXPECT_TRUE(arc.getChildren(P("a"), list, Common::Archive::kListDirectoriesOnly, true));
	EXPECT_EQ(sorted(list), (std::vector<std::string>{"b"}));
	// The empty path stands for the root. The three members below "a" collapse into a single "a"
	// entry.
	EXPECT_TRUE(arc.getChildren(P(""), list, Common::Archive::kListAll, true));
	EXPECT_EQ(sorted(list), (std::vector<std::string>{"a", "top.bin"}));
	EXPECT_FALSE(arc.getChildren(P("nowhere"), list, Common::Archive::kListAll, true));
	// Case is ignored by the maps.
	EXPECT_TRUE(arc.isPathDirectory(P("A/B")));
}

TEST(ArchiveTest, listMatchingMembersSpansSeparatorsOnlyWhenAsked) {
	MemoryArchive arc;
	arc.add("a/x", "1").add("a/x/y", "2").add("b/x", "3").add("A/Z.TXT", "4");
	Common::ArchiveMemberList list;
	EXPECT_EQ(arc.listMatchingMembers(list, P("a/*")), 2);
	EXPECT_EQ(names(list), (std::vector<std::string>{"A/Z.TXT", "a/x"}));
	list.clear();
	EXPECT_EQ(arc.listMatchingMembers(list, P("a/*"), true), 3);
	list.clear();
	EXPECT_EQ(arc.listMatchingMembers(list, P("*/x")), 2);
}

TEST(ArchiveTest, genericMemberAnswersThroughItsArchive) {
	MemoryArchive arc;
	arc.add("dir/file.txt", "hello").add("dir/other.txt", "x");
	// The lookup ignores case, but the member reports the path as it was stored, not as it was
	// asked for.
	Common::ArchiveMemberPtr m = arc.getMember(P("DIR/FILE.TXT"));
	ASSERT_TRUE(m);
	EXPECT_STREQ(m->getName().c_str(), "dir/file.txt");
	EXPECT_STREQ(m->getFileName().c_str(), "file.txt");
	EXPECT_FALSE(m->isDirectory());
	EXPECT_EQ(readAll(m->createReadStream()), "hello");
	EXPECT_EQ(m->createReadStreamForAltStream(Common::kAltStreamTypeMacResourceFork), nullptr);
	EXPECT_FALSE(arc.getMember(P("nope")));

	// A member can be built for a path that was not added itself. Whether it is a directory and
	// what it contains is worked out from the archive's other paths. A null pattern lists every
	// child, and the children carry full paths, unlike the bare names from getChildren.
	Common::GenericArchiveMember dir(P("dir"), arc);
	EXPECT_TRUE(dir.isDirectory());
	Common::ArchiveMemberList children;
	dir.listChildren(children, nullptr);
	EXPECT_EQ(names(children), (std::vector<std::string>{"dir/file.txt", "dir/other.txt"}));
}

class SearchSetTest : public WarningsTest {};

TEST_F(SearchSetTest, priorityOrderKeepsInsertionOrderForEqualPriorities) {
	Common::SearchSet set;
	// The test deletes none of these and passes no ownership flag to add, so it relies on the set
	// taking ownership by default.
	MemoryArchive *low = new MemoryArchive(), *highA = new MemoryArchive(), *highB = new MemoryArchive();
	low->add("f", "low");
	highA->add("f", "highA");
	highB->add("f", "highB").add("g", "highB-g");
	set.add("low", low, 0);
	set.add("highA", highA, 10);
	set.add("highB", highB, 10);

	EXPECT_EQ(readAll(set.createReadStreamForMember(P("f"))), "highA");
	// The Next form resumes the search just behind the given archive. The order is highA, highB,
	// low, so after highA comes highB, and after low nothing is left.
	EXPECT_EQ(readAll(set.createReadStreamForMemberNext(P("f"), highA)), "highB");
	EXPECT_EQ(readAll(set.createReadStreamForMemberNext(P("f"), highB)), "low");
	EXPECT_EQ(set.createReadStreamForMemberNext(P("f"), low), nullptr);
	// An archive outside the set gives no position to resume from, so the result is null even
	// though all three archives in the set hold "f".
	MemoryArchive stranger;
	stranger.add("f", "s");
	EXPECT_EQ(set.createReadStreamForMemberNext(P("f"), &stranger), nullptr);
	EXPECT_EQ(set.createReadStreamForMember(P("")), nullptr);

	// The second argument receives the archive that supplied the member. highA is searched first
	// but has no "g", so the search goes on to highB.
	Common::Archive *container = nullptr;
	Common::ArchiveMemberPtr g = set.getMember(P("g"), &container);
	ASSERT_TRUE(g);
	EXPECT_EQ(container, highB);

	// Same priority keeps the position; a new one moves behind its peers.
	set.setPriority("highA", 10);
	// Had highA been taken out and put back at priority 10, it would now stand behind highB, and
	// this would read "highB".
	EXPECT_EQ(readAll(set.createReadStreamForMember(P("f"))), "highA");
	set.setPriority("low", 10);
	EXPECT_EQ(readAll(set.createReadStreamForMemberNext(P("f"), highB)), "low");
	// The order is now highB (10), low (10), highA (5). The unsorted details listing at the end of
	// the test confirms it in full.
	set.setPriority("highA", 5);
	EXPECT_EQ(readAll(set.createReadStreamForMember(P("f"))), "highB");

	set.setPriority("absent", 3);
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_EQ(warnings()[0], "SearchSet::setPriority: archive 'absent' is not present");

	Common::ArchiveMemberDetailsList details;
	// Archives holding the same path are not merged: "f" yields one entry per archive, in search
	// order. That is why the names collected below are not sorted before the comparison.
	EXPECT_EQ(set.listMatchingMembers(details, P("f")), 3);
	std::vector<std::string> from;
	for (Common::ArchiveMemberDetailsList::const_iterator it = details.begin(); it != details.end(); ++it)
		from.push_back(it->arcName.c_str());
	EXPECT_EQ(from, (std::vector<std::string>{"highB", "low", "highA"}));
}

// Notes its own deletion so ownership can be checked.
class TrackedArchive : public MemoryArchive {
public:
	// The counter belongs to the test and is written from the destructor, so it has to outlive
	// every archive that points to it.
	explicit TrackedArchive(int *deleted) : _deleted(deleted) {}
	~TrackedArchive() override { ++*_deleted; }

private:
	int *_deleted;
};

TEST_F(SearchSetTest, nameClashesAndOwnership) {
	// Declared outside the block so it can be read after the set is gone. It counts 1 for the
	// rejected duplicate, 2 for the removal of second, 3 when borrowed leaves scope and 4 when the
	// set deletes first.
	int deleted = 0;
	{
		Common::SearchSet set;
		TrackedArchive *first = new TrackedArchive(&deleted);
		first->add("x", "first");
		set.add("same", first, 0, true);
		// A rejected archive that was handed over for ownership is deleted at once, so the caller
		// must not touch it after add. The higher priority of 5 does not help it replace the one
		// already present.
		set.add("same", new TrackedArchive(&deleted), 5, true);
		EXPECT_EQ(deleted, 1);
		ASSERT_EQ(warnings().size(), 1u);
		EXPECT_EQ(warnings()[0], "SearchSet::add: archive 'same' already present");
		EXPECT_EQ(set.getArchive("same"), first);

		// This one lives on the stack, so it is added with false to keep the set from deleting it.
		// Being declared after the set it is destroyed first, and is therefore removed while still
		// alive.
		TrackedArchive borrowed(&deleted);
		set.add("borrowed", &borrowed, 0, false);
		set.remove("borrowed");
		EXPECT_EQ(deleted, 1);
		EXPECT_FALSE(set.hasArchive("borrowed"));

		// From here two archives may share a name. Priority 5 puts second ahead of first, and
		// remove takes out just that one entry, leaving the older archive reachable again.
		set.setIgnoreClashes(true);
		TrackedArchive *second = new TrackedArchive(&deleted);
		second->add("x", "second");
		set.add("same", second, 5, true);
		EXPECT_EQ(readAll(set.createReadStreamForMember(P("x"))), "second");
		set.remove("same");
		EXPECT_EQ(deleted, 2);
		EXPECT_EQ(readAll(set.createReadStreamForMember(P("x"))), "first");
		// Names are case-sensitive.
		EXPECT_FALSE(set.hasArchive("SAME"));
	}
	// Destroying the set deletes the owned archive still in it.
	EXPECT_EQ(deleted, 4);
}

TEST_F(SearchSetTest, fileInEarlierArchiveHidesDirectory) {
	Common::SearchSet set;
	MemoryArchive *files = new MemoryArchive(), *dirs = new MemoryArchive();
	files->add("data", "plain file");
	dirs->add("data/inner.bin", "x").add("only/here", "y");
	set.add("files", files, 10);
	set.add("dirs", dirs, 0);
	// The file "data" in the priority 10 archive is met before the directory of that name in dirs,
	// and it decides the answer.
	EXPECT_FALSE(set.isPathDirectory(P("data")));
	EXPECT_TRUE(set.isPathDirectory(P("only")));
	// Unlike a single archive, the set does not count the empty path as a directory, although
	// getChildren below still lists the root.
	EXPECT_FALSE(set.isPathDirectory(P("")));
	// Only the directory test is affected by the hiding: the full path of a member below "data" is
	// still found.
	EXPECT_TRUE(set.hasFile(P("data/inner.bin")));
	EXPECT_FALSE(set.hasFile(P("")));

	Common::Array<Common::String> list;
	EXPECT_TRUE(set.getChildren(P(""), list, Common::Archive::kListAll));
	// The children of the archives are joined without removing duplicates, so "data" appears once
	// for the file and once for the directory.
	EXPECT_EQ(sorted(list), (std::vector<std::string>{"data", "data", "only"}));
	Common::ArchiveMemberList all;
	EXPECT_EQ(set.listMembers(all), 3);
}

// Serves members from a table and counts how often each is read.
class CountingMemcache : public Common::MemcachingCaseInsensitiveArchive {
public:
	explicit CountingMemcache(uint32 limit) : MemcachingCaseInsensitiveArchive(limit) {}
	// Mutable because readContentsForPath is const. The base class calls that method when its
	// cache cannot answer, so the count shows which requests missed the cache.
	mutable int reads = 0;

	bool hasFile(const Common::Path &path) const override { return find(path) != nullptr; }
	int listMembers(Common::ArchiveMemberList &) const override { return 0; }
	const Common::ArchiveMemberPtr getMember(const Common::Path &) const override { return Common::ArchiveMemberPtr(); }

	// Empty contents mean that there is no such member, and such a request is not counted. For a
	// known member the new buffer is handed over to the returned contents, so it is not freed
	// here.
	Common::SharedArchiveContents readContentsForPath(const Common::Path &path) const override {
		const std::string *text = find(path);
		if (!text)
			return Common::SharedArchiveContents();
		++reads;
		byte *bytes = new byte[text->size()];
		memcpy(bytes, text->data(), text->size());
		return Common::SharedArchiveContents(bytes, (uint32)text->size());
	}

private:
	// The strings are static so that the returned pointers stay valid after the call. Names are
	// matched ignoring case, in step with the cache, which treats "small" and "SMALL" as one
	// member.
	const std::string *find(const Common::Path &path) const {
		static const std::string small = "tiny", large = "a member larger than the limit";
		if (path.equalsIgnoreCase(P("small")))
			return &small;
		if (path.equalsIgnoreCase(P("large")))
			return &large;
		return nullptr;
	}
};

TEST(MemcacheTest, smallMembersStayCachedLargeOnesOnlyWhileInUse) {
	// With a limit of 8 bytes, "tiny" (4) is small enough to stay cached, while the large text
	// (30) is not.
	CountingMemcache arc(8);
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("small"))), "tiny");
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("SMALL"))), "tiny");
	EXPECT_EQ(arc.reads, 1);

	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("large"))), "a member larger than the limit");
	EXPECT_EQ(arc.reads, 2);
	// Every stream is gone: the bytes were released and are read again.
	Common::SeekableReadStream *held = arc.createReadStreamForMember(P("large"));
	EXPECT_EQ(arc.reads, 3);
	// While a stream holds them the bytes are shared, and a request that
	// revives them keeps them cached from then on.
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("large"))), "a member larger than the limit");
	// This uses up the last stream opened before the revival. The next request still leaves the
	// count at 3, so the bytes are now kept by the cache itself and not by an open stream.
	EXPECT_EQ(readAll(held), "a member larger than the limit");
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("large"))), "a member larger than the limit");
	EXPECT_EQ(arc.reads, 3);

	// Asked twice so that the second request also runs against whatever the first failed one left
	// in the cache.
	EXPECT_EQ(arc.createReadStreamForMember(P("missing")), nullptr);
	EXPECT_EQ(arc.createReadStreamForMember(P("missing")), nullptr);
	// This class overrides no reader for alternate streams, so even a known member has none.
	EXPECT_EQ(arc.createReadStreamForMemberAltStream(P("small"), Common::kAltStreamTypeInvalid), nullptr);
	EXPECT_EQ(arc.createReadStreamForMemberAltStream(P("small"), Common::kAltStreamTypeMacFinderInfo), nullptr);
}

// Hands back a ready stream for "live", and a Finder-info stream from the
// alternate reader for "small"; counts both kinds of read.
class StreamingMemcache : public CountingMemcache {
public:
	// At 1024 bytes all members here are below the limit, so a repeated read of "live" cannot be
	// put down to its size.
	StreamingMemcache() : CountingMemcache(1024) {}
	mutable int liveReads = 0, altReads = 0;

	// A ready stream carries its own read position and is used up by its reader, so it cannot
	// serve a second request. Other paths go to the base version, which keeps its own count.
	Common::SharedArchiveContents readContentsForPath(const Common::Path &path) const override {
		if (path.equalsIgnoreCase(P("live"))) {
			++liveReads;
			static const byte kLive[] = {'o', 'n'};
			// The array is static because the stream is read after this call returns, and NO keeps
			// the stream from freeing it.
			return Common::SharedArchiveContents(new Common::MemoryReadStream(kLive, 2, DisposeAfterUse::NO));
		}
		return CountingMemcache::readContentsForPath(path);
	}
	Common::SharedArchiveContents readContentsForPathAltStream(const Common::Path &path,
	                                                           Common::AltStreamType type) const override {
		if (type != Common::kAltStreamTypeMacFinderInfo || !path.equalsIgnoreCase(P("small")))
			return Common::SharedArchiveContents();
		++altReads;
		byte *bytes = new byte[4];
		memcpy(bytes, "info", 4);
		return Common::SharedArchiveContents(bytes, 4);
	}
};

TEST(MemcacheTest, readyStreamsAreNeverCachedAndAlternateStreamsHaveTheirOwnEntries) {
	StreamingMemcache arc;
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("live"))), "on");
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("LIVE"))), "on");
	EXPECT_EQ(arc.liveReads, 2);

	// The main stream and the Finder info of one member are cached apart;
	// paths are normalised before the lookup.
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("./small"))), "tiny");
	EXPECT_EQ(readAll(arc.createReadStreamForMemberAltStream(P("small"), Common::kAltStreamTypeMacFinderInfo)), "info");
	// The path normalises to "SMALL", which matches the entry made for "small". Two main and two
	// Finder-info requests thus cost one read each.
	EXPECT_EQ(readAll(arc.createReadStreamForMemberAltStream(P("x/../SMALL"), Common::kAltStreamTypeMacFinderInfo)),
	          "info");
	EXPECT_EQ(readAll(arc.createReadStreamForMember(P("small"))), "tiny");
	EXPECT_EQ(arc.reads, 1);
	EXPECT_EQ(arc.altReads, 1);
	EXPECT_EQ(arc.createReadStreamForMemberAltStream(P("small"), Common::kAltStreamTypeMacResourceFork), nullptr);
}

// Registers archives in the process-wide search set for one test.
class SearchManTest : public ::testing::Test {
protected:
	// The search set outlives the test, so archives left in it would leak into the next one.
	// TearDown also runs when an ASSERT has ended the test early, after the test body's own File
	// objects are destroyed.
	void TearDown() override { SearchMan.clear(); }
};

TEST_F(SearchManTest, fileOpensThroughSearchManWithPrioritiesAndFallbacks) {
	EXPECT_EQ(&SearchMan, &Common::SearchManager::instance());
	MemoryArchive *game = new MemoryArchive(), *patch = new MemoryArchive();
	game->add("MAPS/MAP01.DAT", "game map").add("README", "game readme").add("FOO.", "dotted");
	patch->add("maps/map01.dat", "patched map");
	SearchMan.add("game", game, 0);
	SearchMan.add("patch", patch, 5);

	Common::File f;
	EXPECT_FALSE(f.isOpen());
	ASSERT_TRUE(f.open(P("maps/map01.dat")));
	EXPECT_STREQ(f.getName(), "maps/map01.dat");
	EXPECT_EQ(f.size(), 11);
	char buf[32] = {};
	// 32 bytes are requested but only 11 exist, and reading past the end is what sets eos. The
	// zeroed buffer supplies the terminator for the string comparison.
	EXPECT_EQ(f.read(buf, sizeof(buf)), 11u);
	EXPECT_STREQ(buf, "patched map");
	EXPECT_TRUE(f.eos());
	f.close();
	// The repeat checks that close accepts a file that is already closed.
	f.close();

	ASSERT_TRUE(f.open(P("readme")));
	EXPECT_EQ(f.readLine(true), "game readme");
	f.close();

	// A member stored with a trailing dot is found under the plain name.
	EXPECT_TRUE(Common::File::exists(P("foo")));
	ASSERT_TRUE(f.open(P("foo")));
	// The file keeps the name it was opened with, not the stored "FOO.".
	EXPECT_STREQ(f.getName(), "foo");
	EXPECT_EQ(f.readByte(), 'd');
	f.close();

	EXPECT_FALSE(Common::File::exists(P("nothing")));
	EXPECT_FALSE(f.open(P("nothing")));
	EXPECT_FALSE(f.isOpen());

	// Lowering the patch below the game makes the game's copy win.
	SearchMan.setPriority("patch", -1);
	ASSERT_TRUE(f.open(P("MAPS/MAP01.DAT")));
	EXPECT_EQ(f.readLine(true), "game map");
	f.close();

	// Opening from one archive directly bypasses the search set.
	ASSERT_TRUE(f.open(P("maps/map01.dat"), *patch));
	EXPECT_EQ(f.readLine(true), "patched map");
}

TEST_F(SearchManTest, fileAdoptsStreamsAndDeletesThem) {
	Common::File f;
	// A null stream is refused and leaves the file closed, so the same object can be opened again
	// below.
	EXPECT_FALSE(f.open(nullptr, "x"));
	EXPECT_FALSE(f.isOpen());
	const byte data[3] = {1, 2, 3};
	ASSERT_TRUE(f.open(new Common::MemoryReadStream(data, 3), "mem"));
	EXPECT_STREQ(f.getName(), "mem");
	// Whence 2 counts from the end: 3 - 1 gives offset 2, the last byte, whose value is 3.
	EXPECT_TRUE(f.seek(-1, 2));
	EXPECT_EQ(f.readByte(), 3);
	// The destructor deletes the adopted stream (checked by the leak checker).
}

TEST_F(SearchManTest, clearWithoutHostLeavesTheSetEmpty) {
	SearchMan.add("a", new MemoryArchive(), 0);
	SearchMan.clear();
	EXPECT_FALSE(SearchMan.hasArchive("a"));
	Common::ArchiveMemberList all;
	EXPECT_EQ(SearchMan.listMembers(all), 0);
}

} // namespace
