// The journey event publication: guard tests, the dispatch history, the audio
// and NPC effects, reward staging and delivery, and the validation of a state
// before it runs.
#include "events/event_publication.h"

#include <stdexcept>
#include <utility>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/treasure_delivery.h"
#include "model/world.h"
#include "rules/combat_random.h"
#include "rules/regional_events.h"

namespace kestrin {
namespace {

// Checks the steps of a running event against the guard's saved preimages and the published
// script, and carries out the effects those steps produce. On the usual path execution() settles
// the next record in resumeRecord, dispatched() appends it to history, and an effect method
// decodes the last history entry again to prove that the effect came from that instruction.
// markEffect() then allows one effect for each history length. Mismatches reported through
// integrity() poison the guard and throw. Staged rewards are checked by replaying the history, and
// publishCandidate() moves a prepared candidate world into the live one.
constexpr std::uint8_t kTownServiceOpcode = 0x11;
// Subtracted from the first GiveEnchanted parameter to get the item's material, so a parameter of
// 63 means material 3.
constexpr std::uint8_t kFirstEnchantedMaterial = 60;
constexpr std::uint8_t kQuestGrantAction = 21;
// The test against this is strict: 81 is refused as a quest grant and 82 is the lowest value
// accepted.
constexpr std::uint32_t kLastPlainItemId = 81;
// Recipients count from one, with 0 meaning nobody chosen, so 1 to 6 name party members.
constexpr std::uint32_t kLastMemberRecipient = 6;

// A TakeOrGive that only grants a quest item: (0, 0), (21, id above 81), (0, 0).
std::optional<std::uint8_t> questGrant(const VornEventTakeOrGive& give) {
    const auto& [first, second, third] = give.pairs;
    const VornEventValuePair none{};
    if (first == none && third == none && second.action == kQuestGrantAction && second.value > kLastPlainItemId) {
        // Keeps only the low byte: a value of 300 would come out as id 44.
        return static_cast<std::uint8_t>(second.value & 0xFF);
    }
    return std::nullopt;
}

}  // namespace

VornEventPublication::VornEventPublication(EffectHook fx, EffectHook voice, VornRestoreGuard& journeyGuard,
                                           const VornEventFile& script, Probe guardProbe, Probe reward,
                                           std::vector<VornEventDispatchRecord>* retainedHistory)
    : fxHook(std::move(fx)),
      voiceHook(std::move(voice)),
      guard(&journeyGuard),
      publishedScript(&script),
      probe(std::move(guardProbe)),
      rewardHook(std::move(reward)),
      historyOwner(retainedHistory),
      history(retainedHistory != nullptr ? *retainedHistory : std::vector<VornEventDispatchRecord>{}) {
    // Selected from the camera preimage, not the live camera, so it matches the position the later
    // checks compare against.
    selectedObject = liveWorld().selectObject(guard->cameraPreimage);
}

VornEventPublication::~VornEventPublication() {
    // Hands the grown history back to its owner however the publication ends, exception unwinding
    // included. The constructor took a copy, so the owner sees none of the new records before this
    // point. Swapping allocates nothing and so cannot throw from the destructor.
    if (historyOwner != nullptr) {
        historyOwner->swap(history);
    }
}

VornWorld& VornEventPublication::liveWorld() const {
    // The guard keeps its owners as const observers; the publication is the
    // authority that writes to the live world they name.
    return const_cast<VornWorld&>(*guard->world);
}

void VornEventPublication::integrity(const char* message) const {
    // Set before the throw, so the guard stays marked even when a caller catches the exception.
    guard->poisoned = true;
    throw std::logic_error(message);
}

void VornEventPublication::check() const {
    // The probe runs first, so that the guard check sees whatever the probe changed. It is called
    // without a test for being empty, unlike the other hooks, so the constructor must be given a
    // callable one.
    probe();
    guard->check();
}

void VornEventPublication::markEffect() const {
    // The key is the number of dispatches so far. After the third dispatch it is 3, and a second
    // effect is refused until a fourth dispatch moves it to 4.
    if (!publishedEffects.insert(history.size()).second) {
        integrity("Event effect already published");
    }
}

void VornEventPublication::script(const VornEventFile& file) const {
    check();
    requireSameScript(vornScriptDifference(file, *publishedScript));
}

void VornEventPublication::script(const VornEventScript& file) const {
    check();
    requireSameScript(vornScriptDifference(file, *publishedScript));
}

void VornEventPublication::requireSameScript(VornScriptDifference difference) const {
    if (difference == VornScriptDifference::Topology) {
        integrity("Journey event topology changed");
    }
    if (difference == VornScriptDifference::Record) {
        integrity("Journey event record changed");
    }
}

void VornEventPublication::dispatched(const VornEventExecutionState& state,
                                      const VornDecodedEventInstruction& instruction) const {
    check();
    // execution() must have set resumeRecord first. The state already counts the current dispatch
    // while history does not, so with four entries in history the count must be 5. The instruction
    // budget itself is still allowed.
    if (!resumeRecord || instruction.source.recordIndex != resumeRecord ||
        state.dispatchCount != history.size() + 1 || state.sinceInput > VornEventExecutionState::kInstructionBudget) {
        integrity("Event dispatch history changed");
    }
    // An empty instruction is stored without its record but still takes a place, which keeps
    // dispatchCount and history in step. The reward replay skips such an entry, and
    // decodedOperation() accepts no effect from it.
    const bool nothing = std::holds_alternative<VornEventNone>(instruction.instruction);
    history.push_back({nothing ? std::nullopt : resumeRecord, instruction.source.opcode});
}

void VornEventPublication::continuation(const VornEventExecutionState& state,
                                        const VornEventContinuation& detached, bool sameMapOnly) const {
    check();
    try {
        detached.check(state);
        // With sameMapOnly set, a state whose script belongs to another map passes without this
        // comparison. Otherwise the script must match the published one whatever its map.
        if (!sameMapOnly || state.script->identity == publishedScript->identity) {
            script(*state.script);
        }
    } catch (const std::logic_error&) {
        // Also catches what script() throws, so the caller gets this one message for a stale
        // continuation and for a changed script alike.
        integrity("Event continuation or resource preimage changed");
    }
    if (selectedObject) {
        // Already set: the fields are stored one by one, each announced.
        if (state.selectedObject) {
            selectedObject->map = state.selectedObject->map;
            VornMutationWatch::write(&selectedObject->index);
            selectedObject->index = state.selectedObject->index;
        } else {
            VornMutationWatch::write(&selectedObject);
            selectedObject.reset();
        }
    } else {
        selectedObject = state.selectedObject;
    }
}

std::optional<std::uint64_t> VornEventPublication::recordAt(const VornEventExecutionState& state) const {
    const VornEventExecutionAddress& address = state.address;
    const auto inDomain = [](std::int64_t value) { return value >= 0 && value <= 255; };
    // The range tests must come before the narrowing casts below. Without them an x of 256 would
    // become 0 and could match a record in column 0. A missing script gives the same empty result
    // as an address outside the range.
    if (!state.script || !inDomain(address.x) || !inDomain(address.y) || address.line > 255 || state.direction > 3) {
        return std::nullopt;
    }
    return state.script->findInstructionIndex(static_cast<std::uint8_t>(address.x), static_cast<std::uint8_t>(address.y),
                                              static_cast<VornDirection>(state.direction),
                                              static_cast<std::uint8_t>(address.line));
}

void VornEventPublication::execution(const VornEventExecutionState& state) const {
    check();
    const VornCamera& camera = guard->cameraPreimage;
    const VornRegionalInteraction interaction = vornRegionalInteraction(*publishedScript, camera);
    const bool sameFlags = state.flags.flags == guard->flagsPreimage;

    const std::optional<std::uint64_t> terminal = recordAt(state);
    // The opcode is read through the world's event overrides, so a record that was changed into a
    // town service counts as one, and a service that was overridden does not.
    if (terminal &&
        liveWorld().effectiveEvent({state.script->identity, *terminal}, state.script->records()[*terminal]).opcode ==
            kTownServiceOpcode) {
        VornTreasureStaging staged = state.staging;
        // The recipient is cleared in a copy, so a member chosen earlier does not fail the
        // comparison. Everything else in the staging must still equal the cleared base.
        staged.recipient = 0;
        const bool unchanged = state.camera == camera && sameFlags && state.address.map == camera.map &&
                               state.dispatchCount != 0 &&
                               state.sinceInput <= VornEventExecutionState::kInstructionBudget &&
                               staged == state.clearedTreasureBase() &&
                               (!state.pending || state.pending->resumeKind == 1);
        if (!unchanged) {
            integrity("Service terminal continuation changed");
        }
        script(*state.script);
        resumeRecord = terminal;
        return;
    }
    // A camera position with no regional interaction is tolerated only before the first dispatch.
    if (interaction == VornRegionalInteraction::None && state.dispatchCount != 0) {
        integrity("Regional event continuation changed");
    }
    // The state must stand exactly at the camera's cell and facing, with no open call frames. Here
    // dispatchCount equals the history length, for example 4 and 4, because the next instruction
    // is not counted yet; dispatched() later expects 5 against 4.
    const bool regional = state.camera == camera && sameFlags && publishedScript->identity == state.address.map &&
                          state.address.x == camera.x && state.address.y == camera.y && state.address.line <= 255 &&
                          state.direction == static_cast<std::uint8_t>(camera.facing) &&
                          state.sinceInput <= VornEventExecutionState::kInstructionBudget &&
                          state.dispatchCount == history.size() && state.callFrames.empty() &&
                          state.selectedObject == selectedObject && state.script.has_value();
    if (!regional) {
        integrity("Regional event continuation changed");
    }
    script(*state.script);
    const std::optional<std::uint64_t> record = recordAt(state);
    // Finding no record is the normal end of the event, but only if the state did not get there by
    // a jump.
    if (!record && state.jumped != 0) {
        integrity("Regional event closure is not natural");
    }
    // Staging is compared with the full history in delivery phases 0 and 1 only.
    if (state.deliveryPhase < 2u) {
        validateRewardPrefix(state, history.size());
    }
    // This may store an empty value at the end of the event, and dispatched() then refuses any
    // further instruction.
    resumeRecord = record;
}

VornEventDecodeResult VornEventPublication::decodeDispatched(std::uint64_t recordIndex, std::uint8_t opcode) const {
    if (recordIndex >= publishedScript->records.size()) {
        throw std::out_of_range("Dispatched record index is outside the published event script");
    }
    // A copy, because the opcode is replaced below and the published script must stay as it is.
    VornEventRecord record = publishedScript->records[recordIndex];
    VornEventDecodeContext context;
    context.map = publishedScript->identity;
    context.resource = publishedScript->resourceName;
    context.recordIndex = recordIndex;
    // As the interpreter decoded it: journey events admit town services, and
    // an overridden opcode may leave surplus parameter bytes.
    context.serviceEventAdmitted = true;
    // Has to be worked out before the next line overwrites record.opcode; afterwards the two would
    // always be equal.
    context.opcodeReplaced = opcode != record.opcode;
    record.opcode = opcode;
    return VornEventDecoder::decode(record, context);
}

VornEventKind VornEventPublication::decodedOperation() const {
    // The last dispatch must be the record that execution() settled on, so an effect cannot be
    // claimed for an earlier instruction or before any dispatch.
    if (!resumeRecord || history.empty() || history.back().record != resumeRecord) {
        integrity("Event effect has no dispatched source");
    }
    // Looks at the guard's saved session, where a map with no stored state counts as having no
    // disabled events.
    const VornMapState* preimage = guard->session.maps.find(publishedScript->identity);
    if (preimage != nullptr && preimage->disabledEvents.contains(VornEventIdentity{publishedScript->identity, *resumeRecord})) {
        integrity("Event effect has no dispatched source");
    }
    const VornEventDecodeResult decoded = decodeDispatched(*resumeRecord, history.back().opcode);
    if (const auto* instruction = std::get_if<VornDecodedEventInstruction>(&decoded)) {
        return instruction->instruction;
    }
    integrity("Event effect source is unsupported");
}

void VornEventPublication::deferredAudio() const {
    check();
    const VornEventKind operation = decodedOperation();
    if (!std::holds_alternative<VornEventVoiceCue>(operation) && !std::holds_alternative<VornEventCdSpeech>(operation)) {
        integrity("Deferred audio has no dispatched audio instruction");
    }
    // Uses up this dispatch's effect without calling a hook, so playEventVoice() cannot play the
    // same cue afterwards.
    markEffect();
}

void VornEventPublication::playEventVoice() const {
    check();
    const VornEventKind operation = decodedOperation();
    const auto* cue = std::get_if<VornEventVoiceCue>(&operation);
    if (cue == nullptr) {
        integrity("Voice has no dispatched PlayEventVoc instruction");
    }
    // Marked before the hook runs, so a hook that throws has still used up the effect and a retry
    // is refused.
    markEffect();
    if (voiceHook) {
        voiceHook(cue->voice);
    }
    // The hook is outside code, so the guarded state is checked again once it returns.
    check();
}

void VornEventPublication::playFx() const {
    check();
    const VornEventKind operation = decodedOperation();
    const auto* cue = std::get_if<VornEventSoundCue>(&operation);
    if (cue == nullptr) {
        integrity("FM effect has no dispatched PlayFX instruction");
    }
    markEffect();
    if (fxHook) {
        // A failing sound hook does not stop the event, and the effect stays marked as published.
        // Voice hook exceptions, by contrast, reach the caller.
        try {
            fxHook(cue->sound);
        } catch (...) {
        }
    }
}

std::uint32_t VornEventPublication::npcAnimationFrame() const {
    check();
    VornWorld& world = liveWorld();
    if (!world.session.gameplayRandom) {
        integrity("NPC Journey random continuation is absent");
    }
    VornCombatRandom random(*world.session.gameplayRandom);
    const std::optional<std::uint32_t> frame = random.draw(0, 3);
    if (!frame) {
        integrity("NPC frame conversion was rejected");
    }
    // The advanced random state goes to both the guard's session and the live world, so the two
    // agree and the next call goes on from here instead of repeating this draw.
    const VornJourneyRandomState next = random.continuation();
    guard->session.gameplayRandom = next;
    world.session.gameplayRandom = next;
    guard->renew();
    return *frame;
}

void VornEventPublication::prepareRemove(const VornCamera& camera, const std::optional<VornObjectIdentity>& object,
                                         const VornEventFile& file) const {
    script(file);
    if (!std::holds_alternative<VornEventRemove>(decodedOperation())) {
        integrity("Regional Remove operands changed");
    }
    markEffect();
    // This refusal throws without poisoning the guard, though the effect is already marked.
    // removalPrepared limits a publication to one removal.
    if (!(camera == guard->cameraPreimage) || object != selectedObject || removalPrepared) {
        throw std::logic_error("Journey Remove publication unavailable");
    }
    // The removal is built in a copy of the guard's map states; neither the guard's session nor
    // the live world changes here.
    removalStates = guard->session.maps;
    VornMapState& state = removalStates.state(camera.map);
    VornMutationWatch::write(&state);
    if (object) {
        state.disabledObjects.insert(*object);
        vornRemoveObjectOverride(state.objectOverrides, *object);
    }
    // Disables every record on the camera's cell, whatever its direction or line, so the rest of
    // the removed event cannot start from another side.
    for (std::uint64_t i = 0; i < publishedScript->records.size(); ++i) {
        const VornEventRecord& record = publishedScript->records[i];
        if (record.x == camera.x && record.y == camera.y) {
            state.disabledEvents.insert({camera.map, i});
        }
    }
    // Runs after the inserts above, so overrides go for the events just disabled as well as for
    // those disabled earlier.
    std::erase_if(state.eventOverrides,
                  [&](const VornEventOverride& entry) { return state.disabledEvents.contains(entry.event); });
    removalPrepared = true;
}

void VornEventPublication::prepareRewardStaging(const VornEventExecutionState& state, const VornItem& item) const {
    check();
    const VornEventKind operation = decodedOperation();
    const auto* give = std::get_if<VornEventGiveEnchanted>(&operation);
    // The item must be the one the instruction names: parameters 63 and 12 call for material 3, id
    // 12 and state 1. Delivery must not have started.
    const bool produced = give != nullptr &&
                          static_cast<int>(give->parameters[0]) - kFirstEnchantedMaterial == item.material.get() &&
                          give->parameters[1] == item.id.get() && item.state == 1 && state.deliveryPhase == 0u &&
                          !history.empty();
    if (!produced) {
        integrity("Regional reward production changed");
    }
    // The reward just dispatched is not in the staging yet, so its entry is left out: with five
    // entries, four are replayed. The empty test above keeps the subtraction from wrapping.
    validateRewardPrefix(state, history.size() - 1);
    markEffect();
    if (rewardHook) {
        rewardHook();
        check();
    }
}

bool VornEventPublication::validateRewardPrefix(const VornEventExecutionState& state, std::uint64_t count) const {
    if (count > history.size()) {
        throw std::out_of_range("Reward prefix is longer than the dispatch history");
    }
    // Replays the first count dispatches onto a cleared base, using the opcodes stored in history,
    // and expects to arrive at the state's own staging.
    VornTreasureStaging rebuilt = state.clearedTreasureBase();
    bool whoWill = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const VornEventDispatchRecord& dispatch = history[i];
        if (!dispatch.record) {
            continue;
        }
        const VornEventDecodeResult decoded = decodeDispatched(*dispatch.record, dispatch.opcode);
        const auto* instruction = std::get_if<VornDecodedEventInstruction>(&decoded);
        if (instruction == nullptr) {
            continue;
        }
        if (const auto* give = std::get_if<VornEventGiveEnchanted>(&instruction->instruction)) {
            VornItem item;
            item.material = static_cast<std::uint8_t>(give->parameters[0] - kFirstEnchantedMaterial);
            item.id = give->parameters[1];
            item.state = 1;
            rebuilt.insertEnchanted(VornRewardCategory::Miscellaneous, item);
        } else if (const auto* take = std::get_if<VornEventTakeOrGive>(&instruction->instruction)) {
            // Other forms of TakeOrGive add nothing to the rebuilt staging.
            if (const std::optional<std::uint8_t> id = questGrant(*take)) {
                VornItem item;
                item.id = *id;
                rebuilt.insert(VornRewardCategory::Weapons, item);
            }
        } else if (std::holds_alternative<VornEventWhoWill>(instruction->instruction)) {
            whoWill = true;
        }
    }
    // Gold and gems are copied from the state, so the comparison below covers the items and not
    // these two amounts.
    rebuilt.gold = state.staging.gold;
    rebuilt.gems = state.staging.gems;
    const std::uint8_t recipient = state.staging.recipient;
    // A recipient needs a WhoWill among the replayed dispatches. Zero is accepted with or without
    // one, and 7 or more is refused either way.
    if ((recipient != 0 && !whoWill) || recipient > kLastMemberRecipient) {
        integrity("Regional WhoWill differs from its dispatched selections");
    }
    rebuilt.recipient = recipient;
    if (!(rebuilt == state.staging)) {
        integrity("Regional reward staging differs from its dispatched effects");
    }
    return true;
}

void VornEventPublication::advanceRewardDelivery(VornEventExecutionState& state, VornPartyState& party,
                                                 bool begin) const {
    check();
    validateRewardPrefix(state, history.size());

    const std::vector<std::uint8_t>& members = guard->partyPreimage.members;
    // Delivery works on scratch copies of the saved characters, so an exception on the way leaves
    // both the live party and the guard's preimage untouched.
    VornPartyState scratch;
    scratch.party = VornParty::fromRosterIds(members);
    for (const std::uint8_t id : members) {
        scratch.roster.at(id) = guard->partyPreimage.characters.at(id);
    }
    // Rebuilt from the state on each call and stored back at the end, which lets a delivery go on
    // over several calls.
    VornTreasureDelivery delivery;
    delivery.receipt = state.rewardReceipt;
    delivery.phase = static_cast<VornDeliveryPhase>(state.deliveryPhase.get());
    delivery.cursor = state.deliveryEntry;
    // Turns the one-based recipient into a member index: 3 becomes 2, and 0 becomes no recipient.
    const std::optional<std::size_t> recipient =
        state.staging.recipient == 0 ? std::nullopt : std::optional<std::size_t>(state.staging.recipient - 1);
    const VornRewardCue cue = fxHook ? VornRewardCue([this](std::uint32_t effect) { fxHook(effect); }) : VornRewardCue{};
    if (begin) {
        vornBeginTreasureDelivery(delivery, state.staging, scratch, recipient, cue);
    } else {
        vornAdvanceTreasureDelivery(delivery, scratch, recipient, cue);
    }
    // Cues may have run the sound hook, so the guard is checked once more before anything is
    // written back.
    check();

    for (const std::uint8_t id : members) {
        const VornCharacter& delivered = scratch.roster.at(id);
        // Only the item lists are carried over; other changes to the scratch characters are
        // dropped. The preimage and the live party get the same lists before the guard is renewed.
        for (const VornRewardCategory category : kCategories) {
            vornRewardItems(guard->partyPreimage.characters.at(id), category) = vornRewardItems(delivered, category);
            vornRewardItems(party.roster.at(id), category) = vornRewardItems(delivered, category);
        }
    }
    state.rewardReceipt = delivery.receipt;
    state.deliveryPhase = static_cast<std::uint32_t>(delivery.phase.get());
    state.deliveryEntry = delivery.cursor;
    guard->renew();
}

void VornEventPublication::publishCandidate(VornWorld& world, VornPartyState& party, VornCamera& camera,
                                            VornGameFlags& flags, VornWorld& candidateWorld,
                                            const VornRestoreGuard& candidateGuard) const {
    check();
    candidateGuard.check();
    // Compares addresses, not contents: the caller must pass the very objects the guard watches,
    // and a candidate that is detached and in journey phase 0.
    const bool owners = guard->world == &world && guard->party == &party && guard->camera == &camera &&
                        guard->flags == &flags && candidateGuard.world == &candidateWorld &&
                        candidateWorld.detached && candidateWorld.session.journeyPhase == 0u;
    if (!owners) {
        integrity("Event publication owner identity changed");
    }
    // Prepared while the live world is still unchanged, and moved into place only after the other
    // parts are published.
    VornScenePresentation presentation = world.prepareSpawnPresentation(candidateWorld);
    for (std::size_t i = 0; i < kSpawnEntries; ++i) {
        // The candidate's scene entries are its portrait feedback records, in
        // field order: a sparkle frame, b hit-mark frame, c hit-mark flag,
        // d sparkle stamp, e the pending sound (effect and flag).
        const VornScenePresentation::CharacterFeedback& entry = candidateWorld.presentation.characterFeedback[i];
        const bool soundZero = entry.soundEffect == 0 && !entry.soundPending;
        // The hit-mark frame is kept only when its flag is set and the entry has neither a sound
        // effect nor a pending sound.
        if (entry.hitMarkFlag != 0 && soundZero) {
            spawnValues[i] = entry.hitMarkFrame;
        }
        // One bit per entry: entry 2 sets the value 4, provided its sparkle frame is at most 3 and
        // its stamp is zero.
        if (entry.sparkleFrame <= 3 && entry.sparkleStamp == 0) {
            spawnMask |= std::uint32_t{1} << i;
        }
    }
    // The candidate was prepared against the pending treasure as it stood.
    world.activeStaging->check(candidateWorld.stagingSourceRevision);
    // Both guards are checked again after the preparation and before the live world is first
    // written.
    check();
    candidateGuard.check();
    guard->prepareZizezurPublication(candidateGuard);

    world.publishTransition(candidateWorld);
    world.publishEventParty(party, *candidateGuard.party);
    party.questFlags = candidateGuard.partyPreimage.questFlags;
    camera = candidateGuard.cameraPreimage;
    flags.flags = candidateGuard.flagsPreimage;
    VornMutationWatch::write(&world.presentation);
    world.presentation = std::move(presentation);
    // Renewed last, once the world, party, camera, flags and presentation have all been written.
    guard->renew();
}

}  // namespace kestrin
