// The memory of lines already written, shared by every caller and guarded by
// one lock, under which the line is written too, whole: lines from two
// threads never mix.
#include "host/log_once.h"

#include <iostream>
#include <mutex>
#include <set>

namespace kestrin {

bool vornLogOnce(const std::string& line) {
    return vornLogOnce(line, [](const std::string& text) { std::cerr << text << '\n'; });
}

bool vornLogOnce(const std::string& line, void (*write)(const std::string& line)) {
    static std::mutex mutex;
    static std::set<std::string> written;
    const std::lock_guard<std::mutex> lock(mutex);
    if (written.count(line) != 0) return false;
    if (written.size() >= kVornLogOnceLimit) written.clear();
    written.insert(line);
    write(line);
    return true;
}

}  // namespace kestrin
