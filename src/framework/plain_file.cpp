// Silent opening of plain host files.
#include "framework/plain_file.h"

#include "common/fs.h"

namespace Common {

SeekableReadStream *openPlainFile(const Path &path) {
	const FSNode node(path);
	if (!node.exists() || node.isDirectory())
		return nullptr;
	return node.createReadStream();
}

} // End of namespace Common
