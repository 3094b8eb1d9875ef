// The player log: while a player run lasts, every line the program writes to
// the standard output and error also goes into the log file, with the user's
// data and home folders masked; the log starts with a "date: " line and keeps
// the run before as one "-previous" copy. Notices about unsupported features
// reach it once per distinct text through diagnosticNoticeSink.
//
// A run's log is never moved or deleted while the run lives: the run holds a
// lock on its log file, and a later run that finds the log locked keeps none.
// The run's last lines are also kept in memory (VornRunRecord), so that the
// launcher shows the failed run's own lines whatever a file of that name
// holds by then.
//
// Nothing may write to a log that is gone: the copying buffers and their lock
// live as long as the process, so a thread that still writes through one
// after the run (an X error read back while the program ends) reaches the
// console only. Lines written from other threads go through vornLogSideLine.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/diagnostic_notice.h"

namespace kestrin {

// What a player run wrote, oldest line first, each line without its line
// end and cut to a few kilobytes.
struct VornRunRecord {
    // The last lines of the error stream, where a run says why it failed;
    // the side lines (notices, X errors) are left out.
    std::vector<std::string> errorLines;
    // The last lines of both streams, side lines among them, as the log has
    // them but with the folders shown as they are.
    std::vector<std::string> lines;
    // A log file was written for the run.
    bool logKept = false;

    bool operator==(const VornRunRecord&) const = default;
};

class VornPlayerLog {
public:
    // Rotates and opens the log and redirects both console streams through
    // it; every failure only costs the log file (the record is kept all the
    // same). Only one log is kept at a time in a process: while one is
    // installed, another keeps nothing.
    VornPlayerLog();
    // While installed with a file, diagnosticNoticeSink points at noticeToLog.
    // Gives the console streams back and writes their unfinished lines.
    ~VornPlayerLog();

    VornPlayerLog(const VornPlayerLog&) = delete;
    VornPlayerLog& operator=(const VornPlayerLog&) = delete;

    // What the run has written so far, unfinished lines included.
    VornRunRecord record() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Creates the log's folder (private to the user), moves an existing log to
// its "-previous" copy and creates the log file afresh (0600), locked for
// this run. Returns the descriptor, or -1 when the log path holds anything
// but a regular file (a link is never followed), when the log there belongs
// to a run that still lives, or when the move or the creation fails. Throws
// what the folder's creation throws (a bare file name: a filesystem_error).
int vornOpenLog();

// The "-previous" copy beside a log: stem + "-previous" + extension.
std::filesystem::path vornPreviousLogFile(const std::filesystem::path& log);

void noticeToLog(const std::string& text);

// Writes one whole line (with its line end) of the program's own about the
// run's surroundings, such as an X error, on the error stream and into the
// log while one is kept; it counts as no cause of a failure. Any thread; it
// takes the log's lock, never the console stream's buffer pointer.
void vornLogSideLine(std::string_view line);

}  // namespace kestrin
