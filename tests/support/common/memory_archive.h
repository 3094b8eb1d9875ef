// An archive held in memory, for tests of everything that finds files by
// name (the search set, File, the data layer's loaders): add members with
// their bytes and register the archive wherever a Common::Archive is taken.
// Lookups ignore case, as the default directory maps do.
#pragma once

#include "common/archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::test {

class MemoryArchive : public Common::Archive {
public:
	MemoryArchive() = default;

	// Adds (or replaces) a member; the path uses '/' between components.
	MemoryArchive &add(const std::string &path, const std::vector<uint8_t> &bytes);
	MemoryArchive &add(const std::string &path, const std::string &text);

	// How many streams createReadStreamForMember has handed out.
	int streamsOpened() const { return _streamsOpened; }

	bool hasFile(const Common::Path &path) const override;
	int listMembers(Common::ArchiveMemberList &list) const override;
	const Common::ArchiveMemberPtr getMember(const Common::Path &path) const override;
	Common::SeekableReadStream *createReadStreamForMember(const Common::Path &path) const override;

private:
	struct Entry {
		Common::Path path;
		std::vector<uint8_t> bytes;
	};
	const Entry *find(const Common::Path &path) const;

	std::vector<Entry> _entries;
	mutable int _streamsOpened = 0;
};

} // namespace kestrin::test
