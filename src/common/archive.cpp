// Default archive behaviour (directory maps built from one member listing,
// pattern listing, dumping), the memory-caching archive base, the search
// set's priority order and lookups, and the search manager.
#include "common/archive.h"

#include "common/debug.h"
#include "common/fatal.h"
#include "common/file.h"
#include "common/fs.h"
#include "common/stream.h"
#include "common/system.h"

#include <cstdlib>

namespace Common {

// ---------------------------------------------------------------------------
// ArchiveMember

void ArchiveMember::listChildren(ArchiveMemberList &, const char *) const {
}

// Decodes the full name from getName() as UTF-8, so a member whose name bytes use another encoding
// has to override this.
U32String ArchiveMember::getDisplayName() const {
	return getName().decode(kUtf8);
}

// ---------------------------------------------------------------------------
// GenericArchiveMember

GenericArchiveMember::GenericArchiveMember(const Path &path, const Archive &parent) : _parent(parent), _path(path) {}

// The string is split with the parent's own separator, so an archive whose names use something
// other than '/' still yields the right components. Only a reference to the parent is kept: the
// archive must outlive its members.
GenericArchiveMember::GenericArchiveMember(const String &pathStr, const Archive &parent)
    : _parent(parent), _path(pathStr, parent.getPathSeparator()) {}

SeekableReadStream *GenericArchiveMember::createReadStream() const {
	return _parent.createReadStreamForMember(_path);
}

SeekableReadStream *GenericArchiveMember::createReadStreamForAltStream(AltStreamType altStreamType) const {
	return _parent.createReadStreamForMemberAltStream(_path, altStreamType);
}

// Gives the whole path inside the archive, joined with the parent's separator; getFileName() gives
// the last component alone. Archive::listMatchingMembers() compares patterns with this full form.
String GenericArchiveMember::getName() const {
	return _path.toString(_parent.getPathSeparator());
}

String GenericArchiveMember::getFileName() const {
	return _path.getLastComponent().toString(_parent.getPathSeparator());
}

// Asks the parent, whose default answer comes from its directory maps. While those maps are being
// built, this call leads back into prepareMaps().
bool GenericArchiveMember::isDirectory() const {
	return _parent.isPathDirectory(_path);
}

void GenericArchiveMember::listChildren(ArchiveMemberList &childList, const char *pattern) const {
	_parent.listMatchingMembers(childList, _path.appendComponent(pattern ? pattern : "*"), false);
}

// ---------------------------------------------------------------------------
// Archive

Archive::Archive() : _mapsBuilt(false) {}

Archive::~Archive() {}

SeekableReadStream *Archive::createReadStreamForMemberAltStream(const Path &, AltStreamType) const {
	return nullptr;
}

// A single archive has no successor to move on to, so the starting archive is ignored and the
// member is opened as usual. SearchSet overrides this with a real continuation.
SeekableReadStream *Archive::createReadStreamForMemberNext(const Path &path, const Archive *) const {
	return createReadStreamForMember(path);
}

char Archive::getPathSeparator() const {
	return '/';
}

// Fills two maps keyed by parent directory: _fileMap holds the names of files in it, _directoryMap
// the names of its subdirectories. This happens once, on first need, and the flag is never reset,
// so members that appear later don't show up in the maps.
void Archive::prepareMaps() const {
	if (_mapsBuilt)
		return;
	// Must be set before the members are examined: isDirectory() on a GenericArchiveMember comes
	// back here through isPathDirectory(), and would recurse without end. Such nested calls are
	// answered from whatever the maps hold so far.
	_mapsBuilt = true;

	ArchiveMemberList members;
	listMembers(members);
	for (ArchiveMemberList::const_iterator it = members.begin(); it != members.end(); ++it) {
		Path p = (*it)->getPathInArchive().normalize();
		if (!(*it)->isDirectory()) {
			const Path parent = p.getParent().normalize();
			_fileMap[parent][p.baseName()] = true;
			p = parent;
		}
		// Registers each ancestor with its own parent up to the root, whose key is the empty path.
		// "a/b/c.txt" gives _fileMap["a/b"] = {c.txt}, then _directoryMap["a"] = {b} and
		// _directoryMap[""] = {a}. A file at the root skips this loop.
		while (!p.empty()) {
			const Path parent = p.getParent().normalize();
			_directoryMap[parent][p.baseName()] = true;
			p = parent;
		}
	}
	// A name that is both a file and a directory counts as a directory.
	for (DirectoryMap::const_iterator dir = _directoryMap.begin(); dir != _directoryMap.end(); ++dir) {
		// Needs a pass of its own because listing order is arbitrary. If "d" arrives as a plain
		// member before "d/x", it is first filed under _fileMap[""] and only later under
		// _directoryMap[""]; here it leaves the file set.
		DirectoryMap::iterator files = _fileMap.find(dir->_key);
		if (files == _fileMap.end())
			continue;
		for (NameSet::const_iterator name = dir->_value.begin(); name != dir->_value.end(); ++name)
			files->_value.erase(name->_key);
	}
}

// Both maps have to be asked: a directory holding only files is a key of _fileMap alone, one
// holding only subdirectories is a key of _directoryMap alone.
bool Archive::isPathDirectory(const Path &path) const {
	prepareMaps();
	const Path p = path.normalize();
	return _directoryMap.contains(p) || _fileMap.contains(p);
}

// The result tells whether the directory is known, not whether anything was listed: asking for
// directories only in one that holds just files returns true with an empty list. Subdirectories
// precede files, each group in hash order rather than sorted. Names starting with '.' are dropped
// unless hidden is set.
bool Archive::getChildren(const Path &path, Array<String> &list, ListMode mode, bool hidden) const {
	list.clear();
	prepareMaps();
	const Path p = path.normalize();
	const bool isDir = _directoryMap.contains(p);
	const bool hasFiles = _fileMap.contains(p);
	if (!isDir && !hasFiles)
		return false;

	if ((mode == kListDirectoriesOnly || mode == kListAll) && isDir) {
		const NameSet &names = _directoryMap.find(p)->_value;
		for (NameSet::const_iterator it = names.begin(); it != names.end(); ++it)
			if (hidden || it->_key.firstChar() != '.')
				list.push_back(it->_key);
	}
	if ((mode == kListFilesOnly || mode == kListAll) && hasFiles) {
		const NameSet &names = _fileMap.find(p)->_value;
		for (NameSet::const_iterator it = names.begin(); it != names.end(); ++it)
			if (hidden || it->_key.firstChar() != '.')
				list.push_back(it->_key);
	}
	return true;
}

int Archive::listMatchingMembers(ArchiveMemberList &list, const Path &pattern, bool spanSeparators) const {
	const char separator = getPathSeparator();
	const String patternString = pattern.toString(separator);
	// A zero-terminated string holding just the separator, naming what a wildcard may not match.
	// With it "*.txt" finds "a.txt" but not "d/a.txt"; with spanSeparators no exclusions are
	// passed and both match.
	const char exclusions[2] = {separator, 0};

	ArchiveMemberList allNames;
	listMembers(allNames);

	int matches = 0;
	for (ArchiveMemberList::const_iterator it = allNames.begin(); it != allNames.end(); ++it) {
		if ((*it)->getName().matchString(patternString, true, spanSeparators ? nullptr : exclusions)) {
			// Matches are appended and earlier entries of the list are kept, which lets SearchSet
			// collect the results of several archives in one list.
			list.push_back(*it);
			++matches;
		}
	}
	return matches;
}

namespace {

// Writes one stream to target (with suffix appended); the stream stays the
// caller's.
Error dumpStream(SeekableReadStream *stream, const Path &target, const char *suffix) {
	// Counts from the current position, so a stream already partly read is dumped from there on. A
	// zero or negative remainder becomes length 0, which skips the buffer and the read but still
	// creates an empty file.
	const int64 size = stream->size() - stream->pos();
	const uint32 len = size > 0 ? (uint32)size : 0;
	byte *data = len ? (byte *)malloc(len) : nullptr;
	if (len && !data)
		return Error(kWritingFailed, "Not enough storage space! Please free up some storage and try again");
	const uint32 got = len ? stream->read(data, len) : 0;

	const Path fullTarget = target.append(suffix, '/');
	DumpFile out;
	if (!out.open(fullTarget, true)) {
		free(data);
		return Error(kCreatingFileFailed, "Cannot open/create dump file " + fullTarget.toString('\\'));
	}
	const uint32 written = got ? out.write(data, got) : 0;
	free(data);
	if (written != got) {
		out.close();
		return Error(kWritingFailed, "Not enough storage space! Please free up some storage and try again");
	}
	out.flush();
	out.close();
	return Error(kNoError);
}

} // End of anonymous namespace

// Stops at the first member that fails and returns its error; files written before that stay on
// disk. Names are punycode-encoded first, so the target names can differ from those in the
// archive.
Error Archive::dumpArchive(const Path &destination) {
	ArchiveMemberList members;
	listMembers(members);

	for (ArchiveMemberList::const_iterator it = members.begin(); it != members.end(); ++it) {
		const Path filePath = (*it)->getPathInArchive().punycodeEncode();
		debug(1, "dumpArchive(): File: %s", filePath.toString('/').c_str());
		if (filePath.isSeparatorTerminated())
			continue;
		const Path target = destination.join(filePath);

		// The invalid type stands for the member's main data, written without a suffix. A member
		// "icon" can thus produce "icon", "icon.finfo" and "icon.rsrc"; kinds for which no stream
		// is returned are skipped.
		struct {
			AltStreamType type;
			const char *suffix;
		} const kinds[] = {
		    {kAltStreamTypeInvalid, ""},
		    {kAltStreamTypeMacFinderInfo, ".finfo"},
		    {kAltStreamTypeMacResourceFork, ".rsrc"},
		};
		for (const auto &kind : kinds) {
			SeekableReadStream *stream = kind.type == kAltStreamTypeInvalid
			                                 ? (*it)->createReadStream()
			                                 : (*it)->createReadStreamForAltStream(kind.type);
			if (!stream)
				continue;
			Error result = dumpStream(stream, target, kind.suffix);
			// dumpStream() leaves the stream to its caller, so it is deleted before the result is
			// checked; otherwise the error return would leak it.
			delete stream;
			if (result.getCode() != kNoError)
				return result;
		}
	}
	return Error(kNoError);
}

// ---------------------------------------------------------------------------
// SharedArchiveContents and MemcachingCaseInsensitiveArchive

SharedArchiveContents::SharedArchiveContents(byte *contents, uint32 contentSize)
    : _strongRef(contents, ArrayDeleter<byte>()), _weakRef(_strongRef), _contentSize(contentSize),
      _missingFile(false), _bypass(nullptr) {}

// Wraps a stream that is to be handed out as it is. The archive returns it directly and never
// caches it, since the receiver of the stream deletes it.
SharedArchiveContents::SharedArchiveContents(SeekableReadStream *stream)
    : _contentSize(0), _missingFile(false), _bypass(stream) {}

SharedArchiveContents::SharedArchiveContents() : _contentSize(0), _missingFile(true), _bypass(nullptr) {}

// Tries to regain a strong reference from the weak one; false means the bytes have been released
// and must be read again. Empty contents and missing files have no bytes to recover and count as
// success.
bool SharedArchiveContents::makeStrong() {
	if (_strongRef || _contentSize == 0 || _missingFile)
		return true;
	_strongRef = SharedPtr<byte>(_weakRef);
	return (bool)_strongRef;
}

// Afterwards the bytes live only as long as some stream shares them. Empty contents are left
// alone, because makeStrong() reports success for size 0 without restoring the reference.
void SharedArchiveContents::makeWeak() {
	if (_contentSize != 0)
		_strongRef.reset();
}

MemcachingCaseInsensitiveArchive::MemcachingCaseInsensitiveArchive(uint32 maxStronglyCachedSize)
    : _maxStronglyCachedSize(maxStronglyCachedSize) {}

bool MemcachingCaseInsensitiveArchive::CacheKey_EqualTo::operator()(const CacheKey &a, const CacheKey &b) const {
	return a.altStreamType == b.altStreamType && a.path.equalsIgnoreCase(b.path);
}

// Has to ignore case just as the equality test does, or equal keys could land in different buckets
// and be missed. Mixing in the stream type separates the alternate streams of one path from its
// main data.
uint MemcachingCaseInsensitiveArchive::CacheKey_Hash::operator()(const CacheKey &key) const {
	return (uint)(key.path.hashIgnoreCase() * 1000003u) ^ (uint)key.altStreamType;
}

// Without an override each alternate stream is reported missing, and the cache remembers that
// answer too.
SharedArchiveContents MemcachingCaseInsensitiveArchive::readContentsForPathAltStream(const Path &,
                                                                                     AltStreamType) const {
	return SharedArchiveContents();
}

SeekableReadStream *MemcachingCaseInsensitiveArchive::createReadStreamForMember(const Path &path) const {
	return createReadStreamForMemberImpl(path, false, kAltStreamTypeInvalid);
}

SeekableReadStream *MemcachingCaseInsensitiveArchive::createReadStreamForMemberAltStream(
    const Path &path, AltStreamType altStreamType) const {
	// The invalid type is the cache key of the main data, so letting it through would mix up
	// alternate and main contents under one entry.
	if (altStreamType == kAltStreamTypeInvalid)
		return nullptr;
	return createReadStreamForMemberImpl(path, true, altStreamType);
}

// Looks up the translated path, reads the contents on a miss, and returns a new memory stream
// sharing the cached bytes. A missing file is cached as well: later requests return null without
// another read.
SeekableReadStream *MemcachingCaseInsensitiveArchive::createReadStreamForMemberImpl(
    const Path &path, bool isAltStream, AltStreamType altStreamType) const {
	const CacheKey key(translatePath(path), isAltStream ? altStreamType : kAltStreamTypeInvalid);
	bool justLoaded = false;

	auto load = [&]() -> SharedArchiveContents {
		return isAltStream ? readContentsForPathAltStream(key.path, altStreamType) : readContentsForPath(key.path);
	};

	typedef HashMap<CacheKey, SharedArchiveContents, CacheKey_Hash, CacheKey_EqualTo> Cache;
	Cache::iterator it = _cache.find(key);
	if (it == _cache.end()) {
		// A bypass stream is returned before anything is stored. Were it cached, a second request
		// would hand out a pointer the first caller may already have deleted.
		SharedArchiveContents contents = load();
		if (contents._bypass)
			return contents._bypass;
		_cache[key] = contents;
		it = _cache.find(key);
		justLoaded = true;
	}

	SharedArchiveContents &entry = it->_value;
	if (entry.isFileMissing())
		return nullptr;

	if (!entry.makeStrong()) {
		// Every stream over the bytes has gone and they were released: read
		// them again.
		SharedArchiveContents contents = load();
		if (contents._bypass)
			return contents._bypass;
		entry = contents;
		justLoaded = true;
		if (entry.isFileMissing())
			return nullptr;
	}

	// The stream takes its shared reference before the entry may be made weak. In the opposite
	// order the last strong reference would go and the bytes would be freed before use.
	SeekableReadStream *stream = new MemoryReadStream(entry._strongRef, entry._contentSize);
	if (justLoaded && entry._contentSize > _maxStronglyCachedSize)
		entry.makeWeak();
	return stream;
}

// ---------------------------------------------------------------------------
// SearchSet

SearchSet::SearchSet() : _ignoreClashes(false) {}

SearchSet::~SearchSet() {
	SearchSet::clear();
}

// Compares names in list order, so when clashes are ignored and a name occurs twice, the node of
// higher priority, or the earlier of equals, is found.
SearchSet::ArchiveNodeList::iterator SearchSet::find(const String &name) {
	ArchiveNodeList::iterator it = _list.begin();
	for (; it != _list.end(); ++it)
		if (it->_name == name)
			break;
	return it;
}

SearchSet::ArchiveNodeList::const_iterator SearchSet::find(const String &name) const {
	ArchiveNodeList::const_iterator it = _list.begin();
	for (; it != _list.end(); ++it)
		if (it->_name == name)
			break;
	return it;
}

void SearchSet::insert(const Node &node) {
	// Behind every node of equal or higher priority, so equal priorities
	// keep the order in which they were added.
	ArchiveNodeList::iterator it = _list.begin();
	// Stops at the first node of strictly lower priority. With 5, 3, 3 in the list, a new 4 goes
	// between 5 and the first 3, and a new 3 goes to the end.
	for (; it != _list.end(); ++it)
		if (it->_priority < node._priority)
			break;
	_list.insert(it, node);
}

// With autoFree the set takes ownership even when it refuses the archive: on a name clash the
// archive is deleted here, so the caller must not use it after this call.
void SearchSet::add(const String &name, Archive *archive, int priority, bool autoFree) {
	if (find(name) == _list.end() || _ignoreClashes) {
		insert(Node(priority, name, archive, autoFree));
		return;
	}
	if (autoFree)
		delete archive;
	warning("SearchSet::add: archive '%s' already present", name.c_str());
}

void SearchSet::addDirectory(const String &name, const Path &directory, int priority, int depth, bool flat) {
	addDirectory(name, FSNode(directory), priority, depth, flat);
}

void SearchSet::addDirectory(const Path &directory, int priority, int depth, bool flat) {
	addDirectory(directory.toString('/'), FSNode(directory), priority, depth, flat);
}

void SearchSet::addDirectory(const FSNode &directory, int priority, int depth, bool flat) {
	addDirectory(directory.getPath().toString('/'), directory, priority, depth, flat);
}

void SearchSet::addDirectory(const String &name, const FSNode &dir, int priority, int depth, bool flat) {
	if (!dir.exists()) {
		warning("SearchSet::addDirectory: %s does not exist.", name.c_str());
		return;
	}
	if (!dir.isDirectory()) {
		warning("SearchSet::addDirectory: %s is not a directory.", name.c_str());
		return;
	}
	// The set owns the new directory archive, so one refused for a name clash is deleted by add().
	// The current clash setting is passed on to it; changing the setting later affects only
	// directories added afterwards.
	add(name, new FSDirectory(dir, depth, flat, _ignoreClashes, false), priority, true);
}

void SearchSet::addSubDirectoriesMatching(const FSNode &directory, String origPattern, bool ignoreCase, int priority,
                                          int depth, bool flat) {
	FSList subDirs;
	if (!directory.getChildren(subDirs, FSNode::kListDirectoriesOnly, true))
		return;

	String nextPattern, pattern;
	const uint32 sep = origPattern.find('/');
	if (sep != String::npos) {
		pattern = String(origPattern.c_str(), sep);
		nextPattern = String(origPattern.c_str() + sep + 1);
	} else {
		pattern = origPattern;
	}

	// Names seen so far, ignoring case, and whether their clash was reported.
	HashMap<String, bool, IgnoreCase_Hash, IgnoreCase_EqualTo> seen;
	// Keeps the spelling met first, so that the first clash can report it. For "Data", "DATA" and
	// "data" the warnings name "Data" and "DATA" together, then "data" alone.
	HashMap<String, String, IgnoreCase_Hash, IgnoreCase_EqualTo> firstName;
	for (FSList::const_iterator it = subDirs.begin(); it != subDirs.end(); ++it) {
		const String name = it->getName();
		if (!matchString(name.c_str(), pattern.c_str(), ignoreCase))
			continue;

		if (seen.contains(name)) {
			if (!seen[name]) {
				warning("Clash in case for match of pattern \"%s\" found in directory \"%s\": \"%s\"",
				        pattern.c_str(), directory.getPath().toString('\\').c_str(), firstName[name].c_str());
				seen[name] = true;
			}
			warning("Clash in case for match of pattern \"%s\" found in directory \"%s\": \"%s\"", pattern.c_str(),
			        directory.getPath().toString('\\').c_str(), name.c_str());
		} else {
			seen[name] = false;
			firstName[name] = name;
		}

		// Reached for clashing names too: the warning doesn't exclude a directory. A pattern
		// ending in '/' leaves an empty rest and is treated as if it had no slash.
		if (nextPattern.empty())
			addDirectory(name, *it, priority, depth, flat);
		else
			addSubDirectoriesMatching(*it, nextPattern, ignoreCase, priority, depth, flat);
	}
}

// Takes out only the first node of that name; an unknown name is ignored. Pointers obtained
// earlier from getArchive() become invalid if the set owned the archive.
void SearchSet::remove(const String &name) {
	ArchiveNodeList::iterator it = find(name);
	if (it == _list.end())
		return;
	if (it->_autoFree)
		delete it->_arc;
	_list.erase(it);
}

bool SearchSet::hasArchive(const String &name) const {
	return find(name) != _list.end();
}

Archive *SearchSet::getArchive(const String &name) const {
	ArchiveNodeList::const_iterator it = find(name);
	return it == _list.end() ? nullptr : it->_arc;
}

void SearchSet::clear() {
	for (ArchiveNodeList::iterator it = _list.begin(); it != _list.end(); ++it)
		if (it->_autoFree)
			delete it->_arc;
	_list.clear();
}

void SearchSet::setPriority(const String &name, int priority) {
	ArchiveNodeList::iterator it = find(name);
	if (it == _list.end()) {
		warning("SearchSet::setPriority: archive '%s' is not present", name.c_str());
		return;
	}
	// Returning early keeps the node's place among equals; reinserting it would move it behind
	// them.
	if (it->_priority == priority)
		return;
	// The copy must be made before erase() destroys the node. Only the archive pointer is copied,
	// and ownership travels with it, so the archive isn't deleted on the way.
	Node node(*it);
	_list.erase(it);
	node._priority = priority;
	insert(node);
}

bool SearchSet::hasFile(const Path &path) const {
	if (path.empty())
		return false;
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it)
		if (it->_arc->hasFile(path))
			return true;
	return false;
}

// Asks the archives directly instead of using the base class maps, which are built once and would
// not follow archives being added or removed. The empty path is answered with false here.
bool SearchSet::isPathDirectory(const Path &path) const {
	if (path.empty())
		return false;
	// A file in an archive of higher (or equal, earlier) priority hides a
	// directory of the same name further down.
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it) {
		if (it->_arc->isPathDirectory(path))
			return true;
		if (it->_arc->hasFile(path))
			return false;
	}
	return false;
}

// A name present in several archives is listed once for each, the one from the highest priority
// first; nothing is merged.
int SearchSet::listMatchingMembers(ArchiveMemberList &list, const Path &pattern, bool spanSeparators) const {
	int matches = 0;
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it)
		matches += it->_arc->listMatchingMembers(list, pattern, spanSeparators);
	return matches;
}

int SearchSet::listMatchingMembers(ArchiveMemberDetailsList &list, const Path &pattern, bool spanSeparators) const {
	int matches = 0;
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it) {
		ArchiveMemberList found;
		matches += it->_arc->listMatchingMembers(found, pattern, spanSeparators);
		for (ArchiveMemberList::const_iterator member = found.begin(); member != found.end(); ++member)
			list.push_back(ArchiveMemberDetails(*member, it->_name));
	}
	return matches;
}

int SearchSet::listMembers(ArchiveMemberList &list) const {
	int count = 0;
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it)
		count += it->_arc->listMembers(list);
	return count;
}

const ArchiveMemberPtr SearchSet::getMember(const Path &path) const {
	return getMember(path, nullptr);
}

// The first archive that reports the file decides, even if its getMember() returns null. The
// container is written only when such an archive is found and otherwise keeps its old value.
const ArchiveMemberPtr SearchSet::getMember(const Path &path, Archive **container) const {
	if (path.empty())
		return ArchiveMemberPtr();
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it) {
		if (it->_arc->hasFile(path)) {
			if (container)
				*container = it->_arc;
			return it->_arc->getMember(path);
		}
	}
	return ArchiveMemberPtr();
}

// Goes by the stream rather than by hasFile(): an archive that can't open the member is passed
// over and the next one is tried.
SeekableReadStream *SearchSet::createReadStreamForMember(const Path &path) const {
	if (path.empty())
		return nullptr;
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it)
		if (SeekableReadStream *stream = it->_arc->createReadStreamForMember(path))
			return stream;
	return nullptr;
}

SeekableReadStream *SearchSet::createReadStreamForMemberAltStream(const Path &path, AltStreamType altStreamType) const {
	if (path.empty())
		return nullptr;
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it)
		if (SeekableReadStream *stream = it->_arc->createReadStreamForMemberAltStream(path, altStreamType))
			return stream;
	return nullptr;
}

// Continues the search behind the given archive, so a caller can reach files hidden by a higher
// priority. With archives A, B, C and B as the start, only C is tried; a start that isn't in the
// set gives null.
SeekableReadStream *SearchSet::createReadStreamForMemberNext(const Path &path, const Archive *starts) const {
	if (path.empty())
		return nullptr;
	ArchiveNodeList::const_iterator it = _list.begin();
	for (; it != _list.end(); ++it)
		if (it->_arc == starts)
			break;
	if (it == _list.end())
		return nullptr;
	for (++it; it != _list.end(); ++it)
		if (SeekableReadStream *stream = it->_arc->createReadStreamForMember(path))
			return stream;
	return nullptr;
}

bool SearchSet::getChildren(const Path &path, Array<String> &list, ListMode mode, bool hidden) const {
	list.clear();
	bool known = false;
	for (ArchiveNodeList::const_iterator it = _list.begin(); it != _list.end(); ++it) {
		// Each archive gets a separate array because Archive::getChildren() clears its output
		// first; passing the shared list would lose the names gathered so far. Names found in
		// several archives are repeated.
		Array<String> names;
		if (it->_arc->getChildren(path, names, mode, hidden)) {
			known = true;
			list.push_back(names);
		}
	}
	return known;
}

// ---------------------------------------------------------------------------
// SearchManager

SearchManager::SearchManager() {
	clear();
}

// Also run by the constructor, so a fresh manager and a cleared one hold the same kind of content.
// System archives enter at -1, behind those added with the default priority 0. Without a system
// object the set simply stays empty.
void SearchManager::clear() {
	SearchSet::clear();
	if (g_system)
		g_system->addSysArchivesToSearchSet(*this, -1);
}

} // End of namespace Common
