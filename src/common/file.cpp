// Opening files through archives and the search set, and writing host files
// (creating their folders on request) through the host file-system layer.
#include "common/file.h"

#include "common/archive.h"
#include "common/debug.h"
#include "common/fatal.h"
#include "common/fs.h"
#include "common/system.h"

namespace Common {

// ---------------------------------------------------------------------------
// File

File::File() : _handle(nullptr) {}

File::~File() {
	close();
}

bool File::open(const Path &filename) {
	return open(filename, SearchMan);
}

// The result depends on the last call, which also receives a null stream when both lookups fail
// and then reports the failure.
bool File::open(const Path &filename, Archive &archive) {
	assert(!filename.empty());
	assert(!_handle);

	SeekableReadStream *stream = archive.createReadStreamForMember(filename);
	if (stream) {
		debug(8, "Opening hashed: %s", filename.toString('/').c_str());
	} else {
		// Second attempt with a dot added, so "DATA" can also be found as "DATA."; the recorded
		// name stays the one asked for.
		stream = archive.createReadStreamForMember(filename.append(".", '/'));
		if (stream)
			debug(8, "Opening hashed: %s.", filename.toString('/').c_str());
	}
	return open(stream, filename.toString('/'));
}

bool File::open(const FSNode &node) {
	assert(!_handle);
	if (!node.exists()) {
		warning("File::open: node does not exist");
		return false;
	}
	if (node.isDirectory()) {
		warning("File::open: '%s' is a directory", node.getPath().toString('\\').c_str());
		return false;
	}
	return open(node.createReadStream(), node.getPath().toString('\\'));
}

// Takes ownership of stream, which close deletes later. A null stream is accepted as a failed open
// and leaves _name as it was.
bool File::open(SeekableReadStream *stream, const String &name) {
	assert(!_handle);
	if (stream) {
		_handle = stream;
		_name = name;
	} else {
		debug(8, "File::open: opening '%s' failed", name.c_str());
	}
	return isOpen();
}

// Tries the same two spellings as open, but only in the global search set, so it does not answer
// for an archive passed to open explicitly.
bool File::exists(const Path &filename) {
	if (SearchMan.hasFile(filename))
		return true;
	return SearchMan.hasFile(filename.append(".", '/'));
}

void File::close() {
	delete _handle;
	// The reset makes a second close harmless, as deleting null does nothing, and lets the object
	// be opened again, since the open overloads assert a null handle.
	_handle = nullptr;
}

bool File::err() const {
	// This and the forwarding methods below require an open file.
	assert(_handle);
	return _handle->err();
}

void File::clearErr() {
	assert(_handle);
	_handle->clearErr();
}

bool File::eos() const {
	assert(_handle);
	return _handle->eos();
}

int64 File::pos() const {
	assert(_handle);
	return _handle->pos();
}

int64 File::size() const {
	assert(_handle);
	return _handle->size();
}

bool File::seek(int64 offset, int whence) {
	assert(_handle);
	return _handle->seek(offset, whence);
}

uint32 File::read(void *dataPtr, uint32 dataSize) {
	assert(_handle);
	return _handle->read(dataPtr, dataSize);
}

// ---------------------------------------------------------------------------
// DumpFile

DumpFile::DumpFile() : _handle(nullptr) {}

DumpFile::~DumpFile() {
	close();
}

bool DumpFile::open(const Path &filename, bool createPath) {
	assert(!filename.empty());
	assert(!_handle);

	if (createPath) {
		// Creating folders needs g_system to be set, as it is used without a test.
		FilesystemFactory *factory = g_system->getFilesystemFactory();
		const Path parent = filename.getParent();
		AbstractFSNode *parentNode = factory->makeFileNodePath(parent.toString('\\'));
		const bool parentExists = parentNode && parentNode->exists();
		// Nodes made by the factory belong to this function, and a null one counts as a missing
		// folder.
		delete parentNode;

		if (!parentExists) {
			const Array<String> components = parent.normalize().splitComponents();
			Path prefix;
			// Works from the outermost folder inwards, since a folder needs its parent: for "a/b"
			// it handles "a" first and then "a/b". A failure only warns, and the final open
			// decides the result.
			for (uint32 i = 0; i < components.size(); ++i) {
				prefix.appendInPlace(components[i], Path::kNoSeparator);
				prefix.appendInPlace("/", '/');
				const String prefixText = prefix.toString('\\');
				AbstractFSNode *node = factory->makeFileNodePath(prefixText);
				if (node && !node->exists() && !node->createDirectory())
					warning("DumpFile: unable to create directories from path prefix (%s)", prefixText.c_str());
				delete node;
			}
		}
	}
	return open(FSNode(filename));
}

bool DumpFile::open(const FSNode &node) {
	assert(!_handle);
	if (node.isDirectory()) {
		warning("DumpFile::open: FSNode is a directory");
		return false;
	}
	// The file owns this stream until close. Null means the open failed, and the object can then
	// be used for another attempt.
	_handle = node.createWriteStream(true);
	if (!_handle)
		debug(2, "File %s not found", node.getName().c_str());
	return isOpen();
}

void DumpFile::close() {
	delete _handle;
	_handle = nullptr;
}

bool DumpFile::err() const {
	assert(_handle);
	return _handle->err();
}

void DumpFile::clearErr() {
	assert(_handle);
	_handle->clearErr();
}

uint32 DumpFile::write(const void *dataPtr, uint32 dataSize) {
	assert(_handle);
	return _handle->write(dataPtr, dataSize);
}

bool DumpFile::flush() {
	assert(_handle);
	return _handle->flush();
}

int64 DumpFile::pos() const {
	// Unlike write and flush, this accepts a closed file and answers -1.
	return _handle ? _handle->pos() : -1;
}

bool DumpFile::seek(int64 offset, int whence) {
	// The cast yields null both for a closed file and for a stream that cannot seek, so the two
	// cases give false here and -1 in size.
	SeekableWriteStream *ws = dynamic_cast<SeekableWriteStream *>(_handle);
	return ws ? ws->seek(offset, whence) : false;
}

int64 DumpFile::size() const {
	SeekableWriteStream *ws = dynamic_cast<SeekableWriteStream *>(_handle);
	return ws ? ws->size() : -1;
}

} // End of namespace Common
