// The arena's rules and its phases inside the interpreter.
#include "events/event_arena.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "model/party_state.h"
#include "model/world.h"

namespace kestrin {

namespace {

using ArenaSignal = VornPresentationResponse::Signal;

// Runs a visit to the arena as a chain of suspended presentations. vornEventArenaStart picks the
// first phase from the actors on the arena map: none gives the offer or the win limit, a live one
// a running bout, only dead ones a win with its award. Each answer then enters
// vornEventArenaResume, which rebuilds the state from the pending request and either shows the
// next phase through arenaPresent or leaves by a map transition. A new bout goes Offer, AskLevel,
// AskCount, Announced, Appear, and the monsters are generated last. Between answers level, count,
// wins and pool are held in the request alone.
constexpr std::uint32_t kArenaLevels = 10;
constexpr std::uint32_t kArenaRolls = 7;
constexpr std::uint32_t kArenaMaxCount = 20;
constexpr std::size_t kArenaWinSlot = 9;  // award byte of the arena wins
constexpr std::uint8_t kArenaWinLimit = 98;
constexpr std::size_t kArenaTexts = 5;
constexpr std::uint8_t kArenaFace = 27;
// Both places that suspend for the arena pass this same step value, so the phase inside the
// request, not the step, tells one suspension from another.
constexpr std::uint32_t kArenaPendingStep = 1;

// The maps the arena leaves to.
constexpr std::uint16_t kArenaDeclinedMap = 6;
constexpr std::uint16_t kArenaExitMap = 28;

// Cells of the battlefield that never hold a monster: a draw on one moves it
// to row 5 of its column.
bool arenaBlockedCell(std::uint32_t x, std::uint32_t y) { return (x == 5 || x == 10) && (y == 4 || y == 8); }

// Writes the low byte first and does not check the index. The 32 bytes hold exactly eight words,
// so 7 is the last valid index and covers bytes 28 to 31; the fifth species uses it, which leaves
// no room for a further value.
void arenaPutWord(std::array<std::uint8_t, 32>& bytes, std::size_t index, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[index * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t arenaWord(const std::array<std::uint8_t, 32>& bytes, std::size_t index) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[index * 4 + i]) << (8 * i);
    return value;
}

bool arenaDetached(const VornWorld& world) { return world.detached && world.session.journeyMode == 0u; }

// The executing map's event texts, which must hold text `needed`.
VornEventTextFile arenaTexts(const VornEventStep& step, std::size_t needed) {
    const VornMapIdentity map = step.state.address.map;
    VornEventTextFile file = step.texts(map);
    // The comparison is "size at most needed" because needed is an index: asking for text 4 takes
    // at least five strings. Callers dereference stringAt on the strength of this check.
    if (file.identity != map || !file.present || file.strings.size() <= needed) {
        throw std::invalid_argument("Arena Event text is absent");
    }
    return file;
}

void arenaNpc(VornPresentationRequest& request, std::uint8_t mode) {
    request.npc = VornPresentationNpc{0, 0, kArenaFace, mode, 0};
}

// Shows a phase of the bout (1..5) on a copy of the pending request.
VornEventExecutionResult arenaPresent(VornEventStep& step, VornArenaState arena, VornArenaPhase phase) {
    // Starting from a copy carries over what the phases don't set, such as the map and source the
    // service put into the first request. Anything that differs between phases must therefore be
    // set or cleared in every branch below.
    VornPresentationRequest request = step.state.pending->request;
    arena.phase = phase;
    request.arena = arena.presentation();
    switch (phase) {
        case VornArenaPhase::AskLevel:
        case VornArenaPhase::AskCount:
            request.kind = VornPresentationKind::npcWord;
            request.requirement = VornPresentationResponseRequirement::word;
            arenaNpc(request, 2);
            // The copied request may still hold the text of the phase before, such as the offer's,
            // so it is cleared for phases that show no event text.
            request.textIndex.reset();
            request.text.clear();
            break;
        case VornArenaPhase::Appear:
            request.kind = VornPresentationKind::arena;
            request.requirement = VornPresentationResponseRequirement::none;
            arenaNpc(request, 1);
            request.textIndex.reset();
            request.text.clear();
            break;
        default: {
            // Only Declined and Announced reach this branch from the callers in this file; they
            // show texts 1 and 2 and wait for an acknowledgement.
            const std::uint8_t index = phase == VornArenaPhase::Declined ? 1 : 2;
            request.kind = VornPresentationKind::npc;
            request.requirement = VornPresentationResponseRequirement::acknowledge;
            arenaNpc(request, 1);
            request.textIndex = index;
            request.text = *arenaTexts(step, index).stringAt(index);
            break;
        }
    }
    return step.suspend(std::move(request), kArenaPendingStep);
}

}  // namespace

VornPresentationArena VornArenaState::presentation() const {
    VornPresentationArena arena;
    arena.phase = static_cast<std::uint32_t>(phase);
    arenaPutWord(arena.values, 0, level);
    arenaPutWord(arena.values, 1, count);
    arenaPutWord(arena.values, 2, wins);
    for (std::size_t i = 0; i < pool.size(); ++i) arenaPutWord(arena.values, 3 + i, pool[i]);
    return arena;
}

VornArenaState VornArenaState::from(const VornPresentationArena& arena) {
    VornArenaState state;
    // The number is cast without a range check. A value that matches no phase passes through here
    // and ends at the throw after the switch in vornEventArenaResume.
    state.phase = static_cast<VornArenaPhase>(arena.phase);
    state.level = arenaWord(arena.values, 0);
    state.count = arenaWord(arena.values, 1);
    state.wins = arenaWord(arena.values, 2);
    for (std::size_t i = 0; i < state.pool.size(); ++i) state.pool[i] = arenaWord(arena.values, 3 + i);
    return state;
}

std::uint32_t vornArenaSpecies(std::uint32_t level, std::uint32_t roll) {
    if (level < 1 || level > kArenaLevels || roll < 1 || roll > kArenaRolls) {
        throw std::invalid_argument("Invalid Arena species roll");
    }
    // Levels take consecutive blocks of seven: level 1 gives 1 to 7, level 2 gives 8 to 14 and
    // level 10 gives 64 to 70. In the last block rolls 5, 6 and 7 give 68, 69 and 70, which become
    // 65, 66 and 67, so rolls 2 to 4 and 5 to 7 name the same three records.
    const std::uint32_t v = roll + kArenaRolls * (level - 1);
    // The table skips records 28 and 59 and folds the top three rolls of
    // the last level back onto 65..67.
    if (v > 67) return v - 3;
    // Level 9 with roll 3 gives 3 + 56 = 59 and becomes 60, which roll 4 also gives. In the same
    // way level 4 with roll 7 gives 28 and becomes 29, otherwise the first record of level 5.
    if (v == 59) return 60;
    if (v == 28) return 29;
    return v;
}

VornArenaPool vornArenaPool(std::uint32_t level, const VornArenaDraw& draw) {
    VornArenaPool pool{};
    // Slots are rolled independently, so one species can fill several of them and is then drawn
    // more often. The level is checked only inside vornArenaSpecies, after the first roll has been
    // taken.
    for (std::uint32_t& species : pool) species = vornArenaSpecies(level, draw(1, kArenaRolls));
    return pool;
}

std::vector<VornArenaMonster> vornArenaMonsters(const VornArenaPool& pool, std::uint32_t count,
                                                const std::vector<VornMonsterRecord>& records,
                                                const VornArenaDraw& draw) {
    if (count < 1 || count > kArenaMaxCount) throw std::invalid_argument("Invalid Arena monster count");
    // Checking the whole pool first means a missing record fails before the random source has
    // moved, even if no monster would have drawn that slot.
    for (std::uint32_t species : pool) {
        if (species >= records.size()) throw std::invalid_argument("Arena species resource is absent");
    }
    std::vector<VornArenaMonster> monsters;
    monsters.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The order of draws is part of the result: column, row, slot, idle frame, then the effect
        // frame. Swapping two of them gives another battlefield from the same random state.
        const std::uint32_t x = draw(3, 11);
        std::uint32_t y = draw(2, 10);
        // A draw of (5, 8) becomes (5, 5), which is not blocked, so no second draw is needed and
        // the number of draws stays predictable. Cells taken by earlier monsters are not looked
        // at.
        if (arenaBlockedCell(x, y)) y = 5;
        const std::uint32_t slot = draw(0, 4);
        const VornMonsterRecord& record = records[pool[slot]];
        const std::uint32_t idleFrame = draw(0, 7);
        const std::uint32_t effect = record.effectNumber();
        // A species without an effect takes no draw here, so which species come up decides where
        // the random sequence stands for the next monster.
        const std::uint32_t effectFrame = effect != 0 ? draw(0, 7) : 0;

        VornArenaMonster monster;
        VornActor& actor = monster.actor;
        // The index runs from 0 in generation order, which gives each monster of a bout its own
        // identity on the arena map.
        actor.identity = {kVornArenaMap, i};
        actor.homeX = static_cast<std::int32_t>(x);
        actor.homeY = static_cast<std::int32_t>(y);
        actor.x = static_cast<std::int32_t>(x);
        actor.y = static_cast<std::int32_t>(y);
        actor.slot = static_cast<std::uint8_t>(slot);
        actor.placementByte = 0;
        actor.monsterId = static_cast<std::int32_t>(pool[slot]);
        actor.record = record;
        actor.hp = record.baseHp();
        actor.alerted = 1;
        actor.life = VornActor::kLive;
        actor.condition = VornActorStatus::Unaffected;

        VornScenePresentation::Entry& entry = monster.presentation;
        entry.record = record;
        entry.animation = idleFrame;
        entry.attackRepeats = 0;
        entry.effectState = effect;
        entry.effectTint = effect;
        entry.effectPhase = effectFrame;
        entry.reverse = false;
        entry.status = static_cast<std::uint32_t>(actor.condition.get());
        monsters.push_back(std::move(monster));
    }
    return monsters;
}

std::uint32_t vornArenaSuffix(std::uint32_t n) {
    // Only the last two digits count. 111 leaves 11 and gives 0, while 121 leaves 21 and gives 1;
    // without the range test 11 would give 1 as well.
    const std::uint32_t hundred = n % 100;
    return hundred >= 10 && hundred <= 19 ? 0 : n % 10;
}

bool vornArenaMaxed(const VornPartyState& party) {
    for (std::size_t i = 0; i < party.party.members.size(); ++i) {
        // One member above the limit is enough to close the arena to the whole party: 98 wins
        // still pass, 99 do not.
        if (party.party.member(party.roster, i).awards[kArenaWinSlot] > kArenaWinLimit) return true;
    }
    return false;
}

std::uint32_t vornArenaAward(VornPartyState& party) {
    const std::size_t members = party.party.members.size();
    if (members == 0) throw std::invalid_argument("Arena requires an active party");
    for (std::size_t i = 0; i < members; ++i) {
        VornCharacter& character = party.party.member(party.roster, i);
        character.awards[kArenaWinSlot] = static_cast<std::uint8_t>(character.awards[kArenaWinSlot] + 1u);
    }
    return party.party.member(party.roster, 0).awards[kArenaWinSlot];
}

std::optional<std::uint32_t> vornArenaNumber(std::string_view text, std::uint32_t maximum) {
    // Two digits at most keep the value below 100, so the sum can't overflow. Leading zeros are
    // accepted: "05" is 5.
    if (text.size() > 2) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // With a maximum of 10, "10" passes and "11" is refused. Zero is left to the caller, which
    // reads it as leaving.
    if (value > maximum) return std::nullopt;
    return value;
}

VornArenaDraw vornArenaRandom(VornCombatRandom& random) {
    // The source is captured by reference, so the callable must not outlive it; each draw moves
    // the caller's own source, whose continuation can then be kept.
    return [&random](std::uint32_t low, std::uint32_t high) {
        const std::optional<std::uint32_t> value = random.draw(low, high);
        if (!value) throw std::logic_error("Arena random conversion rejected");
        return *value;
    };
}

VornEventExecutionResult vornEventArenaStart(VornEventStep& step, VornPresentationRequest request) {
    if (!arenaDetached(step.world) || !step.texts) {
        throw std::invalid_argument("Arena requires detached Event resources");
    }
    // Asks for the highest text any phase uses, before anything changes. A missing text thus fails
    // before vornArenaAward can add a win.
    const VornEventTextFile texts = arenaTexts(step, kArenaTexts - 1);
    const std::vector<VornActor>& actors = step.world.session.regionalActors(kVornArenaMap);

    VornArenaState arena;
    std::uint8_t text = 0;
    if (!actors.empty()) {
        bool running = false;
        // One live actor keeps the bout running; the win needs every actor on the map to be out of
        // the live state.
        for (const VornActor& actor : actors) running = running || actor.life == VornActor::kLive;
        if (running) {
            arena.phase = VornArenaPhase::Running;
            text = 4;
        } else {
            // The win is credited on entry, before the player acknowledges it, because the new
            // count has to travel in the request. The limit is not tested on this path.
            arena.wins = vornArenaAward(step.party);
            arena.phase = VornArenaPhase::Won;
            text = 3;
        }
    } else {
        // The limit is tested only when no bout is left on the map, so it blocks a new bout and
        // not the award of a finished one.
        arena.phase = vornArenaMaxed(step.party) ? VornArenaPhase::Maxed : VornArenaPhase::Offer;
    }
    const bool offer = arena.phase == VornArenaPhase::Offer;
    request.kind = VornPresentationKind::npc;
    request.requirement =
        offer ? VornPresentationResponseRequirement::yesNo : VornPresentationResponseRequirement::acknowledge;
    request.textIndex = text;
    request.text = *texts.stringAt(text);
    request.arena = arena.presentation();
    arenaNpc(request, offer ? 0 : 1);
    return step.suspend(std::move(request), kArenaPendingStep);
}

VornEventStepOutcome vornEventArenaResume(VornEventStep& step, const VornPresentationResponse& answer) {
    VornArenaState arena = VornArenaState::from(*step.state.pending->request.arena);
    switch (arena.phase) {
        case VornArenaPhase::Offer: {
            const auto* signal = std::get_if<ArenaSignal>(&answer.value);
            // Anything but an explicit yes counts as a refusal, including an answer of another
            // type.
            const bool yes = signal != nullptr && *signal == ArenaSignal::yes;
            return arenaPresent(step, arena, yes ? VornArenaPhase::AskLevel : VornArenaPhase::Declined);
        }
        case VornArenaPhase::Declined:
            return step.finishWithTransition(kArenaDeclinedMap, false);
        case VornArenaPhase::AskLevel:
        case VornArenaPhase::AskCount: {
            const bool level = arena.phase == VornArenaPhase::AskLevel;
            const auto* word = std::get_if<VornWordInput>(&answer.value);
            const std::optional<std::uint32_t> number =
                word != nullptr ? vornArenaNumber(word->text, level ? kArenaLevels : kArenaMaxCount) : std::nullopt;
            // An answer that is no word, has other characters or exceeds the maximum repeats the
            // same question with the state unchanged.
            if (!number) return arenaPresent(step, arena, arena.phase);
            // Zero leaves from either question, and so does an empty word, which vornArenaNumber
            // reads as 0. No species have been drawn by then.
            if (*number == 0) return step.finishWithTransition(kVornArenaMap.number, true);
            if (level) {
                arena.level = *number;
                return arenaPresent(step, arena, VornArenaPhase::AskCount);
            }
            arena.count = *number;
            return arenaPresent(step, arena, VornArenaPhase::Announced);
        }
        case VornArenaPhase::Announced: {
            const auto& retained = step.world.session.gameplayRandom;
            if (!retained.has_value()) throw std::invalid_argument("Event draws require a detached Journey RNG");
            VornCombatRandom random(*retained);
            arena.pool = vornArenaPool(arena.level, vornArenaRandom(random));
            // The position after the five rolls goes back to the world before the next phase
            // shows. Without it, the next event draw would start from the same state and repeat
            // these rolls.
            step.world.retainEventRandom(random.continuation());
            return arenaPresent(step, arena, VornArenaPhase::Appear);
        }
        case VornArenaPhase::Appear:
            // Uses the pool drawn in the Announced phase, carried here by the request, so the
            // species are not rolled again.
            step.world.generateArena(arena.pool, arena.count);
            return step.finishWithTransition(kVornArenaMap.number, true);
        case VornArenaPhase::Running:
            return step.finishWithTransition(kVornArenaMap.number, true);
        case VornArenaPhase::Won:
        case VornArenaPhase::Maxed:
            return step.finishWithTransition(kArenaExitMap, true);
    }
    // Each named phase returns inside the switch; only a number outside them, cast from the
    // request, gets here.
    throw std::invalid_argument("Arena phase is outside the arena's phases");
}

}  // namespace kestrin
