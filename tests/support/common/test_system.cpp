// The test host system and its POSIX file-system nodes. Nodes read whole
// files into memory streams and write through stdio; the atomic flag of
// write streams is ignored, which is enough for tests.
#include "support/common/test_system.h"

#include "common/mutex.h"
#include "common/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>


namespace kestrin::test {

namespace {

// Backs the core library's file nodes with POSIX calls and gives tests a host system they can
// inspect. Path texts arrive with backslashes and become POSIX paths in toHost(); a node turns its
// path back when it reports it. Reading pulls a whole file into memory, while writing goes through
// stdio. ScopedTestSystem owns the TestSystem that g_system points to, and TempDir owns a folder
// on disk.
std::string toHost(const Common::String &backslashed) {
	std::string s(backslashed.c_str());
	for (char &c : s)
		if (c == '\\')
			c = '/';
	return s;
}

Common::String toBackslashed(const std::string &posix) {
	std::string s(posix);
	for (char &c : s)
		if (c == '/')
			c = '\\';
	return Common::String(s.c_str());
}

class StdioWriteStream : public Common::SeekableWriteStream {
public:
	explicit StdioWriteStream(FILE *f) : _file(f) {}
	~StdioWriteStream() override { fclose(_file); }

	bool err() const override { return ferror(_file) != 0; }
	void clearErr() override { clearerr(_file); }
	uint32 write(const void *data, uint32 size) override { return (uint32)fwrite(data, 1, size, _file); }
	bool flush() override { return fflush(_file) == 0; }
	int64 pos() const override { return ftell(_file); }
	bool seek(int64 offset, int whence) override { return fseek(_file, (long)offset, whence) == 0; }
	// Measures by seeking to the end, then returns to the old position so that the next write
	// lands where it would have. The seek also writes out buffered bytes, so they are counted.
	int64 size() const override {
		const long here = ftell(_file);
		fseek(_file, 0, SEEK_END);
		const long end = ftell(_file);
		fseek(_file, here, SEEK_SET);
		return end;
	}

private:
	FILE *_file;
};

// Collects what is written and hands it over whole when destroyed.
class StringWriteStream : public Common::WriteStream {
public:
	// Holds a reference, so the target must outlive the stream.
	explicit StringWriteStream(std::optional<std::string> &target) : _target(target) {}
	// Sets the target even if nothing was written: an unset one then holds an empty text. Until
	// this point the old value stays readable.
	~StringWriteStream() override { _target = _text; }

	uint32 write(const void *data, uint32 size) override {
		_text.append((const char *)data, size);
		return size;
	}
	int64 pos() const override { return (int64)_text.size(); }

private:
	std::optional<std::string> &_target;
	std::string _text;
};

// The stream takes over the buffer. Empty input still allocates one byte, since malloc(0) may
// return null and memcpy needs a valid pointer even for zero bytes.
Common::SeekableReadStream *memoryStream(const std::string &bytes) {
	byte *data = (byte *)malloc(bytes.size() ? bytes.size() : 1);
	memcpy(data, bytes.data(), bytes.size());
	return new Common::MemoryReadStream(data, (uint32)bytes.size(), DisposeAfterUse::YES);
}

class PosixNode : public Common::AbstractFSNode {
public:
	explicit PosixNode(const std::string &path) : _path(path) {
		// getName() and getParent() cut at the last slash, so a trailing one would give an empty
		// name. "/tmp/a//" becomes "/tmp/a", while "/" stays as it is.
		while (_path.size() > 1 && _path.back() == '/')
			_path.pop_back();
	}

	Common::AbstractFSNode *getChild(const Common::String &name) const override {
		// Built by appending: GCC 12 reports a false overlap for "/" + std::string.
		std::string child = _path == "/" ? std::string() : _path;
		// For the root, child is empty here, so "tmp" gives "/tmp" and not "//tmp".
		child += '/';
		child += name.c_str();
		return new PosixNode(child);
	}
	Common::AbstractFSNode *getParent() const override {
		if (_path == "/")
			return nullptr;
		const size_t slash = _path.rfind('/');
		if (slash == std::string::npos)
			return new PosixNode(".");
		// With "/tmp" the slash is at 0 and the part before it would be empty, so the root is
		// named outright; "/tmp/a" gives "/tmp".
		return new PosixNode(slash == 0 ? "/" : _path.substr(0, slash));
	}
	bool exists() const override { return access(_path.c_str(), F_OK) == 0; }
	bool getChildren(Common::Array<Common::AbstractFSNode *> &list, Common::FSNode::ListMode mode,
	                 bool hidden) const override {
		DIR *dir = opendir(_path.c_str());
		if (!dir)
			return false;
		std::vector<std::string> names;
		while (dirent *entry = readdir(dir)) {
			// Copied at once, because the next readdir() may overwrite the entry.
			const std::string name = entry->d_name;
			if (name == "." || name == "..")
				continue;
			if (!hidden && name[0] == '.')
				continue;
			names.push_back(name);
		}
		closedir(dir);
		// readdir() promises no order; sorting gives tests the same list on each run.
		std::sort(names.begin(), names.end());
		for (const std::string &name : names) {
			PosixNode *child = new PosixNode(_path + "/" + name);
			// isDirectory() follows symbolic links, so a link to a folder is listed as a folder
			// and a dangling link as a file.
			const bool isDir = child->isDirectory();
			if ((isDir && mode == Common::FSNode::kListFilesOnly) ||
			    (!isDir && mode == Common::FSNode::kListDirectoriesOnly)) {
				delete child;
				continue;
			}
			// The caller now owns the node; those filtered out were deleted above.
			list.push_back(child);
		}
		return true;
	}
	Common::String getName() const override {
		const size_t slash = _path.rfind('/');
		return Common::String((slash == std::string::npos ? _path : _path.substr(slash + 1)).c_str());
	}
	Common::String getPath() const override { return toBackslashed(_path); }
	bool isDirectory() const override {
		struct stat st;
		return stat(_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
	}
	bool isReadable() const override { return access(_path.c_str(), R_OK) == 0; }
	bool isSymbolicLink() const override {
		struct stat st;
		// lstat looks at the link itself; stat would follow it and report the target's type.
		return lstat(_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
	}
	bool isWritable() const override { return access(_path.c_str(), W_OK) == 0; }
	Common::SeekableReadStream *createReadStream() override {
		std::ifstream in(_path, std::ios::binary);
		if (!in)
			return nullptr;
		std::stringstream buf;
		// An empty file inserts nothing and sets buf's failbit, but str() still returns the empty
		// text.
		buf << in.rdbuf();
		return memoryStream(buf.str());
	}
	Common::SeekableReadStream *createReadStreamForAltStream(Common::AltStreamType) override { return nullptr; }
	Common::SeekableWriteStream *createWriteStream(bool) override {
		// Creates the file or empties an existing one; the folder must already exist.
		FILE *f = fopen(_path.c_str(), "wb");
		return f ? new StdioWriteStream(f) : nullptr;
	}
	// Makes one level, and reports false if the folder already exists.
	bool createDirectory() override { return mkdir(_path.c_str(), 0755) == 0; }

private:
	std::string _path;
};

class TestMutex : public Common::MutexInternal {
public:
	bool lock() override { return true; }
	bool unlock() override { return true; }
};

} // End of anonymous namespace

Common::AbstractFSNode *PosixFilesystemFactory::makeCurrentDirectoryFileNode() const {
	char buf[4096];
	return new PosixNode(getcwd(buf, sizeof(buf)) ? buf : ".");
}

Common::AbstractFSNode *PosixFilesystemFactory::makeFileNodePath(const Common::String &path) const {
	return new PosixNode(path.empty() ? "." : toHost(path));
}

TestSystem::TestSystem() {
	_fsFactory = new PosixFilesystemFactory();
}


void TestSystem::getTimeAndDate(TimeDate &td, bool) const {
	// A fixed date keeps results repeatable: tm_year counts from 1900, so 100 means 2000, and days
	// of the month start at 1.
	td = TimeDate();
	td.tm_mday = 1;
	td.tm_year = 100;
}

Common::MutexInternal *TestSystem::createMutex() {
	return new TestMutex();
}

Common::SeekableReadStream *TestSystem::createConfigReadStream() {
	// An unset config gives no stream, but an empty text gives a stream of zero bytes.
	return config ? memoryStream(*config) : nullptr;
}

Common::WriteStream *TestSystem::createConfigWriteStream() {
	// The stream writes into config when destroyed, so it must be deleted before this system.
	return configWritable ? new StringWriteStream(config) : nullptr;
}

void TestSystem::logMessage(LogMessageType::Type type, const char *message) {
	messages.emplace_back(type, message);
}

ScopedTestSystem::ScopedTestSystem() : _system(new TestSystem()) {
	g_system = _system;
}

ScopedTestSystem::~ScopedTestSystem() {
	// Cleared first, so g_system does not point to an object being destroyed.
	g_system = nullptr;
	delete _system;
}

TempDir::TempDir() {
	// mkdtemp replaces the X characters in place, hence a writable array.
	char tmpl[] = "/tmp/kestrin-common-XXXXXX";
	const char *made = mkdtemp(tmpl);
	_path = made ? made : "";
}

TempDir::~TempDir() {
	// The error_code overload reports file-system errors here instead of throwing out of the
	// destructor.
	std::error_code ec;
	if (!_path.empty())
		std::filesystem::remove_all(_path, ec);
}

void TempDir::writeFile(const std::string &relative, const std::string &contents) const {
	// relative must not start with '/', or the path operator would drop _path.
	const std::filesystem::path full = std::filesystem::path(_path) / relative;
	std::filesystem::create_directories(full.parent_path());
	// The temporary stream closes at the end of this statement, so the file can be read back right
	// after the call.
	std::ofstream(full, std::ios::binary) << contents;
}

void TempDir::makeDir(const std::string &relative) const {
	std::filesystem::create_directories(std::filesystem::path(_path) / relative);
}

std::string TempDir::readFile(const std::string &relative) const {
	// A missing file yields an empty text, the same as an empty file.
	std::ifstream in(std::filesystem::path(_path) / relative, std::ios::binary);
	std::stringstream buf;
	buf << in.rdbuf();
	return buf.str();
}

} // namespace kestrin::test
