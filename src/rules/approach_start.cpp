// The journey start: checks that every owner is fresh and the installed data
// is what the start was validated for, prepares the party, the merchant stock,
// the actors and the map table on copies, lets the flow's publication refuse
// them, and only then publishes into the live world and party and installs
// the approach at revision 1. A refused start leaves every live owner as it
// was.
#include <array>
#include <stdexcept>
#include <utility>

#include "events/event_script.h"
#include "formats/character_format.h"
#include "model/character_rules.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/actor_approach.h"
#include "rules/combat_random.h"
#include "rules/consequence_draw.h"
#include "rules/gameplay_calendar.h"
#include "rules/journey_validation.h"
#include "rules/merchant_wares.h"
#include "rules/regional_content.h"
#include "view/indoor_scene.h"

namespace kestrin {
namespace {

// The new game begins in the start town, west-facing at (18, 4).
constexpr VornMapIdentity kStartTown{VornSide::Hollin, 28};
// `startCamera` builds the new-game camera from these, and the caller's camera must already match
// it.
constexpr std::int32_t kStartTownX = 18;
constexpr std::int32_t kStartTownY = 4;
// Number of monsters the start town must yield when no setup map is given; `startStagedTable`
// refuses another count.
constexpr std::size_t kStartTownActors = 46;

constexpr std::uint32_t kJourneyMode = 3;
// The session must already be in this phase when a start is requested; the start itself does not
// change it.
constexpr std::uint32_t kFreshJourneyPhase = 4;
constexpr std::uint16_t kEntryMinute = 480;
constexpr std::uint16_t kNewGameYear = 610;
constexpr std::uint16_t kNewGameDay = 1;
// Replaces the day in the prepared context of a regional start, after the incoming context has
// been checked against day 1.
constexpr std::uint16_t kRegionalDay = 8;
// Budget given to the stock candidate before each service call, not a limit for the whole stock.
constexpr std::uint32_t kDrawBudget = 64;

// The regional start's levels and experience by position in the party.
constexpr std::array<std::int32_t, 6> kPresetLevels{3, 3, 3, 4, 3, 3};
// Indexed by party position, like the levels above, and not by roster identity.
constexpr std::array<std::uint32_t, 6> kPresetExperience{1000, 2000, 1000, 1000, 2000, 1000};

// Character-file bytes of a record that grant movement capabilities.
constexpr std::size_t kTraversalByteA = 48;
// Offsets within one character record; `startTraversal` adds the record's own start in the file.
constexpr std::size_t kTraversalByteB = 49;
constexpr std::size_t kTraversalByteC = 50;
constexpr std::size_t kTraversalByteD = 53;

// The start's checks go through this helper so that a refusal surfaces as std::invalid_argument
// with a fixed message.
void startRequire(bool condition, const char* message) {
    if (!condition) {
        throw std::invalid_argument(message);
    }
}

bool startSameCamera(const VornCamera& first, const VornCamera& second) {
    return first.map == second.map && first.x == second.x && first.y == second.y && first.facing == second.facing;
}

// With `nonEmptyOnly`, a map whose actor vector exists but is empty does not count. Without it,
// the mere presence of a vector does, which is the stricter test a new game uses.
bool startHoldsActors(const VornSessionWorldState& session, bool nonEmptyOnly) {
    for (const auto& [identity, mapState] : session.maps) {
        if (mapState.actors.has_value() && (!nonEmptyOnly || !mapState.actors->empty())) {
            return true;
        }
    }
    return false;
}

void startFreshOwners(const VornWorld& world, const VornPartyState& party, const VornEncounterState& state,
                      std::uint32_t seed) {
    const VornSessionWorldState& session = world.session;
    // The first ready flag must be set and the second still clear, since the start itself sets the
    // second. The change hook has to exist because `initializeStart` calls it without a further
    // test. Several of these conditions stop holding once a start is published, so a second start
    // on the same owners is refused.
    const bool fresh = session.journeyMode == 0 && session.approachReady[0] && !session.approachReady[1] &&
                       session.approachEngaged == 0 && !startHoldsActors(session, true) &&
                       session.owningFlow.get() != nullptr && session.journeyPhase == kFreshJourneyPhase &&
                       !party.roster.combatMarked && !party.gameplayContext.has_value() &&
                       state.world.get() == nullptr && seed != 0 && static_cast<bool>(world.changeHook);
    startRequire(fresh, "Journey requires guarded fresh owners");
}

// The camera the journey starts at.
VornCamera startCamera(VornWorld& world, bool regionalStart, const std::optional<VornCamera>& fixtureCamera) {
    constexpr const char* kBinding = "Event fixture map binding changed";
    constexpr const char* kMainland = "Fixture start outside the mainland component";
    if (!regionalStart) {
        // A new game takes no fixture camera; the setup map only decides which message the refusal
        // carries.
        startRequire(!fixtureCamera.has_value(), world.setupMap.has_value() ? kBinding : kMainland);
        return VornCamera{kStartTown, kStartTownX, kStartTownY, VornDirection::West};
    }
    if (!fixtureCamera.has_value()) {
        return VornRegionalContent::camera();
    }
    const VornCamera& fixture = *fixtureCamera;
    // With a setup map the fixture must lie on that map and be a supported transition target. The
    // target serves only as a check: the fixture itself is returned, and the mainland test below
    // is skipped.
    if (world.setupMap.has_value()) {
        startRequire(fixture.map == *world.setupMap, kBinding);
        const VornTransitionTarget target = world.prepareEventTransition(fixture, false);
        if (target.status != VornTransitionTarget::kSupported) {
            throw std::invalid_argument(target.reason);
        }
        return fixture;
    }
    const auto facing = static_cast<std::uint32_t>(fixture.facing);
    // The bounds are 16 here, not 32, because the cell becomes an index into the mainland set
    // below. They must be checked first to keep that index within 0..255.
    startRequire(fixture.map == VornRegionalContent::kMap && fixture.x >= 0 && fixture.x < 16 && fixture.y >= 0 &&
                     fixture.y < 16 && facing <= 3,
                 kMainland);
    const VornMap& map = world.map(VornRegionalContent::kMap);
    // The component is computed from the region's entry cell with the region's own capabilities,
    // not with those of the current party.
    const auto mainland = VornMovement::component(map, VornRegionalContent::kEntryX, VornRegionalContent::kEntryY,
                                                  VornRegionalContent::capabilities());
    // The cell index is x + 16 * y, so a fixture at (3, 2) tests bit 35.
    startRequire(mainland.test(static_cast<std::size_t>(fixture.x + 16 * fixture.y)), kMainland);
    return fixture;
}

// The new game's context: year 610, day 1, every effect and counter clear.
bool startNewGameContext(const VornGameplayContext& context) {
    // One flag gathers the result, so a single nonzero effect or light resistance anywhere makes
    // the whole context fail.
    bool clear = context.year == kNewGameYear && context.day == kNewGameDay && !context.rested && !context.newDay;
    for (std::size_t i = 0; i < context.effects.size(); ++i) {
        clear = clear && context.effects[i] == 0;
    }
    for (std::size_t i = 0; i < context.lightResistances.size(); ++i) {
        clear = clear && context.lightResistances[i] == 0;
    }
    return clear;
}

// At most one member may carry either of two capability bytes, none the
// third, and not every member the fourth.
void startTraversal(const std::vector<std::uint8_t>& chr, const VornPartyState& party) {
    // Counts follow the order of `offsets` below: A, B, C, D.
    std::array<std::size_t, 4> counts{};
    const std::size_t members = party.party.members.size();
    for (std::size_t position = 0; position < members; ++position) {
        // A party member is a roster identity, which selects the record in the character file:
        // identity 2 starts at twice the record size.
        const std::size_t record = std::size_t{party.party.members[position]} * VornCharacterFormat::kRecordSize;
        const std::array<std::size_t, 4> offsets{kTraversalByteA, kTraversalByteB, kTraversalByteC, kTraversalByteD};
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            // A byte beyond the end of the file counts as zero instead of being read.
            counts[i] += record + offsets[i] < chr.size() && chr[record + offsets[i]] != 0 ? 1 : 0;
        }
    }
    // For six members, byte D may be set on five but not on all six; A and C may each be set on
    // one at most, and B on none. An empty party is refused too, because its count for D equals
    // its member count of zero.
    startRequire(counts[3] != members && counts[0] <= 1 && counts[2] <= 1 && counts[1] == 0,
                 "Regional effective traversal prerequisites changed");
}

// Fills the whole roster, not just the party. It must run before `startRegionalMembers`, which
// dereferences the combat inputs of each member.
void startRoster(VornPartyState& prepared, const std::vector<std::uint8_t>& chr) {
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        prepared.roster.combatInputs[slot] = VornCharacterFormat::parseCombatInputs(chr, slot, true, true, true);
        VornMutableArray<std::uint8_t, 39> spells;
        spells = VornCharacterFormat::parseLearnedSpells(chr, slot);
        prepared.roster.characters[slot].learnedSpells = spells;
    }
}

// The regional start's party: the preset levels and experience, temporaries
// and conditions cleared, hit and spell points full for the new game's year.
void startRegionalMembers(VornPartyState& prepared) {
    // The maximums are worked out for the new game's year, although the prepared context of a
    // regional start is moved to day 8.
    const VornCharacterRulesContext rules{kNewGameYear, 0};
    for (std::size_t position = 0; position < prepared.party.members.size(); ++position) {
        const std::uint8_t identity = prepared.party.members[position];
        VornCharacter& member = prepared.roster.at(identity);
        // Experience and the might, speed, accuracy and armor class temporaries live in the combat
        // inputs; the level and the other temporaries live in the character. Both halves have to
        // be reset.
        VornCombatInputs& inputs = *prepared.roster.combatInputs[identity];
        member.levelPermanent = kPresetLevels[position];
        inputs.experience = kPresetExperience[position];
        member.levelTemporary = 0;
        member.ageTemporary = 0;
        member.intellectTemporary = 0;
        member.personalityTemporary = 0;
        member.enduranceTemporary = 0;
        inputs.mightTemporary = 0;
        inputs.speedTemporary = 0;
        inputs.accuracyTemporary = 0;
        inputs.armorClassTemporary = 0;
        for (std::size_t condition = 0; condition < member.conditions.size(); ++condition) {
            member.conditions[condition] = 0;
        }
        // Hit and spell points come last because the maximums are computed from the member, which
        // by now has its preset level, no temporaries and no conditions.
        member.currentHp = static_cast<std::uint16_t>(VornCharacterRules::maxHp(member, rules));
        member.currentSp = static_cast<std::uint16_t>(VornCharacterRules::maxSp(member, rules));
    }
}

VornMerchantWares startWares(VornCombatRandom& random) {
    VornMerchantStockCandidate stock;
    VornConsequenceDraw draw;
    // The draw works on the caller's generator, so the stock's draws advance the same sequence the
    // journey later continues.
    draw.random = &random;
    // The candidate reports false while it still needs draws. The budget is refilled for each
    // round and `stock` keeps its progress between rounds, so the loop ends only when the stock is
    // complete.
    do {
        draw.budget = kDrawBudget;
    } while (!stock.service(draw));
    vornValidateMerchantWares(stock.wares);
    return stock.wares;
}

// The monsters of a start away from the region: staged in a fresh world over
// the live world's loaders, classified at the camera and checked for contact.
VornMapTable startStagedTable(VornWorld& world, const VornCamera& camera,
                              const std::vector<VornMonsterRecord>& catalogue, const VornEventFile& startEvents,
                              VornActorView& view) {
    // The staging world shares the live world's base loaders but has its own session, so staging
    // and activating monsters here leaves the live session's actors alone.
    VornWorld staging(world.baseMapLoader, world.baseObjectLoader, [] { return 1u; });
    staging.setupMap = world.setupMap;
    staging.detached = true;  // its indoor actors are checked as an event destination's
    staging.stageMapMonsters(staging.objectFile(camera.map), catalogue);
    // This is a reference into the staging session, so the activation below changes the very
    // actors that are handed out in the table.
    std::vector<VornActor>& actors = staging.session.mutableMonsters(camera.map);
    // The fixed count applies to the ordinary start town only; a setup map may hold a different
    // number of monsters.
    startRequire(staging.setupMap.has_value() || actors.size() == kStartTownActors,
                 "Original start requires all Zizezur records");
    VornActorApproach::validateEnvironment(staging, actors, startEvents, &catalogue);
    // Outdoor maps use the twelve-cell view, while indoor maps leave the classification to the
    // indoor scene. Both fill the same view type, so the steps below need not distinguish them.
    view = staging.map(camera.map).geometry.outdoor() ? VornActorApproach::classify(actors, camera)
                                                      : VornIndoorScene{}.classifyActors(staging, camera, actors);
    VornActorApproach::activate(actors, view);
    // Checked a second time because activation has changed the actors since the first check.
    VornActorApproach::validateEnvironment(staging, actors, startEvents, &catalogue);
    // Slots 0 to 2 are the party's own cell. One monster there refuses the start; monsters farther
    // off in the view are allowed and are already alerted.
    startRequire(!view.slots[0] && !view.slots[1] && !view.slots[2], "Session start has immediate monster contact");
    VornMapTable table;
    // The swap takes the map states out of the staging world before it is destroyed on return.
    table.swap(staging.session.maps);
    return table;
}

void startPublishParty(VornPartyState& live, VornPartyState& prepared, bool regionalStart, bool newGameFlags) {
    // Only a regional start has rewritten these character fields, so a new game leaves the live
    // levels, conditions and points as they are.
    if (regionalStart) {
        for (std::size_t position = 0; position < prepared.party.members.size(); ++position) {
            const std::uint8_t identity = prepared.party.members[position];
            const VornCharacter& from = prepared.roster.at(identity);
            VornCharacter& to = live.roster.at(identity);
            to.levelPermanent = from.levelPermanent;
            to.levelTemporary = from.levelTemporary;
            to.ageTemporary = from.ageTemporary;
            to.intellectTemporary = from.intellectTemporary;
            to.personalityTemporary = from.personalityTemporary;
            to.enduranceTemporary = from.enduranceTemporary;
            to.conditions = from.conditions;
            to.currentHp = from.currentHp;
            to.currentSp = from.currentSp;
        }
    }
    // Covers every roster slot because `startRoster` filled every slot. The experience and
    // temporaries preset for a regional start travel with the combat inputs.
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        live.roster.combatInputs[slot] = prepared.roster.combatInputs[slot];
        live.roster.characters[slot].learnedSpells = prepared.roster.characters[slot].learnedSpells;
    }
    // Together with the gameplay context set next, this mark makes `startFreshOwners` refuse
    // another start for this party.
    live.roster.combatMarked = true;
    live.gameplayContext = prepared.gameplayContext;
    live.purse = prepared.purse;
    live.serviceEconomy = prepared.serviceEconomy;
    if (newGameFlags) {
        live.worldFlags = prepared.worldFlags;
    }
}

}  // namespace

VornEncounterResult VornActorApproach::initializeStart(
    VornWorld& world, VornPartyState& party, VornCamera& camera, VornEncounterState& state,
    const std::vector<std::uint8_t>& chr, const VornGameplayContext& context,
    const std::vector<VornMonsterRecord>& catalogue, const VornEventFile& startEvents,
    const VornEventFile& regionalEvents, std::uint32_t seed, const std::optional<VornPurse>& purse,
    const std::optional<VornBankBalances>& bank, bool regionalStart, const std::optional<VornWorldFlags>& worldFlags,
    const StartPublication& publish, const std::optional<VornCamera>& fixtureCamera) {
    startFreshOwners(world, party, state, seed);
    // The bank's presence must be established here, as the next line dereferences it.
    startRequire(bank.has_value() && !party.serviceEconomy.has_value(), "Fresh service economy input mismatch");
    startRequire(bank->gold == 0 && bank->gems == 0, "Unsupported original bank balances");
    const VornCamera start = startCamera(world, regionalStart, fixtureCamera);
    // The camera is compared, not moved: the caller must already have placed it at the start cell
    // with the right facing.
    startRequire(startSameCamera(camera, start) && context.minutes == kEntryMinute && context.ctr24 == 0,
                 "Journey requires fresh entry context");
    startRequire(vornRegionalContext(context) && (!regionalStart || context.difficulty == VornDifficulty::Adventurer),
                 "Invalid start difficulty");
    // The start events must belong to the map the journey starts on, which for a fixture camera is
    // the fixture's map.
    startRequire(startEvents.present && startEvents.identity == start.map, "Start Event binding mismatch");
    // A new game is stricter than the freshness check above: even an empty actor vector on some
    // map, or a catalogue already installed, refuses it.
    if (!regionalStart) {
        const VornSessionWorldState& session = world.session;
        startRequire(session.disabledObjectCount() == 0 && session.disabledEventCount() == 0 &&
                         session.barriers().empty() && session.accountedMonsters.empty() &&
                         !startHoldsActors(session, false) && world.monsterRecords[0].empty(),
                     "Original start requires clean resource state");
    }

    // From here on the party is built in this copy; the live party is only written by
    // `startPublishParty` at the end.
    VornPartyState prepared(party);
    if (!regionalStart) {
        startRequire(worldFlags.has_value() && !party.worldFlags.has_value(), "Original recovery preparation mismatch");
        prepared.worldFlags = *worldFlags;
    }
    startRequire(purse.has_value(), "Fresh consequence purse presence mismatch");
    prepared.purse = *purse;
    // The file size is checked before `startTraversal` and `startRoster` read records by offset.
    // The context is still the caller's here and must show day 1, even for a regional start.
    startRequire(chr.size() == VornCharacterFormat::kRosterSize && startNewGameContext(context),
                 "Regional original CHR/PTY prerequisites changed");
    startTraversal(chr, prepared);
    startRoster(prepared, chr);
    prepared.roster.combatMarked = true;
    prepared.gameplayContext = context;
    // Runs after the roster is parsed, since it overwrites the experience and temporaries that
    // came from the file.
    if (regionalStart) {
        prepared.gameplayContext->day = kRegionalDay;
        startRegionalMembers(prepared);
    }
    // One generator serves the whole start. The merchant stock draws from it first, and its later
    // state becomes the journey's random state, so adding or moving a draw changes what follows
    // for the same seed.
    VornCombatRandom random(seed);
    prepared.serviceEconomy = VornServiceEconomy{startWares(random), *bank};
    // Validation waits until the context, purse and economy are all in place.
    vornValidateJourneyParty(prepared);

    const VornObjectFile& regionalObjects = world.objectFile(VornRegionalContent::kMap);
    // The region's actors are built for every start, even one that begins in the town, because
    // they are published along with it.
    std::vector<VornActor> actors = actorsFromResources(regionalObjects, catalogue);
    startRequire(!actors.empty() && actors.size() == regionalObjects.entities.monsters.size(),
                 "Journey requires complete original actor collection");
    // A placement with a negative sprite id builds an actor without a record; one such actor
    // refuses the start.
    for (const VornActor& actor : actors) {
        startRequire(actor.record.has_value(), "Missing influencing statistics");
    }
    validateEnvironment(world, actors, regionalEvents, &catalogue);

    VornEncounterResult result;
    result.kind = VornEncounterResult::kStarted;
    result.revision = 1;
    VornMapTable table;
    // The region is classified directly only if the journey starts there. A new game, or a
    // regional start bound to a different setup map, goes through the staging world.
    const bool onRegion = regionalStart && (!world.setupMap.has_value() || *world.setupMap == VornRegionalContent::kMap);
    if (onRegion) {
        result.view = classify(actors, start);
        // Activation must come before the actors are copied into the table below, or the published
        // copies would miss their alert marks.
        activate(actors, result.view);
    } else {
        table = startStagedTable(world, start, catalogue, startEvents, result.view);
    }
    // Adds the region's state to the same table, so a staged start publishes both its start map
    // and the region.
    VornMapState& regional = table.state(VornRegionalContent::kMap);
    regional.actors = actors;
    // The narrowing loses nothing, as `actorsFromResources` accepts at most 107 placements.
    regional.mobMonsterCount = static_cast<std::uint16_t>(actors.size());
    regional.outdoorMonsters = world.map(VornRegionalContent::kMap).geometry.outdoor();
    // Taken after the stock's draws, so the journey continues the sequence where the stock left
    // it.
    const std::optional<VornJourneyRandomState> randomState = random.continuation();

    // The hook runs before the callback and again after it, on the failing path as well as on
    // success.
    world.changeHook();
    if (publish) {
        try {
            // The callback sees the finished copies. If it throws, the error is passed on
            // unchanged and none of the publishing below has happened.
            publish(prepared, actors, randomState, table, catalogue);
        } catch (...) {
            world.changeHook();
            throw;
        }
    }
    world.changeHook();

    // The refusable checks are done; from this line the live party, session and state are written.
    startPublishParty(party, prepared, regionalStart, !regionalStart);
    world.monsterRecords[0] = catalogue;
    // Only maps that carry actors are handed to the session; other entries of the table are passed
    // over.
    for (auto& [identity, mapState] : table) {
        if (mapState.actors.has_value()) {
            world.session.stageMonsters(identity, *mapState.actors, mapState.mobMonsterCount, mapState.outdoorMonsters);
        }
    }
    world.session.journeyMode = kJourneyMode;
    world.session.approachReady[0] = true;
    world.session.approachReady[1] = true;
    // The session, the approach state and the result must all carry the same revision, as the
    // state is meant to equal the world's between steps.
    world.session.approachRevision = 1;
    world.session.gameplayRandom = *randomState;
    // The state keeps plain addresses, so the world, party and camera must outlive it or be
    // cleared from it.
    state.world = &world;
    state.party = &party;
    state.camera = &camera;
    state.revision = 1;
    return result;
}

VornEncounterResult VornActorApproach::initializeJourney(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                                         VornEncounterState& state,
                                                         const std::vector<std::uint8_t>& chr,
                                                         const VornGameplayContext& context,
                                                         const std::vector<VornMonsterRecord>& catalogue,
                                                         const VornEventFile& events, std::uint32_t seed,
                                                         const std::optional<VornPurse>& purse,
                                                         const std::optional<VornBankBalances>& bank,
                                                         const JourneyPublication& journeyPublish,
                                                         const std::optional<VornCamera>& fixtureCamera) {
    std::optional<VornWorldFlags> worldFlags;
    if (party.worldFlags.has_value()) {
        worldFlags = *party.worldFlags;
    }
    // Adapts the shorter callback by dropping the map table and the catalogue. The reference
    // capture holds because `initializeStart` calls it before returning. An empty callback accepts
    // the start.
    const StartPublication forward = [&journeyPublish](const VornPartyState& prepared,
                                                       const std::vector<VornActor>& actors,
                                                       const std::optional<VornJourneyRandomState>& random,
                                                       const VornMapTable&, const std::vector<VornMonsterRecord>&) {
        if (journeyPublish) {
            journeyPublish(prepared, actors, random);
        }
    };
    // The same events serve as start and regional events, so they must match the start camera's
    // map and also pass the region's environment check.
    return initializeStart(world, party, camera, state, chr, context, catalogue, events, events, seed, purse, bank,
                           true, worldFlags, forward, fixtureCamera);
}

}  // namespace kestrin
