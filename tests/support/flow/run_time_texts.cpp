// The run-time texts at their longest, each made by the code that shows it:
// the engine's notices as the game takes them (takeCdNotice), the MT-32's,
// and what the writer and the reader refuse with.
#include "support/flow/run_time_texts.h"

#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>

#include "audio/audio.h"
#include "audio/mt32.h"
#include "saves/save_failure.h"
#include "saves/save_file.h"
#include "support/audio/engine_data.h"
#include "support/audio/test_output.h"
#include "support/host/stream_capture.h"
#include "support/saves/save_snapshots.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// The longest name a folder takes for a file, the CD track's extension
// included.
const std::string kLongestTrackName = std::string(251, 't') + ".ogg";

// What the engine hands the game after `provoke`, over a test device.
std::string runTimeEngineNotice(const std::function<void(VornAudio&, TestAudioDevice&)>& provoke) {
    TestAudioOutput output;
    AudioEngineBuilder builder;
    builder.config.music = 0;
    builder.config.automaticVolume = 0;
    const std::unique_ptr<VornAudio> audio = builder.make();
    const StreamCapture err(std::cerr);
    provoke(*audio, *output.device());
    return audio->takeCdNotice();
}

// The engine's notice for the speech of a track whose file is `file`.
std::string runTimeCdNotice(const std::vector<VornCdExtent>& extents) {
    return runTimeEngineNotice([&](VornAudio& audio, TestAudioDevice&) {
        audio.cdTracks(extents);
        audio.retainCdCue(VornEventCdSpeech{2, 200, 300});
        if (audio.startCd(AudioEngineBuilder{}.origin)) waitForCdDecode(audio);
    });
}

VornCdExtent runTimeTrack(const fs::path& file) {
    VornCdExtent extent = audioCdExtent();
    extent.file = file;
    return extent;
}

// The message `refused` fails with, and its cause; a refusal that did not
// come names the case, so the table shows it.
struct RunTimeRefusal {
    std::string message;
    VornSaveCause cause;
};

RunTimeRefusal runTimeRefusal(const char* what, const std::function<void()>& refused) {
    const StreamCapture err(std::cerr);
    try {
        refused();
    } catch (const std::exception& failure) {
        return {failure.what(), vornSaveCause(failure)};
    }
    return {std::string("not refused: ") + what, {}};
}

}  // namespace

std::vector<RunTimeText> longestRunTimeTexts(const fs::path& root) {
    std::vector<RunTimeText> texts;
    texts.push_back({"the sound device lost", runTimeEngineNotice([](VornAudio& audio, TestAudioDevice& device) {
                         device.checkTexts = {"Audio output unavailable: removal cleanup failure (" +
                                              std::string(480, 'r') + "). Continuing without sound."};
                         audio.advance(AudioEngineBuilder{}.origin + 1);
                     })});

    const fs::path discs = root / std::string(180, 'c');
    fs::create_directories(discs);
    texts.push_back({"a CD track missing", runTimeCdNotice({runTimeTrack(discs / kLongestTrackName)})});
    {
        std::ofstream(discs / ("u" + kLongestTrackName.substr(1)), std::ios::binary) << "not a Vorbis stream";
    }
    texts.push_back(
        {"a CD track undecodable", runTimeCdNotice({runTimeTrack(discs / ("u" + kLongestTrackName.substr(1)))})});
    texts.push_back({"no CD track installed", runTimeCdNotice({})});

    texts.push_back({"the MT-32 silent", VornMt32(root / "roms").notice()});

    // The saves of a data folder 200 characters deep.
    const fs::path data = root / std::string(183, 'p') / ".local" / "share" / "Kestrin" / "Saves";
    const std::string id = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    fs::create_directories(data);
    const fs::path game = root / "game";
    {
        std::ofstream(data / id) << "a file where the slot folder belongs";
    }
    std::vector<std::pair<std::string, VornSaveCause>> causes;
    const auto refusal = [&](const char* what, const RunTimeRefusal& refused) {
        texts.push_back({what, refused.message});
        causes.emplace_back(what, refused.cause);
    };
    refusal("a file where the slot folder belongs", runTimeRefusal("a file for the slot folder", [&] {
                VornSaveFile::resolve(VornSaveFile::slotPath(data / id, 3), game);
            }));
    const fs::path slots = data / (id + "-slots");
    fs::create_directories(VornSaveFile::slotPath(slots, 3));
    refusal("a folder where a slot belongs", runTimeRefusal("a folder for a slot", [&] {
                VornSaveFile::resolve(VornSaveFile::slotPath(slots, 3), game);
            }));
    const fs::path moved = data / (id + "-moved");
    fs::create_directories(moved);
    const fs::path target = VornSaveFile::resolve(VornSaveFile::slotPath(moved, 3), game);
    fs::remove_all(moved);
    {
        std::ofstream(moved) << "the slot folder replaced by a file";
    }
    refusal("the slot folder replaced while saving", runTimeRefusal("a replaced slot folder", [&] {
                VornSaveFile::write(target, saveSnapshot(), {}, true);
            }));

    const fs::path damaged = data / (id + "-damaged");
    fs::create_directories(damaged);
    {
        std::ofstream(VornSaveFile::slotPath(damaged, 4), std::ios::binary) << "KVSAVE";
    }
    const VornSaveFile::Slot slot =
        VornSaveFile::inspectSlot(VornSaveFile::slotPath(damaged, 4), VornSaveResourceSignature{});
    texts.push_back({"a damaged slot's refusal", slot.message});
    causes.emplace_back("a damaged slot's refusal", slot.cause);
    for (const auto& [what, cause] : causes) {
        texts.push_back({"the chooser's sentence for " + what, vornSlotReadSentence(cause)});
        texts.push_back({"the sentence of a save refused by " + what, vornSaveFailureSentence(cause, "Disk full")});
    }
    return texts;
}

}  // namespace kestrin::test
