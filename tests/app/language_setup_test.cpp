// "kestrin --language-setup", run as a child process: showing and storing
// the language choice, the refusals, and a usable Russian translation seen
// by the report, the developer runs and the player launch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrin_binary.h"
#include "host/settings.h"
#include "support/data/russian_folder.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::kestrin;
using test::PlayerEnvironment;
using test::ProcessResult;

// Runs the language setup as a child process and checks its output, its status and what the
// settings file holds afterwards. The fixture takes the settings path from its own environment, so
// `env` has to be declared before `settings`. The refusals share one parameterised test, which
// writes settings first and compares their bytes after the run. The last test needs its runs in
// the given order, since later ones read the choice that earlier ones stored.
struct LanguageSetup : ::testing::Test {
    PlayerEnvironment env;
    fs::path settings = env.userFolder() / "settings.ini";

    // Puts the mode option in front of the case's own options, for which it takes the list by
    // value. `folder` is the directory the program starts in, against which a relative translation
    // path is resolved.
    ProcessResult run(std::vector<std::string> options, const fs::path& folder = {}) {
        options.insert(options.begin(), "--language-setup");
        return kestrin(options, folder);
    }
};

TEST_F(LanguageSetup, showsTheDefaultsWithoutASettingsFile) {
    const ProcessResult shown = run({});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, "language: english\nlanguage.translation: \n");
    // Showing the defaults must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(settings));
}

TEST_F(LanguageSetup, storesEnglishWithTheAbsoluteTranslationFolder) {
    const fs::path work = env.root() / "work";
    fs::create_directories(work);
    VornSettings before;
    // A setting that has nothing to do with the language: storing the choice must carry it over,
    // as the comparison with `after` checks.
    before.won = true;
    test::writeFileBytes(settings, formatSettings(before));

    // Only "work" was created, not "ru" inside it: with English chosen, a translation folder that
    // does not exist is accepted and stored as an absolute path.
    const ProcessResult stored = run({"--translation", "ru", "--language", "english"}, work);
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, "language: english\nlanguage.translation: " + (work / "ru").string() + "\n");
    VornSettings after = before;
    after.russian_translation = work / "ru";
    EXPECT_EQ(vornReadSettings(settings), after);

    // Without --translation the stored folder is kept.
    const ProcessResult again = run({"--language", "english"});
    EXPECT_EQ(again.out, "language: english\nlanguage.translation: " + (work / "ru").string() + "\n");
}

// Options that must be refused, with the message as it stands between "Kestrin failed: " and the
// final newline.
struct Refusal {
    std::vector<std::string> options;
    std::string message;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one LanguageSetup already has.
class LanguageSetupRefusals : public LanguageSetup, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LanguageSetupRefusals, failWithoutOutputAndLeaveTheSettingsAlone) {
    VornSettings before;
    before.umbrane_won = true;
    test::writeFileBytes(settings, formatSettings(before));
    const ProcessResult refused = run(GetParam().options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Kestrin failed: " + GetParam().message + "\n");
    // Compares bytes rather than parsed settings, so even a rewrite that keeps the values but
    // changes the text is caught.
    EXPECT_EQ(test::readFileBytes(settings), formatSettings(before));
}

// The answer when the last option lacks its value, as in `--language` alone or a closing
// `--translation`.
const std::string kUsage =
    "Usage: kestrin --language-setup [--language english|russian] [--translation <folder>]";

// Tests are named by position, case0 onwards, because option texts contain characters a test name
// may not have. A case inserted in the middle renumbers those after it. Language names are
// case-sensitive, and the empty folder is tried before and after `--language` to show that the
// order does not change the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageSetupRefusals,
    ::testing::Values(Refusal{{"--language"}, kUsage},
                      Refusal{{"--language", "english", "--translation"}, kUsage},
                      Refusal{{"--language", "English"}, "Unknown language: English"},
                      Refusal{{"--translation", "/nowhere"}, "--language is required"},
                      Refusal{{"--language", "english", "--language", "russian"},
                              "Unknown or duplicate language option: --language"},
                      // An empty folder says what to give, not that the option is unknown.
                      Refusal{{"--language", "english", "--translation", ""},
                              "--translation needs a folder: give the path of the Russian translation folder"},
                      Refusal{{"--translation", "", "--language", "russian"},
                              "--translation needs a folder: give the path of the Russian translation folder"},
                      Refusal{{"--translation", "/a", "--translation", "/b", "--language", "english"},
                              "Unknown or duplicate language option: --translation"},
                      Refusal{{"--lang", "english"}, "Unknown or duplicate language option: --lang"},
                      // Nothing stored and nothing given: a folder to choose, not one gone missing.
                      Refusal{{"--language", "russian"},
                              "No Russian translation folder chosen: choose the translation folder first"},
                      Refusal{{"--language", "russian", "--translation", "/no/such/folder"},
                              "Russian translation folder not found: /no/such/folder"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return "case" + std::to_string(info.index); });

TEST_F(LanguageSetup, aFolderTheSettingsCannotHoldIsNotStored) {
    VornSettings before;
    before.won = true;
    test::writeFileBytes(settings, formatSettings(before));
    // The path contains a line break. The refusal appears as a failed write that names the
    // settings file, and the old contents must survive it.
    const ProcessResult refused = run({"--language", "english", "--translation", "/a\nb"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Kestrin failed: Cannot write settings: " + settings.string() + "\n");
    EXPECT_EQ(test::readFileBytes(settings), formatSettings(before));
}

TEST(LanguageSetupCommand, withoutASettingsLocationNothingIsShown) {
    PlayerEnvironment env;
    // A relative path counts as no location at all. That is an error with status 1, unlike a
    // missing file at a usable location, for which the defaults are shown.
    env.env().set("KESTRIN_SETTINGS_FILE", "relative.ini");
    const ProcessResult shown = kestrin({"--language-setup"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, "Kestrin failed: No settings file location\n");
}

TEST(RussianTranslation, chosenOnceThenUsedByTheReportAndTheRuns) {
    PlayerEnvironment env;
    const fs::path folder = env.root() / "ru";
    test::RussianFolder russian;
    russian.fullSize = true;  // identified by the program's own table of the release
    russian.write(folder);

    // Every later run in this test shares this environment and so finds the choice stored here.
    const ProcessResult stored = kestrin({"--language-setup", "--language", "russian", "--translation", folder.string()});
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, "language: russian\nlanguage.translation: " + folder.string() + "\n");

    const fs::path empty = env.root() / "empty";
    fs::create_directories(empty);
    // The folder holds no game, so the language lines must come from the stored settings alone.
    const ProcessResult report = kestrin({"--diagnostics", empty.string()});
    EXPECT_NE(report.out.find("\nlanguage: Russian\nlanguage.translation: " + folder.string() + "\nsettings.file: "),
              std::string::npos)
        << report.out;

    // A developer run names the translation it opened; a player launch does not.
    const ProcessResult developer = kestrin({"--russian", folder.string(), "--no-such-mode"});
    // The mode does not exist, yet the language line is printed and is the whole of standard
    // output. The status is not checked.
    EXPECT_EQ(developer.out, "Language: Russian (" + folder.string() + ")\n");
    // A folder and no mode option make this a player launch.
    const ProcessResult player = kestrin({empty.string(), "--russian", folder.string()});
    EXPECT_EQ(player.out.find("Language: Russian"), std::string::npos);
    EXPECT_EQ(player.status, 3);  // the title's detection refuses the folder without data

    // Back to English keeps the folder; Russian again opens the stored one.
    EXPECT_EQ(kestrin({"--language-setup", "--language", "english"}).status, 0);
    // No folder is given this time. With none stored either, the same command is refused, as the
    // case "No Russian translation folder chosen" shows; here it works because the switch to
    // English kept the path.
    const ProcessResult again = kestrin({"--language-setup", "--language", "russian"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "language: russian\nlanguage.translation: " + folder.string() + "\n");
}

}  // namespace
}  // namespace kestrin
