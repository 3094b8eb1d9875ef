// Debug output of the core library and its named debug channels. Messages go
// to the log watcher and the host system object, gated by the global debug
// level (which starts at -1 and is never raised here, so callers may rely on
// no visible effect) and by the channels kept in `Common::DebugManager`.
#ifndef COMMON_DEBUG_H
#define COMMON_DEBUG_H

#include "common/hashmap.h"
#include "common/list.h"
#include "common/singleton.h"
#include "common/str.h"
#include "common/types.h"

// One record of a channel table; a table ends with a record whose channel is 0.
struct DebugChannelDef {
	uint32 channel;
	const char *name;
	const char *description;
};

// The channels every new debug manager registers.
extern const DebugChannelDef gDebugChannels[];

// Messages of a level above this are dropped; at 11 every channel counts as enabled.
extern int gDebugLevel;
// When set, only channel-tagged output is shown and `debug`/`debugN` stay silent.
extern bool gDebugChannelsOnly;

namespace Common {

class DebugManager : public Singleton<DebugManager> {
public:
	struct DebugChannel {
		DebugChannel() : channel(0) {}
		DebugChannel(uint32 c, const String &n, const String &d) : name(n), description(d), channel(c) {}

		String name;
		String description;
		uint32 channel;
	};

	DebugManager();

	// False for the reserved name "all"; a duplicate name is replaced with a
	// warning; a duplicate id ends the program.
	bool addDebugChannel(uint32 channel, const String &name, const String &description);
	void addDebugChannels(const DebugChannelDef *channels);
	void addAllDebugChannels(const DebugChannelDef *channels);
	// Back to the global channels, keeping their flags.
	void removeAllDebugChannels();

	bool enableDebugChannel(const String &name);
	bool enableDebugChannel(uint32 channel);
	bool disableDebugChannel(const String &name);
	bool disableDebugChannel(uint32 channel);
	void enableAllDebugChannels();
	void disableAllDebugChannels();

	// Sorted by name, ignoring case.
	List<DebugChannel> getDebugChannels();
	bool isDebugChannelEnabled(uint32 channel, bool enforce = false);

private:
	typedef HashMap<String, DebugChannel, IgnoreCase_Hash, IgnoreCase_EqualTo> DebugChannelMap;
	typedef HashMap<uint32, bool> EnabledChannelsMap;

	DebugChannelMap _debugChannels;
	EnabledChannelsMap _debugChannelsEnabled;
};

} // End of namespace Common

#define DebugMan Common::DebugManager::instance()

// True when a message of this level would pass the level gate of `debug`.
bool debugLevelSet(int level);
// Level -1 asks for the channel's real flag regardless of the debug level.
bool debugChannelSet(int level, uint32 channel);

// Formats the message and adds a line end (when not restricted to channels).
void debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same, shown only when level <= gDebugLevel.
void debug(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// As debug, without a line end.
void debugN(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debugN(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Channel variants: the level test comes first, so a failing level never
// creates the debug manager.
void debugC(int level, uint32 debugChannel, const char *format, ...) __attribute__((format(printf, 3, 4)));
void debugCN(int level, uint32 debugChannel, const char *format, ...) __attribute__((format(printf, 3, 4)));
void debugC(uint32 debugChannel, const char *format, ...) __attribute__((format(printf, 2, 3)));
void debugCN(uint32 debugChannel, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
