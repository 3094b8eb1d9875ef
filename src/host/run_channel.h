// A game the launcher plays runs as a process of its own: the program started
// again (the same executable, /proc/self/exe) with the game folder, so that a
// run that crashes (SIGSEGV, SIGABRT) ends only itself and the launcher shows
// what happened. The run's output reaches the launcher's console line by line
// as it comes, and the launcher keeps its last lines; the run itself tells the
// launcher, through a pipe named in KESTRIN_RUN_RECORD_FD, where its log lies
// and, as it ends, its own record (which tells its cause apart from side
// lines). A run that dies before it can send that is told by its signal and
// the lines the launcher kept, and its log gets a last line saying so.
//
// The pipe's lines: "log <path>" each time the run's log opens or moves, then
// "error <line>" and "line <line>" for the record's lines, "kept <0|1>" and
// "end". Backslashes and line feeds in a value are written "\\" and "\n".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/player_log.h"

namespace kestrin {

// The variable that names the pipe to a run the launcher started.
inline constexpr const char* kVornRunRecordVariable = "KESTRIN_RUN_RECORD_FD";

// In a run the launcher started: takes the pipe the variable names (it must
// be a pipe), removes the variable, so that nothing this run starts writes
// there, and makes the standard output line-buffered, so the launcher's copy
// of it is as complete as the log if the run dies. False when there is none.
// Once a process.
bool vornOpenRunChannel();

// One line to the launcher; nothing without the pipe. Never throws.
void vornSendRunEvent(std::string_view kind, std::string_view value);

// The run's record, as it ends.
void vornSendRunRecord(const VornRunRecord& record);

// How a run the launcher started ended.
struct VornChildRun {
    bool started = false;  // the process ran at all
    int status = 0;        // its exit status, when it exited
    int signal = 0;        // the signal that ended it; 0 when it exited
    bool closePassedOn = false;  // a close signal reached this process and was passed on
    // The run's own record, or what the launcher kept of its lines; the
    // signal, when one ended it, with a last line that says so among them.
    VornRunRecord record;
};

// Runs the program again with `arguments` (arguments[0] the program's name as
// started) and waits for it, passing its output on to this process's standard
// output and error as it comes. SIGTERM, SIGINT, SIGHUP and SIGQUIT that reach
// this process meanwhile are passed on to the run. Not started (fork or exec
// failed, no /proc) is `started` false, with nothing run.
VornChildRun vornRunAsChild(const std::vector<std::string>& arguments);

// "The game stopped on signal 11 (SIGSEGV, Segmentation fault)."
std::string vornStoppedOnSignalText(int signal);

// Appends a whole line to a log that no run writes any more (a link is never
// followed, only a regular file is written). Never throws.
void vornAppendToLog(const std::filesystem::path& log, std::string_view line);

}  // namespace kestrin
