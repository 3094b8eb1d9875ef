// The Russian translation a player launch plays with, as the settings file
// asks for it: none for English or without a settings file, else the opened
// translation folder (or none, with the reason, when it cannot be opened).
#pragma once

#include <memory>
#include <string>

#include "data/russian_translation.h"

namespace kestrin {

// Never throws for a folder that cannot be opened: the message goes to
// `*error` when `error` is not null, and the result is empty.
std::shared_ptr<const VornRussianTranslation> vornPlayerTranslation(std::string* error);

}  // namespace kestrin
