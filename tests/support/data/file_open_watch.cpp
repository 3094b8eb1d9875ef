// inotify watch of folder contents, counting open events.
#include "support/data/file_open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kestrin::test {

FileOpenWatch::FileOpenWatch(const std::vector<std::filesystem::path>& folders)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
    for (const std::filesystem::path& folder : folders) {
        // Closes are watched too: the kernel merges an event into an identical
        // one at the queue's tail, and a close between two opens keeps them apart.
        if (inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) < 0) {
            const std::string why = std::strerror(errno);
            ::close(fd_);
            throw std::runtime_error("inotify_add_watch " + folder.string() + ": " + why);
        }
    }
}

FileOpenWatch::~FileOpenWatch() { ::close(fd_); }

std::uint64_t FileOpenWatch::takeOpens(std::vector<std::string>* names) {
    std::uint64_t opens = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0) throw std::runtime_error("inotify queue overflow");
            if ((event->mask & IN_OPEN) != 0) {
                ++opens;
                if (names != nullptr && event->len > 0) names->emplace_back(event->name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

}  // namespace kestrin::test
