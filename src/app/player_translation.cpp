// The settings' translation choice, opened for a player launch.
#include "app/player_translation.h"

#include <exception>
#include <optional>

#include "host/player_paths.h"
#include "host/settings.h"

namespace kestrin {

// Reads the settings file anew on each call and opens the folder it names; a missing file or
// another language gives null without touching `*error`, so only a folder that failed to open
// leaves a message beside the null.
std::shared_ptr<const VornRussianTranslation> vornPlayerTranslation(std::string* error) {
    const std::optional<std::filesystem::path> file = vornSettingsFile();
    if (!file) {
        return nullptr;
    }
    const VornSettings settings = vornReadSettings(*file);
    if (settings.language != VornLanguage::russian) {
        return nullptr;
    }
    try {
        return VornRussianTranslation::open(settings.russian_translation);
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return nullptr;
    }
}

}  // namespace kestrin
