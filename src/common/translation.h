// The hook through which the core library's user-visible texts reach the
// interface translation manager. The manager lives above the core library and
// installs its lookup when it is created; until then, and in this program,
// where nothing creates one, every message comes back as itself.

#ifndef COMMON_TRANSLATION_H
#define COMMON_TRANSLATION_H

#include "common/str.h"
#include "common/ustr.h"

namespace Common {

// Answers one message in the current interface language, decoded from UTF-8.
typedef U32String (*MessageTranslator)(const char *message);
// Null removes the lookup.
void setMessageTranslator(MessageTranslator translator);

// The message through the installed lookup, or the message itself decoded
// from UTF-8 when none is installed.
U32String translateMessage(const String &message);

} // End of namespace Common

#endif
