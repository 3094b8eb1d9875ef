// The host system object's shared behaviour and the global pointer to it,
// which this program never sets.
#include "common/system.h"

#include <cstdlib>

#include "common/archive.h"
#include "common/path.h"

OSystem *g_system = nullptr;

OSystem::~OSystem() {
}

void OSystem::initBackend() {
	_backendInitialized = true;
}

void OSystem::messageBox(LogMessageType::Type, const char *) {
}

void OSystem::fatalError() {
	quit();
	std::exit(1);
}

void OSystem::addSysArchivesToSearchSet(Common::SearchSet &s, int priority) {
	s.addDirectory(".", Common::Path(".", '/'), priority - 1, 1, false);
}
