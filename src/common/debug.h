// Debug output of the core library. Messages go to the log watcher and the
// host system object, but only up to the global debug level, which starts at
// -1 and is never raised here, so callers may rely on no visible effect.
#ifndef COMMON_DEBUG_H
#define COMMON_DEBUG_H

// Messages of a level above this are dropped.
extern int gDebugLevel;
// When set, only channel-tagged output is shown and `debug` stays silent.
extern bool gDebugChannelsOnly;

// Formats the message and adds a line end; shown only when level <= gDebugLevel.
void debug(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Formats the message as it is, without a level test and without a line end.
void debugN(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
