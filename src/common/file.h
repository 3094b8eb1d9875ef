// Files by name: `File` opens a read-only member through an archive (by
// default the process-wide search set) and is itself a seekable read stream;
// `DumpFile` writes a host file through a file-system node.
#ifndef KESTRIN_COMMON_FILE_H
#define KESTRIN_COMMON_FILE_H

#include "common/types.h"
#include "common/path.h"
#include "common/str.h"
#include "common/stream.h"

namespace Common {

class Archive;
class FSNode;

class File : public SeekableReadStream, public NonCopyable {
public:
	File();
	~File() override;

	// True when the search set has the path, or the path with "." appended.
	static bool exists(const Path &filename);

	virtual bool open(const Path &filename);
	// Tries the name as given, then with "." appended (names stored with a
	// trailing dot). Returns whether the file is open.
	virtual bool open(const Path &filename, Archive &archive);
	virtual bool open(const FSNode &node);
	// Adopts the stream (null leaves the file closed).
	virtual bool open(SeekableReadStream *stream, const String &name);
	virtual void close();

	bool isOpen() const { return _handle != nullptr; }
	const char *getName() const { return _name.c_str(); }

	bool err() const override;
	void clearErr() override;
	bool eos() const override;
	int64 pos() const override;
	int64 size() const override;
	bool seek(int64 offset, int whence = 0) override;
	uint32 read(void *dataPtr, uint32 dataSize) override;

protected:
	SeekableReadStream *_handle;
	String _name;
};

class DumpFile : public SeekableWriteStream, public NonCopyable {
public:
	DumpFile();
	~DumpFile() override;

	// With createPath, missing parent directories are created first.
	virtual bool open(const Path &filename, bool createPath = false);
	virtual bool open(const FSNode &node);
	virtual void close();

	bool isOpen() const { return _handle != nullptr; }

	bool err() const override;
	void clearErr() override;
	uint32 write(const void *dataPtr, uint32 dataSize) override;
	bool flush() override;
	int64 pos() const override;
	bool seek(int64 offset, int whence = 0) override;
	int64 size() const override;

protected:
	WriteStream *_handle;
};

} // End of namespace Common

#endif
