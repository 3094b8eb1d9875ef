// The slot listing shared by the title menu and the control panel.
#include "front/save_slot_listing.h"

#include <array>
#include <chrono>
#include <ctime>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "host/log_once.h"
#include "host/system.h"
#include "saves/save_failure.h"

namespace kestrin {

VornSlotPathProvider vornSlotPathProvider(const std::filesystem::path& slotDirectory,
                                          const GameInstallation& installation,
                                          const std::filesystem::path& fallbackRoot) {
    return [&slotDirectory, &installation, &fallbackRoot](std::uint32_t slot) {
        return VornSaveFile::resolve(
            VornSaveFile::resolve(VornSaveFile::slotPath(slotDirectory, slot), installation), fallbackRoot);
    };
}

namespace {

// A slot that cannot be read shows the cause in the player's words; its
// message, which names the folder and the system's error, goes to the log,
// once per text however often the list opens.
void slotReadFailed(std::uint32_t n, VornSaveFile::Slot& slot) {
    vornLogOnce("Save slot " + std::to_string(n) + " cannot be read: " + slot.message);
    slot.message = vornSlotReadSentence(slot.cause);
}

}  // namespace

VornSlotArray vornUnavailableSlots(const std::exception& failure) {
    // One failure of the folder: the log has it once, not once per slot.
    vornLogOnce(std::string("Saves folder cannot be read: ") + failure.what());
    const VornSaveCause cause = vornSaveCause(failure);
    const std::string sentence = vornSlotReadSentence(cause);
    VornSlotArray slots{};
    for (VornSaveFile::Slot& slot : slots) {
        slot.status = VornSaveFile::Slot::Failed;
        slot.message = sentence;
        slot.cause = cause;
    }
    return slots;
}

VornSlotProvider vornSlotProvider(VornSlotPathProvider pathProvider, const VornSaveResourceSignature& signature) {
    return [pathProvider = std::move(pathProvider), &signature]() {
        VornSlotArray slots{};
        for (std::uint32_t n = 0; n < slots.size(); ++n) {
            // Nothing is read again between calls: a slot written by the last
            // session shows its new state the next time the list opens.
            try {
                slots[n] = VornSaveFile::inspectSlot(pathProvider(n), signature);
            } catch (const std::exception& failure) {
                slots[n] = VornSaveFile::Slot{};
                slots[n].status = VornSaveFile::Slot::Failed;
                slots[n].message = failure.what();
                slots[n].cause = vornSaveCause(failure);
            }
            if (slots[n].status == VornSaveFile::Slot::Failed) slotReadFailed(n, slots[n]);
        }
        return slots;
    };
}

VornOtherCopiesProvider vornOtherCopiesProvider(const std::filesystem::path& slotDirectory) {
    return [&slotDirectory] {
        VornOtherCopies copies;
        std::array<std::filesystem::file_time_type, 10> newestTime{};
        for (const VornSaveFile::OtherCopySave& save : VornSaveFile::otherCopySaves(slotDirectory)) {
            if (!save.slot) continue;
            ++copies.saves;
            std::error_code error;
            const std::filesystem::file_time_type written = std::filesystem::last_write_time(save.file, error);
            VornSaveFile::Slot& row = copies.newest.at(*save.slot);
            if (error || (!row.otherCopy.empty() && written <= newestTime.at(*save.slot))) continue;
            VornSaveFile::Slot state = VornSaveFile::inspectOtherCopy(save.file);
            if (state.status != VornSaveFile::Slot::Ready) continue;
            row = std::move(state);
            newestTime.at(*save.slot) = written;
        }
        return copies;
    };
}

std::string vornOtherCopiesSentence(std::uint64_t saves) {
    if (saves == 1) return "1 save was made with another copy of the game.";
    return std::to_string(saves) + " saves were made with another copy of the game.";
}

std::string vornWrittenWhen(const std::filesystem::path& file) {
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::error_code error;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(file, error);
    if (error) return {};
    const auto system = std::chrono::file_clock::to_sys(written);
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
    std::tm local{};
    vornLocalTime(local, seconds);
    if (local.tm_mon < 0 || local.tm_mon > 11) return {};
    const auto two = [](int value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
    return std::to_string(local.tm_mday) + " " + kMonths.at(static_cast<std::size_t>(local.tm_mon)) + " " +
           two(local.tm_hour) + ":" + two(local.tm_min);
}

std::string vornResumeShortText(const VornResumeOffer& offer) {
    constexpr std::size_t kNameBytes = 8;
    if (offer.state.status != VornSaveFile::Slot::Ready || !offer.state.snapshot) return "Resume Unavailable";
    std::string name = offer.state.snapshot->name.value_or("");
    if (name.size() > kNameBytes + 2) name = name.substr(0, kNameBytes) + "..";
    std::string text = "Resume " + name;
    // The day and month of "12 May 14:03".
    const std::string when = vornWrittenWhen(offer.file);
    const std::size_t time = when.rfind(' ');
    if (time != std::string::npos) text += ", " + when.substr(0, time);
    return text;
}

namespace {

// A map whose name cannot be read (a copy without the names) is named by
// its number; the game itself tells what is wrong with its data.
std::string resumePlace(const VornPlaceName& placeName, VornMapIdentity map) {
    std::string place;
    try {
        if (placeName) place = placeName(map);
    } catch (const std::exception&) {
        place.clear();
    }
    return place.empty() ? "Map " + std::to_string(map.number) : place;
}

// The offer of one resume point file.
VornResumeOffer resumeOffer(const std::filesystem::path& file, VornSaveFile::Slot state,
                            const VornPlaceName& placeName) {
    VornResumeOffer offer;
    offer.file = file;
    offer.slot = VornSaveFile::resumeSlot(file).value_or(0);
    std::string text = "Resume ";
    if (state.status == VornSaveFile::Slot::Ready && state.snapshot) {
        text += state.snapshot->name.value_or("") + ", " + resumePlace(placeName, state.snapshot->camera.map);
    } else {
        // Told as a slot that cannot be read is told; the log has why.
        vornLogOnce("Resume point cannot be read: " + state.message);
        if (state.status == VornSaveFile::Slot::Failed) state.message = vornSlotReadSentence(state.cause);
        text += "Unavailable";
    }
    const std::string when = vornWrittenWhen(file);
    if (!when.empty()) text += ", " + when;
    offer.state = std::move(state);
    offer.text = std::move(text);
    return offer;
}

}  // namespace

VornResumeOfferProvider vornResumeOfferProvider(const std::filesystem::path& slotDirectory,
                                                const VornSaveResourceSignature& signature, VornPlaceName placeName) {
    return [&slotDirectory, &signature, placeName = std::move(placeName)]() -> std::optional<VornResumeOffer> {
        try {
            if (const std::optional<std::filesystem::path> own = VornSaveFile::findResume(slotDirectory)) {
                return resumeOffer(*own, VornSaveFile::inspectResume(*own, signature), placeName);
            }
            // None of this copy: the newest of another copy's, which is
            // never said to be gone.
            std::optional<VornSaveFile::OtherCopySave> newest;
            std::filesystem::file_time_type newestTime{};
            for (const VornSaveFile::OtherCopySave& save : VornSaveFile::otherCopySaves(slotDirectory)) {
                if (!save.resume) continue;
                std::error_code error;
                const std::filesystem::file_time_type written = std::filesystem::last_write_time(save.file, error);
                if (error || (newest && written <= newestTime)) continue;
                newest = save;
                newestTime = written;
            }
            if (!newest) return std::nullopt;
            return resumeOffer(newest->file, VornSaveFile::inspectOtherCopy(newest->file), placeName);
        } catch (const std::exception& failure) {
            vornLogOnce(std::string("Resume point cannot be read: ") + failure.what());
            return std::nullopt;
        }
    };
}

}  // namespace kestrin
