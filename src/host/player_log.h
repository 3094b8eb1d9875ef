// The player log: while a player run lasts, every line the program writes to
// the standard output and error also goes into the log file, with the user's
// data and home folders masked; the log starts with a "date: " line.
//
// A run writes its log as the start copy ("kestrin-start.log" beside the
// log) until it reaches play, that is until its game is found
// (vornLogPlayBegins); only then does the log of the run before become the
// "-previous" copy and the start copy the log. So a start that ends before
// any game (a mistyped folder) leaves the logs of the last two runs that
// reached play as they were, however many such starts follow; the start
// copy keeps the last of them. Notices about unsupported features reach the
// log once per distinct text through diagnosticNoticeSink.
//
// A run's log is never moved or deleted while the run lives: the run holds a
// lock on its log file, and a later run that finds it locked leaves it where
// it is. Where no log can be kept (the path is a folder, a FIFO or a link,
// never followed) or the log stays the start copy, the run says so on the
// error stream. The run's last lines are also kept in memory
// (VornRunRecord), so that the launcher shows the failed run's own lines
// whatever a file of that name holds by then.
//
// Nothing may write to a log that is gone: the copying buffers and their lock
// live as long as the process, so a thread that still writes through one
// after the run (an X error read back while the program ends) reaches the
// console only. Lines written from other threads go through vornLogSideLine.
#pragma once

#include <deque>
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
    // Where that log lies (the log or its start copy); empty when none.
    std::filesystem::path logFile = {};
    // The signal that ended the run (a run the launcher started as a
    // process of its own); 0 when it exited.
    int signal = 0;

    bool operator==(const VornRunRecord&) const = default;
};

// The last lines of a run as its record keeps them: each cut to a few
// kilobytes, without its line end; the error lines apart, side lines left
// out of them. The log and the launcher's copy of a run it started keep
// them alike.
class VornRunLines {
public:
    // One line (with or without its line end).
    void add(std::string_view text, bool error, bool side = false);
    void clear();
    // The lines so far, then the unfinished ones given (error stream's first).
    void fill(VornRunRecord& record, std::string_view unfinishedError = {},
              std::string_view unfinishedOutput = {}) const;

private:
    std::deque<std::string> lines_;
    std::deque<std::string> errorLines_;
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

// The start copy a run writes: created afresh (0600) in the log's folder
// (made private to the user), locked for this run, replacing the start copy
// of an earlier run. None, with why, when the start copy's path holds
// anything but a regular file (a link is never followed) or belongs to a run
// that still lives, or when the creation fails. Throws what the folder's
// creation throws (a bare file name: a filesystem_error).
struct VornLogOpening {
    int descriptor = -1;
    std::filesystem::path file;  // the start copy
    std::string whyNone;         // why there is none: "<path> is a folder, not a file"
};
VornLogOpening vornOpenLog();

// The run reached play (its game was found): the log before becomes the
// "-previous" copy (replacing it) and this run's start copy the log, the
// open file and its lock going with it. Where the log's path holds anything
// but a regular file, the log there belongs to a run that still lives, or a
// move fails, nothing is moved, this run's log stays its start copy, and a
// line on the error stream says so. Once a run; nothing without a log.
void vornLogPlayBegins();

// The "-previous" copy beside a log: stem + "-previous" + extension.
std::filesystem::path vornPreviousLogFile(const std::filesystem::path& log);
// The start copy beside a log: stem + "-start" + extension.
std::filesystem::path vornStartLogFile(const std::filesystem::path& log);

// What the installation report adds to the log's path for a player, empty
// when runs keep their logs there: " (is a folder, not a file: each run's
// log stays <start copy>)" or " (no log is kept: <start copy> is a FIFO, not
// a file)".
std::string vornLogFileNote();

void noticeToLog(const std::string& text);

// Writes one whole line (with its line end) of the program's own about the
// run's surroundings, such as an X error, on the error stream and into the
// log while one is kept; it counts as no cause of a failure. Any thread; it
// takes the log's lock, never the console stream's buffer pointer.
void vornLogSideLine(std::string_view line);

}  // namespace kestrin
