// The in-memory test archive: members in the order added, streams that own
// a copy of the member's bytes.
#include "support/common/memory_archive.h"

#include "common/stream.h"

#include <cstdlib>
#include <cstring>

namespace kestrin::test {

// Keeps members in a vector that find() scans from the front, ignoring case; the lookups and the
// stream factory go through it. Adding a path that matches a stored one swaps the bytes and keeps
// the entry's place and first spelling. A stream gets its own copy of the bytes, so a later add()
// cannot disturb it.
MemoryArchive &MemoryArchive::add(const std::string &path, const std::vector<uint8_t> &bytes) {
	const Common::Path p(path.c_str(), '/');
	for (Entry &e : _entries) {
		if (e.path.equalsIgnoreCase(p)) {
			e.bytes = bytes;
			return *this;
		}
	}
	_entries.push_back({p, bytes});
	return *this;
}

MemoryArchive &MemoryArchive::add(const std::string &path, const std::string &text) {
	return add(path, std::vector<uint8_t>(text.begin(), text.end()));
}

const MemoryArchive::Entry *MemoryArchive::find(const Common::Path &path) const {
	for (const Entry &e : _entries)
		if (e.path.equalsIgnoreCase(path))
			return &e;
	return nullptr;
}

bool MemoryArchive::hasFile(const Common::Path &path) const {
	return find(path) != nullptr;
}

int MemoryArchive::listMembers(Common::ArchiveMemberList &list) const {
	for (const Entry &e : _entries)
		list.push_back(Common::ArchiveMemberPtr(new Common::GenericArchiveMember(e.path, *this)));
	return (int)_entries.size();
}

const Common::ArchiveMemberPtr MemoryArchive::getMember(const Common::Path &path) const {
	const Entry *e = find(path);
	if (!e)
		return Common::ArchiveMemberPtr();
	// Built from the stored path, so the member shows the spelling first added, not the one asked
	// for.
	return Common::ArchiveMemberPtr(new Common::GenericArchiveMember(e->path, *this));
}

Common::SeekableReadStream *MemoryArchive::createReadStreamForMember(const Common::Path &path) const {
	const Entry *e = find(path);
	if (!e)
		return nullptr;
	// Failed lookups have returned by now and are not counted.
	++_streamsOpened;
	const uint32 size = (uint32)e->bytes.size();
	// malloc(0) may return null, so an empty member still asks for one byte. The stream takes over
	// the buffer.
	byte *copy = (byte *)malloc(size ? size : 1);
	if (size)
		memcpy(copy, e->bytes.data(), size);
	return new Common::MemoryReadStream(copy, size, DisposeAfterUse::YES);
}

} // namespace kestrin::test
