// Lookups in the translation catalogue. No catalogue is loaded in this program, so the
// lookup always falls back to the message itself.

#include "common/translation.h"

namespace Common {

U32String TranslationManager::getTranslation(const String &message) const {
	return message.decode(kUtf8);
}

} // End of namespace Common
