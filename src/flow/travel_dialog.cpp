// The travel dialog: the value three travel spells ask for before they are
// cast (set or return to the Beacon, a Town Portal town, the squares of a
// teleport). It opens in place of the cast, and on confirmation closes and
// issues the cast again with the value held in `travelChoice`; the travel
// itself stays the spell rule's and the journey's business.
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/dispatch_actions.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "formats/text_renderer.h"
#include "model/spell_rules.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

// Collects the number a travel spell needs and feeds it back into the cast. beginTravelDialog asks
// the spell rule whether travel is possible at all, prepares the state and stores it in `travel`;
// a set `travel` is what the other methods take as an open dialog. handleTravelDialog turns input
// into edits of that state or into a call of confirmTravel, which puts the chosen value to the
// same rule, drops the state and re-issues the cast or item use. drawTravelDialog and
// travelDialogInput only read the state, and both place the Beacon buttons, so their coordinates
// have to change together.
constexpr VornLearnedSpell kTravelBeacon = 44;
constexpr VornLearnedSpell kTravelTownPortal = 71;
constexpr std::uint32_t kTravelCursorStart = 5;
constexpr std::uint32_t kTravelRefusalSound = 21;
// Bounds both the loop that fills `destinations` and the number accepted on Enter, so the list
// shown and the towns that can be chosen stay the same.
constexpr std::uint32_t kTravelLastTown = 5;

// The cursor glyphs of the Town Portal input line by blink phase.
constexpr char kTravelCursorGlyphs[6] = {32, 124, 126, 127, 126, 124};

// Accepts exactly one ASCII digit. Longer text such as "12" is turned down as a whole, so a text
// action never enters more than one digit.
bool travelDigit(const std::string& text) { return text.size() == 1 && text[0] >= '0' && text[0] <= '9'; }

// The key of an action for the travel dialog: the dialog key, 13 for an
// acknowledgement and 27 for a cancel; 0 for anything else.
std::uint32_t travelKey(const InputAction& action) {
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) return key->key;
    if (vornActionIs<AcknowledgeAction>(action)) return 13;
    if (vornActionIs<CancelInteractionAction>(action)) return 27;
    return 0;
}

VornTextRect travelBox(int left, int top, int right, int bottom) { return vornTextBox(left, top, right, bottom); }

}  // namespace

// Returns true only once the dialog is open. On every false return `travel` keeps its earlier
// value, because the new state is built in a local and moved in as the last step.
bool VornEventFlow::beginTravelDialog(VornLearnedSpell spell, std::uint8_t casterIdentity, bool fromItem) {
    if (!encounter) return false;
    std::unique_ptr<TravelUi> prepared;
    encounter->itemTravelRead([&] {
        const VornCharacter& caster = party.roster.at(casterIdentity);
        // The rule is tried with value 0 before the player has chosen anything; only its verdict
        // and the place names it yields are used here.
        const VornSpellTravel result =
            VornLearnedSpellRules::travel(world, camera, spell, 0, &caster, party.hollinCompleted.get() != 0);
        // Leaving the lambda here keeps `prepared` null, which the check after the read turns into
        // a false return.
        if (result.refused || result.unsupported) return;
        auto ui = std::make_unique<TravelUi>();
        ui->spell = spell;
        ui->casterIdentity = casterIdentity;
        ui->fromItem = fromItem;
        ui->input.phase = kTravelCursorStart;
        if (spell == kTravelBeacon || spell == kTravelTownPortal) {
            if (!mapName) throw std::logic_error("Travel map name provider missing");
            if (spell == kTravelBeacon) {
                if (result.destination) {
                    ui->destinations[0] = mapName(result.destination->map);
                } else if (result.beacon) {
                    // A caster without a Beacon yet travels to the default
                    // the rule offers; its map names the dialog.
                    ui->destinations[0] = mapName(VornMapIdentity{static_cast<VornSide>(result.beacon->side),
                                                                  result.beacon->map});
                }
            } else {
                // Towns count from 1 and slots from 0, so towns 1 to 5 fill destinations[0] to
                // destinations[4]. The side comes from the map the party stands on.
                for (std::uint32_t town = 1; town <= kTravelLastTown; ++town) {
                    ui->destinations[town - 1] =
                        mapName(VornLearnedSpellRules::townPortalMap(camera.map.side, town));
                }
            }
        }
        prepared = std::move(ui);
    });
    if (!prepared) return false;
    // A Town Portal from an item during combat still opens the dialog, but with this message over
    // it; the first action then only clears the message. The name falls back to an empty string
    // when no spell names are loaded or the spell lies beyond the table.
    if (fromItem && encounter->combat != nullptr && spell == kTravelTownPortal) {
        const VornLearnedSpellNames names =
            encounter->guard && encounter->guard->spellNames ? *encounter->guard->spellNames : VornLearnedSpellNames{};
        const std::string name = spell < names.names.size() ? vornLiteralText(names.names[spell]) : std::string();
        prepared->message = vornDialogFormat(dosText().scalar("CANT_CAST_WHILE_ENGAGED"), {name});
        encounter->fmEffect(kTravelRefusalSound);
    }
    // Comes after every step that can refuse or throw during preparation, so the caster's Beacon
    // is not touched for a dialog that was never going to open.
    if (spell == kTravelBeacon && !encounter->initializeBeacon(casterIdentity)) return false;
    travel = std::move(prepared);
    return true;
}

// A cancel arrives here too, as value 0, so it takes the same way back into the cast as a real
// choice. Requires `travel` to be set, since it is dereferenced at once.
IndexedFrame VornEventFlow::confirmTravel(std::uint32_t value, std::uint64_t generation) {
    TravelUi& ui = *travel;
    bool unsupported = false;
    encounter->itemTravelRead([&] {
        const VornCharacter& caster = party.roster.at(ui.casterIdentity);
        unsupported = VornLearnedSpellRules::travel(world, camera, ui.spell, value, &caster,
                                                    party.hollinCompleted.get() != 0)
                          .unsupported;
    });
    // The dialog stays open with its state intact, so the player can dismiss the message and
    // choose another value.
    if (unsupported) {
        ui.message = "Spell not supported yet";
        return renderEncounter(false, false, false);
    }
    // Copied out first because travel.reset() destroys the object `ui` refers to; nothing after
    // the reset may use `ui`.
    const bool fromItem = ui.fromItem;
    travel.reset();
    travelChoice = value;
    // The choice serves exactly one re-issued cast or use, also when it throws.
    struct ClearChoice {
        std::optional<std::uint32_t>& choice;
        // Runs when confirmTravel is left, after the return expression has been evaluated, so the
        // re-issued cast and the drawing that follows the item use still see the value.
        ~ClearChoice() { choice.reset(); }
    } clearChoice{travelChoice};
    if (fromItem) {
        performItemOption(2);
        return renderEncounter(false, false, false);
    }
    return handleCasting(DialogKeyAction{'c'}, generation);
}

IndexedFrame VornEventFlow::handleTravelDialog(const InputAction& action, std::uint64_t generation) {
    if (!travel) return frameCopy();
    TravelUi& ui = *travel;
    // Tested before the key is decoded, so the action that dismisses a message does nothing else:
    // an Enter pressed on it does not also confirm the number beneath.
    if (!ui.message.empty()) {
        ui.message.clear();
        return renderEncounter(false, false, false);
    }
    const std::uint32_t key = travelKey(action);
    if (ui.spell == kTravelBeacon) {
        // The Beacon has no input field: a letter picks the value directly, 1 to set and 2 to
        // return, and the cancel key gives 0. Other keys leave the picture as it is.
        if (key == 's' || key == 't') return confirmTravel(1, generation);
        if (key == 'r') return confirmTravel(2, generation);
        if (key == 27) return confirmTravel(0, generation);
        return frameCopy();
    }
    // A digit can arrive as a dialog key or as a text action; both end up in `typed`, so the field
    // treats them alike.
    std::optional<std::string> typed;
    if (key >= '0' && key <= '9') typed = std::string(1, static_cast<char>(key));
    if (const auto* text = std::get_if<TextInputAction>(&action); text != nullptr && travelDigit(text->text)) {
        typed = text->text;
    }
    if (typed || key == 8) {
        if (typed) {
            // A digit the full field refuses changes nothing on screen.
            if (!ui.input.type(*typed, *font, 1, false)) return frameCopy();
        } else {
            ui.input.erase();
        }
        // Adding 5 modulo 6 steps the blink one phase back without going negative: 5 becomes 4,
        // and 0 becomes 5.
        ui.input.phase = (ui.input.phase + 5) % 6;
        ui.input.armed = false;
        return renderEncounter(false, false, false);
    }
    if (key == 13) {
        // An empty field counts as 0, the same value a cancel sends. Only the first character is
        // read, so "7" gives 7.
        const std::uint32_t value = ui.input.text.empty() ? 0u : static_cast<std::uint32_t>(ui.input.text[0] - '0');
        // Towns end at 5, so 6 to 9 empty the field and the dialog waits for another number. The
        // teleport skips this test and may pass on any digit up to 9.
        if (ui.spell == kTravelTownPortal && value > kTravelLastTown) {
            ui.input.text.clear();
            ui.input.phase = kTravelCursorStart;
            return renderEncounter(false, false, false);
        }
        return confirmTravel(value, generation);
    }
    if (key == 27) return confirmTravel(0, generation);
    return frameCopy();
}

IndexedFrame VornEventFlow::drawTravelDialog(const IndexedFrame& base) const {
    if (!travel) return base;
    const TravelUi& ui = *travel;
    const VornDosText& texts = dosText();
    IndexedFrame picture = base;
    if (ui.spell == kTravelBeacon) {
        if (ui.fromItem) {
            if (party.gameplayContext.has_value()) {
                picture = drawVornProtectionCorners(picture, *party.gameplayContext, drawDialogSprite);
            }
            if (drawDialogSprite) drawDialogSprite(picture, "border.icn", 52, 215, 32);
        }
        // The coordinates are read from the caster at each draw, while the map name was fixed when
        // the dialog opened.
        const VornCharacter& caster = party.roster.at(ui.casterIdentity);
        const std::string text =
            vornDialogFormat(texts.scalar("RUZIDS_BEACON"), {vornLiteralText(ui.destinations[0]),
                                                             std::to_string(caster.beaconX.get()),
                                                             std::to_string(caster.beaconY.get())});
        const VornTextRenderOptions options = vornWindowOptions(
            travelBox(226, 0, 320, 146), travelBox(234, 8, 312, 138), true, false, false, VornFontSize{});
        picture = std::move(vornRenderOnePage(picture, *font, text, options, "Travel dialog layout overflow")
                                .frames.front());
        if (drawDialogSprite) {
            drawDialogSprite(picture, "rizodo.riz", 2, 242, 108);
            drawDialogSprite(picture, "rizodo.riz", 0, 281, 108);
        }
    } else if (ui.spell == kTravelTownPortal) {
        std::vector<std::string> towns;
        for (const std::string& name : ui.destinations) towns.push_back(vornLiteralText(name));
        const std::string text = vornDialogFormat(texts.scalar("TOWN_PORTAL"), towns);
        const VornTextRenderOptions options = vornWindowOptions(
            travelBox(72, 37, 248, 163), travelBox(80, 45, 240, 155), true, false, false, VornFontSize{});
        VornTextRenderResult page = vornRenderOnePage(picture, *font, text, options, "Travel dialog layout overflow");
        // The input line goes on where the list stopped, in the same window.
        std::string line = "\x03l\x09"
                           "000\x04"
                           "160\x03"
                           "c";
        // The literal above is cut into pieces because a hex escape swallows every hex digit
        // behind it: \x09 joined to 000, or \x03 joined to c, would be read as one longer escape.
        line += vornLiteralText(ui.input.text);
        line += vornLiteralText(std::string(1, kTravelCursorGlyphs[ui.input.phase % 6]));
        VornTextRenderOptions continued = vornContinueAt(options, page);
        // The list has already drawn the window. The second pass starts from that finished frame
        // and must add only its line.
        continued.rect.windowed = false;
        VornTextRenderResult entry = VornTextRenderer(*font).render(page.frames.front(), line, continued);
        bool warned = false;
        // Vertical clipping is tolerated for the input line; any other diagnostic, or a result of
        // more than one frame, counts as a layout failure.
        for (const std::string& diagnostic : entry.diagnostics) {
            if (diagnostic != "Original dialog text clipped vertically") warned = true;
        }
        if (entry.frames.size() != 1 || warned) throw std::runtime_error("Town Portal input layout overflow");
        picture = std::move(entry.frames.front());
    } else {
        const std::string direction = vornDosEntry(texts, "DIRECTION_TEXT", static_cast<std::size_t>(camera.facing));
        const std::string prompt = vornDialogFormat(texts.scalar("HOW_MANY_SQUARES"), {direction});
        const VornTextRenderOptions options = vornWindowOptions(
            travelBox(52, 149, 268, 198), travelBox(60, 157, 260, 190), true, false, false, VornFontSize{});
        picture = ui.input.render(picture, *font, prompt, options);
    }
    // Drawn last so that the message lies over whichever dialog was drawn above.
    if (!ui.message.empty()) picture = drawVornScrollCutToFit(picture, *font, ui.message, false);
    return picture;
}

// Describes the input handleTravelDialog understands, so a key added there has to be listed here
// too. Null means that no travel dialog is open.
std::shared_ptr<const DialogInput> VornEventFlow::travelDialogInput() const {
    if (!travel) return nullptr;
    DialogInput input;
    if (travel->spell == kTravelBeacon) {
        input.name = "RUZID";
        input.keys = {27, 's'};  // the buttons add 't' and 'r'
        // The rectangles start at the same points, 242,108 and 281,108, where drawTravelDialog
        // puts the two button sprites, and each spans 24 by 20.
        button(input, 242, 108, 266, 128, 't', "rizodo.riz", 2);
        button(input, 281, 108, 305, 128, 'r', "rizodo.riz", 0);
    } else {
        input.keys = {13, 27, 8};
        for (std::uint32_t digit = '0'; digit <= '9'; ++digit) input.keys.push_back(digit);
        input.acceptsText = true;
    }
    // While a message is up any key or click will do, matching the handler, which clears the
    // message whatever the action is.
    if (!travel->message.empty()) {
        input.anyKey = true;
        input.anyClick = true;
        input.contextFlag = true;
    }
    return std::make_shared<const DialogInput>(input);
}

}  // namespace kestrin
