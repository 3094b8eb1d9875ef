// Folder snapshots for before-and-after comparisons.
#include "support/host/folder_contents.h"

#include "support/host/scoped_env.h"

namespace kestrin::test {

std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // Directory iteration order is unspecified; the sorted map makes two snapshots comparable.
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Whatever is not a regular file gets the marker, so empty folders show up too.
        contents[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? readFileBytes(entry.path()) : std::string("<folder>");
    }
    return contents;
}

}  // namespace kestrin::test
