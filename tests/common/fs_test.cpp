// File-system nodes, directory archives, DumpFile and the search set's host
// folders, over a test host system with POSIX nodes in temporary folders.
#include <gtest/gtest.h>

#include "common/archive.h"
#include "common/fatal.h"
#include "common/file.h"
#include "common/fs.h"
#include "common/punycode.h"
#include "common/stream.h"
#include "support/common/memory_archive.h"
#include "support/common/test_system.h"
#include "support/common/warning_capture.h"
#include "support/common/stream_text.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kestrin::test::ScopedTestSystem;
using kestrin::test::TempDir;
using kestrin::test::WarningCapture;

class FsTest : public ::testing::Test {
protected:
	// SearchMan is shared by the whole process. TearDown runs before the fixture's members are
	// destroyed, so the test host is still there when clearing looks up the working folder.
	void TearDown() override { SearchMan.clear(); }

	// Without an argument this is the temporary folder itself. The path is given with '/' as its
	// separator, so nested names such as "sub/x" can be passed.
	Common::FSNode node(const std::string &relative = "") const {
		return Common::FSNode(Common::Path((dir.path() + (relative.empty() ? "" : "/" + relative)).c_str(), '/'));
	}

	const std::vector<std::string> &warnings() const { return capture.warnings(); }

	// Members are destroyed in reverse order, so the host declared first outlives the temporary
	// folder and the warning capture.
	ScopedTestSystem host;
	TempDir dir;
	WarningCapture capture;
};

using kestrin::test::readAll;

std::vector<std::string> memberPaths(const Common::ArchiveMemberList &list) {
	std::vector<std::string> v;
	for (Common::ArchiveMemberList::const_iterator it = list.begin(); it != list.end(); ++it)
		v.push_back((*it)->getPathInArchive().toString('/').c_str());
	// Sorted so that the comparisons do not depend on the order in which an archive lists its
	// members.
	std::sort(v.begin(), v.end());
	return v;
}

using kestrin::test::P;

TEST_F(FsTest, nodeQueriesAndStreams) {
	dir.writeFile("a.txt", "alpha");
	dir.makeDir("sub");
	Common::FSNode root = node();
	EXPECT_TRUE(root.exists());
	EXPECT_TRUE(root.isDirectory());

	Common::FSNode a = root.getChild("a.txt");
	EXPECT_TRUE(a.exists());
	EXPECT_FALSE(a.isDirectory());
	EXPECT_TRUE(a.isReadable());
	EXPECT_STREQ(a.getName().c_str(), "a.txt");
	EXPECT_STREQ(a.getPath().toString('/').c_str(), (dir.path() + "/a.txt").c_str());
	EXPECT_EQ(readAll(a.createReadStream()), "alpha");
	// A file has no children and an invalid node answers nothing.
	EXPECT_FALSE(a.getChild("x").exists());
	EXPECT_FALSE(Common::FSNode().exists());
	// Returns null without a warning: the exact list checked below has no entry for it.
	EXPECT_EQ(Common::FSNode().createReadStream(), nullptr);
	EXPECT_STREQ(a.getParent().getName().c_str(), root.getName().c_str());

	EXPECT_EQ(root.getChild("missing").createReadStream(), nullptr);
	EXPECT_EQ(root.getChild("sub").createReadStream(), nullptr);
	EXPECT_EQ(root.getChild("sub").createWriteStream(true), nullptr);
	EXPECT_FALSE(root.getChild("sub").createDirectory());
	EXPECT_FALSE(a.createDirectory());
	// The capture holds all warnings since the fixture was built, so this also proves that the
	// queries before the failing calls were silent.
	EXPECT_EQ(warnings(), (std::vector<std::string>{
	                          "FSNode::createReadStream: 'missing' does not exist",
	                          "FSNode::createReadStream: 'sub' is a directory",
	                          "FSNode::createWriteStream: 'sub' is a directory",
	                          "FSNode::createDirectory: 'sub' already exists",
	                          "FSNode::createDirectory: 'a.txt' is a file",
	                      }));
	EXPECT_TRUE(root.getChild("new").createDirectory());
	EXPECT_TRUE(root.getChild("new").isDirectory());
}

TEST_F(FsTest, childrenOrderAndPatterns) {
	dir.writeFile("a.txt", "");
	dir.writeFile("b.TXT", "");
	dir.makeDir("b");
	dir.writeFile(".hidden", "");
	Common::FSList list;
	// Without hidden entries the three are a.txt, b.TXT and the folder b.
	ASSERT_TRUE(node().getChildren(list, Common::FSNode::kListAll, false));
	EXPECT_EQ(list.size(), 3u);
	// Files only, but with hidden ones: a.txt, b.TXT and .hidden. The list still holds the earlier
	// three when passed in, so a size of 3 and not 6 shows that the call replaces its contents.
	ASSERT_TRUE(node().getChildren(list, Common::FSNode::kListFilesOnly, true));
	EXPECT_EQ(list.size(), 3u);
	EXPECT_FALSE(node("a.txt").getChildren(list));

	// A directory sorts before a file, whatever the names.
	EXPECT_TRUE(node("b") < node("a.txt"));
	EXPECT_FALSE(node("a.txt") < node("b"));
	EXPECT_TRUE(node("a.txt") < node("b.TXT"));

	// FSNode matches case-sensitively; a directory member ignores case.
	Common::ArchiveMemberList matched;
	node().listChildren(matched, "*.TXT");
	EXPECT_EQ(matched.size(), 1u);
	// The path given to the member becomes the prefix of its children, which is why the results
	// begin with "top/".
	Common::FSDirectoryFile member(P("top"), node());
	Common::ArchiveMemberList matched2;
	member.listChildren(matched2, "*.TXT");
	EXPECT_EQ(memberPaths(matched2), (std::vector<std::string>{"top/a.txt", "top/b.TXT"}));
}

TEST_F(FsTest, directoryArchiveCachesToItsDepth) {
	dir.writeFile("Data.txt", "one");
	dir.writeFile("sub/inner.bin", "inner");
	dir.writeFile("sub/deeper/x.bin", "x");
	// The root counts as the first level. At depth 1 the folder sub is known by name, but the
	// files in it are not.
	Common::FSDirectory depth1(node(), 1);
	EXPECT_TRUE(depth1.hasFile(P("data.TXT")));
	EXPECT_TRUE(depth1.isPathDirectory(P("SUB")));
	EXPECT_FALSE(depth1.hasFile(P("sub/inner.bin")));
	EXPECT_FALSE(depth1.hasFile(P("")));
	EXPECT_EQ(readAll(depth1.createReadStreamForMember(P("DATA.TXT"))), "one");
	EXPECT_EQ(depth1.createReadStreamForMember(P("nope")), nullptr);

	// Depth 3 takes in the root, sub and sub/deeper, just enough to reach x.bin.
	Common::FSDirectory depth3(node(), 3);
	EXPECT_EQ(readAll(depth3.createReadStreamForMember(P("sub/deeper/x.bin"))), "x");
	Common::ArchiveMemberList all;
	EXPECT_EQ(depth3.listMembers(all), 3);
	EXPECT_EQ(memberPaths(all), (std::vector<std::string>{"Data.txt", "sub/deeper/x.bin", "sub/inner.bin"}));
	Common::ArchiveMemberList matched;
	// By default '*' does not cross a path separator, so only sub/inner.bin matches. Passing true
	// below lets it cross, which adds sub/deeper/x.bin.
	EXPECT_EQ(depth3.listMatchingMembers(matched, P("sub/*")), 1);
	matched.clear();
	EXPECT_EQ(depth3.listMatchingMembers(matched, P("sub/*"), true), 2);

	Common::Array<Common::String> names;
	// Unlike listMembers, this includes folders, so the two names are inner.bin and deeper.
	EXPECT_TRUE(depth3.getChildren(P("sub"), names, Common::Archive::kListAll));
	EXPECT_EQ(names.size(), 2u);

	// Sub-directories are not members.
	capture.clear();
	EXPECT_FALSE(depth3.getMember(P("sub")));
	EXPECT_EQ(warnings(), (std::vector<std::string>{"FSDirectory::getMember: 'sub' does not exist"}));
	// The lookup ignores case, but the member reports its name as stored on disk.
	Common::ArchiveMemberPtr m = depth3.getMember(P("SUB/INNER.BIN"));
	ASSERT_TRUE(m);
	EXPECT_STREQ(m->getName().c_str(), "inner.bin");
	EXPECT_EQ(readAll(m->createReadStream()), "inner");

	// The returned archive is owned by the caller. Paths inside it are relative to the sub-folder.
	std::unique_ptr<Common::FSDirectory> sub(depth3.getSubDirectory(P("sub")));
	ASSERT_TRUE(sub);
	EXPECT_TRUE(sub->hasFile(P("inner.bin")));
	EXPECT_EQ(depth3.getSubDirectory(P("Data.txt")), nullptr);
}

TEST_F(FsTest, flatDirectoryReportsClashes) {
	dir.writeFile("one/a.bin", "1");
	dir.writeFile("two/a.bin", "2");
	// In flat mode files are cached under their bare names, so one/a.bin and two/a.bin compete for
	// "a.bin". The first one stays readable and the other is ignored with a warning.
	Common::FSDirectory flat(node(), 2, true);
	EXPECT_TRUE(flat.hasFile(P("a.bin")));
	EXPECT_EQ(readAll(flat.createReadStreamForMember(P("a.bin"))), "1");
	EXPECT_EQ(warnings(),
	          (std::vector<std::string>{"FSDirectory::cacheDirectory: name clash when building cache, ignoring file 'a.bin'"}));

	capture.clear();
	// The fourth argument silences the clash warning.
	Common::FSDirectory quiet(node(), 2, true, true);
	EXPECT_TRUE(quiet.hasFile(P("a.bin")));
	EXPECT_TRUE(warnings().empty());
}

TEST_F(FsTest, searchSetAddsHostDirectories) {
	dir.writeFile("game/VORN.CC", "archive");
	dir.writeFile("game/extra/readme.txt", "x");
	dir.writeFile("plain.txt", "p");
	Common::SearchSet set;
	set.addDirectory("game", node("game"), 0, 1);
	EXPECT_TRUE(set.hasFile(P("vorn.cc")));
	// A folder that cannot be used gives a warning and adds nothing, so the set stays as it was.
	set.addDirectory("missing", node("missing"));
	set.addDirectory("plain", node("plain.txt"));
	EXPECT_EQ(warnings(), (std::vector<std::string>{"SearchSet::addDirectory: missing does not exist.",
	                                                "SearchSet::addDirectory: plain is not a directory."}));
	EXPECT_FALSE(set.hasArchive("missing"));

	Common::SearchSet subs;
	// The pattern is matched one path component at a time and ignores case here, so "EXT*" finds
	// extra. That folder is added under its own name and its files are found without the
	// "game/extra" prefix.
	subs.addSubDirectoriesMatching(node(), "gam*/EXT*", true, 0);
	EXPECT_TRUE(subs.hasFile(P("readme.txt")));
	EXPECT_TRUE(subs.hasArchive("extra"));

	// Sub-directories whose names differ only in case are all added, and the
	// clash is reported for the first name once, then for each later one.
	dir.makeDir("Game1");
	dir.makeDir("GAME1");
	dir.makeDir("game1");
	dir.makeDir("other");
	capture.clear();
	Common::SearchSet clashing;
	// '?' stands for exactly one character, so the existing folder "game" does not match and takes
	// no part in the clash.
	clashing.addSubDirectoriesMatching(node(), "game?", true, 0);
	// The warning writes the folder with backslashes, so the expected text is converted the same
	// way.
	const std::string where = Common::Path(dir.path().c_str(), '/').toString('\\').c_str();
	const std::string prefix = "Clash in case for match of pattern \"game?\" found in directory \"" + where + "\": ";
	EXPECT_EQ(warnings(), (std::vector<std::string>{prefix + "\"GAME1\"", prefix + "\"Game1\"", prefix + "\"game1\""}));
	EXPECT_TRUE(clashing.hasArchive("GAME1"));
	EXPECT_TRUE(clashing.hasArchive("Game1"));
	EXPECT_TRUE(clashing.hasArchive("game1"));
	EXPECT_FALSE(clashing.hasArchive("other"));

	// With a host, clearing the search manager adds the working folder.
	SearchMan.clear();
	EXPECT_TRUE(SearchMan.hasArchive("."));
}

TEST_F(FsTest, fileOpensNodesAndDumpFileCreatesFolders) {
	dir.writeFile("in.bin", "content");
	Common::File f;
	ASSERT_TRUE(f.open(node("in.bin")));
	EXPECT_EQ(f.size(), 7);
	f.close();
	EXPECT_FALSE(f.open(node("none")));
	EXPECT_FALSE(f.open(node()));
	ASSERT_EQ(warnings().size(), 2u);
	EXPECT_EQ(warnings()[0], "File::open: node does not exist");

	Common::DumpFile out;
	// The second argument asks for the missing folders to be created; neither new nor new/deeper
	// exists yet.
	ASSERT_TRUE(out.open(Common::Path((dir.path() + "/new/deeper/out.bin").c_str(), '/'), true));
	// Big-endian order puts the high byte first, so the value is written as "ABCD". writeString
	// adds no terminator, which makes 4 + 1 = 5 bytes.
	out.writeUint32BE(0x41424344);
	out.writeString("!");
	EXPECT_EQ(out.pos(), 5);
	EXPECT_EQ(out.size(), 5);
	// Closed before the file is read back, so that buffered data has reached the disk.
	out.close();
	EXPECT_EQ(dir.readFile("new/deeper/out.bin"), "ABCD!");

	EXPECT_FALSE(out.open(node("new")));
	EXPECT_EQ(warnings().back(), "DumpFile::open: FSNode is a directory");
}

TEST_F(FsTest, dumpArchiveWritesEveryMember) {
	dir.writeFile("src/a.txt", "A");
	dir.writeFile("src/d/b.txt", "BB");
	// Depth 2 is needed for d/b.txt to be a member; with depth 1 it would not be dumped.
	Common::FSDirectory source(node("src"), 2);
	const Common::Error result = source.dumpArchive(Common::Path((dir.path() + "/dump").c_str(), '/'));
	EXPECT_EQ(result.getCode(), Common::kNoError);
	EXPECT_EQ(dir.readFile("dump/a.txt"), "A");
	EXPECT_EQ(dir.readFile("dump/d/b.txt"), "BB");

	// The target is an ordinary file, so blocker/a.txt cannot be created inside it and the dump
	// fails on opening, before any data is written.
	dir.writeFile("blocker", "a file where a folder should be");
	kestrin::test::MemoryArchive single;
	single.add("a.txt", "A");
	const Common::Error failed = single.dumpArchive(Common::Path((dir.path() + "/blocker").c_str(), '/'));
	EXPECT_EQ(failed.getCode(), Common::kCreatingFileFailed);
	EXPECT_EQ(std::string(failed.getDesc().c_str()),
	          "Cannot create file (Cannot open/create dump file " +
	              std::string(Common::Path((dir.path() + "/blocker/a.txt").c_str(), '/').toString('\\').c_str()) + ")");
}

// An in-memory archive whose members also carry a resource fork.
class ForkedArchive : public kestrin::test::MemoryArchive {
public:
	Common::SeekableReadStream *createReadStreamForMemberAltStream(const Common::Path &path,
	                                                               Common::AltStreamType type) const override {
		// Null tells the dump that the member has no such stream. Other stream types and unknown
		// paths end here.
		if (type != Common::kAltStreamTypeMacResourceFork || !hasFile(path))
			return nullptr;
		// Static because DisposeAfterUse::NO leaves the bytes outside the stream's ownership; a
		// local array would be gone when the stream is read.
		static const byte kFork[] = {'R', 'S'};
		return new Common::MemoryReadStream(kFork, sizeof(kFork), DisposeAfterUse::NO);
	}
};

TEST_F(FsTest, dumpArchiveWritesAlternateStreamsAndEncodesNames) {
	ForkedArchive source;
	source.add("plain.bin", "main");
	// The colon makes this name one that is encoded before it is used on disk, while plain.bin
	// keeps its name.
	source.add(std::string("a:b"), "colon");
	const Common::Error result = source.dumpArchive(Common::Path((dir.path() + "/out").c_str(), '/'));
	EXPECT_EQ(result.getCode(), Common::kNoError);
	EXPECT_EQ(dir.readFile("out/plain.bin"), "main");
	EXPECT_EQ(dir.readFile("out/plain.bin.rsrc"), "RS");
	// Only the streams a member gives are written.
	Common::FSList written;
	// Hidden files are included so that an unexpected output file would be noticed too.
	ASSERT_TRUE(node("out").getChildren(written, Common::FSNode::kListFilesOnly, true));
	std::vector<std::string> names;
	for (const Common::FSNode &n : written)
		names.push_back(n.getRealName().c_str());
	std::sort(names.begin(), names.end());
	const std::string encoded = Common::punycode_encodefilename(Common::U32String("a:b", Common::kUtf8)).c_str();
	// Two members with two streams each make four files. The ".rsrc" suffix follows the encoded
	// name and is not part of what is encoded.
	std::vector<std::string> expected{"plain.bin", "plain.bin.rsrc", encoded, encoded + ".rsrc"};
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(names, expected);
	EXPECT_EQ(dir.readFile("out/" + encoded), "colon");
}

TEST_F(FsTest, dumpArchiveReportsAShortWrite) {
	// On Linux this device can be opened for writing but fails each write as if the disk were
	// full. Elsewhere it may not exist, so the test is skipped.
	if (access("/dev/full", W_OK) != 0)
		GTEST_SKIP() << "needs a device that refuses every write";
	// Larger than any stdio buffer, so the refusal shows in the write itself.
	kestrin::test::MemoryArchive source;
	// The member's name joined to the target "/dev" makes the output path /dev/full. The size is 1
	// << 16, or 65536 bytes.
	source.add("full", std::string(1 << 16, 'x'));
	const Common::Error result = source.dumpArchive(Common::Path("/dev", '/'));
	// Opening succeeds and the write fails, so the code differs from the kCreatingFileFailed of a
	// path that cannot be opened.
	EXPECT_EQ(result.getCode(), Common::kWritingFailed);
	EXPECT_STREQ(result.getDesc().c_str(),
	             "Writing data failed (Not enough storage space! Please free up some storage and try again)");
}

} // namespace
