// Shared fixture of the setup screen tests: a private HOME, data folder and
// player directory, and services that answer from the test's own tables
// (reports per folder, the sound listing, command failures, the clipboard,
// whether a sound device opens)
// while recording every console command the screen runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/setup_screen.h"
#include "support/app/game_folder.h"
#include "support/host/scoped_env.h"

namespace kestrin::setup_test {

namespace fs = std::filesystem;
using Page = VornSetupScreen::Page;
using Row = VornSetupScreen::Row;

// A copy whose VORN.CC was cut to half its length: the real report calls it
// damaged ("CC member payload is truncated").
inline void writeHalvedCopy(const fs::path& folder) {
    test::GameFolder().write(folder);
    const fs::path archive = folder / "GAME" / "VORN.CC";
    fs::resize_file(archive, fs::file_size(archive) / 2);
}

// The report of a usable installation, with more lines after it.
inline std::string usableReport(const std::string& more = "") { return "game.status: usable\n" + more; }

// A listing of both device kinds: speech 4 (id 10, recommended) plays with
// ports and volume; music 2 (id 1) plays, music 8 is the MT-32 (id 4),
// silent as the sound setup command lists it.
inline std::string soundListing() {
    return "cfg.source: installed\n"
           "speech.1.caption: None; silent\nspeech.1.id: 0\n"
           "speech.2.caption: Adlib; silent\nspeech.2.id: 2\n"
           "speech.4.caption: Sound Blaster 16; played\nspeech.4.id: 10\n"
           "speech.4.digital-port: 0x220,0x240\nspeech.4.irq: 5,7\nspeech.4.dma: 1,3\nspeech.4.volume: 0,1\n"
           "speech.5.caption: Sound Blaster; played\nspeech.5.id: 6\nspeech.5.digital-port: 0x210,0x220\n"
           "music.1.caption: None; silent\nmusic.1.id: 0\n"
           "music.2.caption: Adlib; played\nmusic.2.id: 1\n"
           "music.3.caption: PC Speaker; silent\nmusic.3.id: 7\n"
           "music.5.caption: Sound Blaster Pro; played\nmusic.5.id: 3\nmusic.5.volume: 0,1\n"
           "music.8.caption: Rorazi LAPC-1 / MT-32; silent\nmusic.8.id: 4\n"
           "music.8.music-port: 0x330,0x300\n"
           "current.speech: 4\ncurrent.music: 2\ncurrent.digital-port: 0x220\ncurrent.music-port: 0x388\n"
           "current.irq: 7\ncurrent.dma: 1\ncurrent.volume: 1\n";
}

class SetupTest : public ::testing::Test {
protected:
    test::PlayerEnvironment env;
    fs::path player = env.root() / "player";
    // Report per folder; any other folder is unusable.
    std::map<fs::path, std::string> reports;
    std::vector<fs::path> reported;                  // folders the report was asked for
    std::vector<std::vector<std::string>> commands;  // console commands, in order
    std::string soundOutput = soundListing();
    std::string languageOutput = "language: english\nlanguage.translation: \n";
    std::optional<std::string> commandError;  // thrown by the next commands
    std::optional<std::string> clipboard;      // what pasting gives
    std::optional<std::string> copyError;      // copying fails with this
    std::string copied;
    bool soundDevice = true;                   // whether a sound device opens

    SetupTest() {
        env.env().set("KESTRIN_PLAYER_DIR", player.string());
        env.env().set("KESTRIN_LOG_FILE", (env.root() / "kestrin.log").string());
        env.env().set("KESTRIN_MT32_ROM_DIR", std::nullopt);
    }

    VornSetupScreen::Services services() {
        VornSetupScreen::Services s;
        s.diagnostics = [this](const fs::path& folder) {
            reported.push_back(folder);
            const auto it = reports.find(folder);
            return it == reports.end() ? std::string("game.status: unusable: nothing here\n") : it->second;
        };
        const auto console = [this](const std::string& output) {
            return [this, output](const std::vector<std::string>& args) {
                commands.push_back(args);
                std::cout << "partial: output\n";
                if (commandError) throw std::runtime_error(*commandError);
                std::cout << (output == "sound" ? soundOutput : languageOutput);
                return 0;
            };
        };
        s.soundSetup = console("sound");
        s.languageSetup = console("language");
        s.pasteText = [this] { return clipboard; };
        s.copyText = [this](const std::string& text) -> std::optional<std::string> {
            if (copyError) return copyError;
            copied = text;
            return std::nullopt;
        };
        s.soundDevice = [this] { return soundDevice; };
        return s;
    }

    // A folder the fake report calls usable.
    fs::path usableFolder(const std::string& name, const std::string& more = "") {
        const fs::path folder = env.root() / name;
        fs::create_directories(folder);
        reports[folder] = usableReport(more);
        return folder;
    }

    // A screen with nothing to discover: it opens on the Browser page at HOME.
    VornSetupScreen screen() { return VornSetupScreen(services()); }

    // A screen on Home with `folder` as its game folder, found at start.
    VornSetupScreen screenWith(const fs::path& folder) {
        fs::create_directories(player);
        test::writeFileBytes(player / "game-folder.txt", folder.string() + "\n");
        return VornSetupScreen(services());
    }
};

inline std::vector<std::string> idsOf(const std::vector<Row>& rows) {
    std::vector<std::string> ids;
    for (const Row& row : rows) ids.push_back(row.id);
    return ids;
}

inline std::vector<std::string> labelsOf(const std::vector<Row>& rows) {
    std::vector<std::string> labels;
    for (const Row& row : rows) labels.push_back(row.label);
    return labels;
}

inline DialogKeyAction key(std::uint32_t code) { return DialogKeyAction{code}; }

}  // namespace kestrin::setup_test
