// A step into a monster that stands on a cell whose automatic event runs on
// entry: contact and the cell's event come together. Whatever the event
// (a flag, a town service with its screen, a page, a question, a travel),
// it runs first and the journey goes on; when it ends with the party still
// in contact the fight follows, with the step's approach movement, as after
// the same step onto a monster on a cell without an event. A travel that
// lands on another monster starts that fight with the arrival's own
// movement instead. Outdoors on the region's road end (3, 5) and indoors at
// the service town's doors.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "flow/event_flow_screens.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "support/events/event_file.h"
#include "support/flow/journey_play.h"
#include "support/flow/service_play.h"
#include "support/flow/service_town.h"

namespace kestrin {
namespace {

using fixtures::EvtRecord;
using fixtures::ServiceTownRegion;
using fixtures::SyntheticRegion;
using test::JourneyPlay;

constexpr std::uint8_t kCeFlag = 8;
constexpr std::uint8_t kCeTownService = 17;
constexpr std::uint8_t kCeAutomatic = 0x10;
// The town's walls below this kind (its open kind 0) are walked through.
constexpr std::uint8_t kCeWallNoPass = 5;

enum class CePlace : std::uint8_t { Fields, Town };

// What the cell's event does; a service's number is its door's.
enum class CeKind : std::uint8_t { None, Flag, Service, Page, Question, Travel };

struct CeCase {
    const char* name;
    CePlace place;
    CeKind kind;
    std::uint8_t service = 0;  // Bank 0, Smith 1, Guild 2, Tavern 3, Temple 4, training 5
    bool screen = false;       // the service shows its screen, left with Escape
    bool landingMonster = false;  // a second walker stands where the travel lands
    bool cellMonster = true;      // false: no monster on the event's cell, the step meets none
};

void PrintTo(const CeCase& c, std::ostream* out) { *out << c.name; }

// The cell the monster and the event share, and where the party steps from.
struct CeCell {
    VornMapIdentity map;
    std::uint8_t x;
    std::uint8_t y;
};

CeCell ceCell(const CeCase& c) {
    if (c.place == CePlace::Fields) return {SyntheticRegion::kRegion, 3, 5};
    const VornCamera door = ServiceTownRegion::door(ServiceTownRegion::kHollinTown, c.service).value();
    return {door.map, static_cast<std::uint8_t>(door.x), static_cast<std::uint8_t>(door.y)};
}

std::vector<EvtRecord> ceEvent(const CeCase& c, const CeCell& cell) {
    const fixtures::EvtKey key{cell.x, cell.y, 4, 0};
    switch (c.kind) {
    case CeKind::None: return {};
    case CeKind::Flag: return {fixtures::evtPairs(key, 0x0C, {{0, 0}, {20, kCeFlag}, {0, 0}})};
    case CeKind::Service: return {EvtRecord{cell.x, cell.y, 4, 0, kCeTownService, {c.service}}};
    // The flag comes after the page.
    case CeKind::Page:
        return {fixtures::evtDisplay(key, 0x01, 16),
                fixtures::evtPairs({cell.x, cell.y, 4, 1}, 0x0C, {{0, 0}, {20, kCeFlag}, {0, 0}})};
    // "Yes" goes on at line 2 and sets the flag; "no" ends at line 1.
    case CeKind::Question:
        return {fixtures::evtNpc(key, 0, 16, 7, 0, 2), EvtRecord{cell.x, cell.y, 4, 1, 0x12, {}},
                fixtures::evtPairs({cell.x, cell.y, 4, 2}, 0x0C, {{0, 0}, {20, kCeFlag}, {0, 0}})};
    // Away to the region's entry, out of the monster's reach.
    case CeKind::Travel:
        return {fixtures::evtTeleport(key, 0x07, static_cast<std::uint8_t>(SyntheticRegion::kRegion.number),
                                      SyntheticRegion::kEntryX, SyntheticRegion::kEntryY)};
    }
    return {};
}

// The region with the case's event and a monster of the place's own on the
// cell, which runs its event on entry.
SyntheticRegion ceRegion(const CeCase& c) {
    const CeCell cell = ceCell(c);
    std::vector<EvtRecord> event = ceEvent(c, cell);
    if (c.place == CePlace::Fields) {
        SyntheticRegion region;
        region.regionEvents.erase(region.regionEvents.begin() + 1);  // the road end's own smith
        region.regionEvents.insert(region.regionEvents.end(), event.begin(), event.end());
        if (c.kind == CeKind::None) region.regionDat.cellFlags[fixtures::mapCell(cell.x, cell.y)] = 0;
        auto& monsters = region.regionMob.monsters;
        if (c.landingMonster) {
            monsters.push_back({SyntheticRegion::kEntryX, SyntheticRegion::kEntryY, 0, 0});
        }
        if (c.cellMonster) {
            monsters[0] = {static_cast<std::int8_t>(cell.x), static_cast<std::int8_t>(cell.y), 0, 0};
        } else {
            monsters.erase(monsters.begin());  // the walker near the landing goes too
        }
        return region;
    }
    SyntheticRegion region = ServiceTownRegion::region();
    SyntheticRegion::ExtraMap& town = region.extraMaps.at(ServiceTownRegion::kHollinTown);
    std::erase_if(town.events, [&](const EvtRecord& r) { return r.x == cell.x && r.y == cell.y; });
    town.events.insert(town.events.end(), event.begin(), event.end());
    if (c.kind != CeKind::None) town.dat.cellFlags[fixtures::mapCell(cell.x, cell.y)] = kCeAutomatic;
    town.dat.difficulties[0] = kCeWallNoPass;
    town.mob.monsters[0] = {static_cast<std::int8_t>(cell.x), static_cast<std::int8_t>(cell.y), 0, 0};
    return region;
}

VornCamera ceStart(const CeCase& c) {
    const CeCell cell = ceCell(c);
    return VornCamera(cell.map, cell.x, cell.y - 1, VornDirection::North);
}

// The party one step south of the cell, facing it, on a journey whose
// service screens can be drawn: a developer journey in the fields, a new
// game's moved into the town as a travel moves it.
std::unique_ptr<JourneyPlay> cePlay(const CeCase& c) {
    if (c.place == CePlace::Fields) {
        return std::make_unique<JourneyPlay>(JourneyPlay::Start::Fresh, fixtures::JourneyStart::DeveloperJourney,
                                             ceStart(c), ceRegion(c));
    }
    auto play = std::make_unique<JourneyPlay>(fixtures::JourneyStart::NewGame, ceRegion(c));
    VornEncounterFlow& journey = *play->flow->encounter;
    journey.retainJourney();
    fixtures::moveJourney(play->journey, journey, ceStart(c));
    journey.publishPhase(VornEncounterFlow::kIdlePhase);
    return play;
}

struct CePlay {
    explicit CePlay(const CeCase& c) : owner(cePlay(c)), play(*owner), flow(*play.flow) {
        test::installServiceScreens(flow);
        play.show(flow.renderEncounter(false, false, false));
        flow.journeyAttachmentHook = [this] { ++attached; };
    }

    void update() {
        if (std::optional<IndexedFrame> next = flow.updatePresentation()) play.show(*next);
    }

    void escape() {
        const DialogKeyAction key{InputKey::Escape};
        const std::uint64_t at = flow.journeyInputGeneration;
        play.show(flow.trainingUi ? flow.handleTraining(key, at, play.seal) : flow.handleSmith(key, at, play.seal));
    }

    // Plays the event to its end as a player would: a service's screen is
    // admitted and left, a page acknowledged, a question answered yes.
    // Counts the turns a service's screen was up and the questions asked.
    void finishEvent() {
        for (int turn = 0; turn < 16 && (flow.smithUi || flow.trainingUi || flow.suspended); ++turn) {
            if (flow.smithUi || flow.trainingUi) {
                const bool admitted = flow.trainingUi ? flow.trainingUi->stage != 0 : flow.smithUi->mode != 0;
                ++screens;
                if (admitted) {
                    escape();
                } else {
                    update();
                }
                continue;
            }
            // A page's face takes its step before it takes a key.
            if (flow.npcTiming) {
                play.journey.milliseconds = flow.npcTiming->nextStep / PresentationClock::kNanosecondsPerMillisecond + 1;
            }
            const bool question = flow.suspended->state.pending && flow.suspended->state.pending->request.requirement ==
                                                                       VornPresentationResponseRequirement::yesNo;
            if (question) {
                ++questions;
                play.press(YesAction{});
            } else {
                play.press(AcknowledgeAction{});
            }
            update();
        }
    }

    std::unique_ptr<JourneyPlay> owner;
    JourneyPlay& play;
    VornEventFlow& flow;
    std::uint32_t attached = 0;
    std::uint32_t screens = 0;
    std::uint32_t questions = 0;
};

// The fight's movement after the same step onto the same monster where the
// cell has no event.
std::uint32_t ceMovementWithoutEvent(CePlace place) {
    CePlay play(CeCase{"no event", place, CeKind::None});
    play.play.press(NavigationAction{NavigationAction::Forward});
    if (play.flow.encounter->combat == nullptr) return 0;
    return play.flow.encounter->combat->movementCountdown();
}

// Time passes, every frame shown, until a fight begins (a generous limit).
void ceAwaitFight(CePlay& play) {
    for (int tick = 0; tick < 200 && play.flow.encounter->combat == nullptr; ++tick) {
        play.play.journey.milliseconds += 55;
        play.update();
    }
}

// The movement of the fight where the case's travel lands on the second
// monster after a step onto the event's cell with no monster on it: the
// same arrival with no contact before it. Empty when no fight begins.
std::optional<std::uint32_t> ceLandingMovementWithoutContact(CeCase c) {
    c.cellMonster = false;
    CePlay play(c);
    play.play.press(NavigationAction{NavigationAction::Forward});
    play.finishEvent();
    ceAwaitFight(play);
    if (play.flow.encounter->combat == nullptr) return std::nullopt;
    return play.flow.encounter->combat->movementCountdown();
}

class ContactEvent : public ::testing::TestWithParam<CeCase> {};

TEST_P(ContactEvent, theEventRunsFirstAndTheFightFollowsWithTheStepsMovement) {
    const CeCase& c = GetParam();
    const std::uint32_t movement = ceMovementWithoutEvent(c.place);
    ASSERT_NE(movement, 0u) << "the step without an event brings no approach movement";

    CePlay play(c);
    VornEventFlow& flow = play.flow;
    const CeCell cell = ceCell(c);
    play.play.press(NavigationAction{NavigationAction::Forward});
    if (c.kind != CeKind::Travel) {
        EXPECT_EQ(play.play.journey.camera, VornCamera(cell.map, cell.x, cell.y, VornDirection::North));
    }
    // The event holds the journey: no fight before it ends.
    if (c.kind == CeKind::Service && c.screen) {
        EXPECT_TRUE(flow.smithUi || flow.trainingUi);
        EXPECT_EQ(flow.encounter->combat, nullptr);
    }
    play.finishEvent();

    EXPECT_FALSE(flow.closed);
    EXPECT_FALSE(flow.encounter->failed);
    EXPECT_FALSE(flow.encounter->objectivePending);
    EXPECT_FALSE(flow.smithUi || flow.trainingUi || flow.suspended);
    if (c.kind == CeKind::Service) {
        EXPECT_EQ(play.screens != 0, c.screen);
    }
    if (c.kind == CeKind::Question) {
        EXPECT_EQ(play.questions, 1u);
    }
    // A monster in contact stops an event at the end of its window, so what
    // follows the page or the answer does not run; the flag alone runs on.
    if (c.kind == CeKind::Flag || c.kind == CeKind::Page || c.kind == CeKind::Question) {
        EXPECT_EQ(play.play.journey.flags.isSet(0, kCeFlag), c.kind == CeKind::Flag);
    }
    if (c.kind == CeKind::Travel && c.landingMonster) {
        // Into contact with the second monster: its fight has the arrival's
        // own movement, as when the step before the travel met no monster,
        // not the movement of the step onto the first.
        const std::optional<std::uint32_t> landing = ceLandingMovementWithoutContact(c);
        ASSERT_TRUE(landing.has_value()) << "the travel from a step without contact starts no fight";
        ASSERT_NE(*landing, movement) << "the arrival's movement does not tell the first step's apart";
        EXPECT_EQ(play.play.journey.camera.x, SyntheticRegion::kEntryX);
        EXPECT_EQ(play.play.journey.camera.y, SyntheticRegion::kEntryY);
        ceAwaitFight(play);
        ASSERT_NE(flow.encounter->combat, nullptr);
        EXPECT_EQ(play.attached, 1u);
        EXPECT_EQ(flow.encounter->combat->movementCountdown(), *landing);
        return;
    }
    if (c.kind == CeKind::Travel) {
        // Out of reach: no fight, and the journey takes the next command.
        EXPECT_EQ(play.play.journey.camera.x, SyntheticRegion::kEntryX);
        EXPECT_EQ(play.play.journey.camera.y, SyntheticRegion::kEntryY);
        EXPECT_EQ(flow.encounter->combat, nullptr);
        EXPECT_EQ(play.attached, 0u);
        const VornDirection facing = play.play.journey.camera.facing;
        play.play.press(NavigationAction{NavigationAction::TurnLeft});
        EXPECT_NE(play.play.journey.camera.facing, facing);
        return;
    }
    EXPECT_EQ(play.attached, 1u);
    ASSERT_NE(flow.encounter->combat, nullptr);
    EXPECT_EQ(flow.encounter->combat->movementCountdown(), movement);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ContactEvent,
    ::testing::Values(CeCase{"fieldsFlag", CePlace::Fields, CeKind::Flag},
                      CeCase{"fieldsBank", CePlace::Fields, CeKind::Service, 0, true},
                      CeCase{"fieldsSmith", CePlace::Fields, CeKind::Service, 1, true},
                      CeCase{"fieldsGuild", CePlace::Fields, CeKind::Service, 2, true},
                      // The fields have no tavern: the event is refused and ends at once.
                      CeCase{"fieldsTavernRefused", CePlace::Fields, CeKind::Service, 3, false},
                      CeCase{"fieldsTemple", CePlace::Fields, CeKind::Service, 4, true},
                      CeCase{"fieldsTraining", CePlace::Fields, CeKind::Service, 5, true},
                      CeCase{"fieldsPage", CePlace::Fields, CeKind::Page},
                      CeCase{"fieldsQuestion", CePlace::Fields, CeKind::Question},
                      CeCase{"fieldsTravel", CePlace::Fields, CeKind::Travel},
                      CeCase{"fieldsTravelOntoMonster", CePlace::Fields, CeKind::Travel, 0, false, true},
                      CeCase{"townBank", CePlace::Town, CeKind::Service, 0, true},
                      CeCase{"townSmith", CePlace::Town, CeKind::Service, 1, true},
                      CeCase{"townGuild", CePlace::Town, CeKind::Service, 2, true},
                      CeCase{"townTavern", CePlace::Town, CeKind::Service, 3, true},
                      CeCase{"townTemple", CePlace::Town, CeKind::Service, 4, true},
                      CeCase{"townTraining", CePlace::Town, CeKind::Service, 5, true}),
    [](const ::testing::TestParamInfo<CeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin
