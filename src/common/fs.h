// Host file-system access: the abstract host node that a platform supplies,
// the factory that makes such nodes, the `FSNode` handle over one host file
// or directory, and `FSDirectory`, which presents a host directory tree as an
// archive whose member paths are relative to it.
#ifndef KESTRIN_COMMON_FS_H
#define KESTRIN_COMMON_FS_H

#include "common/archive.h"
#include "common/array.h"
#include "common/hashmap.h"
#include "common/path.h"
#include "common/ptr.h"
#include "common/str.h"
#include "common/ustr.h"

namespace Common {

class SeekableReadStream;
class SeekableWriteStream;
class AbstractFSNode;

class FSNode;
typedef Array<FSNode> FSList;

// A handle on one host file or directory; copies share the host node. An
// invalid node (default-constructed) answers false and null everywhere.
class FSNode : public ArchiveMember {
public:
	enum ListMode { kListFilesOnly = 1, kListDirectoriesOnly = 2, kListAll = 3 };

	FSNode();
	// Takes ownership of the host node.
	explicit FSNode(AbstractFSNode *realNode);
	// Needs the host system object: the empty path and "." give the current
	// directory, any other path the node of its host text.
	explicit FSNode(const Path &path);
	~FSNode() override {}

	bool operator<(const FSNode &node) const;

	bool exists() const;
	FSNode getChild(const String &name) const;
	bool getChildren(FSList &fslist, ListMode mode = kListDirectoriesOnly, bool hidden = true) const;
	FSNode getParent() const;

	U32String getDisplayName() const override;
	// The host name; a punycode name is returned decoded, as UTF-8.
	String getName() const override;
	String getFileName() const override;
	virtual String getRealName() const;
	Path getPathInArchive() const override;
	Path getPath() const;

	bool isDirectory() const override;
	bool isReadable() const;
	bool isWritable() const;
	// A symbolic link itself (to a folder or a file); searches that walk a
	// tree do not descend through one, so a link loop cannot trap them.
	bool isSymbolicLink() const;

	void listChildren(ArchiveMemberList &childList, const char *pattern = nullptr) const override;

	SeekableReadStream *createReadStream() const override;
	SeekableReadStream *createReadStreamForAltStream(AltStreamType altStreamType) const override;
	SeekableWriteStream *createWriteStream(bool atomic = true) const;
	bool createDirectory() const;

private:
	SharedPtr<AbstractFSNode> _realNode;
};

// The interface a host file system implements, one object per file or
// directory. Paths are host texts with the backslash as separator.
class AbstractFSNode {
public:
	virtual AbstractFSNode *getChild(const String &name) const = 0;
	// Null at a root.
	virtual AbstractFSNode *getParent() const = 0;
	virtual ~AbstractFSNode() {}
	virtual bool exists() const = 0;
	// Appends new child nodes; false when the directory cannot be listed.
	virtual bool getChildren(Array<AbstractFSNode *> &list, FSNode::ListMode mode, bool hidden) const = 0;
	virtual U32String getDisplayName() const { return U32String(getName().c_str(), kUtf8); }
	virtual String getName() const = 0;
	virtual String getPath() const = 0;
	virtual bool isDirectory() const = 0;
	virtual bool isReadable() const = 0;
	virtual bool isWritable() const = 0;
	virtual SeekableReadStream *createReadStream() = 0;
	virtual SeekableReadStream *createReadStreamForAltStream(AltStreamType altStreamType) = 0;
	virtual SeekableWriteStream *createWriteStream(bool atomic) = 0;
	virtual bool createDirectory() = 0;
	// Hosts without symbolic links keep the default.
	virtual bool isSymbolicLink() const { return false; }
};

// Makes host nodes; owned by the host system object.
class FilesystemFactory {
public:
	virtual ~FilesystemFactory() {}
	virtual AbstractFSNode *makeCurrentDirectoryFileNode() const = 0;
	// path: host text with the backslash as separator.
	virtual AbstractFSNode *makeFileNodePath(const String &path) const = 0;
};

// A member of an `FSDirectory`: its path inside the archive and its node.
class FSDirectoryFile : public ArchiveMember {
public:
	FSDirectoryFile(const Path &pathInArchive, const FSNode &fsNode) : _pathInArchive(pathInArchive), _fsNode(fsNode) {}

	SeekableReadStream *createReadStream() const override { return _fsNode.createReadStream(); }
	SeekableReadStream *createReadStreamForAltStream(AltStreamType altStreamType) const override {
		return _fsNode.createReadStreamForAltStream(altStreamType);
	}
	String getName() const override { return _fsNode.getName(); }
	Path getPathInArchive() const override { return _pathInArchive; }
	String getFileName() const override { return _fsNode.getName(); }
	U32String getDisplayName() const override { return _fsNode.getDisplayName(); }
	bool isDirectory() const override { return _fsNode.isDirectory(); }
	// Unlike FSNode::listChildren, the pattern ignores case.
	void listChildren(ArchiveMemberList &childList, const char *pattern = nullptr) const override;

private:
	Path _pathInArchive;
	FSNode _fsNode;
};

// A host directory tree as an archive. The tree is read once, at the first
// lookup, down to `depth` levels, and never refreshed.
class FSDirectory : public Archive {
public:
	FSDirectory(const FSNode &node, int depth = 1, bool flat = false, bool ignoreClashes = false,
	            bool includeDirectories = false);
	FSDirectory(const Path &name, int depth = 1, bool flat = false, bool ignoreClashes = false,
	            bool includeDirectories = false);
	FSDirectory(const Path &prefix, const FSNode &node, int depth = 1, bool flat = false, bool ignoreClashes = false,
	            bool includeDirectories = false);
	FSDirectory(const Path &prefix, const Path &name, int depth = 1, bool flat = false, bool ignoreClashes = false,
	            bool includeDirectories = false);
	~FSDirectory() override {}

	void setPrefix(const Path &prefix) { _prefix = prefix; }
	FSNode getFSNode() const { return _node; }

	// A new FSDirectory over a cached sub-directory (the caller owns it), or null.
	FSDirectory *getSubDirectory(const Path &name, int depth = 1, bool flat = false, bool ignoreClashes = false);
	FSDirectory *getSubDirectory(const Path &prefix, const Path &name, int depth = 1, bool flat = false,
	                             bool ignoreClashes = false);

	bool hasFile(const Path &path) const override;
	bool isPathDirectory(const Path &path) const override;
	int listMatchingMembers(ArchiveMemberList &list, const Path &pattern, bool spanSeparators = false) const override;
	int listMembers(ArchiveMemberList &list) const override;
	const ArchiveMemberPtr getMember(const Path &path) const override;
	SeekableReadStream *createReadStreamForMember(const Path &path) const override;
	SeekableReadStream *createReadStreamForMemberAltStream(const Path &path, AltStreamType altStreamType) const override;
	bool getChildren(const Path &path, Array<String> &list, ListMode mode = kListDirectoriesOnly,
	                 bool hidden = true) const override;

private:
	typedef HashMap<Path, FSNode, Path::IgnoreCaseAndMac_Hash, Path::IgnoreCaseAndMac_EqualTo> NodeCache;
	typedef HashMap<Path, Array<String>, Path::IgnoreCaseAndMac_Hash, Path::IgnoreCaseAndMac_EqualTo> NameCache;

	FSNode *lookupCache(NodeCache &cache, const Path &path) const;
	void cacheDirectoryRecursive(const FSNode &node, int depth, const Path &prefix) const;
	void ensureCached() const;

	FSNode _node;
	int _depth;
	bool _flat;
	bool _ignoreClashes;
	bool _includeDirectories;
	Path _prefix;
	mutable NodeCache _fileCache;
	mutable NodeCache _subDirCache;
	mutable NameCache _fileNames;
	mutable NameCache _subDirNames;
	mutable bool _cached;
};

} // End of namespace Common

#endif
