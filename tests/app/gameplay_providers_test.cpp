// The play session's data providers over a whole session installation: the
// installation itself (detected, audio engine, font, catalogue, panel
// sprite, composed frames on every installed map), the restore's resources
// and their refusals, the monster fixture's objects of Hollin map 23, event
// texts by side, the calendar year of the two compositions and a copy of the
// filled bundle.
#include "app/gameplay_providers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "audio/audio.h"
#include "data/installation_detector.h"
#include "formats/asset_source.h"
#include "formats/character_format.h"
#include "formats/font_format.h"
#include "formats/map_format.h"
#include "model/character_rules.h"
#include "model/item_catalog.h"
#include "model/party_state.h"
#include "model/spell_rules.h"
#include "model/world.h"
#include "rules/monster_catalog.h"
#include "support/app/session_installation.h"
#include "support/audio/test_output.h"
#include "support/data/sprite_writer.h"
#include "support/host/thrown_message.h"
#include "support/rules/spells_file.h"
#include "support/view/frame_art.h"
#include "saves/save_file.h"
#include "view/interface_layers.h"
#include "view/map_composer.h"

namespace kestrin {
namespace {

using fixtures::SyntheticRegion;
using test::SessionInstallation;

// Both identities lie on the Hollin side. The region is Hollin map 23, a number the Umbrane side
// also uses, which is why the tests below can tell the two sides apart by it.
constexpr VornMapIdentity kProvidersRegion = SyntheticRegion::kRegion;
constexpr VornMapIdentity kProvidersTown = SyntheticRegion::kTown;

// A filled bundle over an opened session installation, with the values the
// session owns beside it.
struct ProviderRig {
    // The providers work through the addresses handed over here, not through copies: a test that
    // later changes fixtureMob or slot sees the change in the next provider call. The rig must
    // therefore stay where it was built, since the addresses point at its own members. The local
    // source struct itself may go away after the call.
    explicit ProviderRig(const SessionInstallation& installation = SessionInstallation{})
        : data(installation),
          assets(sources.open(data)),
          font(assets.readArchiveResource("fnt", VornSceneArchive::Vorn), assets.language()),
          catalog(loadVornItemCatalog(assets).catalog) {
        VornGameplayProviderSources from;
        from.programState = &program;
        from.assets = &assets;
        from.signature.vornSize = 1234;
        from.font = &font;
        from.itemCatalog = &catalog;
        from.composer = &composer;
        from.cameraSlot = &slot;
        from.fixtureMob = &fixtureMob;
        vornFillGameplayServices(services, from);
    }

    // A world over the bundle's own map and object providers, as a session
    // builds it, with a fixed presentation seed.
    std::unique_ptr<VornWorld> world() const {
        return std::make_unique<VornWorld>(services.map, services.objectFile, [] { return 1U; });
    }

    // The order of these members matters, because C++ initialises them as declared: opening needs
    // the installation data, the asset reference comes from the opened sources, and the font and
    // the catalogue are read through that reference. Moving one above what it needs would use an
    // object that is not built yet.
    SessionInstallation data;
    test::SessionSource sources;
    VornAssetSource& assets;
    VornFontFormat font;
    VornItemCatalog catalog;
    HollinMapComposer composer;
    VornProgramState program{VornWallClock::fixed(0)};
    VornCamera camera = SyntheticRegion::townCamera();
    // The bundle gets the address of this pointer, not of the camera, so a test can aim it at
    // another camera or set it to null after the bundle is filled.
    const VornCamera* slot = &camera;
    // While empty, the object provider reads the installed files. Once it holds bytes, they
    // replace the objects of Hollin map 23 from the next call on.
    std::optional<std::vector<std::uint8_t>> fixtureMob;
    VornGameplayServices services;
};

// The folder goes through the real detector and a second asset source is built from the result, so
// what follows depends on the files that detection finds and not on the source the fixture opened.
// Most of the drawing checks ask only that nothing is thrown; they do not look at pixels.
TEST(SessionInstallationFixture, isDetectedAndServesEverythingASessionOpens) {
    test::TestAudioOutput output;
    const SessionInstallation data;
    test::SessionSource sources;
    sources.open(data);
    const std::optional<GameInstallation> detected = VornInstallationDetector{}.detect(sources.folder());
    // These stop the test on failure, because the code below dereferences the detected
    // installation.
    ASSERT_TRUE(detected.has_value());
    ASSERT_TRUE(detected->vornCfg.has_value());
    ASSERT_TRUE(detected->umbr.has_value());

    VornAssetSource assets(*detected, 320, 200);
    const std::shared_ptr<VornAudio> audio = VornAudio::installed(*detected, assets, 1'000, false, {});
    EXPECT_EQ(audio->deviceId(), 3U);  // FM music
    EXPECT_EQ(audio->digitalDeviceId(), 7U);
    EXPECT_EQ(audio->digitalDuration("miss.voc", VornSceneArchive::VornDirect), 4U * 68'000U);

    EXPECT_EQ(loadVornItemCatalog(assets).message, "");
    // Kept as a string of its own because the sprite calls below need a C string, and that pointer
    // stays valid only as long as this object lives.
    const std::string panel(assets.uiText().scalar("PANEL_SPRITES"));
    EXPECT_EQ(assets.spriteFrameCount(panel, VornSceneArchive::VornDirect), 2U);
    EXPECT_EQ(assets.spriteFrameCount(panel, VornSceneArchive::UmbrOnly), 2U);
    // What the session's hooks draw and read, from either side's archive.
    for (const VornSceneArchive archive : {VornSceneArchive::VornDirect, VornSceneArchive::UmbrOnly}) {
        // Carried into the failure messages, since the same checks run once for each archive and
        // would otherwise not show which one failed.
        const auto side = static_cast<unsigned>(archive);
        IndexedFrame frame = assets.snapshot();
        // Pointers to member functions with one shared signature, so that a single loop can call
        // the six service pictures with the same frame and archive.
        const std::vector<void (VornAssetSource::*)(IndexedFrame&, VornSceneArchive)> services{
            &VornAssetSource::drawSmith, &VornAssetSource::drawTraining, &VornAssetSource::drawTemple,
            &VornAssetSource::drawTavern, &VornAssetSource::drawBank,    &VornAssetSource::drawGuild};
        for (const auto draw : services) EXPECT_NO_THROW((assets.*draw)(frame, archive)) << side;
        for (const char* sprite : {"box.vga", "quest.icn", "award.icn", "restorex.icn", panel.c_str()}) {
            EXPECT_NO_THROW(assets.drawDialogSprite(frame, sprite, 0, 36, 189, archive, 0, 0)) << sprite << side;
        }
        // The panel sprite has two frames by the counts above. The loop drew it with index 0, so
        // this call covers index 1, the last one.
        EXPECT_NO_THROW(assets.drawDialogSprite(frame, panel.c_str(), 1, 0, 0, archive, 0, 0)) << side;
        EXPECT_NO_THROW(assets.drawNpc(frame, 4, 3, archive)) << side;
        EXPECT_NO_THROW(assets.restDreamImage(archive)) << side;
        EXPECT_NO_THROW(assets.cursorImage(archive)) << side;
        for (const char* picture : {"create.raw", "back.raw"}) {
            EXPECT_NO_THROW(assets.loadPalette("kv4.pal", archive)) << side;
            EXPECT_NO_THROW(assets.loadRawFramebuffer(picture, archive)) << picture << side;
        }
        for (const char* resource : {"special.bin", "spldesc.bin", "award.bin", "qnotes.bin", "fnt"}) {
            EXPECT_FALSE(assets.readArchiveResource(resource, archive).empty()) << resource << side;
        }
        EXPECT_FALSE(assets.tavernString(0, archive).empty()) << side;
    }
    // Two descriptions of the same folder, one from detection and one from the fixture, must give
    // the same fingerprint.
    EXPECT_EQ(VornSaveFile::fingerprint(*detected), VornSaveFile::fingerprint(sources.installation()));
}

// One world and one party serve all the cameras in turn, so the composition also has to cope with
// changing map and side without a fresh world. The cameras cover three Hollin views and one
// Umbrane view.
TEST(SessionInstallationFixture, composesTheInstalledMapsAtTheirCameras) {
    ProviderRig rig;
    const std::unique_ptr<VornWorld> world = rig.world();
    const VornPartyState party = rig.services.resources.partyStateProvider();
    const VornCamera cameras[] = {SyntheticRegion::townCamera(), SyntheticRegion::entryCamera(),
                                  {{VornSide::Hollin, 1}, 7, 8, VornDirection::North},
                                  {SessionInstallation::kUmbraneMap23, 6, 5, VornDirection::North}};
    for (const VornCamera& camera : cameras) {
        const VornEventFlow::Composition composed = rig.services.composition(*world, party, camera, 2);
        EXPECT_EQ(composed.frame.width, 320) << camera.map.number;
        EXPECT_EQ(composed.frame.height, 200) << camera.map.number;
        // A main-screen button of the interface, from the map's own archive.
        EXPECT_EQ(composed.frame.pixels[80 * 320 + 290], fixtures::FrameArt::colour("main.icn", 4))
            << camera.map.number;
    }
}

// Compares each value with what the synthetic region itself holds, so a provider that reads the
// wrong file or the wrong side shows up as a difference.
TEST(GameplayProviders, newGameProvidersReadTheInstalledPartyFiles) {
    ProviderRig rig;
    const SyntheticRegion& region = rig.data.region;
    const VornSaveState::Resources& resources = rig.services.resources;
    EXPECT_EQ(resources.editionSignature.vornSize, 1234U);
    // Addresses are compared here, not contents: the bundle must hand out the session's own
    // objects and not copies of them.
    EXPECT_EQ(rig.services.programState, &rig.program);
    EXPECT_EQ(rig.services.font, &rig.font);
    EXPECT_EQ(rig.services.itemCatalog, &rig.catalog);
    EXPECT_EQ(rig.services.startCamera(), SyntheticRegion::townCamera());
    EXPECT_EQ(resources.trainingSourceProvider(), region.roster.bytes());
    EXPECT_EQ(resources.gameplayContextProvider(), region.context());
    EXPECT_EQ(resources.purseProvider(), region.purse());
    EXPECT_EQ(resources.bankBalancesProvider(), region.bank());
    EXPECT_EQ(resources.worldFlagsProvider(), region.partyState().worldFlags);
    EXPECT_EQ(resources.hollinMonstersProvider(), region.catalogue());
    // The expected records come from the same file bytes the fixture installs for the Umbrane
    // side, parsed on their own and not through the provider.
    EXPECT_EQ(resources.monstersBySideProvider(VornSide::Umbrane),
              VornMonsterFormat::parse(fixtures::monFile(rig.data.umbraneMonsters)));
    EXPECT_EQ(resources.learnedSpellNamesProvider(), VornLearnedSpellNames::parse(test::writeSpellsFile()));
    EXPECT_EQ(resources.eventFileProvider(kProvidersRegion), region.events(kProvidersRegion));
    EXPECT_EQ(rig.services.map(kProvidersTown).geometry, region.map(kProvidersTown).geometry);
    EXPECT_FALSE(resources.eventTextProvider);  // the session run installs its own
    // A map the new game does not hold has no event file; the loader decides.
    EXPECT_FALSE(resources.eventFileProvider({VornSide::Hollin, 40}).present);
}

// The providers read their tables only when asked. The rig is built without the files and outside
// the check, so the refusal has to come from the call itself. The Hollin monster and spell
// providers name the file, while the provider by side gives one message for either side. Losing
// the single file and losing the whole archive lead to the same text.
TEST(GameplayProviders, absentMonsterAndSpellTablesAreRefusedByName) {
    struct Case {
        const char* leftOut;  // empty: no UMBR.CC at all
        std::function<void(const VornSaveState::Resources&)> ask;
        const char* message;
    };
    const auto hollin = [](const VornSaveState::Resources& r) { r.hollinMonstersProvider(); };
    const auto spells = [](const VornSaveState::Resources& r) { r.learnedSpellNamesProvider(); };
    const auto side = [](VornSide s) {
        // The side is captured by value because the returned function runs long after this call
        // has ended.
        return [s](const VornSaveState::Resources& r) { r.monstersBySideProvider(s); };
    };
    const Case cases[] = {
        {"vorn.mon", hollin, "Missing UMBR.CC/vorn.mon"},
        {"spells.vrn", spells, "Missing UMBR.CC/spells.vrn"},
        {"umbr.mon", side(VornSide::Umbrane), "Missing original side MON"},
        {"vorn.mon", side(VornSide::Hollin), "Missing original side MON"},
        {"", hollin, "Missing UMBR.CC/vorn.mon"},
        {"", spells, "Missing UMBR.CC/spells.vrn"},
        {"", side(VornSide::Umbrane), "Missing original side MON"},
    };
    for (const Case& c : cases) {
        SessionInstallation data;
        if (*c.leftOut == '\0') {
            data.writeUmbr = false;
        } else {
            data.leftOut.insert(c.leftOut);
        }
        // Building the rig must succeed even with the tables gone; an exception here would fail
        // the test before any provider is asked.
        ProviderRig rig(data);
        EXPECT_EQ(test::thrownBy([&] { c.ask(rig.services.resources); }), c.message) << c.leftOut;
    }
}

// The object provider looks at the fixture bytes on each call. The test reads the installed
// objects first as a baseline, sets the bytes, compares, then clears them and expects the baseline
// back.
TEST(GameplayProviders, aMonsterFixturesPatchedMobStandsInForHollinMap23Only) {
    ProviderRig rig;
    // A copy of the region's own object file with its monsters replaced by a single one, so its
    // entities differ from the installed ones.
    fixtures::MobFile patched = rig.data.region.regionMob;
    patched.monsters = {{7, 7, 0, 0}};
    // These three must be read before the fixture bytes are set, or the region's baseline would
    // already be the patched file.
    const VornObjectFile original = rig.services.objectFile(kProvidersRegion);
    const VornObjectFile umbrane = rig.services.objectFile(SessionInstallation::kUmbraneMap23);
    const VornObjectFile town = rig.services.objectFile(kProvidersTown);
    ASSERT_TRUE(original.present);
    ASSERT_TRUE(umbrane.present);

    // Set after the bundle was filled. It still takes effect because the bundle holds the address
    // of this optional.
    rig.fixtureMob = patched.bytes();
    const VornObjectFile fixture = rig.services.objectFile(kProvidersRegion);
    EXPECT_TRUE(fixture.present);
    // The patched objects keep the resource name of the map they stand in for, so only the
    // entities reveal the exchange.
    EXPECT_EQ(fixture.resourceName, "maze0023.mob");
    EXPECT_EQ(fixture.entities, VornMapFormat::parseMob(patched.bytes()));
    EXPECT_NE(fixture.entities, original.entities);
    // The other side's map 23 and every other map read the installed data.
    EXPECT_EQ(rig.services.objectFile(SessionInstallation::kUmbraneMap23), umbrane);
    EXPECT_EQ(rig.services.objectFile(kProvidersTown), town);

    // The regional check compares with the bytes the session plays.
    const VornMap map = rig.services.map(kProvidersRegion);
    const VornEventFile events = rig.services.resources.eventFileProvider(kProvidersRegion);
    const std::vector<VornMonsterRecord> records = rig.services.resources.hollinMonstersProvider();
    EXPECT_NO_THROW(rig.services.resources.regionalCheck(map, fixture, events, records));
    // With the fixture set, the installed objects are the ones refused. After the reset further
    // down the same objects pass again.
    EXPECT_EQ(test::thrownBy([&] { rig.services.resources.regionalCheck(map, original, events, records); }),
              "Regional typed resources differ from manifest");

    // Once the patched bytes are gone the installed objects come back.
    rig.fixtureMob.reset();
    EXPECT_EQ(rig.services.objectFile(kProvidersRegion), original);
    EXPECT_NO_THROW(rig.services.resources.regionalCheck(map, original, events, records));
}

// The side of the map picks the archive and the number picks the file name. The decoys would
// expose a lookup that tries the other archive: Hollin map 40 must come back as absent although
// the Umbrane archive holds "aaze0040.txt", and Umbrane map 53 must give its own text although the
// Hollin archive holds an "aaze0053.txt" that reads "Decoy".
TEST(GameplayProviders, eventTextsComeFromTheMapsOwnSidesArchive) {
    // Each archive also holds texts under a name of the other side's.
    SessionInstallation data;
    const auto decoy = [](const std::string& name) {
        return test::CcMember(name, fixtures::eventTexts({"Decoy"}));
    };
    data.extraUmbr = {decoy("aaze0040.txt")};
    data.extraVorn = {decoy("aaze0053.txt")};
    ProviderRig rig(data);
    struct Case {
        VornMapIdentity map;
        bool present;
        const char* mirror;
    };
    const Case cases[] = {
        // Both archives hold "aaze0023.txt": each side reads its own.
        {kProvidersRegion, true, "Hollin mirror"},
        {{VornSide::Umbrane, 53}, true, "Umbrane mirror"},
        {SessionInstallation::kUmbraneMap23, true, "Umbrane mirror"},
        {{VornSide::Hollin, 40}, false, ""},  // only the Umbrane archive has it
    };
    for (const Case& c : cases) {
        const VornEventTextFile file = rig.services.eventTextFile(c.map);
        EXPECT_EQ(file.present, c.present) << c.map.number;
        if (!c.present) {
            EXPECT_TRUE(file.strings.empty());
            // An absent file has no strings or mirrors to look at, so the indexing below must be
            // skipped.
            continue;
        }
        // A hard stop, as the next line reads the first string; the size check on the mirrors
        // guards their first entry in the same way.
        ASSERT_FALSE(file.strings.empty());
        EXPECT_EQ(file.strings[0], SessionInstallation::eventText(c.map, 0)) << c.map.number;
        ASSERT_EQ(file.mirrors.size(), 1U);
        EXPECT_EQ(file.mirrors[0].name, c.mirror);
    }
}

// Unlike the monster and spell tables, missing mirrors are no error. The same Hollin map has one
// mirror when UMBR.CC is installed; without that archive its texts are still present and the
// mirror list is simply empty.
TEST(GameplayProviders, mirrorTablesAreOptionalWithoutTheUmbraneArchive) {
    SessionInstallation data;
    data.writeUmbr = false;
    ProviderRig rig(data);
    const VornEventTextFile file = rig.services.eventTextFile(kProvidersRegion);
    EXPECT_TRUE(file.present);
    EXPECT_TRUE(file.mirrors.empty());
}

// The ordinary composition works out health in year 610 even though the party's context says 700;
// the appearance composition takes the context's year. Both draw the same party from the same
// camera, so the health gem can differ only through the year.
TEST(GameplayProviders, onlyTheAppearanceCompositionFollowsTheContextsYear) {
    ProviderRig rig;
    const std::unique_ptr<VornWorld> world = rig.world();
    VornPartyState party = rig.services.resources.partyStateProvider();
    VornGameplayContext context = rig.services.resources.gameplayContextProvider();
    context.year = 700;
    party.gameplayContext = context;
    // The first member at full health in year 610: in the context's year its
    // maximum differs, so the health gem of lane 0 shows another frame.
    VornCharacter& first = party.roster.characters.at(party.party.members[0].get());
    first.birthYear = 590;  // 20 in year 610, 110 in year 700
    first.endurancePermanent = 20;
    first.levelPermanent = 5;
    const int fullAt610 = VornCharacterRules::maxHp(first, {610, 0});
    first.currentHp = static_cast<std::uint16_t>(fullAt610);
    // Guards the test's own setup. If the two years gave the same maximum, or below the same gem
    // frame, both compositions would draw alike and the comparisons would prove nothing.
    ASSERT_NE(VornCharacterRules::maxHp(first, {700, 0}), fullAt610);
    const std::uint64_t ordinaryFrame = VornPartyVisualState::hpFrame(first, {610, 0});
    const std::uint64_t contextFrame = VornPartyVisualState::hpFrame(first, {700, 0});
    ASSERT_NE(ordinaryFrame, contextFrame);

    // Row 184, column 16, at index 184 * 320 + 16 = 58896, a pixel inside the first member's
    // health gem.
    const auto gem = [](const IndexedFrame& frame) { return frame.pixels[184 * 320 + 16]; };
    const VornCamera camera = SyntheticRegion::townCamera();
    const VornEventFlow::Composition ordinary = rig.services.composition(*world, party, camera, 2);
    EXPECT_EQ(gem(ordinary.frame), fixtures::FrameArt::colour("hpbars.icn", ordinaryFrame));
    const VornEventFlow::Composition appearing =
        rig.services.appearanceComposition(*world, party, camera, 2, VornMonsterAppearance{});
    EXPECT_EQ(gem(appearing.frame), fixtures::FrameArt::colour("hpbars.icn", contextFrame));

    // Without a context both use the new game's year.
    party.gameplayContext.reset();
    const VornEventFlow::Composition plain =
        rig.services.appearanceComposition(*world, party, camera, 2, VornMonsterAppearance{});
    EXPECT_EQ(gem(plain.frame), fixtures::FrameArt::colour("hpbars.icn", ordinaryFrame));
}

// Checks that the monster checks accept an installed image and throw for one that is not
// installed, and that the NPC drawing chooses its archive by the side of the current camera.
TEST(GameplayProviders, monsterChecksAndNpcDrawingUseTheAssetSource) {
    // An NPC face only the Hollin archive holds, in four frames of colour 90.
    SessionInstallation data;
    test::SpriteFile face;
    face.frames.assign(4, test::SpriteFrame{});
    // One solid colour in each frame, so a single pixel shows that the face was drawn, whichever
    // frame was picked.
    for (test::SpriteFrame& frame : face.frames) frame.first.picture = test::SpritePicture::solid(4, 3, 90);
    data.extraVorn = {test::CcMember("face9.fac", face.build())};
    ProviderRig rig(data);

    const std::uint8_t image = rig.data.region.monsters[0].image;
    EXPECT_NO_THROW(rig.services.normalMonsterCheck(image, VornSceneArchive::VornDirect));
    EXPECT_NO_THROW(rig.services.attackMonsterCheck(image, VornSceneArchive::VornDirect));
    // Only the fact of a refusal is checked for image 77; its wording is left open.
    EXPECT_FALSE(test::thrownBy([&] { rig.services.normalMonsterCheck(77, VornSceneArchive::VornDirect); }).empty());
    EXPECT_FALSE(test::thrownBy([&] { rig.services.attackMonsterCheck(77, VornSceneArchive::VornDirect); }).empty());

    // The drawing reads the camera slot when it runs: the Hollin town draws
    // the face from the Hollin archive, an Umbrane camera looks in its own.
    IndexedFrame frame = rig.assets.snapshot();
    rig.services.npcDrawing(frame, 9, 1);
    // Row 23, column 24, at index 23 * 320 + 24 = 7384, lies inside the drawn face and so must
    // hold its colour 90.
    EXPECT_EQ(frame.pixels[23 * 320 + 24], 90);
    const VornCamera umbrane{SessionInstallation::kUmbraneMap23, 3, 3, VornDirection::East};
    // Only the pointer changes; the bundle is not filled again. The face exists in the Hollin
    // archive alone, so the refusal shows that the new camera's side was used and that there is no
    // fallback to the other archive.
    rig.slot = &umbrane;
    EXPECT_EQ(test::thrownBy([&] { rig.services.npcDrawing(frame, 9, 1); }),
              "Missing scene resource in installed CC archives: face9.fac");
    // An empty slot is refused with a message of its own before any face is looked up.
    rig.slot = nullptr;
    EXPECT_EQ(test::thrownBy([&] { rig.services.npcDrawing(frame, 9, 1); }), "Gameplay camera slot is empty");
}

// Copying the bundle treats its parts differently: the snapshot is shared through its pointer,
// while the cameras are copied by value without their lend state.
TEST(GameplayProviders, aCopySharesTheSnapshotAndLeavesCameraLendTokensBehind) {
    ProviderRig rig;
    rig.services.snapshot = std::make_shared<VornSaveSnapshot>();
    rig.services.monsterFixtureCamera = SyntheticRegion::entryCamera();
    rig.services.fixtureCamera = SyntheticRegion::townCamera();
    // Taking a token makes the borrow state of both source cameras non-empty. Without this step
    // the empty state in the copy would prove nothing.
    rig.services.monsterFixtureCamera->borrowState.token();
    rig.services.fixtureCamera->borrowState.token();

    const VornGameplayServices copy = rig.services;
    EXPECT_EQ(copy.snapshot.get(), rig.services.snapshot.get());
    // Exactly two owners: the source bundle and the copy.
    EXPECT_EQ(rig.services.snapshot.use_count(), 2);
    ASSERT_TRUE(copy.monsterFixtureCamera && copy.fixtureCamera);
    EXPECT_EQ(*copy.monsterFixtureCamera, SyntheticRegion::entryCamera());
    EXPECT_EQ(*copy.fixtureCamera, SyntheticRegion::townCamera());
    EXPECT_TRUE(copy.monsterFixtureCamera->borrowState.empty());
    EXPECT_TRUE(copy.fixtureCamera->borrowState.empty());
    // The source keeps its token, so the copy neither takes it over nor clears it.
    EXPECT_FALSE(rig.services.monsterFixtureCamera->borrowState.empty());
    // The copy's providers read the same installation.
    EXPECT_EQ(copy.startCamera(), rig.services.startCamera());
}

// Sources with nothing set are refused by an exception, and the composition provider is still
// unset afterwards.
TEST(GameplayProviders, refusesIncompleteSources) {
    VornGameplayServices services;
    EXPECT_EQ(test::thrownBy([&] { vornFillGameplayServices(services, {}); }), "Incomplete gameplay provider sources");
    EXPECT_FALSE(services.composition);
}

}  // namespace
}  // namespace kestrin
