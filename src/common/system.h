// The host system object: the abstract interface through which the core and
// graphics libraries reach the host platform (modes, overlay, mouse, time,
// mutexes, logging, clipboard, configuration streams, the managers a backend
// provides). This program never creates one, so `g_system` stays null and
// every core-library path that would call it is skipped or unusable.
#ifndef COMMON_SYSTEM_H
#define COMMON_SYSTEM_H

#include "common/array.h"
#include "common/fatal.h"
#include "common/hashmap.h"
#include "common/path.h"
#include "common/str.h"
#include "common/types.h"
#include "common/ustr.h"

namespace Graphics {
struct Mode;
} // namespace Graphics

namespace GUI {
class GuiObject;
} // namespace GUI

namespace Common {
class MutexInternal;
class SearchSet;
class SeekableReadStream;
class WriteStream;
class FilesystemFactory;
class Keymap;
class KeymapperDefaultBindings;
class HardwareInputSet;
struct Rect;

// The managers a backend creates and the system object owns. Only their
// lifetime matters to the core library.
class AudioCDManager {
public:
	virtual ~AudioCDManager() {}
};
class EventManager {
public:
	virtual ~EventManager() {}
};
class TimerManager {
public:
	virtual ~TimerManager() {}
};
class SaveFileManager {
public:
	virtual ~SaveFileManager() {}
};
class TaskbarManager {
public:
	virtual ~TaskbarManager() {}
};
class TextToSpeechManager {
public:
	virtual ~TextToSpeechManager() {}
};
class DialogManager {
public:
	virtual ~DialogManager() {}
};
class PrintingManager {
public:
	virtual ~PrintingManager() {}
};
class DLCStore {
public:
	virtual ~DLCStore() {}
};

// Screen rotation in degrees: 0, 90, 180 or 270.
enum RotationMode { kRotationNormal = 0, kRotation90 = 90, kRotation180 = 180, kRotation270 = 270 };
} // namespace Common

// A calendar record as the host fills it.
struct TimeDate {
	int tm_sec;  // 0-59
	int tm_min;  // 0-59
	int tm_hour; // 0-23
	int tm_mday; // 1-31
	int tm_mon;  // 0-11
	int tm_year; // years since 1900
	int tm_wday; // 0-6, Sunday first
};

class OSystem : Common::NonCopyable {
public:
	// One graphics or stretch mode; a table ends with a record whose name is null.
	struct GraphicsMode {
		const char *name;
		const char *description;
		int id;
	};

	enum Feature {
		kFeatureCpuSSE2 = 28,
		kFeatureCpuAVX2 = 30
	};

	enum Task { kLocalServer = 0, kCloudDownload = 1, kDataPackDownload = 2 };

	enum TransactionError { kTransactionSuccess = 0 };

	OSystem();
	virtual ~OSystem();

	virtual void init() {}
	// Requires the four essential managers (the program ends otherwise),
	// then marks the backend initialised.
	virtual void initBackend();
	virtual void engineInit() {}
	virtual void engineDone() {}
	virtual void taskStarted(Task) {}
	virtual void taskFinished(Task) {}
	virtual void updateStartSettings(const Common::String &executable, Common::String &command,
	                                 Common::HashMap<Common::String, Common::String, Common::IgnoreCase_Hash,
	                                                 Common::IgnoreCase_EqualTo> &settings,
	                                 Common::Array<Common::String> &additionalArgs);

	virtual bool hasFeature(Feature) { return false; }
	virtual void setFeatureState(Feature, bool) {}
	virtual bool getFeatureState(Feature) { return false; }

	virtual const GraphicsMode *getSupportedGraphicsModes() const;
	virtual int getDefaultGraphicsMode() const { return 0; }
	virtual bool setGraphicsMode(int mode, uint flags = 0) { (void)flags; return mode == 0; }
	bool setGraphicsMode(const char *name);
	virtual int getGraphicsMode() const { return 0; }
	virtual Common::Array<uint> getSupportedAntiAliasingLevels() const { return Common::Array<uint>(); }
	virtual int getOpenGLType() const { return 0; }
	virtual void *getOpenGLProcAddress(const char *) const { return nullptr; }
	virtual bool setShader(const Common::Path &) { return false; }
	virtual const GraphicsMode *getSupportedStretchModes() const;
	virtual int getDefaultStretchMode() const { return 0; }
	virtual bool setStretchMode(int) { return false; }
	bool setStretchMode(const char *name);
	virtual int getStretchMode() const { return 0; }
	virtual Common::RotationMode setRotationMode(Common::RotationMode) { return Common::kRotationNormal; }
	Common::RotationMode setRotationMode(int rotation);
	virtual uint getDefaultScaler() const { return 0; }
	virtual uint getDefaultScaleFactor() const { return 1; }
	virtual bool setScaler(uint, int) { return false; }
	virtual bool setScaler(const char *, int) { return false; }
	virtual uint getScaler() const { return 0; }
	virtual uint getScaleFactor() const { return 1; }
	virtual void initSizeHint(const Common::Array<Graphics::Mode> &) {}
	virtual int getScreenChangeID() const { return 0; }
	virtual void beginGFXTransaction() {}
	virtual TransactionError endGFXTransaction() { return kTransactionSuccess; }
	virtual float getHiDPIScreenFactor() const { return 1.0f; }
	virtual void presentBuffer() {}
	virtual void setFocusRectangle(const Common::Rect &) {}
	virtual void clearFocusRectangle() {}
	virtual void saveScreenshot() {}
	virtual int16 getOverlayPixelHeight() { return 0; }
	virtual int16 getOverlayPixelWidth() { return 0; }
	// Stores the overlay's width and height through the pointers that are
	// not null and returns the rectangle from (0, 0) of that size.
	virtual Common::Rect getSafeOverlayArea(int16 *width, int16 *height) const;
	virtual void setCursorPalette(const byte *, uint, uint) {}
	virtual bool lockMouse(bool) { return false; }
	virtual uint32 getDoubleClickTime() const { return 0; }
	// Milliseconds since the system object started.
	virtual uint32 getElapsedMillis(bool skipRecord = false) { return getMillis(skipRecord); }
	virtual void getLocalTimeDate(TimeDate &td, bool skipRecord = false) const { getTimeAndDate(td, skipRecord); }
	virtual Common::TimerManager *getTimerManager() { return _timerManager; }
	virtual Common::HardwareInputSet *getHardwareInputSet() { return nullptr; }
	virtual Common::Array<Common::Keymap *> getGlobalKeymaps() { return Common::Array<Common::Keymap *>(); }
	virtual Common::KeymapperDefaultBindings *getKeymapperDefaultBindings() { return nullptr; }
	// A new lock the caller owns and deletes.
	virtual Common::MutexInternal *makeMutex() { return createMutex(); }
	virtual void terminateHost() { quit(); }
	// Calls terminateHost, then ends the process with status 1.
	[[noreturn]] virtual void fatalError();
	virtual void setWindowCaption(const Common::U32String &) {}
	virtual Common::SaveFileManager *getSavefileManager() { return _savefileManager; }
	virtual Common::TaskbarManager *getTaskbarManager() { return _taskbarManager; }
	virtual Common::TextToSpeechManager *getTextToSpeechManager() { return _textToSpeechManager; }
	virtual Common::PrintingManager *getPrintingManager() { return _printingManager; }
	virtual Common::DialogManager *getDialogManager() { return _dialogManager; }
	virtual Common::DLCStore *getDLCStore() { return _dlcStore; }
	// Requires a factory (assertion "_fsFactory").
	virtual Common::FilesystemFactory *getFilesystemFactory();
	// Adds the working folder "." one priority below the given one.
	virtual void addSysArchivesToSearchSet(Common::SearchSet &s, int priority = 0);
	virtual Common::SeekableReadStream *createConfigReadStream();
	virtual Common::WriteStream *createConfigWriteStream();
	virtual Common::Path getDefaultConfigFileName();
	virtual Common::Path getDefaultLogFileName() { return Common::Path(); }
	virtual void registerDefaultSettings(const Common::String &) const {}
	virtual GUI::GuiObject *buildBackendOptionsWidget(GUI::GuiObject *, const Common::String &,
	                                                  const Common::String &) const {
		return nullptr;
	}
	virtual bool buildHelpDialogData() { return false; }
	virtual void applyBackendSettings() {}
	// Writes a message to the host's console or log.
	virtual void emitLogMessage(LogMessageType::Type type, const char *message) { logMessage(type, message); }
	// Shows a message to the user; the base host shows nothing.
	virtual void messageBox(LogMessageType::Type type, const char *message);
	virtual bool displayLogFile() { return false; }
	virtual bool hasTextInClipboard() { return !_clipboard.empty(); }
	virtual Common::U32String getTextFromClipboard() { return _clipboard; }
	virtual bool setTextInClipboard(const Common::U32String &text);
	virtual bool openUrl(const Common::String &) { return false; }
	virtual Common::String getSystemLanguage() const;
	virtual bool isConnectionLimited();

	// Clears the initialised flag, releases the core library's shared
	// resources and deletes the object.
	void destroy();
	bool backendInitialized() const { return _backendInitialized; }

	// The host's primitive hooks. The operations above (emitLogMessage,
	// getLocalTimeDate, getElapsedMillis, makeMutex, terminateHost) reach the
	// host through them unless a backend overrides those directly.
	virtual void logMessage(LogMessageType::Type type, const char *message) = 0;
	virtual void getTimeAndDate(TimeDate &td, bool skipRecord = false) const = 0;
	virtual uint32 getMillis(bool skipRecord = false) = 0;
	virtual Common::MutexInternal *createMutex() = 0;
	virtual void quit() = 0;

protected:
	Common::AudioCDManager *_audiocdManager;
	Common::EventManager *_eventManager;
	Common::TimerManager *_timerManager;
	Common::SaveFileManager *_savefileManager;
	Common::TaskbarManager *_taskbarManager;
	Common::TextToSpeechManager *_textToSpeechManager;
	Common::DialogManager *_dialogManager;
	Common::FilesystemFactory *_fsFactory;
	Common::PrintingManager *_printingManager;
	Common::DLCStore *_dlcStore;
	Common::U32String _clipboard;
	bool _backendInitialized;
};

extern OSystem *g_system;

#endif
