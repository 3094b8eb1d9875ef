// The player log: while a player run lasts, every line the program writes to
// the standard output and error also goes into the log file, with the user's
// data and home folders masked; the log starts with a "date: " line and keeps
// the run before as one "-previous" copy. Notices about unsupported features
// reach it once per distinct text through diagnosticNoticeSink.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/diagnostic_notice.h"

namespace kestrin {

class VornPlayerLog {
public:
    // Rotates and opens the log and redirects both console streams through
    // it; every failure only costs the log.
    VornPlayerLog();
    // While installed, diagnosticNoticeSink points at noticeToLog.
    // Gives the console streams back and writes their unfinished lines.
    ~VornPlayerLog();

    VornPlayerLog(const VornPlayerLog&) = delete;
    VornPlayerLog& operator=(const VornPlayerLog&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Creates the log's folder, moves an existing log to its "-previous" copy and
// opens `file` on the log path. Throws what the file-system calls throw; when
// something other than a file stands at the log path, or the move fails,
// `file` stays closed.
void vornOpenLog(std::ofstream& file);

// The "-previous" copy beside a log: stem + "-previous" + extension.
std::filesystem::path vornPreviousLogFile(const std::filesystem::path& log);

void noticeToLog(const std::string& text);

}  // namespace kestrin
