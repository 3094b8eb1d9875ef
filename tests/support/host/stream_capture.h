// Replaces a standard stream's buffer while it lives, so a test can read what
// the code under test printed to std::cout or std::cerr without it reaching
// the terminal; the old buffer comes back on destruction.
#pragma once

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace kestrin::test {

class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
    ~StreamCapture() { stream_.rdbuf(old_); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string text() const { return buffer_.str(); }

private:
    // Declared in this order: old_ is taken after buffer_ exists.
    std::ostream& stream_;
    std::ostringstream buffer_;
    std::streambuf* old_;
};

}  // namespace kestrin::test
