// A stand-in host for title flow tests: the title data's UI module with
// short templates of our own (each echoes its arguments), the test font,
// pictures of colours of their own, a sprite drawer that records, slots set
// by the test, and a frame loop that presents every frame the flow hands out
// and drives the flow's timers until it takes input again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front/title_flow.h"
#include "support/formats/dos_module_writer.h"
#include "support/formats/font_image.h"
#include "support/front/title_data.h"
#include "support/front/title_flow_host.h"
#include "support/saves/save_snapshots.h"

namespace kestrin::test {

// The title keys with short templates carrying the fields' conversions.
inline fixtures::EnglishDosModuleWriter titleFlowModule() {
    fixtures::EnglishDosModuleWriter module = TitleData().module;
    const std::pair<const char*, const char*> templates[] = {
        {"WORLD_MENU", "Menu"},
        {"OPTIONS_TEMPLATE", "%s %03d"},
        {"WORLD_LABEL", "Other"},
        {"START_LABEL", "Start"},
        {"LOAD_LABEL", "Load"},
        {"SAVE_LABEL", "Save"},
        {"EMPTY_SLOT", "-"},
        {"SLOT_DETAILS", "%c%u"},
        {"DOS_FILE_PATTERN", "S%02d"},
        {"CHOOSER", "%s %2u%s%s %2u%s%s %2u%s%s %2u%s%s %2u%s%s %2u%s%s %2u%s%s %2u%s%s %2u%s%s %2u%s%s %s"},
        {"OVERWRITE_CONFIRM", "Over %s?"},
        {"NAME_PROMPT", "Name:"},
        {"DIFFICULTY_TEXT", "Level?"},
        {"CONFIRM_QUIT", "Quit?"},
        {"MR_VAVURA", "Va?"},
        {"PANEL_ON", "on"},
        {"PANEL_OFF", "off"},
        {"PANEL_BUTTON_TEXT", "%s %s %s %s"},
        {"PANEL_TEXT", "%s %s"},
        {"CLOCK_AM", "a"},
        {"CLOCK_PM", "p"},
        {"PANEL_CLOCKS", "%s %s"},
        {"NO_SAVES", "No saves"},
        {"NO_LOADING_IN_COMBAT", "No load"},
        {"NO_SAVING_IN_COMBAT", "No save"},
        {"SAVE_RESTRICTED", "Restricted"},
    };
    for (const auto& [key, text] : templates) module.setText(key, text);
    module.code.windows[23] = {40, 30, 240, 120};
    return module;
}

struct TitleFlowRig {
    static constexpr std::uint8_t kBackground = 40;
    static constexpr std::uint8_t kFirstAnimation = 50;  // frames 50, 51, 52
    static constexpr std::uint8_t kFirstCredits = 60;    // pages 60, 61

    fixtures::EnglishDosModuleWriter module = titleFlowModule();
    fixtures::FntImage fnt;
    VornLanguage fontLanguage = VornLanguage::english;
    std::unique_ptr<VornDosText> texts;
    std::unique_ptr<VornFontFormat> font;
    VornSlotArray slots{};
    int slotReads = 0;
    std::vector<std::string> sprites;  // "name frame x,y" of every sprite drawn

    static IndexedFrame picture(std::uint8_t colour) {
        IndexedFrame frame(320, 200);
        std::fill(frame.pixels.begin(), frame.pixels.end(), colour);
        for (std::size_t k = 0; k < frame.palette.size(); ++k) frame.palette[k] = std::uint8_t(k);
        return frame;
    }

    // A title bundle (or a panel bundle) over our own pictures; texts and
    // font are built on first use, so a test can change them before.
    VornTitleFlow::Services services(bool panel = false) {
        if (!texts) texts = std::make_unique<VornDosText>(module.build());
        if (!font) {
            const bool russian = fontLanguage == VornLanguage::russian;
            font = std::make_unique<VornFontFormat>(russian ? fnt.russian() : fnt.english(), fontLanguage);
        }
        VornTitleFlow::Services s;
        s.texts = texts.get();
        s.font = font.get();
        s.background = picture(kBackground);
        if (!panel) {
            for (std::uint8_t k = 0; k < 3; ++k) s.animationFrames.push_back(picture(kFirstAnimation + k));
            for (std::uint8_t k = 0; k < 2; ++k) s.creditsPages.push_back(picture(kFirstCredits + k));
        }
        s.drawSprite = [this](IndexedFrame&, const char* name, std::uint32_t frame, int x, int y) {
            sprites.push_back(std::string(name) + " " + std::to_string(frame) + " " + std::to_string(x) + "," +
                              std::to_string(y));
        };
        s.slotProvider = [this] {
            ++slotReads;
            return slots;
        };
        s.slotPathProvider = [](std::uint32_t slot) {
            if (slot > 9) throw std::out_of_range("Save slot must be in 0..9");
            return std::filesystem::path("/saves") / ("slot" + std::to_string(slot));
        };
        s.panelMode = panel;
        return s;
    }

    std::string ui(std::string_view key) const { return std::string(texts->scalar(key)); }
};

// A ready slot holding the save builder's snapshot under `name`.
inline VornSaveFile::Slot titleReadySlot(const std::string& name) {
    VornSaveFile::Slot slot;
    slot.status = VornSaveFile::Slot::Ready;
    slot.snapshot = saveSnapshot();
    slot.snapshot->name = name;
    return slot;
}

inline VornSaveFile::Slot titleBadSlot(std::uint32_t status, const std::string& message) {
    VornSaveFile::Slot slot;
    slot.status = status;
    slot.message = message;
    return slot;
}

}  // namespace kestrin::test
