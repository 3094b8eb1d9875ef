// The detached event world of the travel and map-changing step tests.
#include "support/events/detached_event.h"

#include <algorithm>
#include <array>

#include "rules/gameplay_context.h"
#include "support/model/characters.h"
#include "support/rules/monster_file.h"

namespace kestrin::fixtures {

// Builds a world of two maps and a party, and drives the interpreter over it. The constructor
// fills the loaders before it asks them for the world, then sets up the random state, monster
// records, party, providers and hooks. A test puts event records in place, then starts with begin,
// or takes a state from standing and passes it to run; resume carries on from a state with an
// answer. All of them share the rig's party and world, so changes carry over between calls.
DetachedEventRig::DetachedEventRig() {
    addMap(MapValue::indoor(kDetachedHome));
    MapValue away = MapValue::indoor(kDetachedAway);
    away.dat.arrivalX = 9;
    away.dat.arrivalY = 10;
    addMap(away);
    world = loaders.world();
    world->detached = true;
    VornJourneyRandomState random;
    random.valid = true;
    random.state = 77;
    world->session.gameplayRandom = random;
    const std::vector<std::uint8_t> bytes = MonRecord::combatProfileB().bytes();
    // The copy below has no bounds check: the record's bytes must not exceed kSize.
    std::array<std::uint8_t, VornMonsterRecord::kSize> values{};
    std::copy(bytes.begin(), bytes.end(), values.begin());
    world->monsterRecords = {std::vector<VornMonsterRecord>{VornMonsterRecord(values)},
                             std::vector<VornMonsterRecord>{VornMonsterRecord(values)}};
    for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
        party.roster.characters[slot] = test::plainCharacter();
        // The identity equals the slot, so the member numbers 2, 5 and 7 below name the same
        // characters either way.
        party.roster.characters[slot].identity = static_cast<std::uint8_t>(slot);
        party.roster.combatInputs[slot] = test::plainInputs();
    }
    party.party.members = std::vector<std::uint8_t>{2, 5, 7};
    party.gameplayContext = VornGameplayContext{};
    // Reads `records` at each call, so a test may fill them after construction. A map without
    // records gets an empty list. The lambda holds `this`, as do the hooks, so the rig must stay
    // at its address.
    scripts = [this](VornMapIdentity map) { return VornEventScript(eventFileValue(map, records[map])); };
    texts = [](VornMapIdentity map) {
        VornEventTextFile file;
        file.identity = map;
        file.present = true;
        file.strings = {"zero"};
        return file;
    };
    interpreter.fmEffectHook = [this](unsigned effect) { effects.push_back(effect); };
    interpreter.voiceHook = [this](unsigned voice) { voices.push_back(voice); };
}

void DetachedEventRig::addMap(const MapValue& value) {
    loaders.maps[value.identity] = value.build();
    loaders.objects[value.identity] = objectFileValue(value.identity, value.mob);
}

VornEventExecutionResult DetachedEventRig::begin() {
    return interpreter.begin(camera, party, flags, *world, scripts, texts, 0, nullptr);
}

VornEventExecutionResult DetachedEventRig::resume(const VornEventExecutionState& state,
                                                  VornPresentationResponse::Value answer) {
    VornPresentationResponse response{std::move(answer)};
    response.playerInput = true;
    return interpreter.resume(state, response, party, *world, scripts, texts, nullptr);
}

VornEventExecutionResult DetachedEventRig::run(const VornEventExecutionState& state) {
    return interpreter.run(state, std::nullopt, party, *world, scripts, texts, nullptr);
}

VornEventExecutionState DetachedEventRig::standing() {
    VornEventExecutionState state;
    state.address = {camera.map, camera.x, camera.y, 0};
    state.camera = camera;
    state.direction = static_cast<std::uint8_t>(camera.facing);
    // The script is fetched here, so records must be in place before this call for the state to
    // hold them.
    state.script = scripts(camera.map);
    state.selectedMember = 0;
    state.selectedObject = world->selectObject(camera);
    state.dispatchCount = 1;
    return state;
}

}  // namespace kestrin::fixtures
