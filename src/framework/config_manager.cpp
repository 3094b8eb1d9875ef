// The settings store: lookups, domains, loading and writing the file.
#include "framework/config_manager.h"

#include "common/debug.h"
#include "common/random.h"
#include "common/stream.h"
#include "common/system.h"
#include "common/util.h"
#include "framework/plain_file.h"
#include "host/files.h"

#include <cstdlib>
#include <cstring>

namespace Common {

// Keeps settings in separate domains and answers a lookup from the first domain, in a fixed order,
// that holds the key. Loading clears the domains, collects the text section by section and hands
// each finished section to addDomain, which files it by its name or its "gameid" key. Flushing
// renders the stored domains to one text before any output is opened. _activeDomain points into
// _gameDomains, so code that replaces or erases entries there must refresh it by name. Plain
// setters change memory and leave the flush to the caller.
const char *const ConfigManager::kApplicationDomain = "veltra";
const char *const ConfigManager::kKeymapperDomain = "keymapper";
const char *const ConfigManager::kCloudDomain = "cloud";
const char *const ConfigManager::kTransientDomain = "__TRANSIENT";
const char *const ConfigManager::kSessionDomain = "__SESSION";

namespace {

// The random source's "random_seed" setting, once a manager exists.
bool lookupRandomSeed(uint32 &seed) {
	// Tested first because instance() would create the manager as a side effect of asking for a
	// seed.
	if (!ConfigManager::hasInstance())
		return false;
	const ConfigManager &config = ConfigManager::instance();
	// hasKey leaves registered defaults out, so a default alone does not fix the seed.
	if (!config.hasKey("random_seed"))
		return false;
	// A negative setting wraps: "-1" becomes 4294967295.
	seed = (uint32)config.getInt("random_seed");
	return true;
}

// A NUL is refused, which is what stops parseStream's scan at the end of a line without "]".
bool isSectionNameChar(char c) {
	return isAlnum((byte)c) || c == '-' || c == '_';
}

bool hasLineBreak(const String &text) {
	return text.contains('\n') || text.contains('\r');
}

// Whether the entry reads back as the same key with the same value. A line
// break would start a new line, "=" in a key would split it elsewhere, a
// leading "#" or "[" would make a comment or a section of the line, and white
// space around the key would be trimmed away.
bool isWritableEntry(const String &key, const String &value) {
	if (hasLineBreak(key) || hasLineBreak(value) || key.contains('='))
		return false;
	// The empty test guards both index expressions. An empty key passes: it is written as
	// "=value", which parseStream reads back as an empty key.
	if (!key.empty() && (key[0] == '#' || key[0] == '[' || isSpace((byte)key[0]) ||
	                     isSpace((byte)key[key.size() - 1])))
		return false;
	return true;
}

// Compares with case, unlike the domain maps. renderDomains therefore passes the map's own key, so
// that two spellings of one domain count as the same.
bool containsExactly(const Array<String> &names, const String &name) {
	for (const String &n : names)
		if (n == name)
			return true;
	return false;
}

} // End of anonymous namespace

ConfigManager::ConfigManager() : _activeDomain(nullptr) {
	// Installed while the instance is still being built; lookupRandomSeed answers false until
	// hasInstance() holds.
	setSeedSettingLookup(&lookupRandomSeed);
}

// References and pointers taken from the old instance, such as a text from get or a Domain from
// getDomain, dangle afterwards.
void ConfigManager::defragment() {
	ConfigManager *fresh = new ConfigManager();
	fresh->copyFrom(instance());
	delete _singleton;
	_singleton = fresh;
}

void ConfigManager::copyFrom(ConfigManager &other) {
	_transientDomain = other._transientDomain;
	_gameDomains = other._gameDomains;
	_miscDomains = other._miscDomains;
	_appDomain = other._appDomain;
	_defaultsDomain = other._defaultsDomain;
	_keymapperDomain = other._keymapperDomain;
	_sessionDomain = other._sessionDomain;
	_cloudDomain = other._cloudDomain;
	_domainSaveOrder = other._domainSaveOrder;
	_activeDomainName = other._activeDomainName;
	_filename = other._filename;
	// The other manager's pointer leads into its own map, so the active domain is looked up again
	// by name in this one.
	takeActiveDomain();
}

// The active domain by its name, created empty when absent: the stored
// domains it pointed into may have been replaced.
void ConfigManager::takeActiveDomain() {
	// A domain created here stays out of the file while it has no entries, because renderDomain
	// skips empty domains.
	_activeDomain = _activeDomainName.empty() ? nullptr : &_gameDomains[_activeDomainName];
}

// The empty name passes because setActiveDomain uses it to mean no active domain; callers that
// need a name check for that separately.
bool ConfigManager::isValidDomainName(const String &domName) {
	for (uint32 i = 0; i < domName.size(); ++i)
		if (!isSectionNameChar(domName[i]))
			return false;
	return true;
}

// ---------------------------------------------------------------------------
// Loading and writing

bool ConfigManager::loadDefaultConfigFile(const Path &fallbackFile) {
	assert(g_system);
	SeekableReadStream *stream = g_system->createConfigReadStream();
	// With no file name, flushToDisk writes to the host's stream instead of a file named by an
	// earlier loadConfigFile.
	_filename.clear();
	if (stream) {
		const bool loaded = loadFromStream(*stream);
		delete stream;
		return loaded;
	}
	if (!loadFallbackConfigFile(fallbackFile))
		debug("Default configuration file missing, creating a new one");
	flushToDisk();
	return true;
}

// False means that the file opened but held a malformed line; a missing file gives true, with or
// without a fallback.
bool ConfigManager::loadConfigFile(const Path &file, const Path &fallbackFile) {
	// Kept whether or not the file opens, so that later flushes go to this path.
	_filename = file;
	if (SeekableReadStream *stream = openPlainFile(file)) {
		debug("Using configuration file: %s", file.toString('\\').c_str());
		const bool loaded = loadFromStream(*stream);
		delete stream;
		return loaded;
	}
	if (!loadFallbackConfigFile(fallbackFile))
		debug("Creating configuration file: %s", file.toString('\\').c_str());
	return true;
}

// The result tells whether the file opened, not whether it parsed.
bool ConfigManager::loadFallbackConfigFile(const Path &file) {
	if (file.empty())
		return false;
	SeekableReadStream *stream = openPlainFile(file);
	if (!stream)
		return false;
	debug("Using initial configuration file: %s", file.toString('\\').c_str());
	loadFromStream(*stream);
	delete stream;
	return true;
}

bool ConfigManager::loadFromStream(SeekableReadStream &stream) {
	_appDomain.clear();
	_gameDomains.clear();
	_miscDomains.clear();
	_transientDomain.clear();
	_domainSaveOrder.clear();
	_sessionDomain.clear();
	_keymapperDomain.clear();
	_cloudDomain.clear();

	const bool loaded = parseStream(stream);
	// Needed after a failed parse too: clearing _gameDomains has left _activeDomain pointing at an
	// entry that is gone.
	takeActiveDomain();
	return loaded;
}

// Gathers one section in domain and passes it on when the next header or the end of the text
// arrives. A malformed line stops the parse: sections already passed on stay, the one being
// gathered is dropped.
bool ConfigManager::parseStream(SeekableReadStream &stream) {
	String domainName;
	Domain domain;
	String comment;
	int lineNumber = 0;

	while (!stream.eos() && !stream.err()) {
		++lineNumber;
		String line = stream.readLine(true);
		// With the mark left in, a first line "[veltra]" would not begin with "[" and would be
		// rejected as a pair outside a domain.
		if (lineNumber == 1 && line.size() >= 3 && (byte)line[0] == 0xEF && (byte)line[1] == 0xBB &&
		    (byte)line[2] == 0xBF)
			line.erase(0, 3);

		// Comment lines pile up until a section or key takes them; blank lines in between do not
		// break the pile.
		if (!line.empty() && line[0] == '#') {
			comment += line;
			comment += "\n";
		} else if (!line.empty() && line[0] == '[') {
			const char *name = line.c_str() + 1;
			const char *end = name;
			while (isSectionNameChar(*end))
				++end;
			if (*end == '\0') {
				warning("Config file buggy: missing ] in line %d", lineNumber);
				return false;
			}
			if (*end != ']') {
				warning("Config file buggy: Invalid character '%c' occurred in section name in line %d", *end,
				        lineNumber);
				return false;
			}
			// At the first header domainName is still empty, and addDomain ignores the call.
			addDomain(domainName, domain);
			// Text after the "]" is ignored. "[]" gives an empty name, so a key line after it
			// fails as standing outside a domain.
			domainName = String(name, end);
			domain = Domain();
			domain.setDomainComment(comment);
			comment.clear();
		} else {
			const char *text = line.c_str();
			while (isSpace((byte)*text))
				++text;
			if (*text == '\0')
				continue;
			if (domainName.empty()) {
				warning("Config file buggy: Key/value pair found outside a domain in line %d", lineNumber);
				return false;
			}
			// The first "=" splits the line, so a value may hold more of them: "a = b=c" gives key
			// "a" and value "b=c".
			const char *equals = strchr(text, '=');
			if (!equals) {
				warning("Config file buggy: Junk found in line %d: '%s'", lineNumber, text);
				return false;
			}
			String key(text, equals);
			String value(equals + 1);
			key.trim();
			value.trim();
			domain.setVal(key, value);
			// Stored even when empty, so a repeated key takes the comment of its last line along
			// with the value of that line.
			domain.setKVComment(key, comment);
			comment.clear();
		}
	}
	// The last section has no header after it to pass it on.
	addDomain(domainName, domain);
	return true;
}

// The reserved names are tested before "gameid", so that key cannot turn one of them into a game
// domain. A repeated section replaces the earlier one whole; the two are not merged.
void ConfigManager::addDomain(const String &domainName, const Domain &domain) {
	if (domainName.empty())
		return;
	if (domainName == kApplicationDomain) {
		_appDomain = domain;
	} else if (domainName == kKeymapperDomain) {
		_keymapperDomain = domain;
	} else if (domainName == kCloudDomain) {
		_cloudDomain = domain;
	} else if (domain.contains("gameid")) {
		if (_gameDomains.contains(domainName))
			warning("Game domain %s already exists in ConfigManager", domainName.c_str());
		_gameDomains[domainName] = domain;
		// A repeated section puts its name in the order twice, which renderDomains allows for.
		_domainSaveOrder.push_back(domainName);
		// A misc section of the same name read earlier gives way; otherwise both would be written
		// under one name.
		_miscDomains.erase(domainName);
	} else {
		if (_miscDomains.contains(domainName))
			warning("Misc domain %s already exists in ConfigManager", domainName.c_str());
		_miscDomains[domainName] = domain;
	}
}

void ConfigManager::flushToDisk() {
	const String text = renderDomains();
	if (_filename.empty()) {
		assert(g_system);
		WriteStream *stream = g_system->createConfigWriteStream();
		// Without a write stream the changes remain in memory.
		if (!stream)
			return;
		stream->writeString(text);
		delete stream;
		return;
	}
	// Never in place: a crash while writing must not lose the old file.
	const std::string target(_filename.toString('/').c_str());
	if (kestrin::replaceFileContents(target, std::string_view(text.c_str(), text.size())) !=
	    kestrin::ReplaceResult::Replaced)
		warning("Unable to write configuration file: %s", _filename.toString('\\').c_str());
}

// Registered defaults are not rendered, so they do not turn into stored settings.
String ConfigManager::renderDomains() const {
	String out;
	renderDomain(out, kApplicationDomain, _appDomain);
	renderDomain(out, kKeymapperDomain, _keymapperDomain);
	renderDomain(out, kCloudDomain, _cloudDomain);
	for (DomainMap::const_iterator it = _miscDomains.begin(); it != _miscDomains.end(); ++it)
		renderDomain(out, it->_key, it->_value);

	// The save order first, then game domains it misses. A domain is written
	// once even when its name stands in the order twice.
	Array<String> written;
	for (const String &name : _domainSaveOrder) {
		// Removing or renaming a game domain leaves its old name in the order; such names find
		// nothing here and are skipped.
		DomainMap::const_iterator it = _gameDomains.find(name);
		if (it == _gameDomains.end() || containsExactly(written, it->_key))
			continue;
		written.push_back(it->_key);
		renderDomain(out, name, it->_value);
	}
	// Picks up domains that never entered the order, such as those created by setActiveDomain or
	// by a rename.
	for (DomainMap::const_iterator it = _gameDomains.begin(); it != _gameDomains.end(); ++it)
		if (!containsExactly(written, it->_key))
			renderDomain(out, it->_key, it->_value);
	return out;
}

void ConfigManager::renderDomain(String &out, const String &name, const Domain &domain) const {
	if (domain.empty() || domain.contains("id_came_from_command_line"))
		return;
	out += domain.getDomainComment();
	out += "[";
	out += name;
	out += "]\n";
	for (Domain::const_iterator it = domain.begin(); it != domain.end(); ++it) {
		const String &key = it->_key;
		const String &value = it->_value;
		// A key set to empty text is therefore absent after the next load, and lookups fall
		// through to a later domain or the default.
		if (value.empty())
			continue;
		if (!isWritableEntry(key, value)) {
			warning("Configuration key '%s' of domain '%s' cannot be written back as it is; leaving it out",
			        key.c_str(), name.c_str());
			continue;
		}
		// Keys set by code have no comment, and getKVComment would end the program for them. A
		// stored comment already ends in a line break.
		if (domain.hasKVComment(key))
			out += domain.getKVComment(key);
		out += key;
		out += "=";
		out += value;
		out += "\n";
	}
	out += "\n";
}

// ---------------------------------------------------------------------------
// Lookups

const String &ConfigManager::get(const String &key) const {
	// Presence decides, not content: an empty text in an earlier domain hides a value in a later
	// one. The contains test must come first, since indexing an absent key ends the program.
	if (_transientDomain.contains(key))
		return _transientDomain[key];
	if (_sessionDomain.contains(key))
		return _sessionDomain[key];
	if (_activeDomain && _activeDomain->contains(key))
		return (*_activeDomain)[key];
	if (_appDomain.contains(key))
		return _appDomain[key];
	return _defaultsDomain.getValOrDefault(key);
}

const String &ConfigManager::get(const String &key, const String &domName) const {
	if (domName.empty())
		return get(key);
	// The transient domain is not consulted on this path unless it is the one named, unlike in
	// get(key).
	if (_sessionDomain.contains(key))
		return _sessionDomain[key];
	const Domain *domain = getDomain(domName);
	if (!domain)
		error("ConfigManager::get(%s,%s) called on non-existent domain", key.c_str(), domName.c_str());
	if (domain->contains(key))
		return (*domain)[key];
	if (_appDomain.contains(key))
		return _appDomain[key];
	return _defaultsDomain.getValOrDefault(key);
}

int ConfigManager::getInt(const String &key, const String &domName) const {
	const String &value = get(key, domName);
	if (value.empty())
		return 0;
	char *end;
	const long number = strtol(value.c_str(), &end, 0);
	// end stays at the start when no number was read. Text after a number is ignored, so "12px"
	// gives 12.
	if (end == value.c_str())
		error("ConfigManager::getInt(%s,%s): '%s' is not a valid integer", key.c_str(), domName.c_str(),
		      value.c_str());
	return (int)number;
}

bool ConfigManager::getBool(const String &key, const String &domName) const {
	const String &value = get(key, domName);
	bool result;
	// Empty text has no shortcut here as it has in getInt; parseBool decides.
	if (!parseBool(value, result))
		error("ConfigManager::getBool(%s,%s): '%s' is not a valid bool", key.c_str(), domName.c_str(),
		      value.c_str());
	return result;
}

float ConfigManager::getFloat(const String &key, const String &domName) const {
	const String &value = get(key, domName);
	if (value.empty())
		return 0.0f;
	char *end;
	const float number = strtof(value.c_str(), &end);
	if (end == value.c_str())
		error("ConfigManager::getFloat(%s,%s): '%s' is not a valid float", key.c_str(), domName.c_str(),
		      value.c_str());
	return number;
}

Path ConfigManager::getPath(const String &key, const String &domName) const {
	return Path::fromConfig(get(key, domName));
}

bool ConfigManager::hasKey(const String &key) const {
	return _transientDomain.contains(key) || _sessionDomain.contains(key) ||
	       (_activeDomain && _activeDomain->contains(key)) || _appDomain.contains(key);
}

// The application domain does not count unless named, so get(key, domName) can return a stored
// value where this says false. An unknown domain gives false instead of ending the program.
bool ConfigManager::hasKey(const String &key, const String &domName) const {
	if (domName.empty())
		return hasKey(key);
	if (_sessionDomain.contains(key))
		return true;
	const Domain *domain = getDomain(domName);
	return domain && domain->contains(key);
}

bool ConfigManager::hasDefault(const String &key) const {
	return _defaultsDomain.contains(key);
}

bool ConfigManager::isKeyTemporary(const String &key) const {
	return _transientDomain.contains(key) || _sessionDomain.contains(key);
}

// ---------------------------------------------------------------------------
// Changes

void ConfigManager::set(const String &key, const String &value) {
	// Both temporary domains win in get, so a copy left there would hide the value stored below.
	_transientDomain.erase(key);
	_sessionDomain.erase(key);
	if (_activeDomain)
		_activeDomain->setVal(key, value);
	else
		_appDomain.setVal(key, value);
}

void ConfigManager::set(const String &key, const String &value, const String &domName) {
	if (domName.empty()) {
		set(key, value);
		return;
	}
	Domain *domain = getDomain(domName);
	if (!domain)
		error("ConfigManager::set(%s,%s,%s) called on non-existent domain", key.c_str(), value.c_str(),
		      domName.c_str());
	// A session copy would hide the new value from get(key, domName). When the target is itself
	// temporary, nothing else is touched.
	if (domain != &_sessionDomain && domain != &_transientDomain)
		_sessionDomain.erase(key);
	domain->setVal(key, value);
}

void ConfigManager::setAndFlush(const String &key, const String &value) {
	const bool present = hasKey(key);
	// Presence ignores defaults, so an empty value does not override a default that has no stored
	// key.
	if (value.empty() && !present)
		return;
	// Compares with the value in force, whichever domain it comes from: if the application domain
	// already supplies it, the active domain gets no copy of its own.
	if (present && get(key) == value)
		return;
	set(key, value);
	flushToDisk();
}

void ConfigManager::setInt(const String &key, int value, const String &domName) {
	set(key, String::format("%i", value), domName);
}

void ConfigManager::setBool(const String &key, bool value, const String &domName) {
	set(key, value ? "true" : "false", domName);
}

// "%f" keeps six decimals: 0.1234567 is stored as "0.123457", and 0.0000001 reads back as 0.
void ConfigManager::setFloat(const String &key, float value, const String &domName) {
	set(key, String::format("%f", value), domName);
}

void ConfigManager::setPath(const String &key, const Path &value, const String &domName) {
	set(key, value.toConfig(), domName);
}

void ConfigManager::removeKey(const String &key, const String &domName) {
	// An empty name takes the error path here, whereas get and set read it as a call without a
	// domain.
	Domain *domain = domName.empty() ? nullptr : getDomain(domName);
	if (!domain)
		error("ConfigManager::removeKey(%s, %s) called on non-existent domain", key.c_str(), domName.c_str());
	domain->erase(key);
	_sessionDomain.erase(key);
}

void ConfigManager::registerDefault(const String &key, const String &value) {
	_defaultsDomain.setVal(key, value);
}

// Without this overload a string literal would choose the bool one, because pointer to bool is a
// standard conversion and beats building a String.
void ConfigManager::registerDefault(const String &key, const char *value) {
	registerDefault(key, String(value));
}

// Defaults are held as text like stored values, so the typed getters parse both the same way.
void ConfigManager::registerDefault(const String &key, int value) {
	registerDefault(key, String::format("%i", value));
}

void ConfigManager::registerDefault(const String &key, bool value) {
	registerDefault(key, String(value ? "true" : "false"));
}

void ConfigManager::registerDefault(const String &key, const Path &value) {
	registerDefault(key, value.toConfig());
}

// ---------------------------------------------------------------------------
// Domains

ConfigManager::Domain *ConfigManager::getDomain(const String &domName) {
	// Casting const away is valid because this overload runs on a non-const manager, which owns
	// the domain found.
	return const_cast<Domain *>(static_cast<const ConfigManager *>(this)->getDomain(domName));
}

const ConfigManager::Domain *ConfigManager::getDomain(const String &domName) const {
	assert(!domName.empty());
	assert(isValidDomainName(domName));
	if (domName == kTransientDomain)
		return &_transientDomain;
	if (domName == kApplicationDomain)
		return &_appDomain;
	if (domName == kKeymapperDomain)
		return &_keymapperDomain;
	if (domName == kSessionDomain)
		return &_sessionDomain;
	if (domName == kCloudDomain)
		return &_cloudDomain;
	// Game domains are searched before misc ones, so a name present in both gives the game domain.
	DomainMap::const_iterator game = _gameDomains.find(domName);
	if (game != _gameDomains.end())
		return &game->_value;
	DomainMap::const_iterator misc = _miscDomains.find(domName);
	if (misc != _miscDomains.end())
		return &misc->_value;
	return nullptr;
}

void ConfigManager::setActiveDomain(const String &domName) {
	assert(isValidDomainName(domName));
	// The name must be set first, since takeActiveDomain resolves whatever name is stored.
	_activeDomainName = domName;
	takeActiveDomain();
}

void ConfigManager::addGameDomain(const String &domName) {
	assert(!domName.empty());
	assert(isValidDomainName(domName));
	// Indexing creates an empty domain when the name is absent and leaves an existing one as it
	// is.
	_gameDomains[domName];
	if (!containsExactly(_domainSaveOrder, domName))
		_domainSaveOrder.push_back(domName);
}

void ConfigManager::addMiscDomain(const String &domName) {
	assert(!domName.empty());
	assert(isValidDomainName(domName));
	_miscDomains[domName];
}

void ConfigManager::removeGameDomain(const String &domName) {
	assert(!domName.empty());
	assert(isValidDomainName(domName));
	// Case is ignored because the map ignores it: removing "GAME" also erases an active "game",
	// and the pointer to it would dangle.
	if (_activeDomainName.equalsIgnoreCase(domName)) {
		_activeDomainName.clear();
		_activeDomain = nullptr;
	}
	// The name keeps its place in the save order, so a domain added again under the same spelling
	// is written where it stood before.
	_gameDomains.erase(domName);
}

void ConfigManager::removeMiscDomain(const String &domName) {
	assert(!domName.empty());
	assert(isValidDomainName(domName));
	_miscDomains.erase(domName);
}

void ConfigManager::renameGameDomain(const String &oldName, const String &newName) {
	renameDomain(oldName, newName, _gameDomains);
	// The rename erased the entry that _activeDomain pointed to, so the pointer must follow the
	// new name.
	if (oldName != newName && _activeDomainName.equalsIgnoreCase(oldName)) {
		_activeDomainName = newName;
		takeActiveDomain();
	}
}

void ConfigManager::renameMiscDomain(const String &oldName, const String &newName) {
	renameDomain(oldName, newName, _miscDomains);
}

void ConfigManager::renameDomain(const String &oldName, const String &newName, DomainMap &map) {
	assert(!oldName.empty() && isValidDomainName(oldName));
	assert(!newName.empty() && isValidDomainName(newName));
	if (oldName == newName)
		return;
	// The old entries are taken out first: names that differ only in case
	// name the same domain, which must not be erased after the copy.
	Domain old;
	DomainMap::iterator found = map.find(oldName);
	if (found != map.end()) {
		// Copied before the erase, which destroys the entry that found refers to.
		old = found->_value;
		map.erase(found);
	}
	// An existing target is merged into, and moved values win over its own. When the old name is
	// absent, an empty domain of the new name is still created.
	Domain &target = map[newName];
	for (Domain::const_iterator it = old.begin(); it != old.end(); ++it)
		target.setVal(it->_key, it->_value);
}

bool ConfigManager::hasGameDomain(const String &domName) const {
	assert(!domName.empty());
	// An invalid name gives false here, where getDomain would fail its assertion.
	return isValidDomainName(domName) && _gameDomains.contains(domName);
}

bool ConfigManager::hasMiscDomain(const String &domName) const {
	assert(!domName.empty());
	return isValidDomainName(domName) && _miscDomains.contains(domName);
}

} // End of namespace Common
