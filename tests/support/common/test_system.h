// A host system object for tests: records every log message, fakes time,
// mutexes, the system language and the host's configuration file, and
// reaches the real file system through a small POSIX node implementation.
// ScopedTestSystem installs one in g_system for a test's
// lifetime (the program itself never sets it); TempDir gives each test a
// fresh folder, removed with everything in it afterwards.
#pragma once

#include "common/fs.h"
#include "common/system.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::test {

// Host nodes over POSIX paths. Host path texts use the backslash between
// components, as the core library expects. Symbolic links are reported as
// such and otherwise followed.
class PosixFilesystemFactory : public Common::FilesystemFactory {
public:
	Common::AbstractFSNode *makeCurrentDirectoryFileNode() const override;
	Common::AbstractFSNode *makeFileNodePath(const Common::String &path) const override;
};

class TestSystem : public OSystem {
public:
	TestSystem();

	std::vector<std::pair<LogMessageType::Type, std::string>> messages;
	uint32 millis = 0;
	// The host's language answer.
	std::string language = "en_US";
	// The host's own configuration file: unset means there is none to read.
	// A configuration write stream replaces it when the stream is destroyed;
	// with configWritable false the host hands out no write stream.
	std::optional<std::string> config;
	bool configWritable = true;

	int16 getOverlayPixelHeight() override { return 400; }
	int16 getOverlayPixelWidth() override { return 640; }
	void logMessage(LogMessageType::Type type, const char *message) override;
	void getTimeAndDate(TimeDate &td, bool) const override;
	uint32 getMillis(bool) override { return millis; }
	Common::MutexInternal *createMutex() override;
	void quit() override {}
	Common::String getSystemLanguage() const override { return language.c_str(); }
	Common::SeekableReadStream *createConfigReadStream() override;
	Common::WriteStream *createConfigWriteStream() override;
};

// Installs a TestSystem in g_system; restores null on destruction.
class ScopedTestSystem {
public:
	ScopedTestSystem();
	~ScopedTestSystem();
	ScopedTestSystem(const ScopedTestSystem &) = delete;
	ScopedTestSystem &operator=(const ScopedTestSystem &) = delete;

	TestSystem &system() { return *_system; }

private:
	TestSystem *_system;
};

class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	// POSIX path of the folder (no trailing '/').
	const std::string &path() const { return _path; }
	// The same as a core-library path.
	Common::Path corePath() const { return Common::Path(_path.c_str(), '/'); }
	// Writes a file below the folder (relative path with '/'), creating folders.
	void writeFile(const std::string &relative, const std::string &contents) const;
	void makeDir(const std::string &relative) const;
	std::string readFile(const std::string &relative) const;

private:
	std::string _path;
};

} // namespace kestrin::test
