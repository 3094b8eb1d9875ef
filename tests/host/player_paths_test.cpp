// Player directory, user folder, derived paths and private-path masking.
#include <gtest/gtest.h>

#include <string>

#include "host/player_paths.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::PlayerEnvironment;
using test::thrownBy;

// Checks how the player's folders are worked out from environment variables and how private
// folders are masked in text. The PlayerPaths tests each start from a fresh PlayerEnvironment, set
// or remove variables through env.env(), and call the vorn functions, which answer from the values
// of that moment, so each expectation depends on the set calls before it. Failure has two shapes
// here: vornSettingsFile gives nullopt, while the other resolvers throw and thrownBy hands back
// the message. Most ReplacePath tests pass the folders in directly; the last one takes them from
// the environment again.
TEST(PlayerPaths, withoutVariablesBothRootsAreTheDataFolder) {
    PlayerEnvironment env;
    EXPECT_EQ(vornWindowsAppData(true), env.data());
    EXPECT_EQ(vornPlayerDirectory(), env.userFolder());
    EXPECT_EQ(vornUserFolder(false), env.userFolder());
    EXPECT_EQ(vornLogFile(), env.userFolder() / "logs" / "kestrin.log");
    EXPECT_EQ(vornSettingsFile(), env.userFolder() / "settings.ini");
    EXPECT_EQ(vornUserFolderLabel(), env.userFolder().string());  // the data folder lies outside HOME here
    EXPECT_FALSE(fs::exists(env.userFolder()));  // nothing here creates a folder
}

// The player reads the folders as they are on this system: inside HOME
// from "~", never under the report's masks or a Windows name.
TEST(PlayerPaths, foldersAreNamedAsThePlayerKnowsThem) {
    PlayerEnvironment env;
    const std::string home = env.home().string();
    const std::string data = env.data().string();
    EXPECT_EQ(vornPlayerFolderText(env.home() / ".local" / "share" / "Kestrin"), "~/.local/share/Kestrin");
    EXPECT_EQ(vornPlayerFolderText(env.home()), "~");
    // The x is glued to the last folder name of HOME, so this is a sibling that merely shares its
    // leading characters. A plain prefix test would turn it into "~x/Kestrin".
    EXPECT_EQ(vornPlayerFolderText(fs::path(home + "x/Kestrin")), home + "x/Kestrin");  // not inside HOME
    EXPECT_EQ(vornPlayerFolderText(env.data() / "Kestrin"), data + "/Kestrin");
    // The mask is first turned back into the real folder, and only then is HOME shortened to "~".
    // The data folder is outside HOME at this point, so its full path shows.
    EXPECT_EQ(vornShownReportFolder("%LOCALAPPDATA%/Kestrin/Saves/id"), data + "/Kestrin/Saves/id");
    EXPECT_EQ(vornShownReportFolder("%USERPROFILE%/Games/Vorn"), "~/Games/Vorn");
    EXPECT_EQ(vornShownReportFolder(home + "/Saves"), "~/Saves");
    EXPECT_EQ(vornShownReportFolder("/elsewhere/Saves"), "/elsewhere/Saves");

    // Without XDG_DATA_HOME the data folder is inside HOME.
    env.env().set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(vornShownReportFolder("%LOCALAPPDATA%/Kestrin/Saves"), "~/.local/share/Kestrin/Saves");
    EXPECT_EQ(vornUserFolderLabel(), "~/.local/share/Kestrin");
    env.env().set("HOME", std::nullopt);
    // With both variables gone the mask has nothing to stand for and stays as written. The label
    // does not throw either: it falls back to the usual text under "~".
    EXPECT_EQ(vornShownReportFolder("%LOCALAPPDATA%/Kestrin"), "%LOCALAPPDATA%/Kestrin");
    EXPECT_EQ(vornUserFolderLabel(), "~/.local/share/Kestrin");
}

TEST(PlayerPaths, dataFolderFallsBackToHome) {
    PlayerEnvironment env;
    // An empty and a relative value both count as unset, so the folder comes from HOME instead of
    // giving an error.
    for (const char* value : {"", "relative/data"}) {
        env.env().set("XDG_DATA_HOME", std::string(value));
        EXPECT_EQ(vornWindowsAppData(true), env.home() / ".local" / "share") << value;
    }
    env.env().set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(vornUserFolder(true), env.home() / ".local" / "share" / "Kestrin");
}

TEST(PlayerPaths, unresolvableDataFolderMessages) {
    PlayerEnvironment env;
    env.env().set("XDG_DATA_HOME", std::nullopt);
    env.env().set("HOME", std::nullopt);
    // Each message says what is missing, not only that it failed.
    const std::string cause = ": neither HOME nor an absolute XDG_DATA_HOME is set";
    const std::string shortMessage = "Cannot resolve Local AppData" + cause;
    const std::string longMessage = "Resolve Local AppData failed (HRESULT -2147024894)" + cause;
    // The flag picks the wording: true gives the short message, false the long one with the
    // HRESULT. Callers without a flag, such as vornPlayerDirectory, give the short one.
    EXPECT_EQ(thrownBy([] { vornWindowsAppData(true); }), shortMessage);
    EXPECT_EQ(thrownBy([] { vornWindowsAppData(false); }), longMessage);
    EXPECT_EQ(thrownBy([] { vornPlayerDirectory(); }), shortMessage);
    EXPECT_EQ(thrownBy([] { vornLogFile(); }), shortMessage);
    EXPECT_EQ(thrownBy([] { vornUserFolder(false); }), longMessage);
    // Masking resolves the data folder before it looks at the text, so even "x", which holds no
    // path, throws.
    EXPECT_EQ(thrownBy([] { vornPrivatePaths("x"); }), shortMessage);
    EXPECT_EQ(vornSettingsFile(), std::nullopt);
    // An empty HOME is no HOME; a relative XDG_DATA_HOME is passed over.
    env.env().set("HOME", "");
    env.env().set("XDG_DATA_HOME", "relative");
    EXPECT_EQ(thrownBy([] { vornUserFolder(false); }), longMessage);
}

TEST(PlayerPaths, relativeDataFolderIsRefusedByTheUserFolderOnly) {
    PlayerEnvironment env;
    env.env().set("XDG_DATA_HOME", std::nullopt);
    // A relative HOME is still joined with .local/share. vornUserFolder then refuses the result,
    // vornPlayerDirectory returns it as it is, and vornSettingsFile turns the refusal into
    // nullopt.
    env.env().set("HOME", "relhome");
    EXPECT_EQ(thrownBy([] { vornUserFolder(false); }),
              "Local AppData must be an absolute existing directory: relhome/.local/share (not an absolute path)");
    EXPECT_EQ(vornPlayerDirectory(), fs::path("relhome/.local/share/Kestrin"));
    EXPECT_EQ(vornSettingsFile(), std::nullopt);
}

TEST(PlayerPaths, playerDirectoryVariable) {
    PlayerEnvironment env;
    env.env().set("KESTRIN_PLAYER_DIR", "/play//here");
    EXPECT_EQ(vornPlayerDirectory(), fs::path("/play//here"));
    EXPECT_EQ(vornLogFile(), fs::path("/play//here/logs/kestrin.log"));
    EXPECT_EQ(vornSettingsFile(), env.userFolder() / "settings.ini");  // stays in the user folder
    env.env().set("KESTRIN_PLAYER_DIR", "Here");
    // A relative value is an error, not a reason to fall back, and the log path built on this
    // folder fails with the same message. An empty value, below, does fall back.
    EXPECT_EQ(thrownBy([] { vornPlayerDirectory(); }), "KESTRIN_PLAYER_DIR must be absolute");
    EXPECT_EQ(thrownBy([] { vornLogFile(); }), "KESTRIN_PLAYER_DIR must be absolute");
    env.env().set("KESTRIN_PLAYER_DIR", "");
    EXPECT_EQ(vornPlayerDirectory(), env.userFolder());
}

TEST(PlayerPaths, logFileVariableIsUsedUnchecked) {
    PlayerEnvironment env;
    env.env().set("KESTRIN_PLAYER_DIR", "relative");  // not consulted when the log is named
    env.env().set("KESTRIN_LOG_FILE", "run/my.log");
    EXPECT_EQ(vornLogFile(), fs::path("run/my.log"));
}

TEST(PlayerPaths, settingsFileVariable) {
    PlayerEnvironment env;
    // An unset variable means settings.ini in the user folder, but a set and unusable one means no
    // file at all. "C:/x/s.ini" has no leading slash, so on this system it is a relative path.
    const struct {
        const char* value;
        std::optional<fs::path> file;
    } cases[] = {
        {"/a/b/s.ini", fs::path("/a/b/s.ini")},
        {"s.ini", std::nullopt},  // relative: no settings file, no fallback
        {"", std::nullopt},       // set but empty: no settings file
        {"C:/x/s.ini", std::nullopt},
    };
    for (const auto& c : cases) {
        env.env().set("KESTRIN_SETTINGS_FILE", std::string(c.value));
        EXPECT_EQ(vornSettingsFile(), c.file) << c.value;
    }
}

TEST(ReplacePath, masksCaseAndSeparatorInsensitively) {
    // The data folder lies inside the home folder, so it has to be masked first. Otherwise the
    // start would become "%USERPROFILE%/.local/Share" and the longer folder could no longer match.
    const std::string text = "Saved /HOME/ann/.local/Share/Kestrin/Saves/x in '/home/ann'";
    EXPECT_EQ(vornPrivatePaths(text, "/home/ann/.local/share", "/home/ann"),
              "Saved %LOCALAPPDATA%/Kestrin/Saves/x in '%USERPROFILE%'");
}

TEST(ReplacePath, matchEndsOnlyAtASeparatorOrTextMark) {
    // A match counts only when the next character is a separator, a quote, white space or the end
    // of the text; the "a" after "/home/ann" in "/home/anna" rules it out. Only the matched part
    // is replaced, so the backslash in "%P%\x" stays.
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"/home/anna/x and /home/ann/y", "/home/anna/x and %P%/y"},
        {"at end /home/ann", "at end %P%"},
        {"\\home\\ann\\x", "%P%\\x"},
        {"\"/home/ann\";/home/ann\r\n/home/ann\n/home/ann x", "\"%P%\";%P%\r\n%P%\n%P% x"},
        {"/home/annex", "/home/annex"},
        {"/HOME/ANN/Кот", "%P%/Кот"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        replacePath(text, "/home/ann", "%P%");
        EXPECT_EQ(text, c.masked) << c.text;
    }
}

TEST(ReplacePath, foldsCyrillicCase) {
    // Text and folder differ in case in both names, in opposite directions, so folding ASCII
    // letters alone would find nothing.
    std::string text = "/дом/АННА/x";
    replacePath(text, "/ДОМ/анна", "%P%");
    EXPECT_EQ(text, "%P%/x");
}

TEST(ReplacePath, folderWithTrailingSeparatorStillMasks) {
    std::string text = "/home/ann/x";
    // The separator at the folder's end is not part of the match: the result is "%P%/x", not
    // "%P%x".
    replacePath(text, "/home/ann/", "%P%");
    EXPECT_EQ(text, "%P%/x");
}

TEST(ReplacePath, emptyFolderLeavesEvenInvalidTextAlone) {
    std::string text = "bad \xff byte";
    replacePath(text, fs::path(), "%P%");
    EXPECT_EQ(text, "bad \xff byte");
    // A non-empty folder converts the text once; invalid bytes become U+FFFD.
    EXPECT_EQ(vornPrivatePaths("bad \xff byte", "/nowhere", fs::path()), "bad \xEF\xBF\xBD byte");
}

TEST(ReplacePath, dataFolderInsideHomeShowsAsData) {
    PlayerEnvironment env;
    // Without the variable the data folder sits in HOME and both masks fit the first path. The
    // more specific one must win; the second path is in HOME only.
    env.env().set("XDG_DATA_HOME", std::nullopt);
    const fs::path data = env.home() / ".local" / "share";
    const std::string text = (data / "Kestrin").string() + " " + (env.home() / "x").string();
    EXPECT_EQ(vornPrivatePaths(text), "%LOCALAPPDATA%/Kestrin %USERPROFILE%/x");
}

}  // namespace
}  // namespace kestrin
