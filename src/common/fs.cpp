// File-system nodes over the host node interface, and the directory archive
// with its one-time cache of the host tree.
#include "common/fs.h"

#include "common/debug.h"
#include "common/fatal.h"
#include "common/punycode.h"
#include "common/stream.h"
#include "common/system.h"

namespace Common {

// ---------------------------------------------------------------------------
// FSNode

FSNode::FSNode() {}

// SharedPtr starts a count of its own here, so a host node may be handed to one FSNode only;
// further handles come from copying that FSNode. A null pointer gives an invalid node.
FSNode::FSNode(AbstractFSNode *realNode) : _realNode(realNode) {}

FSNode::FSNode(const Path &p) {
	assert(g_system);
	FilesystemFactory *factory = g_system->getFilesystemFactory();
	AbstractFSNode *node;
	const String text = p.toString('\\');
	if (p.empty() || text == ".")
		node = factory->makeCurrentDirectoryFileNode();
	else
		node = factory->makeFileNodePath(text);
	_realNode = SharedPtr<AbstractFSNode>(node);
}

// Sorts directories before files, then by name without regard to case, so two names that differ
// only in case rank as equal. getName() asserts on a missing host node, so both sides should be
// valid nodes.
bool FSNode::operator<(const FSNode &node) const {
	if (isDirectory() != node.isDirectory())
		return isDirectory();
	return getName().compareToIgnoreCase(node.getName()) < 0;
}

bool FSNode::exists() const {
	return _realNode && _realNode->exists();
}

FSNode FSNode::getChild(const String &n) const {
	if (!_realNode || !_realNode->isDirectory())
		return FSNode();
	return FSNode(_realNode->getChild(n));
}

bool FSNode::getChildren(FSList &fslist, ListMode mode, bool hidden) const {
	if (!_realNode || !_realNode->isDirectory())
		return false;
	Array<AbstractFSNode *> tmp;
	// On failure the host may already have appended some nodes. They are still raw pointers with
	// no owner, so they are deleted here, and fslist keeps what it held before the call.
	if (!_realNode->getChildren(tmp, mode, hidden)) {
		for (uint32 i = 0; i < tmp.size(); ++i)
			delete tmp[i];
		return false;
	}
	fslist.clear();
	// Each FSNode takes over its raw pointer, so tmp's nodes must not be freed after this loop.
	for (uint32 i = 0; i < tmp.size(); ++i)
		fslist.push_back(FSNode(tmp[i]));
	return true;
}

// A root, like an invalid node, is its own parent. Code that climbs a path must stop when the path
// no longer changes; waiting for an invalid node would loop forever.
FSNode FSNode::getParent() const {
	if (!_realNode)
		return *this;
	AbstractFSNode *node = _realNode->getParent();
	if (!node)
		return *this;
	return FSNode(node);
}

U32String FSNode::getDisplayName() const {
	assert(_realNode);
	return _realNode->getDisplayName();
}

String FSNode::getName() const {
	assert(_realNode);
	// A punycode name leaves here decoded; getRealName() gives the name as the host node reports
	// it, which the directory cache uses for its keys.
	const String name = _realNode->getName();
	if (punycode_hasprefix(name))
		return punycode_decodefilename(name).encode(kUtf8);
	return name;
}

String FSNode::getFileName() const {
	return getName();
}

String FSNode::getRealName() const {
	assert(_realNode);
	return _realNode->getName();
}

Path FSNode::getPathInArchive() const {
	return Path(getName(), Path::kNoSeparator);
}

Path FSNode::getPath() const {
	assert(_realNode);
	return Path(_realNode->getPath(), '\\');
}

bool FSNode::isDirectory() const {
	return _realNode && _realNode->isDirectory();
}

bool FSNode::isReadable() const {
	return _realNode && _realNode->isReadable();
}

bool FSNode::isWritable() const {
	return _realNode && _realNode->isWritable();
}

bool FSNode::isSymbolicLink() const {
	return _realNode && _realNode->isSymbolicLink();
}

void FSNode::listChildren(ArchiveMemberList &childList, const char *pattern) const {
	FSList list;
	if (!getChildren(list, kListAll, true))
		return;
	for (FSList::const_iterator it = list.begin(); it != list.end(); ++it)
		if (!pattern || it->getName().matchString(pattern, false))
			childList.push_back(ArchiveMemberPtr(new FSNode(*it)));
}

namespace {

// Whether a node can be opened for reading; says why not when it exists as the wrong thing
// or not at all. Both kinds of read stream report under the one name.
bool isReadableFile(const FSNode &file, const SharedPtr<AbstractFSNode> &node) {
	// Tested first and without a message, because the warnings below call getName(), which asserts
	// on a missing host node.
	if (!node)
		return false;
	if (!node->exists()) {
		warning("FSNode::createReadStream: '%s' does not exist", file.getName().c_str());
		return false;
	}
	if (node->isDirectory()) {
		warning("FSNode::createReadStream: '%s' is a directory", file.getName().c_str());
		return false;
	}
	return true;
}

} // End of anonymous namespace

SeekableReadStream *FSNode::createReadStream() const {
	if (!isReadableFile(*this, _realNode))
		return nullptr;
	return _realNode->createReadStream();
}

SeekableReadStream *FSNode::createReadStreamForAltStream(AltStreamType altStreamType) const {
	if (!isReadableFile(*this, _realNode))
		return nullptr;
	return _realNode->createReadStreamForAltStream(altStreamType);
}

SeekableWriteStream *FSNode::createWriteStream(bool atomic) const {
	if (!_realNode)
		return nullptr;
	if (_realNode->isDirectory()) {
		warning("FSNode::createWriteStream: '%s' is a directory", getName().c_str());
		return nullptr;
	}
	return _realNode->createWriteStream(atomic);
}

// True means that this call made the directory. An existing directory gives a warning and false,
// so a caller that only needs it to be there should test isDirectory() first.
bool FSNode::createDirectory() const {
	if (!_realNode)
		return false;
	if (!_realNode->exists())
		return _realNode->createDirectory();
	if (_realNode->isDirectory())
		warning("FSNode::createDirectory: '%s' already exists", getName().c_str());
	else
		warning("FSNode::createDirectory: '%s' is a file", getName().c_str());
	return false;
}

// ---------------------------------------------------------------------------
// FSDirectoryFile

void FSDirectoryFile::listChildren(ArchiveMemberList &childList, const char *pattern) const {
	FSList list;
	if (!_fsNode.getChildren(list, FSNode::kListAll, true))
		return;
	for (FSList::const_iterator it = list.begin(); it != list.end(); ++it)
		if (!pattern || it->getName().matchString(pattern, true))
			childList.push_back(ArchiveMemberPtr(new FSDirectoryFile(_pathInArchive.appendComponent(it->getName()), *it)));
}

// ---------------------------------------------------------------------------
// FSDirectory

FSDirectory::FSDirectory(const FSNode &node, int depth, bool flat, bool ignoreClashes, bool includeDirectories)
    : _node(node), _depth(depth), _flat(flat), _ignoreClashes(ignoreClashes), _includeDirectories(includeDirectories),
      _cached(false) {}

FSDirectory::FSDirectory(const Path &name, int depth, bool flat, bool ignoreClashes, bool includeDirectories)
    : _node(name), _depth(depth), _flat(flat), _ignoreClashes(ignoreClashes), _includeDirectories(includeDirectories),
      _cached(false) {}

// The prefix goes in front of every cached path: with prefix "x", a file "a.dat" at the top of the
// node is found as "x/a.dat" and not as "a.dat".
FSDirectory::FSDirectory(const Path &prefix, const FSNode &node, int depth, bool flat, bool ignoreClashes,
                         bool includeDirectories)
    : _node(node), _depth(depth), _flat(flat), _ignoreClashes(ignoreClashes), _includeDirectories(includeDirectories),
      _prefix(prefix), _cached(false) {}

FSDirectory::FSDirectory(const Path &prefix, const Path &name, int depth, bool flat, bool ignoreClashes,
                         bool includeDirectories)
    : _node(name), _depth(depth), _flat(flat), _ignoreClashes(ignoreClashes), _includeDirectories(includeDirectories),
      _prefix(prefix), _cached(false) {}

namespace {

String printablePath(const Path &path) {
	return toPrintable(path.toString('\\'));
}

} // End of anonymous namespace

// Depth and prefix are used only while the cache is built, so setPrefix() has no effect on the
// cached paths once this has run. A directory that cannot be listed also counts as cached: it
// stays empty and is not tried again.
void FSDirectory::ensureCached() const {
	if (_cached)
		return;
	cacheDirectoryRecursive(_node, _depth, _prefix);
	_cached = true;
}

// The cache argument is one of this object's own maps, which ensureCached() fills before the
// search. The result points into that map, so the caller must not delete it. An empty path, a node
// that is not a directory and an unknown path all give null.
FSNode *FSDirectory::lookupCache(NodeCache &cache, const Path &path) const {
	if (path.empty() || !_node.isDirectory())
		return nullptr;
	ensureCached();
	NodeCache::iterator it = cache.find(path);
	if (it == cache.end())
		return nullptr;
	return &it->_value;
}

// Depth counts levels: 1 caches the entries of the node itself, 2 also those of its
// sub-directories. A sub-directory at the last level is still recorded by name, but the call for
// its contents returns at once.
void FSDirectory::cacheDirectoryRecursive(const FSNode &node, int depth, const Path &prefix) const {
	if (depth <= 0)
		return;

	FSList list;
	node.getChildren(list, FSNode::kListAll, true);

	for (FSList::const_iterator it = list.begin(); it != list.end(); ++it) {
		const String name = it->getRealName();
		const Path lowercaseName = prefix.appendComponent(name);

		if (it->isDirectory()) {
			// In tree mode the first of two clashing sub-directories wins and the later one is
			// skipped with its contents. In flat mode both are walked, because their files land
			// under the same prefix anyway, and the clash is at most reported.
			if (!_flat && _subDirCache.contains(lowercaseName)) {
				warning("FSDirectory::cacheDirectory: name clash when building cache, ignoring sub-directory '%s'",
				        printablePath(lowercaseName).c_str());
				continue;
			}
			if (_subDirCache.contains(lowercaseName) && !_ignoreClashes)
				warning("FSDirectory::cacheDirectory: name clash when building subDirCache with subdirectory '%s'",
				        printablePath(lowercaseName).c_str());
			// A flat archive drops directory names from the keys: with no prefix, "sub/a.dat" is
			// cached as "a.dat", otherwise as "sub/a.dat".
			cacheDirectoryRecursive(*it, depth - 1, _flat ? prefix : lowercaseName);
			// Stored after the recursion, so in flat mode an outer directory replaces a nested one
			// of the same name that the call above recorded.
			_subDirCache[lowercaseName] = *it;
			_subDirNames[prefix.normalize()].push_back(name);
		} else {
			// The first file under a path wins, in the order of the walk. A later one is left out
			// of both the cache and the name list, so getChildren() and lookups agree.
			if (!_fileCache.contains(lowercaseName)) {
				_fileCache[lowercaseName] = *it;
				_fileNames[prefix.normalize()].push_back(name);
			} else if (!_ignoreClashes) {
				warning("FSDirectory::cacheDirectory: name clash when building cache, ignoring file '%s'",
				        printablePath(lowercaseName).c_str());
			}
		}
	}
}

bool FSDirectory::hasFile(const Path &path) const {
	// The cache is not refreshed, so the host node is asked again whether the file exists.
	FSNode *node = lookupCache(_fileCache, path);
	return node && node->exists();
}

bool FSDirectory::isPathDirectory(const Path &path) const {
	FSNode *node = lookupCache(_subDirCache, path);
	return node && node->isDirectory();
}

const ArchiveMemberPtr FSDirectory::getMember(const Path &path) const {
	FSNode *node = lookupCache(_fileCache, path);
	if (!node || !node->exists()) {
		warning("FSDirectory::getMember: '%s' does not exist", printablePath(path).c_str());
		return ArchiveMemberPtr();
	}
	if (node->isDirectory()) {
		warning("FSDirectory::getMember: '%s' is a directory", printablePath(path).c_str());
		return ArchiveMemberPtr();
	}
	// The member carries the path as the caller wrote it, while members from the list functions
	// carry the cached key, so the two may differ in case.
	return ArchiveMemberPtr(new FSDirectoryFile(path, *node));
}

SeekableReadStream *FSDirectory::createReadStreamForMember(const Path &path) const {
	FSNode *node = lookupCache(_fileCache, path);
	// An unknown path gives null without a warning; a cached file that cannot be opened does warn.
	if (!node)
		return nullptr;
	debug(5, "FSDirectory::createReadStreamForMember('%s') -> '%s'", path.toString('\\').c_str(),
	      node->getPath().toString('\\').c_str());
	SeekableReadStream *stream = node->createReadStream();
	if (!stream)
		warning("FSDirectory::createReadStreamForMember: Can't create stream for file '%s'",
		        printablePath(path).c_str());
	return stream;
}

SeekableReadStream *FSDirectory::createReadStreamForMemberAltStream(const Path &path,
                                                                    AltStreamType altStreamType) const {
	FSNode *node = lookupCache(_fileCache, path);
	if (!node)
		return nullptr;
	debug(5, "FSDirectory::createReadStreamForMemberAltStream('%s', %i) -> '%s'", path.toString('\\').c_str(),
	      (int)altStreamType, node->getPath().toString('\\').c_str());
	SeekableReadStream *stream = node->createReadStreamForAltStream(altStreamType);
	if (!stream)
		debug(5, "FSDirectory::createReadStreamForMemberAltStream: Can't create stream for file '%s' alt stream type %i",
		      printablePath(path).c_str(), (int)altStreamType);
	return stream;
}

FSDirectory *FSDirectory::getSubDirectory(const Path &name, int depth, bool flat, bool ignoreClashes) {
	return getSubDirectory(Path(), name, depth, flat, ignoreClashes);
}

FSDirectory *FSDirectory::getSubDirectory(const Path &prefix, const Path &name, int depth, bool flat,
                                          bool ignoreClashes) {
	if (name.empty() || !_node.isDirectory())
		return nullptr;
	// Only directories that the cache reached can be found, so this archive's own depth limits the
	// search. The new archive shares no cache with this one: it reads its tree again on first use,
	// to the depth given here.
	FSNode *node = lookupCache(_subDirCache, name);
	if (!node)
		return nullptr;
	return new FSDirectory(prefix, *node, depth, flat, ignoreClashes, false);
}

int FSDirectory::listMembers(ArchiveMemberList &list) const {
	if (!_node.isDirectory())
		return 0;
	ensureCached();
	int count = 0;
	for (NodeCache::const_iterator it = _fileCache.begin(); it != _fileCache.end(); ++it) {
		list.push_back(ArchiveMemberPtr(new FSDirectoryFile(it->_key, it->_value)));
		++count;
	}
	if (_includeDirectories) {
		for (NodeCache::const_iterator it = _subDirCache.begin(); it != _subDirCache.end(); ++it) {
			list.push_back(ArchiveMemberPtr(new FSDirectoryFile(it->_key, it->_value)));
			++count;
		}
	}
	return count;
}

int FSDirectory::listMatchingMembers(ArchiveMemberList &list, const Path &pattern, bool spanSeparators) const {
	if (!_node.isDirectory())
		return 0;
	ensureCached();
	const String patternText = pattern.toString('/');

	// With spanSeparators the path is compared as a single text joined by '/', so a wildcard can
	// reach across directories; otherwise the comparison is left to Path::matchPattern.
	auto matches = [&](const Path &path) {
		if (spanSeparators)
			return path.toString('/').matchString(patternText, true, nullptr);
		return path.matchPattern(pattern);
	};

	int count = 0;
	for (NodeCache::const_iterator it = _fileCache.begin(); it != _fileCache.end(); ++it) {
		if (matches(it->_key)) {
			list.push_back(ArchiveMemberPtr(new FSDirectoryFile(it->_key, it->_value)));
			++count;
		}
	}
	if (_includeDirectories) {
		for (NodeCache::const_iterator it = _subDirCache.begin(); it != _subDirCache.end(); ++it) {
			if (matches(it->_key)) {
				list.push_back(ArchiveMemberPtr(new FSDirectoryFile(it->_key, it->_value)));
				++count;
			}
		}
	}
	return count;
}

// False can mean an unknown directory, an empty one or one with nothing of the wanted kind, since
// only added names count. The path must include the prefix, and list is not cleared.
bool FSDirectory::getChildren(const Path &path, Array<String> &list, ListMode mode, bool hidden) const {
	if (!_node.isDirectory())
		return false;
	ensureCached();
	// The name lists were stored under normalized paths, so the key has to be normalized as well.
	const Path key = path.normalize();
	bool added = false;

	auto appendNames = [&](const NameCache &names) {
		NameCache::const_iterator it = names.find(key);
		if (it == names.end())
			return;
		for (uint32 i = 0; i < it->_value.size(); ++i) {
			const String &name = it->_value[i];
			if (!hidden && name.firstChar() == '.')
				continue;
			list.push_back(name);
			added = true;
		}
	};
	if (mode == kListDirectoriesOnly || mode == kListAll)
		appendNames(_subDirNames);
	if (mode == kListFilesOnly || mode == kListAll)
		appendNames(_fileNames);
	return added;
}

} // End of namespace Common
