// Counts the opens of the files in chosen folders, as the kernel reports them
// (inotify), so a test can prove that a path reads nothing from disk without
// any hook in the code under test. Opens are queued by the open call itself,
// so a count taken after the code returns is complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

class FileOpenWatch {
public:
    // Watches the files directly inside each folder; throws std::runtime_error
    // when the kernel refuses the watch.
    explicit FileOpenWatch(const std::vector<std::filesystem::path>& folders);
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    // Opens since the watch began or since the last call; the names of the
    // opened files are appended to `names` when given.
    std::uint64_t takeOpens(std::vector<std::string>* names = nullptr);

private:
    int fd_ = -1;
};

}  // namespace kestrin::test
