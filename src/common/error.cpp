// Texts of the error codes and their descriptions.

#include "common/error.h"

#include "common/translation.h"

namespace Common {

// Turns an error code into a fixed English literal, to which the two Error methods add the
// optional description, one in plain form and one with both parts translated. The literals have
// static storage, so callers must not free the result. They are also the input to
// translateMessage, so rewording one changes what is asked for there.
const char *errorToString(ErrorCode errorCode) {
	switch (errorCode) {
	case kNoError:
		return "No error";
	case kNoGameDataFoundError:
		return "Game data not found";
	case kUnsupportedGameidError:
		return "Game id not supported";
	case kUnsupportedColorMode:
		return "Unsupported color mode";
	case kAudioDeviceInitFailed:
		return "Audio device initialization failed";
	case kReadPermissionDenied:
		return "Read permission denied";
	case kWritePermissionDenied:
		return "Write permission denied";
	case kPathDoesNotExist:
		return "Path does not exist";
	case kPathNotDirectory:
		return "Path not a directory";
	case kPathNotFile:
		return "Path not a file";
	case kCreatingFileFailed:
		return "Cannot create file";
	case kReadingFailed:
		return "Reading data failed";
	case kWritingFailed:
		return "Writing data failed";
	case kEnginePluginNotFound:
	case kEngineNotFound:
		return "Could not find suitable engine plugin";
	case kEnginePluginNotSupportSaves:
		return "Engine plugin does not support saved games";
	case kUserCanceled:
		return "User canceled";
	default:
		return "Unknown error";
	}
}

String Error::getDesc() const {
	if (_desc.empty())
		return errorToString(_code);
	// For kPathNotFile with the description "a.dat" this gives "Path not a file (a.dat)".
	return String::format("%s (%s)", errorToString(_code), _desc.c_str());
}

U32String Error::getTranslatedDesc() const {
	U32String text = translateMessage(errorToString(_code));
	if (_desc.empty())
		return text;
	// Each part is translated by itself before joining, since the joined text varies with the
	// description.
	U32String desc = translateMessage(_desc);
	U32String fmt(U"%S (%S)");
	return U32String::formatInternal(&fmt, text.c_str(), desc.c_str());
}

} // End of namespace Common
