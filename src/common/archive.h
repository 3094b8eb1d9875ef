// Archives: containers of named members readable as seekable streams. Holds
// the archive interface with its lazily built directory maps, archive
// members, a caching case-insensitive archive base, the prioritised search
// set and the process-wide search manager through which files are found.
#ifndef KESTRIN_COMMON_ARCHIVE_H
#define KESTRIN_COMMON_ARCHIVE_H

#include "common/array.h"
#include "common/error.h"
#include "common/hashmap.h"
#include "common/list.h"
#include "common/path.h"
#include "common/ptr.h"
#include "common/singleton.h"
#include "common/str.h"
#include "common/types.h"
#include "common/ustr.h"

namespace Common {

class FSNode;
class SeekableReadStream;

enum AltStreamType {
	kAltStreamTypeInvalid = 0,
	kAltStreamTypeMacFinderInfo = 1, // dumped with the suffix ".finfo"
	kAltStreamTypeMacResourceFork = 2 // dumped with the suffix ".rsrc"
};

class ArchiveMember {
public:
	virtual ~ArchiveMember() {}
	virtual SeekableReadStream *createReadStream() const = 0;
	virtual SeekableReadStream *createReadStreamForAltStream(AltStreamType altStreamType) const = 0;
	virtual String getName() const = 0;
	virtual Path getPathInArchive() const = 0;
	virtual String getFileName() const = 0;
	virtual bool isDirectory() const { return false; }
	virtual void listChildren(List<SharedPtr<ArchiveMember>> &childList, const char *pattern = nullptr) const;
	virtual U32String getDisplayName() const;
	virtual bool isInMacArchive() const { return false; }
};

typedef SharedPtr<ArchiveMember> ArchiveMemberPtr;
typedef List<ArchiveMemberPtr> ArchiveMemberList;

struct ArchiveMemberDetails {
	ArchiveMemberPtr arcMember;
	String arcName;

	ArchiveMemberDetails() {}
	ArchiveMemberDetails(const ArchiveMemberPtr &member, const String &name) : arcMember(member), arcName(name) {}
};
typedef List<ArchiveMemberDetails> ArchiveMemberDetailsList;

class Archive {
public:
	enum ListMode { kListFilesOnly = 1, kListDirectoriesOnly = 2, kListAll = 3 };

	Archive();
	virtual ~Archive();

	virtual bool hasFile(const Path &path) const = 0;
	// True for a directory of at least one member, and for the empty path
	// when the archive has any member.
	virtual bool isPathDirectory(const Path &path) const;
	// Without spanSeparators a wildcard never crosses a separator.
	virtual int listMatchingMembers(ArchiveMemberList &list, const Path &pattern, bool spanSeparators = false) const;
	virtual int listMembers(ArchiveMemberList &list) const = 0;
	virtual const ArchiveMemberPtr getMember(const Path &path) const = 0;
	// A new stream the caller deletes, or null.
	virtual SeekableReadStream *createReadStreamForMember(const Path &path) const = 0;
	virtual SeekableReadStream *createReadStreamForMemberAltStream(const Path &path, AltStreamType altStreamType) const;
	virtual SeekableReadStream *createReadStreamForMemberNext(const Path &path, const Archive *starts) const;
	virtual char getPathSeparator() const;
	virtual bool getChildren(const Path &path, Array<String> &list, ListMode mode = kListDirectoriesOnly,
	                         bool hidden = true) const;

	// Writes every member (and its alternate streams) below destination.
	Error dumpArchive(const Path &destination);

private:
	typedef HashMap<String, bool, IgnoreCase_Hash, IgnoreCase_EqualTo> NameSet;
	typedef HashMap<Path, NameSet, Path::IgnoreCase_Hash, Path::IgnoreCase_EqualTo> DirectoryMap;

	void prepareMaps() const;

	mutable bool _mapsBuilt;
	mutable DirectoryMap _directoryMap;
	mutable DirectoryMap _fileMap;
};

// A member named by a path inside an archive that answers for it.
class GenericArchiveMember : public ArchiveMember {
public:
	GenericArchiveMember(const Path &path, const Archive &parent);
	GenericArchiveMember(const String &pathStr, const Archive &parent);

	SeekableReadStream *createReadStream() const override;
	SeekableReadStream *createReadStreamForAltStream(AltStreamType altStreamType) const override;
	String getName() const override;
	Path getPathInArchive() const override { return _path; }
	String getFileName() const override;
	bool isDirectory() const override;
	void listChildren(ArchiveMemberList &childList, const char *pattern) const override;

private:
	const Archive &_parent;
	const Path _path;
};

// The bytes of one member as a caching archive keeps them: strongly while
// small or in use, weakly otherwise.
struct SharedArchiveContents {
	SharedArchiveContents(byte *contents, uint32 contentSize);
	explicit SharedArchiveContents(SeekableReadStream *stream);
	SharedArchiveContents();

	bool isFileMissing() const { return _missingFile; }
	bool makeStrong();
	void makeWeak();

	SharedPtr<byte> _strongRef;
	WeakPtr<byte> _weakRef;
	uint32 _contentSize;
	bool _missingFile;
	SeekableReadStream *_bypass;
};

// An archive base that reads each member whole once and hands out memory
// streams over the cached bytes. Members above the strong-cache limit stay
// cached only while some stream over them lives.
class MemcachingCaseInsensitiveArchive : public Archive {
public:
	explicit MemcachingCaseInsensitiveArchive(uint32 maxStronglyCachedSize = 16);

	SeekableReadStream *createReadStreamForMember(const Path &path) const override;
	SeekableReadStream *createReadStreamForMemberAltStream(const Path &path, AltStreamType altStreamType) const override;

	virtual Path translatePath(const Path &path) const { return path.normalize(); }
	virtual SharedArchiveContents readContentsForPath(const Path &translatedPath) const = 0;
	virtual SharedArchiveContents readContentsForPathAltStream(const Path &translatedPath,
	                                                           AltStreamType altStreamType) const;

protected:
	struct CacheKey {
		CacheKey(const Path &path, AltStreamType altStreamType) : path(path), altStreamType(altStreamType) {}
		CacheKey() : altStreamType(kAltStreamTypeInvalid) {}
		Path path;
		AltStreamType altStreamType;
	};
	struct CacheKey_EqualTo {
		bool operator()(const CacheKey &a, const CacheKey &b) const;
	};
	struct CacheKey_Hash {
		uint operator()(const CacheKey &key) const;
	};

private:
	SeekableReadStream *createReadStreamForMemberImpl(const Path &path, bool isAltStream,
	                                                  AltStreamType altStreamType) const;

	mutable HashMap<CacheKey, SharedArchiveContents, CacheKey_Hash, CacheKey_EqualTo> _cache;
	uint32 _maxStronglyCachedSize;
};

// Archives ordered by priority (highest first; equal priorities in the
// order added), each under a unique name.
class SearchSet : public Archive {
public:
	struct Node {
		int _priority;
		String _name;
		Archive *_arc;
		bool _autoFree;
		Node(int priority, const String &name, Archive *arc, bool autoFree)
		    : _priority(priority), _name(name), _arc(arc), _autoFree(autoFree) {}
	};
	typedef List<Node> ArchiveNodeList;

	SearchSet();
	~SearchSet() override;

	void add(const String &name, Archive *arch, int priority = 0, bool autoFree = true);
	void addDirectory(const String &name, const Path &directory, int priority = 0, int depth = 1, bool flat = false);
	void addDirectory(const String &name, const FSNode &directory, int priority = 0, int depth = 1, bool flat = false);
	void addDirectory(const Path &directory, int priority = 0, int depth = 1, bool flat = false);
	void addDirectory(const FSNode &directory, int priority = 0, int depth = 1, bool flat = false);
	void addSubDirectoriesMatching(const FSNode &directory, String origPattern, bool ignoreCase, int priority = 0,
	                               int depth = 1, bool flat = false);

	void remove(const String &name);
	bool hasArchive(const String &name) const;
	Archive *getArchive(const String &name) const;
	void setPriority(const String &name, int priority);
	void setIgnoreClashes(bool ignoreClashes) { _ignoreClashes = ignoreClashes; }
	bool getIgnoreClashes() const { return _ignoreClashes; }

	virtual void clear();

	bool hasFile(const Path &path) const override;
	bool isPathDirectory(const Path &path) const override;
	int listMatchingMembers(ArchiveMemberList &list, const Path &pattern, bool spanSeparators = false) const override;
	int listMatchingMembers(ArchiveMemberDetailsList &list, const Path &pattern, bool spanSeparators = false) const;
	int listMembers(ArchiveMemberList &list) const override;
	const ArchiveMemberPtr getMember(const Path &path) const override;
	const ArchiveMemberPtr getMember(const Path &path, Archive **container) const;
	SeekableReadStream *createReadStreamForMember(const Path &path) const override;
	SeekableReadStream *createReadStreamForMemberAltStream(const Path &path, AltStreamType altStreamType) const override;
	SeekableReadStream *createReadStreamForMemberNext(const Path &path, const Archive *starts) const override;
	char getPathSeparator() const override { return '/'; }
	bool getChildren(const Path &path, Array<String> &list, ListMode mode = kListDirectoriesOnly,
	                 bool hidden = true) const override;

private:
	ArchiveNodeList::iterator find(const String &name);
	ArchiveNodeList::const_iterator find(const String &name) const;
	void insert(const Node &node);

	ArchiveNodeList _list;
	bool _ignoreClashes;
};

// The process-wide search set; created on first use and never destroyed.
class SearchManager : public Singleton<SearchManager>, public SearchSet {
public:
	SearchManager();
	// Empties the set; a host system object would then add its own folders.
	void clear() override;
};

} // End of namespace Common

#define SearchMan Common::SearchManager::instance()

#endif
