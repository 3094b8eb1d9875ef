// The translation hook of the core library.

#include "common/translation.h"

namespace Common {

namespace {

MessageTranslator s_translator = nullptr;

} // namespace

void setMessageTranslator(MessageTranslator translator) {
	s_translator = translator;
}

U32String translateMessage(const String &message) {
	if (s_translator)
		return s_translator(message.c_str());
	return message.decode(kUtf8);
}

} // End of namespace Common
