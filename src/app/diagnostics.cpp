// The installation report, built in four groups: identity, installation and
// sound, MT-32 ROMs, language and player files.
#include "app/diagnostics.h"

#include <exception>
#include <memory>
#include <system_error>
#include <vector>

#include "app/owned_cfg.h"
#include "app/player_translation.h"
#include "app/version.h"
#include "audio/mt32.h"
#include "audio/sound_config.h"
#include "data/checked_archives.h"
#include "data/game_folder_fault.h"
#include "data/game_installation.h"
#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "front/cutscene_data.h"
#include "front/save_slot_listing.h"
#include "host/player_log.h"
#include "host/player_paths.h"
#include "host/settings.h"
#include "host/system.h"
#include "platform/window_placement.h"
#include "saves/save_file.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Appends in place, so whatever was written before a later step throws stays in the report. The
// stages below count on this: a failure adds its own line after the ones that succeeded.
void line(std::string& report, const char* key, const std::string& value) {
    report += key;
    report += ": ";
    report += value;
    report += '\n';
}

// An absent path becomes an empty value, so its key still appears in the report with nothing after
// the colon.
std::string optionalPath(const std::optional<fs::path>& path) {
    return path ? path->string() : std::string();
}

// Looks at the entry itself and does not follow a link, so a link whose target is gone still
// counts. The error_code overload keeps a failed query from throwing; a status of none then reads
// as no entry.
bool entryExists(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

// Keeps its failures to itself: a configuration that can't be read or parsed costs the sound
// lines, while the caller goes on to the executable and the saves.
void soundLines(std::string& report, const fs::path& cfgFile) {
    try {
        const VornAudioConfig config = VornAudioConfig::parse(readCfg(cfgFile));
        line(report, "sound.speech", vornSoundCaption(config.digital, false) + "; " + vornSoundStatus(config, false));
        line(report, "sound.music", vornSoundCaption(config.music, true) + "; " + vornSoundStatus(config, true));
        line(report, "sound.digital-port", vornSoundHex(config.digitalPort));
        line(report, "sound.music-port", vornSoundHex(config.musicPort));
        line(report, "sound.irq", std::to_string(config.irq));
        line(report, "sound.dma", std::to_string(config.dma));
        line(report, "sound.automatic-volume", config.automaticVolume != 0 ? "yes" : "no");
    } catch (const std::exception& e) {
        line(report, "sound.error", e.what());
    }
}

// Writes its lines as it learns them and throws when the game can't be used; the caller turns that
// into game.status. The configuration is settled before the game is looked for, so cfg.source is
// there even when no game is found.
void installationLines(std::string& report, const fs::path& gameFolder,
                       const std::optional<fs::path>& soundConfiguration, const fs::path& uiData) {
    // Starts from the explicit file, or from none with the source "installed". The label changes
    // to "owned" when vornPlayerCfg supplies a file that the caller didn't name.
    std::optional<fs::path> cfgFile = soundConfiguration;
    std::string source = soundConfiguration ? "explicit" : "installed";
    try {
        cfgFile = vornPlayerCfg(soundConfiguration);
        if (cfgFile && !soundConfiguration) {
            source = "owned";
        }
    } catch (const std::exception& e) {
        source = "owned";
        line(report, "cfg.error", e.what());
        // Naming the player's file here keeps cfgFile set, so the installed configuration is not
        // quietly taken in its place further down.
        cfgFile = vornPlayerDirectory() / "VORN.CFG";
    }
    line(report, "cfg.source", source);
    // With no file yet, cfg.file waits until the installation is known and is written there
    // instead, so the key appears once either way.
    if (cfgFile) {
        line(report, "cfg.file", cfgFile->string());
    }

    const VornInstallationDetector detector{uiData, fs::path(), nullptr};
    const std::optional<GameInstallation> installation = detector.detect(gameFolder);
    if (!installation) {
        // No folder there at all (moved, removed, a drive not mounted): the
        // player's sentence names it.
        throw VornGameFolderError(VornGameFolderFault::Kind::Unreadable, gameFolder,
                                  "No usable World of Vorn data found");
    }
    line(report, "game.status", "usable");
    line(report, "game.edition", "World of Vorn (CD)");
    line(report, "game.archives", installation->source);
    const std::pair<const char*, VornArchiveRole> archives[] = {
        {"archive.hollin", VornArchiveRole::Vorn},
        {"archive.umbrane", VornArchiveRole::Umbr},
        {"archive.intro", VornArchiveRole::Intro},
    };
    for (const auto& [key, role] : archives) {
        const ReadOnlyDataFile file = archiveDataFile(*installation, role);
        line(report, key, file.path.string() + " (" + std::to_string(file.size) + " bytes)");
    }
    // Reached with no file only when neither an explicit nor an owned configuration was found;
    // only then is the installed one required.
    if (!cfgFile) {
        if (!installation->vornCfg) {
            throw std::runtime_error("CD configuration missing: installed WORLD/VORN.CFG is required (never created by Kestrin)");
        }
        cfgFile = installation->vornCfg->path;
        line(report, "cfg.file", cfgFile->string());
    }
    soundLines(report, *cfgFile);

    try {
        // Called only to see whether it throws; the result is dropped. The catch around it means
        // an unsuitable executable leaves the game itself usable.
        VornCutsceneData::installed(*installation);
        line(report, "game.exe", "usable for intros and Hollin ending");
    } catch (const std::exception& e) {
        line(report, "game.exe", std::string("unusable: ") + e.what());
    }

    const VornSaveResourceSignature signature = VornSaveFile::fingerprint(*installation);
    // The id comes from the installation's fingerprint and names the folder under the saves root,
    // so the slots counted below are those kept for this game data.
    const std::string dataId = VornSaveFile::dataId(signature);
    line(report, "game.data-id", dataId);
    const fs::path saves = vornSavesRoot(vornWindowsAppData(true)) / dataId;
    line(report, "saves.folder", saves.string());
    unsigned used = 0;
    for (std::uint32_t slot = 0; slot < 10; ++slot) {
        // Counts by presence alone, without opening the save: entries for slots 0, 3 and 9 give 3,
        // even if one of them could not be loaded.
        if (entryExists(VornSaveFile::slotPath(saves, slot))) {
            ++used;
        }
    }
    line(report, "saves.used-slots", std::to_string(used));
    // What the launcher's first page names beside them: the resume point
    // and the saves made with another copy of the game (never said to be gone).
    std::unique_ptr<VornAssetSource> assets;
    // Opens the assets on the first name asked for and reuses them after that. It holds references
    // to locals of this function, so it must not be kept beyond this call.
    const VornPlaceName placeName = [&](VornMapIdentity map) {
        if (!assets) assets = std::make_unique<VornAssetSource>(*installation);
        return assets->mapName(map);
    };
    if (const std::optional<VornResumeOffer> offer = vornResumeOfferProvider(saves, signature, placeName)()) {
        line(report, "saves.resume", offer->text);
        line(report, "saves.resume.short", vornResumeShortText(*offer));
    }
    const std::uint64_t others = vornOtherCopiesProvider(saves)().saves;
    if (others > 0) line(report, "saves.other-copies", std::to_string(others));
}

}  // namespace

// The installation and the ROMs are each tried under their own catch, so one failing does not hide
// the other or the language lines. Only the installation decides the usable flag.
VornDiagnosticsReport vornDiagnosticsReport(const fs::path& gameFolder,
                                            const std::optional<fs::path>& soundConfiguration,
                                            const fs::path& uiData) {
    std::string report;
    bool usable = false;
    line(report, "version", kKestrinVersion);
    line(report, "windows", windowsVersion());
    line(report, "game.folder", gameFolder.string());

    try {
        installationLines(report, gameFolder, soundConfiguration, uiData);
        // Set last, so a throw from any step of installationLines leaves it false, even after some
        // of its lines were written.
        usable = true;
    } catch (const VornDamagedArchive& e) {
        // Found but damaged: the launcher tells this apart from no game at all.
        line(report, "game.status", std::string("damaged: ") + e.what());
    } catch (const std::exception& e) {
        line(report, "game.status", std::string("unusable: ") + e.what());
        // The folder itself failed (gone, changed, unreadable): the player's
        // sentence for it, which the launcher shows in place of the reader's.
        if (const VornGameFolderFault* fault = vornGameFolderFault(e)) {
            line(report, "game.fault", vornGameFolderSentence(*fault, gameFolder));
        }
    }

    try {
        // A failure here gives roms.error and leaves the usable flag as it was.
        const VornMt32::Identification roms = VornMt32::identify(vornEnvironment("KESTRIN_MT32_ROM_DIR"));
        line(report, "roms.folder", roms.folder.string());
        line(report, "roms.control", roms.control);
        line(report, "roms.pcm", roms.pcm);
    } catch (const std::exception& e) {
        line(report, "roms.error", e.what());
    }

    std::string translationError;
    const bool russian = vornPlayerTranslation(&translationError) != nullptr;
    const std::optional<fs::path> settingsFile = vornSettingsFile();
    // Without a settings file the defaults stand in, and the line for a configured translation
    // depends on them.
    const VornSettings settings = settingsFile ? vornReadSettings(*settingsFile) : VornSettings{};
    line(report, "language", russian ? "Russian" : "English");
    // Written whichever language was chosen, so a configured translation that did not load shows
    // up beside "English".
    if (!settings.russian_translation.empty()) {
        line(report, "language.translation", settings.russian_translation.string());
    }
    if (!translationError.empty()) {
        line(report, "language.error", translationError);
    }
    line(report, "settings.file", optionalPath(settingsFile));
    line(report, "window.file", optionalPath(windowPlacementFile()));
    line(report, "log.file", vornLogFile().string() + vornLogFileNote());

    // The finished text goes through vornPrivatePaths as a whole, so a new line must be added
    // before this point to be covered.
    return VornDiagnosticsReport{vornPrivatePaths(report), usable};
}

// Drops the usable flag; a caller that needs it should take the full report instead of reading it
// out of the text.
std::string vornDiagnostics(const fs::path& gameFolder, const std::optional<fs::path>& soundConfiguration,
                            const fs::path& uiData) {
    return vornDiagnosticsReport(gameFolder, soundConfiguration, uiData).text;
}

}  // namespace kestrin
