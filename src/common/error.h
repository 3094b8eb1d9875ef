// Recoverable results of file and archive operations: a code from a fixed list with an
// optional extra description, turned into text on demand. Unrecoverable conditions go
// through `error` and `warning` (fatal.h) instead.

#ifndef COMMON_ERROR_H
#define COMMON_ERROR_H

#include "common/str.h"
#include "common/ustr.h"

namespace Common {

// The values are fixed; two plugin codes share one text.
enum ErrorCode : int32 {
	kNoError = 0,
	kNoGameDataFoundError = 1,
	kUnsupportedGameidError = 2,
	kUnsupportedColorMode = 3,
	kAudioDeviceInitFailed = 4,
	kReadPermissionDenied = 5,
	kWritePermissionDenied = 6,
	kPathDoesNotExist = 7,
	kPathNotDirectory = 8,
	kPathNotFile = 9,
	kCreatingFileFailed = 10,
	kReadingFailed = 11,
	kWritingFailed = 12,
	kEnginePluginNotFound = 13,
	kEngineNotFound = 14,
	kEnginePluginNotSupportSaves = 15,
	kUserCanceled = 16
};

// The fixed text of a code; "Unknown error" for a value outside the list.
const char *errorToString(ErrorCode errorCode);

class Error {
public:
	Error(ErrorCode code = kNoError) : _code(code) {}
	Error(ErrorCode code, const String &desc) : _code(code), _desc(desc) {}

	ErrorCode getCode() const { return _code; }

	// The code's text, followed by " (description)" when a description was given.
	String getDesc() const;
	// The same with both parts in the interface language (see translation.h).
	U32String getTranslatedDesc() const;

private:
	ErrorCode _code;
	String _desc;
};

} // End of namespace Common

#endif
