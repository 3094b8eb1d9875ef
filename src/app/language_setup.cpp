// The --language-setup console command.
#include "app/language_setup.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "app/usage.h"
#include "data/russian_translation.h"
#include "host/player_paths.h"
#include "host/settings.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// The command reads the settings file, parses and stores a new choice if options are given, then
// reads the file again so that the report shows what it now holds. Parsing and the check of the
// Russian folder finish before the write, so a failure in either leaves the stored settings as
// they were. unknownOption covers both a name that is not recognised and one given twice.
[[noreturn]] void unknownOption(const std::string& option) {
    throw std::runtime_error("Unknown or duplicate language option: " + option);
}

}  // namespace

int vornLanguageSetupCommand(const std::vector<std::string>& arguments) {
    const std::optional<fs::path> file = vornSettingsFile();
    if (!file) {
        throw std::runtime_error("No settings file location");
    }
    VornSettings settings = vornReadSettings(*file);

    // The first two arguments are the program name and the command itself; with nothing after them
    // the present choice is only shown.
    if (arguments.size() > 2) {
        std::optional<VornLanguage> language;
        std::optional<fs::path> translation;
        for (std::size_t i = 2; i < arguments.size(); i += 2) {
            const std::string& option = arguments[i];
            if (i + 1 >= arguments.size()) {
                throw std::runtime_error(vornLanguageSetupUsage());
            }
            const std::string& value = arguments[i + 1];
            if (option == "--language") {
                // A filled optional doubles as the mark that the option was already seen.
                if (language) {
                    unknownOption(option);
                }
                if (value == "english") {
                    language = VornLanguage::english;
                } else if (value == "russian") {
                    language = VornLanguage::russian;
                } else {
                    throw std::runtime_error("Unknown language: " + value);
                }
            } else if (option == "--translation") {
                if (translation) {
                    unknownOption(option);
                }
                if (value.empty()) {
                    throw std::runtime_error(
                        "--translation needs a folder: give the path of the Russian translation folder");
                }
                // Made absolute so that the stored path does not depend on the working directory
                // of a later run.
                translation = fs::absolute(fs::path(value));
            } else {
                unknownOption(option);
            }
        }
        if (!language) {
            throw std::runtime_error("--language is required");
        }
        // Without --translation the stored folder is kept, so switching to English does not lose
        // it. Only a choice of Russian has the folder checked.
        const fs::path folder = translation.value_or(settings.russian_translation);
        if (*language == VornLanguage::russian) {
            // Only the check matters; the opened translation is dropped at once.
            VornRussianTranslation::open(folder);
        }
        if (!vornWriteLanguage(*file, *language, folder)) {
            throw std::runtime_error("Cannot write settings: " + file->string());
        }
        settings = vornReadSettings(*file);
    }

    std::cout << "language: " << (settings.language == VornLanguage::russian ? "russian" : "english") << '\n'
              << "language.translation: " << settings.russian_translation.string() << '\n'
              << std::flush;
    return 0;
}

}  // namespace kestrin
