// The settings store: named domains of string key/value pairs, read from and
// written to an INI-style text file, with typed getters and setters,
// registered defaults, an active game domain, and the transient and session
// domains, which live only in memory and win over the stored values. One
// process-wide instance, created on first use; the core library's random
// source asks it for "random_seed" once it exists.
//
// File form: "#" lines are comments that attach to the next section or key;
// "[name]" starts a section (letters, digits, "-" and "_"); "key = value"
// lines fill it. Lines end with LF, CR LF or CR; a UTF-8 byte order mark at
// the start is skipped.
#ifndef FRAMEWORK_CONFIG_MANAGER_H
#define FRAMEWORK_CONFIG_MANAGER_H

#include "common/array.h"
#include "common/hashmap.h"
#include "common/path.h"
#include "common/singleton.h"
#include "common/str.h"

namespace Common {

class SeekableReadStream;

class ConfigManager : public Singleton<ConfigManager> {
public:
	// Keys and values with the comments written before them; keys ignore case.
	class Domain {
		typedef HashMap<String, String, IgnoreCase_Hash, IgnoreCase_EqualTo> StringMap;

	public:
		typedef StringMap::iterator iterator;
		typedef StringMap::const_iterator const_iterator;

		void setVal(const String &key, const String &value) { _entries.setVal(key, value); }
		// An absent key ends the program.
		const String &getVal(const String &key) const { return _entries.getVal(key); }
		const String &operator[](const String &key) const { return _entries.getVal(key); }
		// Empty for an absent key.
		const String &getValOrDefault(const String &key) const { return _entries.getValOrDefault(key); }
		bool contains(const String &key) const { return _entries.contains(key); }
		void erase(const String &key) { _entries.erase(key); }
		// Empties the entries; both kinds of comment stay.
		void clear() { _entries.clear(); }
		bool empty() const { return _entries.empty(); }

		iterator begin() { return _entries.begin(); }
		iterator end() { return _entries.end(); }
		const_iterator begin() const { return _entries.begin(); }
		const_iterator end() const { return _entries.end(); }

		void setDomainComment(const String &comment) { _domainComment = comment; }
		const String &getDomainComment() const { return _domainComment; }

		void setKVComment(const String &key, const String &comment) { _keyValueComments.setVal(key, comment); }
		// An absent key ends the program.
		const String &getKVComment(const String &key) const { return _keyValueComments.getVal(key); }
		bool hasKVComment(const String &key) const { return _keyValueComments.contains(key); }

	private:
		StringMap _entries;
		StringMap _keyValueComments;
		String _domainComment;
	};

	typedef HashMap<String, Domain, IgnoreCase_Hash, IgnoreCase_EqualTo> DomainMap;

	static const char *const kApplicationDomain; // "veltra", written first
	static const char *const kKeymapperDomain;   // "keymapper", written second
	static const char *const kCloudDomain;       // "cloud", written third
	static const char *const kTransientDomain;   // "__TRANSIENT", never written
	static const char *const kSessionDomain;     // "__SESSION", never written

	// Empty: no domains, no active domain, no file name.
	ConfigManager();
	~ConfigManager() override {}

	// Loading replaces every stored domain (and the transient and session
	// domains); the defaults, the active domain's name and the file name stay.
	// The host's configuration stream; without one the fallback file, and the
	// result is written back at once. Needs the host system object.
	bool loadDefaultConfigFile(const Path &fallbackFile);
	// The named plain file, else the fallback; a missing file is created by the
	// next flush.
	bool loadConfigFile(const Path &file, const Path &fallbackFile);
	bool loadFallbackConfigFile(const Path &file);
	// False, with a "Config file buggy" warning, on a malformed line.
	bool loadFromStream(SeekableReadStream &stream);
	// Writes every stored domain to the configuration file (replaced whole
	// through a temporary beside it) or to the host's configuration stream.
	void flushToDisk();

	// Lookup order: transient, session, active, application, then the default
	// or an empty text.
	const String &get(const String &key) const;
	// An empty domain name means get(key). Otherwise the session domain, the
	// named one, the application domain and the default; a name that is no
	// domain ends the program.
	const String &get(const String &key, const String &domName) const;
	// The typed getters end the program on a text that is not of the type.
	// Empty text is 0; "0x" hexadecimal and a leading "0" octal are understood.
	int getInt(const String &key, const String &domName = String()) const;
	bool getBool(const String &key, const String &domName = String()) const;
	float getFloat(const String &key, const String &domName = String()) const;
	Path getPath(const String &key, const String &domName = String()) const;

	// Transient, session, active and application domains; defaults do not count.
	bool hasKey(const String &key) const;
	bool hasKey(const String &key, const String &domName) const;
	bool hasDefault(const String &key) const;
	// Held by the transient or the session domain.
	bool isKeyTemporary(const String &key) const;

	// Without a domain: drops the key from the transient and session domains
	// and stores it in the active domain, or in the application domain.
	void set(const String &key, const String &value);
	// With one: drops the key from the session domain (unless the domain is a
	// temporary one) and stores it there; a name that is no domain ends the
	// program.
	void set(const String &key, const String &value, const String &domName);
	// set(key, value) and flushToDisk() when the value is new.
	void setAndFlush(const String &key, const String &value);
	void setInt(const String &key, int value, const String &domName = String());
	void setBool(const String &key, bool value, const String &domName = String());
	void setFloat(const String &key, float value, const String &domName = String());
	void setPath(const String &key, const Path &value, const String &domName = String());
	// From the named domain and the session domain.
	void removeKey(const String &key, const String &domName);

	void registerDefault(const String &key, const String &value);
	void registerDefault(const String &key, const char *value);
	void registerDefault(const String &key, int value);
	void registerDefault(const String &key, bool value);
	void registerDefault(const String &key, const Path &value);

	// The domain of a non-empty valid name, or null.
	Domain *getDomain(const String &domName);
	const Domain *getDomain(const String &domName) const;

	// An empty name clears it; otherwise the game domain of that name, created
	// empty when absent.
	void setActiveDomain(const String &domName);
	const String &getActiveDomainName() const { return _activeDomainName; }
	Domain *getActiveDomain() { return _activeDomain; }

	void addGameDomain(const String &domName);
	void addMiscDomain(const String &domName);
	void removeGameDomain(const String &domName);
	void removeMiscDomain(const String &domName);
	// Entries move into the domain of the new name (comments do not).
	void renameGameDomain(const String &oldName, const String &newName);
	void renameMiscDomain(const String &oldName, const String &newName);
	bool hasGameDomain(const String &domName) const;
	bool hasMiscDomain(const String &domName) const;
	const DomainMap &getGameDomains() const { return _gameDomains; }
	const DomainMap &getMiscDomains() const { return _miscDomains; }

	// Letters, digits, "-" and "_" only (the empty name passes).
	static bool isValidDomainName(const String &domName);

	// Rebuilds the process-wide instance as a fresh copy of itself.
	static void defragment();
	void copyFrom(ConfigManager &other);

private:
	bool parseStream(SeekableReadStream &stream);
	void addDomain(const String &domainName, const Domain &domain);
	String renderDomains() const;
	void renderDomain(String &out, const String &name, const Domain &domain) const;
	void renameDomain(const String &oldName, const String &newName, DomainMap &map);
	void takeActiveDomain();

	Domain _transientDomain;
	DomainMap _gameDomains;
	DomainMap _miscDomains;
	Domain _appDomain;
	Domain _defaultsDomain;
	Domain _keymapperDomain;
	Domain _sessionDomain;
	Domain _cloudDomain;
	Array<String> _domainSaveOrder;
	String _activeDomainName;
	Domain *_activeDomain;
	Path _filename;
};

} // End of namespace Common

#define ConfMan Common::ConfigManager::instance()

#endif
