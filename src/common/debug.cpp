// Debug output and debug channels: the level and channel gates, the channel
// registry, and delivery of formatted text to the log watcher (type 3) and
// to the host system object when they exist.
#include "common/debug.h"

#include "common/fatal.h"
#include "common/system.h"

#include <cstdarg>

// Sends printf-style messages through a level gate, a channel gate or both, then formats the
// survivors and hands the text to the log watcher and the host system object. Channel state lives
// in two maps, one from name to channel record and one from id to flag, so a flag can exist
// without a registered channel. The variadic functions test their gate before they use DELIVER, so
// a dropped message costs no formatting. The starting level of -1 drops messages of level 0 and
// up, while the overloads of debug and debugN without a level ignore it.
int gDebugLevel = -1;
bool gDebugChannelsOnly = false;

const DebugChannelDef gDebugChannels[] = {
    {100001, "eventrec", "Event recorder debug level"},
    {100000, "detection", "debug messages for game detection"},
    {100002, "maingui", "debug messages for GUI"},
    {100003, "macgui", "debug messages for MacGUI"},
    {100004, "mactoolbox", "debug messages for MacToolbox"},
    {100005, "ggraphics", "debug messages for global graphics"},
    {100006, "gvideo", "debug messages for global video"},
    {100007, "gaudio", "debug messages for global audio"},
    {100008, "debugui", "Show the debug window (if available)"},
    {0, nullptr, nullptr},
};

namespace Common {

DebugManager::DebugManager() {
	addDebugChannels(gDebugChannels);
}

bool DebugManager::addDebugChannel(uint32 channel, const String &name, const String &description) {
	if (name.equalsIgnoreCase("all")) {
		warning("Debug channel 'all' is reserved for internal use");
		return false;
	}
	if (_debugChannels.contains(name))
		warning("Duplicate declaration of engine debug channel '%s'", name.c_str());

	// The registry is keyed by name, so finding a duplicate id takes a scan of the records. The
	// scan runs before the insertion and includes a record of the same name: repeating both name
	// and id ends the program, while the same name with a new id replaces the record.
	for (DebugChannelMap::const_iterator it = _debugChannels.begin(); it != _debugChannels.end(); ++it)
		if (it->_value.channel == channel)
			error("Duplicate engine debug channel id '%d' for flag '%s'", (int)channel, name.c_str());

	_debugChannels[name] = DebugChannel(channel, name, description);
	return true;
}

void DebugManager::addDebugChannels(const DebugChannelDef *channels) {
	int count = 0;
	// The record with channel 0 ends the walk, so 0 cannot serve as an id in a table, and a table
	// without that record would be read past its end.
	for (; channels[count].channel != 0; ++count)
		addDebugChannel(channels[count].channel, String(channels[count].name), String(channels[count].description));
	if (count == 0)
		warning("DebugManager::addDebugChannels(): No debug channels were added, list is empty");
}

// Replaces the registered set instead of extending it. The global channels are registered again
// first, so the ids in the given table must differ from theirs. A null table leaves just the
// global channels.
void DebugManager::addAllDebugChannels(const DebugChannelDef *channels) {
	removeAllDebugChannels();
	if (channels)
		addDebugChannels(channels);
}

void DebugManager::removeAllDebugChannels() {
	// The flags are copied first because the map is emptied on the next line.
	const EnabledChannelsMap saved = _debugChannelsEnabled;
	_debugChannelsEnabled.clear();
	// The registry must be empty before the global table is added again, or its own ids would
	// count as duplicates and end the program.
	_debugChannels.clear();
	addDebugChannels(gDebugChannels);
	for (DebugChannelMap::const_iterator it = _debugChannels.begin(); it != _debugChannels.end(); ++it) {
		EnabledChannelsMap::const_iterator flag = saved.find(it->_value.channel);
		// Flags return only for ids that are registered again, so those of other channels are
		// dropped. A channel without a saved flag gets no entry, which reads as disabled.
		if (flag != saved.end())
			_debugChannelsEnabled[it->_value.channel] = flag->_value;
	}
}

bool DebugManager::enableDebugChannel(const String &name) {
	DebugChannelMap::iterator it = _debugChannels.find(name);
	if (it == _debugChannels.end())
		return false;
	_debugChannelsEnabled[it->_value.channel] = true;
	return true;
}

bool DebugManager::disableDebugChannel(const String &name) {
	DebugChannelMap::iterator it = _debugChannels.find(name);
	if (it == _debugChannels.end())
		return false;
	_debugChannelsEnabled[it->_value.channel] = false;
	return true;
}

// Works on the id alone without consulting the registry, so it succeeds for unregistered ids too.
// A flag set early for an id outside the global table is lost at the next removeAllDebugChannels
// or addAllDebugChannels.
bool DebugManager::enableDebugChannel(uint32 channel) {
	_debugChannelsEnabled[channel] = true;
	return true;
}

bool DebugManager::disableDebugChannel(uint32 channel) {
	_debugChannelsEnabled[channel] = false;
	return true;
}

void DebugManager::enableAllDebugChannels() {
	// The calls change only the flag map, so the iterator over the registry stays valid.
	for (DebugChannelMap::const_iterator it = _debugChannels.begin(); it != _debugChannels.end(); ++it)
		enableDebugChannel(it->_value.name);
}

void DebugManager::disableAllDebugChannels() {
	for (DebugChannelMap::const_iterator it = _debugChannels.begin(); it != _debugChannels.end(); ++it)
		disableDebugChannel(it->_value.name);
}

List<DebugManager::DebugChannel> DebugManager::getDebugChannels() {
	List<DebugChannel> result;
	for (DebugChannelMap::const_iterator it = _debugChannels.begin(); it != _debugChannels.end(); ++it) {
		// Insertion into a sorted list: a handful of channels.
		List<DebugChannel>::iterator pos = result.begin();
		// Stops at the first name that does not sort before the new one. With "gaudio" and
		// "maingui" in the list, "gvideo" passes the first, stops at the second and lands between
		// them.
		while (pos != result.end() && pos->name.compareToIgnoreCase(it->_value.name) < 0)
			++pos;
		result.insert(pos, it->_value);
	}
	return result;
}

bool DebugManager::isDebugChannelEnabled(uint32 channel, bool enforce) {
	// Level 11 overrides the flags, and enforce switches that override off to get at the stored
	// flag.
	if (gDebugLevel == 11 && !enforce)
		return true;
	EnabledChannelsMap::const_iterator it = _debugChannelsEnabled.find(channel);
	return it != _debugChannelsEnabled.end() && it->_value;
}

} // End of namespace Common

bool debugLevelSet(int level) {
	return level <= gDebugLevel && !gDebugChannelsOnly;
}

bool debugChannelSet(int level, uint32 channel) {
	if (level == -1)
		return DebugMan.isDebugChannelEnabled(channel, true);
	// Comes before the level comparison, so at debug level 11 even a request of level 12 returns
	// true.
	if (gDebugLevel == 11)
		return true;
	if (level > gDebugLevel)
		return false;
	return DebugMan.isDebugChannelEnabled(channel, false);
}

namespace {

// Formats once, so both receivers get the same text, including the line end. The watcher also gets
// the level and channel, with channel 0 for untagged messages.
void deliver(int level, uint32 channel, bool lineEnd, const char *format, va_list args) {
	Common::String text = Common::String::vformat(format, args);
	if (lineEnd)
		text += '\n';
	if (Common::LogWatcher watcher = Common::getLogWatcher())
		watcher(LogMessageType::kDebug, level, channel, text.c_str());
	if (g_system)
		g_system->emitLogMessage(LogMessageType::kDebug, text.c_str());
}

bool channelPasses(int level, uint32 channel) {
	if (gDebugLevel == 11)
		return true;
	// The level test comes first so that a failing level never creates the
	// debug manager.
	return level <= gDebugLevel && DebugMan.isDebugChannelEnabled(channel);
}

} // End of anonymous namespace

// A macro because va_start must run inside the variadic function itself and name its last fixed
// parameter, so each function using it needs a parameter called format.
#define DELIVER(level, channel, lineEnd)                 \
	do {                                                 \
		va_list args;                                    \
		va_start(args, format);                          \
		deliver((level), (channel), (lineEnd), format, args); \
		va_end(args);                                    \
	} while (0)

void debug(const char *format, ...) {
	// No level test here: the message is labelled level 0 but is delivered even while gDebugLevel
	// is -1.
	if (gDebugChannelsOnly)
		return;
	DELIVER(0, 0, true);
}

void debug(int level, const char *format, ...) {
	if (level > gDebugLevel || gDebugChannelsOnly)
		return;
	DELIVER(level, 0, true);
}

void debugN(const char *format, ...) {
	if (gDebugChannelsOnly)
		return;
	DELIVER(0, 0, false);
}

void debugN(int level, const char *format, ...) {
	if (level > gDebugLevel || gDebugChannelsOnly)
		return;
	DELIVER(level, 0, false);
}

void debugC(int level, uint32 debugChannel, const char *format, ...) {
	if (!channelPasses(level, debugChannel))
		return;
	DELIVER(level, debugChannel, true);
}

void debugCN(int level, uint32 debugChannel, const char *format, ...) {
	if (!channelPasses(level, debugChannel))
		return;
	DELIVER(level, debugChannel, false);
}

void debugC(uint32 debugChannel, const char *format, ...) {
	// Without a level argument the channel flag alone decides, and at level 11 the short circuit
	// skips the manager altogether.
	if (gDebugLevel != 11 && !DebugMan.isDebugChannelEnabled(debugChannel))
		return;
	DELIVER(0, debugChannel, true);
}

void debugCN(uint32 debugChannel, const char *format, ...) {
	if (gDebugLevel != 11 && !DebugMan.isDebugChannelEnabled(debugChannel))
		return;
	DELIVER(0, debugChannel, false);
}
