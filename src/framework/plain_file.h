// Opening a plain host file by path without any message when it is missing or
// is a folder: the framework services treat an absent file as a normal case
// (no catalogue, no configuration yet) and report nothing for it.
#ifndef FRAMEWORK_PLAIN_FILE_H
#define FRAMEWORK_PLAIN_FILE_H

#include "common/path.h"
#include "common/stream.h"

namespace Common {

// A read stream over the file the path names, or null when it does not exist,
// is a folder or cannot be read. Needs the host system object.
SeekableReadStream *openPlainFile(const Path &path);

} // End of namespace Common

#endif
