// The host system object's default behaviour: mode tables and name lookups,
// the autorun start settings, configuration streams, clipboard and the
// global pointer, which this program never sets.
#include "common/system.h"

#include "common/archive.h"
#include "common/file.h"
#include "common/fs.h"
#include "common/rect.h"
#include "common/str-enc.h"
#include "common/stream.h"
#include "common/util.h"

#include <cstdlib>

// Supplies fallbacks for the host interface, so a backend overrides just what it supports. The
// constructor leaves the manager pointers null; a derived backend fills them in, initBackend
// checks the essential ones, and destroy deletes the object, whose destructor deletes what the
// pointers hold. Mode names are looked up in the tables the virtual getters return, and the id
// found goes to an overload that a backend can override. Both configuration streams take their
// path from getDefaultConfigFileName, so overriding that moves reading and writing together.
OSystem *g_system = nullptr;

namespace {

const OSystem::GraphicsMode kDefaultModes[] = {{"NONE", "Normal", 0}, {nullptr, nullptr, 0}};

template<class T>
void deleteOwned(T *&p) {
	delete p;
	p = nullptr;
}

} // End of anonymous namespace

OSystem::OSystem()
    : _audiocdManager(nullptr), _eventManager(nullptr), _timerManager(nullptr), _savefileManager(nullptr),
      _taskbarManager(nullptr), _textToSpeechManager(nullptr), _dialogManager(nullptr), _fsFactory(nullptr),
      _printingManager(nullptr), _dlcStore(nullptr), _backendInitialized(false) {}

// Runs after the derived backend's destructor, so a manager's destructor that calls back into the
// system gets the base versions and must not reach the pure hooks such as getMillis.
OSystem::~OSystem() {
	deleteOwned(_audiocdManager);
	deleteOwned(_eventManager);
	deleteOwned(_timerManager);
	deleteOwned(_printingManager);
	deleteOwned(_taskbarManager);
	deleteOwned(_textToSpeechManager);
	deleteOwned(_dialogManager);
	deleteOwned(_savefileManager);
	deleteOwned(_fsFactory);
	deleteOwned(_dlcStore);
}

void OSystem::initBackend() {
	if (!_audiocdManager)
		error("Backend failed to instantiate audio CD manager");
	if (!_eventManager)
		error("Backend failed to instantiate event manager");
	// Asked through the getter, so a backend that overrides getTimerManager can pass without
	// filling _timerManager; the other three members are tested directly.
	if (!getTimerManager())
		error("Backend failed to instantiate timer manager");
	if (!_savefileManager)
		error("Backend failed to instantiate savefile manager");
	_backendInitialized = true;
}

// The object must come from new, and nothing may use it after this returns.
void OSystem::destroy() {
	_backendInitialized = false;
	Common::BaseString<char>::releaseMemoryPoolMutex();
	Common::releaseCJKTables();
	delete this;
}

// A command already given wins and nothing changes. Otherwise an autorun file holding "# note" and
// "-f" adds the single argument "-f" and command stays empty; one with only comments leads to
// "auto-detect", provided the caller passed no additional arguments either.
void OSystem::updateStartSettings(const Common::String &executable, Common::String &command,
                                  Common::HashMap<Common::String, Common::String, Common::IgnoreCase_Hash,
                                                  Common::IgnoreCase_EqualTo> &settings,
                                  Common::Array<Common::String> &additionalArgs) {
	if (!command.empty())
		return;

	bool autodetect = false;
	if (executable.equalsIgnoreCase("veltra-auto")) {
		warning("Will run in autodetection mode");
		autodetect = true;
	}

	const Common::Path autorunPath("veltra-autorun");
	if (Common::File::exists(autorunPath)) {
		warning("Autorun file is detected");
		Common::File autorun;
		if (autorun.open(autorunPath)) {
			Common::String line;
			Common::String text;
			while (!autorun.eos()) {
				line = autorun.readLine(true);
				// A whole line becomes one argument, spaces included; the quotes added below serve
				// just the log text.
				if (!line.empty() && line.firstChar() != '#') {
					additionalArgs.push_back(line);
					text += "\"" + line + "\" ";
				}
			}
			if (text.empty())
				warning("Empty autorun file");
			else
				warning("Autorun command: %s", text.c_str());
			autorun.close();
		}
		// Set even when the file exists but cannot be opened.
		autodetect = true;
	}

	if (autodetect && additionalArgs.empty()) {
		warning("Running autodetection");
		command = "auto-detect";
		if (!settings.contains("path"))
			settings["path"] = ".";
	}
}

const OSystem::GraphicsMode *OSystem::getSupportedGraphicsModes() const {
	return kDefaultModes;
}

const OSystem::GraphicsMode *OSystem::getSupportedStretchModes() const {
	return kDefaultModes;
}

bool OSystem::setGraphicsMode(const char *name) {
	if (!name)
		return false;
	// "normal" is an alias caught before the table, where it stands as a description and not as a
	// name.
	if (Common::String(name).equalsIgnoreCase("normal") || Common::String(name).equalsIgnoreCase("default"))
		return setGraphicsMode(getDefaultGraphicsMode(), 0);
	for (const GraphicsMode *gm = getSupportedGraphicsModes(); gm->name; ++gm)
		if (Common::String(gm->name).equalsIgnoreCase(name))
			return setGraphicsMode(gm->id, 0);
	return false;
}

// "normal" is no alias here. The base setStretchMode(int) refuses every id, so even "none" yields
// false until a backend overrides it.
bool OSystem::setStretchMode(const char *name) {
	if (!name)
		return false;
	if (Common::String(name).equalsIgnoreCase("default"))
		return setStretchMode(getDefaultStretchMode());
	for (const GraphicsMode *sm = getSupportedStretchModes(); sm->name; ++sm)
		if (Common::String(sm->name).equalsIgnoreCase(name))
			return setStretchMode(sm->id);
	return false;
}

Common::RotationMode OSystem::setRotationMode(int rotation) {
	// The cast selects the RotationMode overload; a plain int would call this method again without
	// end.
	return setRotationMode((Common::RotationMode)Common::parseRotationMode(rotation));
}

Common::Rect OSystem::getSafeOverlayArea(int16 *width, int16 *height) const {
	OSystem *self = const_cast<OSystem *>(this);
	const int16 w = self->getOverlayPixelWidth();
	const int16 h = self->getOverlayPixelHeight();
	if (width)
		*width = w;
	if (height)
		*height = h;
	return Common::Rect(w, h);
}

void OSystem::fatalError() {
	terminateHost();
	// Keeps the noreturn promise when terminateHost comes back.
	std::exit(1);
}

Common::FilesystemFactory *OSystem::getFilesystemFactory() {
	assert(_fsFactory);
	return _fsFactory;
}

void OSystem::addSysArchivesToSearchSet(Common::SearchSet &s, int priority) {
	s.addDirectory(".", Common::Path(".", '/'), priority - 1, 1, false);
}

Common::SeekableReadStream *OSystem::createConfigReadStream() {
	Common::FSNode file(getDefaultConfigFileName());
	return file.createReadStream();
}

Common::WriteStream *OSystem::createConfigWriteStream() {
	Common::FSNode file(getDefaultConfigFileName());
	return file.createWriteStream(true);
}

Common::Path OSystem::getDefaultConfigFileName() {
	return Common::Path("veltra.ini", '/');
}

void OSystem::messageBox(LogMessageType::Type, const char *) {
}

// The text stays in this object, where getTextFromClipboard finds it. Storing an empty string also
// succeeds, after which hasTextInClipboard answers false.
bool OSystem::setTextInClipboard(const Common::U32String &text) {
	_clipboard = text;
	return true;
}

Common::String OSystem::getSystemLanguage() const {
	return "en_US";
}

bool OSystem::isConnectionLimited() {
	warning("OSystem::isConnectionLimited(): not limited by default");
	return false;
}
