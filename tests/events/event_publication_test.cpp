// The journey event publication: guard tests, the dispatch history, audio
// effects published once, the NPC frame, reward reconstruction and delivery,
// and the acceptance of a detached continuation.
#include "events/event_publication.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/game_flags.h"
#include "model/party_state.h"
#include "model/world.h"
#include "support/events/execution_state.h"
#include "support/formats/map_values.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/model/world_loaders.h"

namespace kestrin {
namespace {

using fixtures::kExecutionMap;

// Record index → what it holds, all at (3, 4) for any facing, one per line.
enum PublicationRecord : std::uint64_t {
    kFx = 0,            // PlayFX 7
    kVoice = 1,         // PlayEventVoc 2
    kSpeech = 2,        // CD speech
    kWhoWill = 3,
    kEnchanted = 4,     // GiveEnchanted material 5, id 12
    kQuestGrant = 5,    // TakeOrGive (0, 0), (21, 82), (0, 0)
    kPlainGrant = 6,    // TakeOrGive (0, 0), (21, 81), (0, 0)
    kNothing = 7,       // opcode 0x00
    kService = 8,       // DoTownEvent
    kRemove = 9,
    kRemoveElsewhere = 10,  // at (5, 5), reached by a call
};

// The reward tests rely on the operands here: a grant of 21 with 82 stages a weapon of that id
// while 81 stages nothing, and GiveEnchanted 65 gives material 65 - 60 = 5.
std::vector<fixtures::EvtRecord> publicationRecords() {
    return {
        {3, 4, 4, 0, 0x06, {7}},
        {3, 4, 4, 1, 0x28, {2}},
        {3, 4, 4, 2, 0x3C, {3, 0x10, 0x00, 0x20, 0x00}},
        {3, 4, 4, 3, 0x20, {1, 2}},
        {3, 4, 4, 4, 0x2C, {65, 12}},
        fixtures::evtPairs({3, 4, 4, 5}, 0x0C, {{0, 0}, {21, 82}, {0, 0}}),
        fixtures::evtPairs({3, 4, 4, 6}, 0x0C, {{0, 0}, {21, 81}, {0, 0}}),
        {3, 4, 4, 7, 0x00, {}},
        {3, 4, 4, 8, 0x11, {1}},
        {3, 4, 4, 9, 0x0E, {}},
        {5, 5, 4, 0, 0x0E, {}},  // another cell
    };
}

VornEventFile publicationFile() {
    const VornEventScript script = fixtures::executionScript(publicationRecords());
    return VornEventFile{script.identity, script.resourceName, script.present, script.records()};
}

VornItem publicationItem(std::uint8_t material, std::uint8_t id, std::uint8_t state) {
    VornItem item;
    item.material = material;
    item.id = id;
    item.state = state;
    return item;
}

// Live owners on map 3 at (3, 4), a guard over them and a publication of the
// script above.
struct PublicationOwners {
    PublicationOwners() {
        loaders.maps[kExecutionMap] = fixtures::MapValue::indoor(kExecutionMap).build();
        world = loaders.world(false);
        for (std::size_t slot = 0; slot < VornRoster::kSize; ++slot) {
            party.roster.characters[slot] = test::plainCharacter();
            party.roster.characters[slot].identity = static_cast<std::uint8_t>(slot);
        }
        // The party is slots 2 and 5, so the first delivery goes to slot 2.
        party.party.members = std::vector<std::uint8_t>{2, 5};
        // The guard remembers its owners as they are now, so the map and the party have to be in
        // place first. A later direct change makes it stale, unless a test writes the same change
        // into guard->session and calls renew().
        guard = std::make_unique<VornRestoreGuard>(*world, party, camera, flags);
        // The hooks write down what they are given and the probe counts its calls, so a test can
        // see what was published and that the probe ran. They capture this, so the owners must
        // stay where they were built.
        publication = std::make_unique<VornEventPublication>(
            [this](unsigned effect) { effects.push_back(effect); }, [this](unsigned voice) { voices.push_back(voice); },
            *guard, file, [this] { ++probes; }, VornEventPublication::Probe{}, &retained);
        state = fixtures::suspendedExecution();
        state.dispatchCount = 0;
        state.sinceInput = 0;
    }

    // Dispatches a record as the interpreter would: resume there, count the
    // instruction, hand over its decoding.
    void dispatch(std::uint64_t record) {
        // The resume record, the two counters and the decoded instruction have to agree with the
        // history before dispatched() is called; dispatchMustFollowTheHistory breaks them one by
        // one.
        publication->resumeRecord = record;
        ++state.dispatchCount;
        ++state.sinceInput;
        VornEventDecodeContext context;
        context.map = file.identity;
        context.resource = file.resourceName;
        context.recordIndex = record;
        const VornEventDecodeResult decoded = VornEventDecoder::decode(file.records[record], context);
        publication->dispatched(state, std::get<VornDecodedEventInstruction>(decoded));
    }

    fixtures::CountingLoaders loaders;
    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornCamera camera{kExecutionMap, 3, 4, VornDirection::North};
    VornGameFlags flags;
    VornEventFile file = publicationFile();
    // The publication writes its history into this vector when it is destroyed. The vector is
    // declared earlier and so outlives it.
    std::vector<VornEventDispatchRecord> retained;
    std::vector<unsigned> effects;
    std::vector<unsigned> voices;
    int probes = 0;
    // Declared after the owners it watches and before the publication that uses it, so the
    // publication is destroyed first, then the guard, then those owners.
    std::unique_ptr<VornRestoreGuard> guard;
    std::unique_ptr<VornEventPublication> publication;
    VornEventExecutionState state;
};

TEST(EventPublication, staleGuardFailsEveryOperationAndIsPoisoned) {
    const std::vector<std::pair<const char*, std::function<void(PublicationOwners&)>>> operations{
        {"check", [](PublicationOwners& o) { o.publication->check(); }},
        {"script", [](PublicationOwners& o) { o.publication->script(o.file); }},
        {"playFx", [](PublicationOwners& o) { o.publication->playFx(); }},
        {"deferredAudio", [](PublicationOwners& o) { o.publication->deferredAudio(); }},
        {"npcAnimationFrame", [](PublicationOwners& o) { o.publication->npcAnimationFrame(); }},
        {"advanceRewardDelivery", [](PublicationOwners& o) { o.publication->advanceRewardDelivery(o.state, o.party, true); }},
    };
    for (const auto& [name, operation] : operations) {
        PublicationOwners owners;
        // The PlayFX dispatch gives playFx() a valid source, so the changed flag is the one thing
        // wrong when the operation runs.
        owners.dispatch(kFx);
        owners.flags.set(0, 9);
        EXPECT_EQ(test::thrownBy([&, &operation = operation] { operation(owners); }), "preparation owner preimage changed") << name;
        // The poison mark stays on the guard after the exception, so code that catches the
        // exception can still tell that the guard failed.
        EXPECT_TRUE(owners.guard->poisoned) << name;
        EXPECT_GE(owners.probes, 1) << name;
    }
}

TEST(EventPublication, emptyProbeIsABadCall) {
    PublicationOwners owners;
    // Calling an empty std::function throws std::bad_function_call, which check() lets through; an
    // unset probe is therefore an error and is not skipped.
    owners.publication->probe = nullptr;
    EXPECT_THROW(owners.publication->check(), std::bad_function_call);
}

TEST(EventPublication, scriptDifferencesAreTopologyOrRecordChanges) {
    // The name, the presence and the record count decide the topology. With those equal, a
    // difference inside a record, its offset and next byte included, gives the second message.
    const std::vector<std::tuple<const char*, std::function<void(VornEventFile&)>, const char*>> cases{
        {"same", [](VornEventFile&) {}, "<no exception>"},
        {"resource", [](VornEventFile& f) { f.resourceName = "maze0009.evt"; }, "Journey event topology changed"},
        {"presence", [](VornEventFile& f) { f.present = false; }, "Journey event topology changed"},
        {"record count", [](VornEventFile& f) { f.records.pop_back(); }, "Journey event topology changed"},
        {"parameter", [](VornEventFile& f) { f.records[0].parameters[0] = 8; }, "Journey event record changed"},
        {"offset", [](VornEventFile& f) { ++f.records[3].offset; }, "Journey event record changed"},
        {"next byte", [](VornEventFile& f) { f.records.back().nextByte = 1; }, "Journey event record changed"},
    };
    for (const auto& [name, change, message] : cases) {
        PublicationOwners owners;
        VornEventFile file = owners.file;
        change(file);
        EXPECT_EQ(test::thrownBy([&] { owners.publication->script(file); }), message) << name;
        // message is a char pointer, and comparing it directly would compare addresses, so it is
        // wrapped in a string first. The guard is expected to be poisoned exactly for the refused
        // rows.
        EXPECT_EQ(owners.guard->poisoned, std::string(message) != "<no exception>") << name;
    }
}

TEST(EventPublication, dispatchMustFollowTheHistory) {
    // The test starts from a valid first dispatch, record 0 with count 1 on an empty history, and
    // each row spoils one part of it.
    const std::vector<std::pair<const char*, std::function<void(PublicationOwners&)>>> cases{
        {"no resume record", [](PublicationOwners& o) { o.publication->resumeRecord.reset(); }},
        {"count skips ahead", [](PublicationOwners& o) { o.state.dispatchCount = 2; }},
        {"another record", [](PublicationOwners& o) { o.publication->resumeRecord = 1; }},
        {"budget exhausted", [](PublicationOwners& o) { o.state.sinceInput = 1025; }},
    };
    for (const auto& [name, change] : cases) {
        PublicationOwners owners;
        owners.publication->resumeRecord = 0;
        owners.state.dispatchCount = 1;
        change(owners);
        VornEventDecodeContext context;
        context.recordIndex = 0;
        const auto decoded = std::get<VornDecodedEventInstruction>(VornEventDecoder::decode(owners.file.records[0], context));
        EXPECT_EQ(test::thrownBy([&] { owners.publication->dispatched(owners.state, decoded); }),
                  "Event dispatch history changed")
            << name;
        EXPECT_TRUE(owners.guard->poisoned) << name;
    }
}

TEST(EventPublication, historyGoesBackToTheFlowAtTheEnd) {
    PublicationOwners owners;
    // Destroying the first publication writes its empty history into retained, so this has to
    // happen before the vector is filled.
    owners.publication.reset();
    owners.retained = {{std::nullopt, 0x2F}};
    owners.publication = std::make_unique<VornEventPublication>(
        VornEventPublication::EffectHook{}, VornEventPublication::EffectHook{}, *owners.guard, owners.file, [] {},
        VornEventPublication::Probe{}, &owners.retained);
    EXPECT_EQ(owners.publication->history, owners.retained);
    // One entry is retained, so the count must stand at 1 for dispatch() to raise it to 2 in step
    // with the history.
    owners.state.dispatchCount = 1;
    owners.dispatch(kNothing);
    owners.publication.reset();
    // The new entry reaches retained when the publication is destroyed. Opcode 0x00 is stored
    // without a record index, behind the entry kept from before.
    EXPECT_EQ(owners.retained, (std::vector<VornEventDispatchRecord>{{std::nullopt, 0x2F}, {std::nullopt, 0x00}}));
}

TEST(EventPublication, anInstructionThatDecodedToNothingHasNoEffectSource) {
    PublicationOwners owners;
    owners.dispatch(kNothing);
    ASSERT_EQ(owners.publication->history.size(), 1u);
    EXPECT_FALSE(owners.publication->history[0].record);
    EXPECT_EQ(test::thrownBy([&] { owners.publication->playFx(); }), "Event effect has no dispatched source");
    EXPECT_TRUE(owners.guard->poisoned);
}

TEST(EventPublication, aDisabledRecordHasNoEffectSource) {
    PublicationOwners owners;
    owners.dispatch(kFx);
    // The record is disabled after its dispatch. The same entry goes into the guard's copy and
    // renew() adopts it, so the refusal comes from the disabled record and not from a stale guard.
    owners.world->session.maps.state(kExecutionMap).disabledEvents.insert({kExecutionMap, kFx});
    owners.guard->session.maps.state(kExecutionMap).disabledEvents.insert({kExecutionMap, kFx});
    owners.guard->renew();
    ASSERT_TRUE(owners.guard->current());
    EXPECT_EQ(test::thrownBy([&] { owners.publication->playFx(); }), "Event effect has no dispatched source");
}

TEST(EventPublication, soundEffectIsPublishedOnceAndItsHookFailuresAreSwallowed) {
    PublicationOwners owners;
    owners.dispatch(kFx);
    owners.publication->playFx();
    EXPECT_EQ(owners.effects, std::vector<unsigned>{7});
    // The second call follows the same dispatch, whose effect is already used up, and poisons the
    // guard.
    EXPECT_EQ(test::thrownBy([&] { owners.publication->playFx(); }), "Event effect already published");
    EXPECT_TRUE(owners.guard->poisoned);

    PublicationOwners throwing;
    // A failing sound hook does not stop the event: the exception is dropped and the effect still
    // counts as published.
    throwing.publication->fxHook = [](unsigned) { throw std::runtime_error("no sound card"); };
    throwing.dispatch(kFx);
    EXPECT_NO_THROW(throwing.publication->playFx());
    // The mark is 1 after the first dispatch although the record index of kFx is 0, so the set
    // does not hold record indices.
    EXPECT_EQ(throwing.publication->publishedEffects, std::set<std::uint64_t>{1});
    EXPECT_FALSE(throwing.guard->poisoned);
}

TEST(EventPublication, audioEffectsNeedTheirOwnInstruction) {
    struct Case {
        std::uint64_t record;
        void (VornEventPublication::*operation)() const;
        const char* message;
    };
    // deferredAudio() accepts the voice and the speech record but not PlayFX, while playFx() and
    // playEventVoice() want their own opcode. Each row uses new owners, as a refusal can poison
    // the guard.
    const std::vector<Case> cases{
        {kFx, &VornEventPublication::playEventVoice, "Voice has no dispatched PlayEventVoc instruction"},
        {kVoice, &VornEventPublication::playFx, "FM effect has no dispatched PlayFX instruction"},
        {kFx, &VornEventPublication::deferredAudio, "Deferred audio has no dispatched audio instruction"},
        {kVoice, &VornEventPublication::deferredAudio, "<no exception>"},
        {kSpeech, &VornEventPublication::deferredAudio, "<no exception>"},
        {kVoice, &VornEventPublication::playEventVoice, "<no exception>"},
    };
    for (const Case& c : cases) {
        PublicationOwners owners;
        owners.dispatch(c.record);
        EXPECT_EQ(test::thrownBy([&] { (owners.publication.get()->*c.operation)(); }), c.message) << c.record;
    }
    PublicationOwners owners;
    owners.dispatch(kVoice);
    owners.publication->playEventVoice();
    EXPECT_EQ(owners.voices, std::vector<unsigned>{2});
    EXPECT_TRUE(owners.effects.empty());
}

TEST(EventPublication, voiceHookFailuresPassThrough) {
    PublicationOwners owners;
    // Unlike the sound hook above, whose failures are dropped, an exception from this hook reaches
    // the caller.
    owners.publication->voiceHook = [](unsigned) { throw std::runtime_error("voice failed"); };
    owners.dispatch(kVoice);
    EXPECT_EQ(test::thrownBy([&] { owners.publication->playEventVoice(); }), "voice failed");
}

TEST(EventPublication, npcFrameTakesOneDrawAndKeepsTheGuardCurrent) {
    PublicationOwners owners;
    EXPECT_EQ(test::thrownBy([&] { owners.publication->npcAnimationFrame(); }),
              "NPC Journey random continuation is absent");

    PublicationOwners seeded;
    const VornJourneyRandomState start = VornCombatRandom(1234u).continuation();
    // The state is set in the world and in the guard's copy before renew(); setting the world
    // alone would leave the guard stale.
    seeded.world->session.gameplayRandom = start;
    seeded.guard->session.gameplayRandom = start;
    seeded.guard->renew();
    ASSERT_TRUE(seeded.guard->current());
    // Predicts the frame with a second generator that makes one draw with the same bounds, 0 and
    // 3.
    VornCombatRandom expected(start);
    const std::optional<std::uint32_t> frame = expected.draw(0, 3);
    ASSERT_TRUE(frame);
    EXPECT_EQ(seeded.publication->npcAnimationFrame(), *frame);
    EXPECT_EQ(*seeded.world->session.gameplayRandom, expected.continuation());
    EXPECT_EQ(seeded.world->session.gameplayRandom->draws, start.draws + 1);
    // Taking the draw changes the live random state, so the publication has to bring the guard
    // along.
    EXPECT_TRUE(seeded.guard->current());
}

TEST(EventPublication, rewardPrefixRebuildsStagedItemsAndChecksTheRecipient) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> dispatched;
        std::function<void(VornTreasureStaging&)> staged;
        const char* message;
    };
    // dispatch() records the instruction without staging anything, so the rows fill the staging by
    // hand and the validation compares it with what the dispatched records would produce. After
    // WhoWill recipient 6 passes and 7 does not; without WhoWill recipient 1 is refused.
    // GiveEnchanted 65, 12 yields material 5, id 12 and state 1, so a staged state of 2 is a
    // difference.
    const std::vector<Case> cases{
        {"nothing", {}, [](VornTreasureStaging&) {}, "<no exception>"},
        {"recipient without WhoWill", {}, [](VornTreasureStaging& s) { s.recipient = 1; },
         "Regional WhoWill differs from its dispatched selections"},
        {"recipient 7 after WhoWill", {kWhoWill}, [](VornTreasureStaging& s) { s.recipient = 7; },
         "Regional WhoWill differs from its dispatched selections"},
        {"recipient 6 after WhoWill", {kWhoWill}, [](VornTreasureStaging& s) { s.recipient = 6; }, "<no exception>"},
        {"quest grant 82",
         {kQuestGrant},
         [](VornTreasureStaging& s) { s.insert(VornRewardCategory::Weapons, publicationItem(0, 82, 0)); },
         "<no exception>"},
        {"plain grant 81 stages nothing", {kPlainGrant}, [](VornTreasureStaging&) {}, "<no exception>"},
        {"plain grant 81 staged",
         {kPlainGrant},
         [](VornTreasureStaging& s) { s.insert(VornRewardCategory::Weapons, publicationItem(0, 81, 0)); },
         "Regional reward staging differs from its dispatched effects"},
        {"enchanted",
         {kEnchanted},
         [](VornTreasureStaging& s) {
             s.insertEnchanted(VornRewardCategory::Miscellaneous, publicationItem(5, 12, 1));
             s.gold = 40;  // money is taken as staged
         },
         "<no exception>"},
        {"enchanted with another state",
         {kEnchanted},
         [](VornTreasureStaging& s) { s.insertEnchanted(VornRewardCategory::Miscellaneous, publicationItem(5, 12, 2)); },
         "Regional reward staging differs from its dispatched effects"},
    };
    for (const Case& c : cases) {
        PublicationOwners owners;
        for (const std::uint64_t record : c.dispatched) {
            owners.dispatch(record);
        }
        c.staged(owners.state.staging);
        EXPECT_EQ(test::thrownBy([&] {
                      owners.publication->validateRewardPrefix(owners.state, owners.publication->history.size());
                  }),
                  c.message)
            << c.name;
    }
}

TEST(EventPublication, rewardStagingAcceptsTheDispatchedEnchantedItemOnce) {
    PublicationOwners owners;
    int rewards = 0;
    owners.publication->rewardHook = [&] { ++rewards; };
    owners.dispatch(kEnchanted);
    const VornItem item = publicationItem(5, 12, 1);
    // The reward hook runs once for the accepted item; repeating the call for the same dispatch is
    // refused as already published.
    owners.publication->prepareRewardStaging(owners.state, item);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(test::thrownBy([&] { owners.publication->prepareRewardStaging(owners.state, item); }),
              "Event effect already published");

    // One field differs per row, so material, id and state are each shown to be compared with the
    // dispatched record.
    const std::vector<std::pair<const char*, VornItem>> wrong{
        {"material", publicationItem(6, 12, 1)}, {"id", publicationItem(5, 13, 1)}, {"state", publicationItem(5, 12, 0)}};
    for (const auto& [name, changed] : wrong) {
        PublicationOwners other;
        other.dispatch(kEnchanted);
        EXPECT_EQ(test::thrownBy([&, &changed = changed] { other.publication->prepareRewardStaging(other.state, changed); }),
                  "Regional reward production changed")
            << name;
    }
    PublicationOwners begun;
    begun.dispatch(kEnchanted);
    // The item is right, but with the delivery phase at 2 it can no longer be staged.
    begun.state.deliveryPhase = 2;
    EXPECT_EQ(test::thrownBy([&] { begun.publication->prepareRewardStaging(begun.state, item); }),
              "Regional reward production changed");
}

TEST(EventPublication, rewardDeliveryStepsReachTheLivePartyUnderACurrentGuard) {
    PublicationOwners owners;
    owners.dispatch(kEnchanted);
    owners.state.staging.insertEnchanted(VornRewardCategory::Miscellaneous, publicationItem(5, 12, 1));

    // The first step gives the staged item to slot 2, the first party member, at miscellaneous
    // index 8, and plays effect 20. The second step is a call of its own that sorts the item to
    // index 0. The phase and the receipt are kept in the state, so both calls need the same one.
    owners.publication->advanceRewardDelivery(owners.state, owners.party, true);
    EXPECT_EQ(owners.state.deliveryPhase, static_cast<std::uint32_t>(VornDeliveryPhase::ItemDelivered));
    EXPECT_EQ(owners.state.rewardReceipt.delivered, 1u);
    EXPECT_EQ(owners.state.rewardReceipt.entries[0].recipient, std::optional<std::uint8_t>(2));
    EXPECT_EQ(owners.party.roster.at(2).miscellaneous[8], publicationItem(5, 12, 1));
    EXPECT_EQ(owners.effects, std::vector<unsigned>{20});
    // The live party has changed; the guard is current because the publication brings it up to
    // date after its own write.
    EXPECT_TRUE(owners.guard->current());

    owners.publication->advanceRewardDelivery(owners.state, owners.party, false);
    EXPECT_EQ(owners.state.deliveryPhase, static_cast<std::uint32_t>(VornDeliveryPhase::ItemSorted));
    EXPECT_EQ(owners.party.roster.at(2).miscellaneous[0], publicationItem(5, 12, 1));
    EXPECT_TRUE(owners.guard->current());
}

TEST(EventPublication, acceptedContinuationTakesItsSelectedObject) {
    PublicationOwners owners;
    owners.state = fixtures::suspendedExecution();
    owners.state.script = VornEventScript(owners.file);
    owners.state.selectedObject = VornObjectIdentity{kExecutionMap, 4};
    const VornEventContinuation continuation(owners.state, false);
    owners.publication->continuation(owners.state, continuation, false);
    EXPECT_EQ(owners.publication->selectedObject, owners.state.selectedObject);

    // The continuation was built from the state before this change, so the two no longer match.
    owners.state.pending->request.text = "changed";
    EXPECT_EQ(test::thrownBy([&] { owners.publication->continuation(owners.state, continuation, false); }),
              "Event continuation or resource preimage changed");
    EXPECT_TRUE(owners.guard->poisoned);
}

TEST(EventPublication, continuationOfAnotherMapSkipsTheScriptOnlyWhenAsked) {
    PublicationOwners owners;
    owners.state = fixtures::suspendedExecution();
    owners.state.script->identity = VornMapIdentity(VornSide::Hollin, 8);
    const VornEventContinuation continuation(owners.state, false);
    // The last argument skips the script comparison. The accepted call comes first, because a
    // refusal poisons the guard, as the test above shows.
    EXPECT_NO_THROW(owners.publication->continuation(owners.state, continuation, true));
    EXPECT_EQ(test::thrownBy([&] { owners.publication->continuation(owners.state, continuation, false); }),
              "Event continuation or resource preimage changed");
}

// A state about to run the regional event at the guard's camera.
VornEventExecutionState publicationRegionalState(const PublicationOwners& owners) {
    VornEventExecutionState state = fixtures::suspendedExecution();
    state.script = VornEventScript(owners.file);
    state.dispatchCount = 0;
    state.sinceInput = 0;
    // With nothing pending the state counts as a regional start; the service terminal further down
    // differs by a pending step of resumeKind 1.
    state.pending.reset();
    state.source.reset();
    return state;
}

TEST(EventPublication, regionalExecutionStartsAtTheCellsRecord) {
    PublicationOwners owners;
    const VornEventExecutionState state = publicationRegionalState(owners);
    owners.publication->execution(state);
    EXPECT_EQ(owners.publication->resumeRecord, std::optional<std::uint64_t>(kFx));
    EXPECT_FALSE(owners.guard->poisoned);
}

TEST(EventPublication, regionalExecutionRefusesAChangedState) {
    // Each row starts from the accepted state and changes one field. The causes differ, such as a
    // camera unlike the guard's or a dispatch count of 1 on an empty history, but the message is
    // the same.
    const std::vector<std::pair<const char*, std::function<void(VornEventExecutionState&)>>> changes{
        {"camera", [](VornEventExecutionState& s) { s.camera.x = 4; }},
        {"flags", [](VornEventExecutionState& s) { s.flags.set(0, 3); }},
        {"address cell", [](VornEventExecutionState& s) { s.address.y = 5; }},
        {"address map", [](VornEventExecutionState& s) { s.address.map = VornMapIdentity(VornSide::Hollin, 4); }},
        {"direction", [](VornEventExecutionState& s) { s.direction = 2; }},
        {"dispatch count", [](VornEventExecutionState& s) { s.dispatchCount = 1; }},
        {"call frame", [](VornEventExecutionState& s) { s.callFrames.push_back({}); }},
        {"selected object",
         [](VornEventExecutionState& s) { s.selectedObject = VornObjectIdentity{kExecutionMap, 0}; }},
        {"no script", [](VornEventExecutionState& s) { s.script.reset(); }},
        {"budget", [](VornEventExecutionState& s) { s.sinceInput = 1025; }},
    };
    for (const auto& [name, change] : changes) {
        PublicationOwners owners;
        VornEventExecutionState state = publicationRegionalState(owners);
        change(state);
        EXPECT_EQ(test::thrownBy([&] { owners.publication->execution(state); }), "Regional event continuation changed")
            << name;
        EXPECT_TRUE(owners.guard->poisoned) << name;
    }
}

TEST(EventPublication, regionalExecutionPastTheLastLineMustHaveFallenThrough) {
    PublicationOwners owners;
    VornEventExecutionState state = publicationRegionalState(owners);
    state.address.line = 20;
    owners.publication->execution(state);
    EXPECT_FALSE(owners.publication->resumeRecord);

    state.jumped = 1;
    EXPECT_EQ(test::thrownBy([&] { owners.publication->execution(state); }), "Regional event closure is not natural");
}

TEST(EventPublication, regionalExecutionChecksTheStagedRewards) {
    PublicationOwners owners;
    VornEventExecutionState state = publicationRegionalState(owners);
    state.staging.recipient = 1;
    EXPECT_EQ(test::thrownBy([&] { owners.publication->execution(state); }),
              "Regional WhoWill differs from its dispatched selections");

    PublicationOwners delivering;
    state = publicationRegionalState(delivering);
    state.staging.recipient = 1;
    state.deliveryPhase = 2;  // a delivery under way is not reconstructed again
    EXPECT_NO_THROW(delivering.publication->execution(state));
}

TEST(EventPublication, serviceTerminalResumesAtTheTownServiceRecord) {
    const auto terminal = [](const PublicationOwners& owners) {
        VornEventExecutionState state = publicationRegionalState(owners);
        state.address.line = 8;
        state.dispatchCount = 3;
        state.pending = VornEventPendingPresentation{};
        state.pending->resumeKind = 1;
        return state;
    };
    PublicationOwners owners;
    owners.publication->execution(terminal(owners));
    EXPECT_EQ(owners.publication->resumeRecord, std::optional<std::uint64_t>(kService));

    // A terminal must have run an instruction, hold no staged gold, wait on resumeKind 1 and keep
    // the guard's camera; each row breaks one of these.
    const std::vector<std::pair<const char*, std::function<void(VornEventExecutionState&)>>> changes{
        {"no instruction yet", [](VornEventExecutionState& s) { s.dispatchCount = 0; }},
        {"staged gold", [](VornEventExecutionState& s) { s.staging.gold = 1; }},
        {"other pending step", [](VornEventExecutionState& s) { s.pending->resumeKind = 2; }},
        {"camera", [](VornEventExecutionState& s) { s.camera.facing = VornDirection::West; }},
    };
    for (const auto& [name, change] : changes) {
        PublicationOwners other;
        VornEventExecutionState state = terminal(other);
        change(state);
        EXPECT_EQ(test::thrownBy([&] { other.publication->execution(state); }), "Service terminal continuation changed")
            << name;
    }
    PublicationOwners recipient;
    VornEventExecutionState state = terminal(recipient);
    state.staging.recipient = 2;  // the terminal ignores the chosen recipient
    EXPECT_NO_THROW(recipient.publication->execution(state));
}

TEST(EventPublication, worldRemoveDisablesTheCellUnderACurrentGuard) {
    PublicationOwners owners;
    // One override belongs to record 2 in the cell to be removed and one to record 10 in another
    // cell, so the test can tell which are dropped.
    owners.world->session.maps.state(kExecutionMap).eventOverrides = {{{kExecutionMap, 2}, 0x01}, {{kExecutionMap, 10}, 0x01}};
    owners.guard->session.maps.state(kExecutionMap).eventOverrides = owners.world->session.maps.state(kExecutionMap).eventOverrides;
    owners.guard->renew();
    owners.dispatch(kRemove);
    // Handing over the publication makes the world prepare the removal through it, and the guard
    // is still current after the write.
    owners.world->applyRemove(owners.camera, std::nullopt, owners.file, owners.publication.get());
    EXPECT_TRUE(owners.publication->removalPrepared);
    const VornMapState& state = *owners.world->session.maps.find(kExecutionMap);
    EXPECT_EQ(state.disabledEvents.size(), 10u);  // every record of (3, 4), not the other cell's
    EXPECT_FALSE(state.disabledEvents.contains({kExecutionMap, 10}));
    // The override of a disabled record goes with it, while the other cell's override stays.
    EXPECT_EQ(state.eventOverrides, (std::vector<VornEventOverride>{{{kExecutionMap, 10}, 0x01}}));
    EXPECT_TRUE(owners.guard->current());

    owners.dispatch(kRemove);  // its record is disabled now
    EXPECT_EQ(test::thrownBy([&] { owners.publication->playFx(); }), "Event effect has no dispatched source");

    PublicationOwners second;
    second.dispatch(kRemove);
    second.world->applyRemove(second.camera, std::nullopt, second.file, second.publication.get());
    // A Remove from (5, 5), dispatched when one removal is already prepared, is refused without
    // poisoning the guard.
    second.dispatch(kRemoveElsewhere);
    EXPECT_EQ(test::thrownBy([&] { second.publication->prepareRemove(second.camera, std::nullopt, second.file); }),
              "Journey Remove publication unavailable");
    EXPECT_FALSE(second.guard->poisoned);
}

TEST(EventPublication, removeRefusals) {
    PublicationOwners twice;
    twice.dispatch(kRemove);
    // A repeat for the same dispatch poisons the guard, whereas a camera on another cell or an
    // object that was not selected is reported as unavailable; for the moved camera the guard
    // stays unpoisoned.
    twice.publication->prepareRemove(twice.camera, std::nullopt, twice.file);
    EXPECT_EQ(test::thrownBy([&] { twice.publication->prepareRemove(twice.camera, std::nullopt, twice.file); }),
              "Event effect already published");
    EXPECT_TRUE(twice.guard->poisoned);

    PublicationOwners sound;
    sound.dispatch(kFx);
    EXPECT_EQ(test::thrownBy([&] { sound.publication->prepareRemove(sound.camera, std::nullopt, sound.file); }),
              "Regional Remove operands changed");

    PublicationOwners elsewhere;
    elsewhere.dispatch(kRemove);
    const VornCamera moved(kExecutionMap, 5, 5, VornDirection::North);
    EXPECT_EQ(test::thrownBy([&] { elsewhere.publication->prepareRemove(moved, std::nullopt, elsewhere.file); }),
              "Journey Remove publication unavailable");
    EXPECT_FALSE(elsewhere.guard->poisoned);

    PublicationOwners object;
    object.dispatch(kRemove);
    const VornObjectIdentity chest{kExecutionMap, 1};
    // The publication has no selected object, so a request that names one does not match.
    EXPECT_EQ(test::thrownBy([&] { object.publication->prepareRemove(object.camera, chest, object.file); }),
              "Journey Remove publication unavailable");
}

TEST(EventPublication, removedObjectKeepsAnOpenedChestOutOfSightAndDropsOtherOverrides) {
    PublicationOwners owners;
    const VornObjectIdentity chest{kExecutionMap, 1};
    const VornObjectIdentity barrel{kExecutionMap, 2};
    VornObjectOverride opened{chest, 3, 4, true, 7, true};
    VornObjectOverride moved{barrel, 2, 2, false, 0, false};
    for (VornMapTable* table : {&owners.world->session.maps, &owners.guard->session.maps}) {
        table->state(kExecutionMap).objectOverrides = {opened, moved};
    }
    owners.guard->renew();
    // Removing the chest keeps its override but moves it to (-128, -128) and clears the flag after
    // the position, while the 7 and the last flag stay. Removing the barrel drops its override
    // altogether. In both passes the other object's override is untouched.
    for (const auto& [object, kept] : std::vector<std::pair<VornObjectIdentity, std::vector<VornObjectOverride>>>{
             {chest, {{chest, -128, -128, false, 7, true}, moved}}, {barrel, {opened}}}) {
        // The mark from the first pass is cleared by hand so that a second removal can be
        // prepared, and the dispatch below gives that pass an effect of its own.
        owners.publication->removalPrepared = false;
        owners.publication->selectedObject = object;
        owners.dispatch(kRemove);
        owners.publication->prepareRemove(owners.camera, object, owners.file);
        // The result is read from the prepared states, since prepareRemove() does not install them
        // in the world; the second pass therefore still finds the chest's first override.
        const VornMapState& state = *owners.publication->removalStates.find(kExecutionMap);
        EXPECT_EQ(state.objectOverrides, kept);
        EXPECT_TRUE(state.disabledObjects.contains(object));
    }
}

// A detached candidate world with an event party copy, prepared under its
// own guard.
struct PublicationCandidate {
    explicit PublicationCandidate(PublicationOwners& owners) {
        world = owners.loaders.world(false);
        world->detached = true;
        world->copyEventParty(owners.party, party);
        camera = owners.camera;
    }
    // The guard remembers the candidate as it is at this call, so changes have to be made before
    // it or be adopted and renewed afterwards.
    std::unique_ptr<VornRestoreGuard> guard() const {
        return std::make_unique<VornRestoreGuard>(*world, party, camera, flags);
    }

    std::unique_ptr<VornWorld> world;
    VornPartyState party;
    VornCamera camera;
    VornGameFlags flags;
};

TEST(EventPublication, candidatePublicationInstallsTheCandidateAndRenewsTheGuard) {
    PublicationOwners owners;
    PublicationCandidate candidate(owners);
    candidate.party.food = 12;
    candidate.party.questFlags.set(1, 4);
    candidate.camera = VornCamera(kExecutionMap, 6, 2, VornDirection::East);
    candidate.flags.set(1, 17);
    auto& feedback = candidate.world->presentation.characterFeedback;
    // Index 3 has a hit mark at frame 5, which comes out as its spawn value. For the sparkles,
    // indices 0 and 1 share frame 2, but index 1 also has a stamp of 9, so bit 0 is set in the
    // mask and bit 1 is not.
    feedback[3].hitMarkFlag = 1;
    feedback[3].hitMarkFrame = 5;
    feedback[4].hitMarkFlag = 1;
    feedback[4].soundPending = true;  // a pending sound keeps the value back
    feedback[0].sparkleFrame = 2;
    feedback[1].sparkleFrame = 2;
    feedback[1].sparkleStamp = 9;
    const auto candidateGuard = candidate.guard();

    owners.publication->publishCandidate(*owners.world, owners.party, owners.camera, owners.flags, *candidate.world,
                                         *candidateGuard);
    EXPECT_EQ(owners.party.food, 12);
    EXPECT_TRUE(owners.party.questFlags.isSet(1, 4));
    EXPECT_EQ(owners.camera, candidate.camera);
    EXPECT_TRUE(owners.flags.isSet(1, 17));
    EXPECT_EQ(owners.publication->spawnValues[3], std::optional<std::uint32_t>(5));
    EXPECT_FALSE(owners.publication->spawnValues[4]);
    EXPECT_EQ(owners.publication->spawnMask & 0b11u, 0b01u);
    // The live owners have been overwritten, so a current guard shows that it was renewed as part
    // of the publication.
    EXPECT_TRUE(owners.guard->current());
}

TEST(EventPublication, candidatePublicationRefusesOtherOwners) {
    const std::vector<std::pair<const char*, std::function<void(PublicationCandidate&)>>> changes{
        {"attached candidate", [](PublicationCandidate& c) { c.world->detached = false; }},
        {"candidate in a journey phase", [](PublicationCandidate& c) { c.world->session.journeyPhase = 4; }},
    };
    for (const auto& [name, change] : changes) {
        PublicationOwners owners;
        PublicationCandidate candidate(owners);
        const auto candidateGuard = candidate.guard();
        change(candidate);
        // The change comes after the guard was made. Adopting the coordination and renewing makes
        // the guard current again, so the refusal is about the candidate and not about staleness.
        candidateGuard->adoptJourneyCoordination();
        candidateGuard->renew();
        ASSERT_TRUE(candidateGuard->current()) << name;
        EXPECT_EQ(test::thrownBy([&] {
                      owners.publication->publishCandidate(*owners.world, owners.party, owners.camera, owners.flags,
                                                           *candidate.world, *candidateGuard);
                  }),
                  "Event publication owner identity changed")
            << name;
        EXPECT_TRUE(owners.guard->poisoned) << name;
    }
    PublicationOwners owners;
    PublicationCandidate candidate(owners);
    const auto candidateGuard = candidate.guard();
    // An equal camera at another address is refused too, so the owners are compared by identity
    // and not by value.
    VornCamera otherCamera = owners.camera;
    EXPECT_EQ(test::thrownBy([&] {
                  owners.publication->publishCandidate(*owners.world, owners.party, otherCamera, owners.flags,
                                                       *candidate.world, *candidateGuard);
              }),
              "Event publication owner identity changed");
}

TEST(EventPublication, candidatePreparedAgainstOlderTreasureIsStale) {
    PublicationOwners owners;
    PublicationCandidate candidate(owners);
    // The candidate names a source revision one away from the live treasure's. Its guard is made
    // afterwards and is current, so the revision is what causes the refusal.
    candidate.world->stagingSourceRevision = owners.world->activeStaging->revision + 1;
    const auto candidateGuard = candidate.guard();
    EXPECT_EQ(test::thrownBy([&] {
                  owners.publication->publishCandidate(*owners.world, owners.party, owners.camera, owners.flags,
                                                       *candidate.world, *candidateGuard);
              }),
              "Stale pending treasure");
}

}  // namespace
}  // namespace kestrin
