// The interface layers of the gameplay screen.
#include "view/interface_layers.h"

#include <algorithm>
#include <stdexcept>

#include "formats/asset_source.h"
#include "model/party_state.h"

namespace kestrin {
namespace {

// Six is also the length of kFaceX and kHpX, which the placement builders index by place with no
// bounds check, so a larger limit needs longer tables as well.
constexpr std::size_t kMaxLanes = 6;
// An index into a character's skills. The frame composer holds the same numbers, 16 and 17, to
// decide whether a frame counts as moving, so both places must change together.
constexpr std::size_t kThinWallSkill = 16;
constexpr std::size_t kDangerSkill = 17;
constexpr std::size_t kLevitateEffect = 0;
// Four consecutive effects from here, 5 to 8, pair with the four entries of kBlessX.
constexpr std::size_t kFirstSpellEffect = 5;
constexpr std::int32_t kPortraitY = 150;
constexpr std::int32_t kGemY = 182;
// The animated blocks of "border.icn" start at frames 16, 28 and 40, twelve apart, so a counter of
// 0 to 11 stays inside its own block.
constexpr std::uint32_t kIndicatorFrames = 12;

VornSpriteDrawOptions interfaceOptions(VornSceneArchive archive) {
    VornSpriteDrawOptions options;
    options.archive = archive;
    return options;
}

std::size_t interfaceLaneCount(const VornPartyState& party) { return party.party.members.size(); }

// Guards the shift that builds an all-lanes mask. It throws another type and message than
// requireSixMembers, so code that calls it first decides which error the caller sees.
void requireAtMostSixLanes(const VornPartyState& party) {
    if (interfaceLaneCount(party) > kMaxLanes) {
        throw std::invalid_argument("Too many party lanes");
    }
}

void requireSixMembers(const VornPartyState& party) {
    if (interfaceLaneCount(party) > kMaxLanes) {
        throw std::runtime_error("Hollin interface supports at most six members");
    }
}

// The bound on the lane comes first because shifting a 64-bit value by 64 or more is undefined.
bool laneSelected(std::uint64_t mask, std::size_t lane) { return lane < 64 && ((mask >> lane) & 1U) != 0; }

// The counter's value before the step; the counter itself moves on.
std::uint32_t stepCounter(std::uint32_t* counter, std::uint32_t wrap) {
    if (counter == nullptr) {
        return 0;
    }
    // The old value is returned as it was, so a counter has to start below the wrap for its frame
    // to stay in range. With a wrap of 12, a counter at 11 returns 11 and is stored as 0.
    const std::uint32_t before = *counter;
    *counter = (before + 1) % wrap;
    return before;
}

}  // namespace

std::uint64_t VornPartyVisualState::selectHpFrame(int current, int maximum) {
    // Tested first so that 0 out of a maximum of 0 gives the empty frame 4 and not the full frame
    // 0.
    if (current <= 0) {
        return 4;
    }
    if (current > maximum) {
        return 3;
    }
    if (current == maximum) {
        return 0;
    }
    // Here the value lies between 1 and maximum - 1. The quarter rounds down: with a maximum of 30
    // it is 7, so 6 gives frame 2 and 7 gives frame 1.
    if (current < (maximum >> 2)) {
        return 2;
    }
    return 1;
}

std::uint64_t VornPartyVisualState::hpFrame(const VornCharacter& character, const VornCharacterRulesContext& rules) {
    // Read as a signed 16-bit number, so the bit pattern 0xFFFF becomes -1 and selects frame 4,
    // not the frame for values above the maximum.
    const auto current = static_cast<std::int16_t>(character.currentHp.get());
    return selectHpFrame(current, VornCharacterRules::maxHp(character, rules));
}

bool HollinUiComposer::activeMemberHasSkill(const VornPartyState& party, std::size_t skill) {
    // The search stops at the first holder, so a bad roster index in a later lane goes unnoticed
    // when an earlier member has the skill.
    for (std::size_t lane = 0; lane < party.party.members.size(); ++lane) {
        const VornCharacter& character = party.roster.characters.at(party.party.members[lane].get());
        if (character.skills[skill].get() != 0) {
            return true;
        }
    }
    return false;
}

void HollinUiComposer::loadBackground(VornAssetSource& source, VornSceneArchive archive) const {
    source.loadPalette("kv4.pal", archive);
    source.loadRawFramebuffer("back.raw", archive);
}

void HollinUiComposer::drawInterface(VornAssetSource& source, const VornPartyState& party,
                                     const VornCharacterRulesContext& rules, VornSceneArchive archive) const {
    const VornSpriteDrawOptions options = interfaceOptions(archive);
    // Drawn before the lane check, so a party that is too large fails with this sprite already on
    // the surface.
    source.drawSprite("restorex.icn", 0, 8, 149, options);
    requireAtMostSixLanes(party);
    // One bit per lane: three members give (1 << 3) - 1 = 7, and an empty party gives 0, which
    // selects nobody.
    const std::uint64_t all = (std::uint64_t{1} << interfaceLaneCount(party)) - 1;
    // The whole list is built before the first draw, so a member without a portrait fails before a
    // single portrait appears.
    for (const PortraitPlacement& portrait : buildPortraitPlacements(party, all)) {
        source.drawSprite(portrait.sprite, portrait.frame, portrait.x, portrait.y, options);
    }
    requireAtMostSixLanes(party);
    for (const HpPlacement& gem : buildHpPlacements(party, rules, all)) {
        source.drawSprite("hpbars.icn", gem.frame, gem.x, gem.y, options);
    }
    for (const Button& button : kInterfaceButtons) {
        source.drawSprite("main.icn", button.frame, button.x, button.y, options);
    }
}

IndexedFrame HollinUiComposer::compose(VornAssetSource& source, const VornPartyState& party,
                                       const VornCharacterRulesContext& rules) const {
    // The border is not part of this picture; drawBorder has to be called separately for it.
    loadBackground(source, VornSceneArchive::Vorn);
    drawInterface(source, party, rules, VornSceneArchive::Vorn);
    return source.snapshot();
}

namespace {

// The indicator counters a border walk steps: the presentation's own, copies
// of them, or none (null) without a presentation.
struct BorderCounters {
    // Both callers set the four pointers together or leave them all null.
    std::uint32_t* face = nullptr;
    std::uint32_t* thin = nullptr;
    std::uint32_t* danger = nullptr;
    std::array<std::uint32_t, 4>* bless = nullptr;
};

// The border in drawing order, stepping the counters as it goes, so that a
// failure part-way leaves them as far as it got.
void walkBorder(const VornPartyState& party, const VornScenePresentation* presentation,
                const BorderCounters& counters, const HollinUiComposer::SpriteCallback& sprite) {
    // A party without a gameplay context is drawn as having no levitation, no resistances and no
    // spell effects.
    const VornGameplayContext* context = party.gameplayContext.has_value() ? &*party.gameplayContext : nullptr;
    sprite("global.icn", 0, 8, 8);

    // The counter steps even while the indicator is idle, so an effect that starts later joins the
    // cycle wherever it stands. With the counter at 5, levitating shows frame 21 and otherwise
    // frame 16.
    const std::uint32_t face = stepCounter(counters.face, kIndicatorFrames);
    const bool levitating = context != nullptr && context->effects[kLevitateEffect].get() != 0;
    sprite("border.icn", 16 + (levitating ? face : 0), 0, 82);

    const std::uint32_t thin = stepCounter(counters.thin, kIndicatorFrames);
    // The scene flag is tested before the skill, so the roster is searched only when there is
    // something to show.
    const bool thinShown = presentation != nullptr && presentation->thinWallInView &&
                           HollinUiComposer::activeMemberHasSkill(party, kThinWallSkill);
    sprite("border.icn", 28 + (thinShown ? thin : 0), 194, 91);

    const std::uint32_t danger = stepCounter(counters.danger, kIndicatorFrames);
    const bool dangerShown = presentation != nullptr && presentation->dangerSensed &&
                             HollinUiComposer::activeMemberHasSkill(party, kDangerSkill);
    sprite("border.icn", 40 + (dangerShown ? danger : 0), 107, 9);

    sprite("border.icn", 0, 0, 32);
    sprite("border.icn", 8, 215, 32);

    // Fire, electricity, cold and poison resistance in the four corners.
    constexpr std::array<std::array<int, 2>, 4> corners{{{2, 2}, {219, 2}, {2, 134}, {219, 134}}};
    // Frames come in pairs, unlit then lit, and the resistances start at index 2. For i = 2 that
    // is resistance 4, with frame 4 or 5 at (2, 134).
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const bool resisting = context != nullptr && context->lightResistances[2 + i].get() != 0;
        sprite("fecp.brd", 2 * i + (resisting ? 1 : 0), corners[i][0], corners[i][1]);
    }

    sprite("bless.icn", 16, 33, 137);
    if (context == nullptr) {
        return;
    }
    // Unlike the three counters above, a spell counter steps only while its effect is active.
    for (std::size_t i = 0; i < HollinUiComposer::kBlessX.size(); ++i) {
        if (context->effects[kFirstSpellEffect + i].get() == 0) {
            continue;
        }
        // Advanced before use: the first frame shown is 4i + 1.
        std::uint32_t shown = 1;
        // Without counters the icon stays on frame 4i + 1. With them, i = 2 and a counter at 1
        // shows frame 10 at x 160; a counter at 3 wraps to 0 and shows frame 8.
        if (counters.bless != nullptr) {
            std::uint32_t& counter = (*counters.bless)[i];
            counter = (counter + 1) % 4;
            shown = counter;
        }
        sprite("bless.icn", 4 * i + shown, HollinUiComposer::kBlessX[i], 137);
    }
}

}  // namespace

void HollinUiComposer::drawBorder(const VornPartyState& party, const SpriteCallback& sprite,
                                  VornScenePresentation* presentation) {
    // The pointers lead into the presentation itself, so each step is stored there at once. With a
    // null presentation they stay null and the indicators rest on their first frames.
    BorderCounters counters;
    if (presentation != nullptr) {
        counters = {&presentation->faceCounter, &presentation->thinWallCounter, &presentation->dangerCounter,
                    &presentation->blessCounters};
    }
    walkBorder(party, presentation, counters, sprite);
}

std::vector<HollinUiComposer::BorderSprite> HollinUiComposer::borderSprites(
    const VornPartyState& party, const VornScenePresentation* presentation) {
    std::vector<BorderSprite> sprites;
    // Walking over local copies yields the frames drawBorder would pick while the presentation
    // keeps its own values.
    std::uint32_t face = 0;
    std::uint32_t thin = 0;
    std::uint32_t danger = 0;
    std::array<std::uint32_t, 4> bless{};
    BorderCounters counters;
    if (presentation != nullptr) {
        face = presentation->faceCounter;
        thin = presentation->thinWallCounter;
        danger = presentation->dangerCounter;
        bless = presentation->blessCounters;
        counters = {&face, &thin, &danger, &bless};
    }
    walkBorder(party, presentation, counters, [&sprites](const std::string& name, std::uint64_t frame, int x, int y) {
        sprites.push_back({name, frame, x, y});
    });
    return sprites;
}

void HollinUiComposer::drawCombatButtons(VornAssetSource& source, IndexedFrame& target,
                                         VornSceneArchive archive) const {
    // The copy below assumes a stride of 320 and indexes the pixels unchecked, so the width, the
    // height and the buffer size must all match.
    if (target.width != 320 || target.height != 200 || target.pixels.size() != 64000) {
        throw std::runtime_error("Invalid combat interface framebuffer");
    }
    const VornSpriteDrawOptions options = interfaceOptions(archive);
    for (const Button& button : kInterfaceButtons) {
        source.drawSprite("combat.icn", button.frame, button.x, button.y, options);
    }
    // The buttons are drawn on the source's own surface and stay there. The target receives only
    // their rectangles, with whatever the surface holds inside them, and keeps its palette.
    const IndexedFrame drawn = source.snapshot();
    for (const Button& button : kInterfaceButtons) {
        // The button with frame 18 is smaller than the rest, so its rectangle is too; a larger one
        // would overwrite scene pixels around it.
        const int width = button.frame == 18 ? 13 : 24;
        const int height = button.frame == 18 ? 10 : 20;
        for (int row = button.y; row < std::min(button.y + height, 200); ++row) {
            // The row offset plus the column: the button at (109, 137) starts at 137 * 320 + 109 =
            // 43949.
            const auto start = static_cast<std::size_t>(row) * 320 + static_cast<std::size_t>(button.x);
            const auto count = static_cast<std::size_t>(std::min(button.x + width, 320) - button.x);
            std::copy_n(drawn.pixels.begin() + static_cast<std::ptrdiff_t>(start), count,
                        target.pixels.begin() + static_cast<std::ptrdiff_t>(start));
        }
    }
}

std::optional<std::uint64_t> HollinUiComposer::partyMemberAtSlot(const VornPartyState& party, std::uint64_t mask,
                                                                 std::uint64_t place) {
    // Counts selected lanes only. With mask 0b1010 in a party of four, place 0 is lane 1, place 1
    // is lane 3, and place 2 finds nobody.
    std::uint64_t counted = 0;
    for (std::size_t lane = 0; lane < interfaceLaneCount(party); ++lane) {
        if (!laneSelected(mask, lane)) {
            continue;
        }
        if (counted == place) {
            return lane;
        }
        ++counted;
    }
    return std::nullopt;
}

std::vector<HollinUiComposer::PortraitPlacement> HollinUiComposer::buildPortraitPlacements(
    const VornPartyState& party, std::uint64_t mask) {
    requireSixMembers(party);
    std::vector<PortraitPlacement> placements;
    for (std::size_t lane = 0; lane < interfaceLaneCount(party); ++lane) {
        if (!laneSelected(mask, lane)) {
            continue;
        }
        const VornCharacter& character = party.party.member(party.roster, lane);
        const std::optional<std::string> portrait = character.portraitResourceName();
        if (!portrait) {
            // Thrown even when the condition would pick a "dse.fac" frame, because the name is
            // checked before the condition.
            throw std::runtime_error("Active roster member " + std::to_string(character.identity.get()) +
                                     " has no supported portrait");
        }
        const std::uint8_t frame = kConditionFrames.at(static_cast<std::size_t>(character.worstCondition()));
        // Placed by the number of portraits so far, not by lane, so gaps close up: with mask
        // 0b101, lane 2 stands at x 45.
        const std::int32_t x = kFaceX[placements.size()];
        // Condition 14 maps to 6, which becomes frame 1 of "dse.fac"; condition 16 maps to 0 and
        // keeps the member's own portrait.
        if (frame <= 4) {
            placements.push_back({*portrait, frame, x, kPortraitY});
        } else {
            placements.push_back({"dse.fac", static_cast<std::uint64_t>(frame - 5), x, kPortraitY});
        }
    }
    return placements;
}

std::vector<HollinUiComposer::HpPlacement> HollinUiComposer::buildHpPlacements(
    const VornPartyState& party, const VornCharacterRulesContext& rules, std::uint64_t mask) {
    requireSixMembers(party);
    std::vector<HpPlacement> placements;
    for (std::size_t lane = 0; lane < interfaceLaneCount(party); ++lane) {
        if (!laneSelected(mask, lane)) {
            continue;
        }
        const VornCharacter& character = party.party.member(party.roster, lane);
        // Counts places as buildPortraitPlacements does, so the same mask puts each gem below its
        // own portrait.
        const std::uint64_t index = placements.size();
        placements.push_back(
            {index, character.identity.get(), VornPartyVisualState::hpFrame(character, rules), kHpX[index], kGemY});
    }
    return placements;
}

std::vector<HollinUiComposer::PortraitPlacement> HollinUiComposer::buildFallPortraitPlacements(
    const VornPartyState& party) {
    requireAtMostSixLanes(party);
    std::vector<PortraitPlacement> placements =
        buildPortraitPlacements(party, (std::uint64_t{1} << interfaceLaneCount(party)) - 1);
    // Every lane was selected, so placement i belongs to lane i. The sprite is set again because a
    // bad condition may have put "dse.fac" there.
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const VornCharacter& character = party.party.member(party.roster, i);
        placements[i].sprite = character.portraitResourceName().value_or(placements[i].sprite);
        placements[i].frame = 4;
    }
    return placements;
}

std::vector<HollinUiComposer::PortraitPlacement> HollinUiComposer::buildPartyFeedbackPlacements(
    const VornPartyState& party, const VornScenePresentation& presentation, std::uint64_t mask, int highlighted) {
    std::vector<PortraitPlacement> placements;
    const std::size_t lanes = interfaceLaneCount(party);
    std::size_t place = 0;
    // A longer party is cut off after six places here instead of failing.
    for (std::size_t lane = 0; lane < lanes && place < kFaceX.size(); ++lane) {
        if (!laneSelected(mask, lane)) {
            continue;
        }
        // The highlight is a lane number, not a place. A negative number or an unselected lane
        // gives no highlight.
        if (highlighted >= 0 && lane == static_cast<std::size_t>(highlighted)) {
            placements.push_back({"global.icn", 8, kFaceX[place] - 1, 149});
        }
        ++place;
    }
    // A second pass keeps the highlight ahead of the marks in the list, so it is drawn beneath
    // them.
    place = 0;
    for (std::size_t lane = 0; lane < lanes && place < kFaceX.size(); ++lane) {
        if (!laneSelected(mask, lane)) {
            continue;
        }
        // Feedback is stored by roster index, not by lane, so it follows the member when the party
        // order changes.
        const auto& feedback = presentation.characterFeedback.at(party.party.members[lane].get());
        if (feedback.hitMarkFlag != 0) {
            placements.push_back({"charpow.icn", feedback.hitMarkFrame, kFaceX[place], kPortraitY});
        }
        // A sparkle frame above 3 means no sparkle, while the hit mark has a flag of its own.
        if (feedback.sparkleFrame <= 3) {
            placements.push_back({"spellfx.icn", feedback.sparkleFrame, kFaceX[place], kPortraitY});
        }
        ++place;
    }
    return placements;
}

}  // namespace kestrin
