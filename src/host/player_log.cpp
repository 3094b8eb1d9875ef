// Player log: console copy through stream buffers, rotation and notices.
#include "host/player_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <streambuf>

#include "host/log_once.h"
#include "host/player_paths.h"
#include "host/system.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Copies every complete line written to a console stream into the log.
// It keeps no put area, so each write reaches xsputn or overflow at once.
class Tee : public std::streambuf {
public:
    Tee(std::streambuf* replaced, std::ofstream& log, std::mutex& mutex, const fs::path& localAppData,
        const fs::path& profile)
        : replaced_(replaced), log_(log), mutex_(mutex), localAppData_(localAppData), profile_(profile) {}

    ~Tee() override {
        // Runs on the main thread after the buffer was taken off its stream.
        if (log_.good()) {
            try {
                writeMasked();
            } catch (...) {
                pending_.clear();
            }
        } else {
            pending_.clear();
        }
    }

protected:
    int sync() override {
        std::lock_guard<std::mutex> lock(mutex_);
        replaced_->pubsync();
        return 0;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard<std::mutex> lock(mutex_);
        replaced_->sputn(s, n);
        if (n <= 0) {
            return 0;
        }
        const std::size_t size = static_cast<std::size_t>(n);
        std::size_t pos = 0;
        while (pos < size) {
            const void* found = std::memchr(s + pos, '\n', size - pos);
            const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - s) + 1 : size;
            pending_.append(s + pos, end - pos);
            pos = end;
            if (found) {
                if (!log_.good()) {
                    pending_.clear();
                    continue;
                }
                try {
                    writeMasked();
                } catch (...) {
                    pending_.clear();
                }
            }
        }
        return n;
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return 0;
        }
        const char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }

private:
    void writeMasked() {
        std::string line = pending_;
        pending_.clear();
        replacePath(line, localAppData_, "%LOCALAPPDATA%");
        replacePath(line, profile_, "%USERPROFILE%");
        log_.write(line.data(), static_cast<std::streamsize>(line.size()));
        log_.flush();
    }

    std::streambuf* replaced_;
    std::ofstream& log_;
    std::string pending_;
    std::mutex& mutex_;
    const fs::path& localAppData_;
    const fs::path& profile_;
};

}  // namespace

struct VornPlayerLog::Impl {
    fs::path localAppData;
    fs::path profile;
    std::ofstream file;
    std::mutex mutex;
    std::streambuf* savedOut = std::cout.rdbuf();
    std::streambuf* savedErr = std::cerr.rdbuf();
    std::unique_ptr<Tee> out;
    std::unique_ptr<Tee> err;

    Impl() {
        try {
            vornOpenLog(file);
            if (!file.is_open()) {
                return;
            }
            localAppData = vornWindowsAppData(true);
            profile = vornProfileFolder();
            out = std::make_unique<Tee>(savedOut, file, mutex, localAppData, profile);
            err = std::make_unique<Tee>(savedErr, file, mutex, localAppData, profile);
            std::cout.rdbuf(out.get());
            std::cerr.rdbuf(err.get());
            diagnosticNoticeSink = noticeToLog;
            std::tm local{};
            vornLocalTime(local, static_cast<long long>(std::time(nullptr)));
            std::cout << "date: " << std::put_time(&local, "%Y-%m-%d %H:%M:%S") << '\n';
        } catch (...) {
        }
    }

    ~Impl() {
        diagnosticNoticeSink = nullptr;
        std::cout.rdbuf(savedOut);
        std::cerr.rdbuf(savedErr);
        err.reset();
        out.reset();
        try {
            file.close();
        } catch (...) {
        }
    }
};

VornPlayerLog::VornPlayerLog() : impl_(std::make_unique<Impl>()) {}

VornPlayerLog::~VornPlayerLog() = default;

fs::path vornPreviousLogFile(const fs::path& log) {
    fs::path name = log.stem();
    name += "-previous";
    name += log.extension();
    return log.parent_path() / name;
}

void vornOpenLog(std::ofstream& file) {
    const fs::path log = vornLogFile();
    const fs::path folder = log.parent_path();
    if (folder.empty()) {
        throw fs::filesystem_error("cannot create the log folder", log,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    fs::create_directories(folder);
    const fs::path previous = vornPreviousLogFile(log);
    const fs::file_status status = fs::status(log);
    if (status.type() == fs::file_type::regular) {
        if (std::rename(log.c_str(), previous.c_str()) != 0) {
            return;
        }
    } else if (status.type() != fs::file_type::not_found) {
        return;
    }
    file.open(log, std::ios::out | std::ios::trunc | std::ios::binary);
}

void noticeToLog(const std::string& text) { vornLogOnce("Notice: " + text); }

}  // namespace kestrin
