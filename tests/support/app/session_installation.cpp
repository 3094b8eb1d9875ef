// The session installation writer.
#include "support/app/session_installation.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "events/event_texts.h"
#include "support/audio/engine_data.h"
#include "support/audio/fm_songs.h"
#include "support/data/dialog_sprites.h"
#include "support/data/small_formats.h"
#include "support/data/sprite_writer.h"
#include "support/events/event_file.h"
#include "support/front/cutscene_exe.h"
#include "support/front/title_data.h"
#include "support/rules/spells_file.h"
#include "support/ui/spell_descriptions.h"
#include "support/view/frame_art.h"
#include "support/view/view_installation.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// What `EnglishDosModuleWriter::text` answers, read from one built image
// (the writer builds the whole module for every text it is asked).
std::string sessionModuleText(const fixtures::EnglishDosModuleWriter& module, const Bytes& image, const char* field,
                       std::size_t index) {
    // The extent runs from start up to but not including end, and its last byte is left off as
    // well: an extent of 6 bytes gives a text of 5. It must therefore hold at least one byte.
    const auto [start, end] = module.extent(field, index);
    return {image.begin() + static_cast<std::ptrdiff_t>(start), image.begin() + static_cast<std::ptrdiff_t>(end - 1)};
}

// Scene blocks of the first-person view on the installed maps: skies, the
// indoor town set, every surface, every outdoor terrain and the horizon.
std::vector<fixtures::FrameArtSprite> sessionSceneSprites() {
    std::vector<fixtures::FrameArtSprite> sprites{{"town.sky", 4, 40, 12}, {"town.gnd", 4, 40, 12},
                                                  {"sky.sky", 4, 40, 12},  {"night.sky", 4, 40, 12},
                                                  {"stown.swl", 40, 8, 8}, {"water.out", 1, 40, 12}};
    for (int i = 1; i <= 4; ++i) sprites.push_back({"ftown" + std::to_string(i) + ".fwl", 40, 8, 8});
    for (const char* surface : {"water.srf", "dirt.srf", "grass.srf", "snow.srf", "swamp.srf", "lava.srf",
                                "desert.srf", "road.srf", "dwater.srf", "tflr.srf", "sky.srf", "croad.srf",
                                "sewer.srf", "cloud.srf", "scortch.srf", "space.srf"}) {
        sprites.push_back({surface, 40, 8, 8});
    }
    for (const char* terrain : {"mount", "ltree", "dtree", "grass", "snotree", "dsnotree", "snomnt", "dedltree",
                                "lavamnt", "palm", "dmount"}) {
        // The table holds bare stems: "mount" becomes "mount.wal". The stem "grass" therefore does
        // not clash with "grass.srf" among the surfaces above.
        sprites.push_back({std::string(terrain) + ".wal", 2, 8, 8});
    }
    return sprites;
}

// Frame k of a session sprite: a solid 4 × 3 block of a colour of its own.
Bytes sessionSprite(const std::string& name, unsigned frames) {
    SpriteFile file;
    // Drops whatever frames a fresh SpriteFile brings, so that the file ends up with exactly
    // `frames` of them.
    file.frames.clear();
    for (unsigned k = 0; k < frames; ++k) {
        SpriteFrame frame;
        frame.first.picture = SpritePicture::solid(4, 3, TitleData::spriteColour(name, k));
        file.frames.push_back(frame);
    }
    return file.build();
}

// Appends the members whose names the list does not hold yet (the first
// writer of a name wins, so the frame art keeps its pixels).
void sessionAddNew(std::vector<CcMember>& members, const std::vector<CcMember>& more) {
    std::set<std::string> names;
    for (const CcMember& member : members) names.insert(member.name);
    for (const CcMember& member : more) {
        // The set grows with each member taken, so a name that comes twice within `more` is also
        // added once, with the bytes of its first occurrence.
        if (names.insert(member.name).second) members.push_back(member);
    }
}

// One map of the synthetic region on the first side, as the new-game data
// holds it: the region, the town or the town's east (which has no
// monsters), with its events when `withEvents`, and the name `name`.
fixtures::NewGameMap sessionRegionMap(const fixtures::SyntheticRegion& region, VornMapIdentity identity,
                                      bool withEvents, const char* name) {
    fixtures::NewGameMap map;
    // The side is fixed here and just the number is taken from the identity, so an identity of the
    // second side would come out as a map of the first.
    map.side = 0;
    map.number = identity.number;
    if (identity == fixtures::SyntheticRegion::kRegion) {
        map.dat = region.regionDat;
        map.mob = region.regionMob;
    } else if (identity == fixtures::SyntheticRegion::kTown) {
        map.dat = region.townDat;
        map.mob = region.townMob;
    } else {
        // Reached by any identity that is neither the region nor the town; game() passes the
        // town's east.
        map.dat = region.townEastDat;
        map.mob = fixtures::MobFile{};
    }
    if (withEvents) map.evt = region.evtBytes(identity);
    map.hed = fixtures::HedFile{};
    map.name = name;
    return map;
}

// The songs of the module's tables, the fixed ones and the samples, as the
// engine reads them from either archive.
std::vector<CcMember> sessionAudioMembers(const fixtures::EnglishDosModuleWriter& module) {
    std::vector<CcMember> members;
    // The song is built once and its bytes go into each music member, while the list itself is
    // made anew on every call because its names come from the given module.
    static const Bytes song = busyStereoSong().bytes();
    // The counts say how many entries are read from each table, 6 + 42 + 7 = 55 names in all, so
    // the module must hold at least that many. Should two entries name the same song,
    // sessionAddNew keeps one member when addArt merges the list.
    const std::pair<const char*, std::size_t> tables[] = {
        {"HOLLIN_MUSIC", 6}, {"UMBRANE_MUSIC", 42}, {"HOLLIN_LOCATION_MUSIC", 7}};
    // One image serves all the lookups below.
    const Bytes image = module.build();
    for (const auto& [table, count] : tables) {
        for (std::size_t i = 0; i < count; ++i) members.emplace_back(sessionModuleText(module, image, table, i), song);
    }
    for (const char* fixed : {"inn.m", "newbrigh.m", "twnnitea.m"}) members.emplace_back(fixed, song);
    for (const std::string& sample : SessionInstallation::sampleNames()) {
        members.emplace_back(sample, vocFor(7, {0x80, 0x81, 0x82, 0x83}));
    }
    return members;
}

// The pictures and texts the hooks and dialogs read whole (built once).
const std::vector<CcMember>& sessionPictureMembers() {
    static const std::vector<CcMember> pictures = [] {
        std::vector<CcMember> members;
        Bytes create(64000);
        // The pixels cycle through three colours: bytes 0, 1, 2 and 3 get 204, 205, 206 and 204
        // again.
        for (std::size_t i = 0; i < create.size(); ++i) create[i] = static_cast<std::uint8_t>(204 + i % 3);
        members.emplace_back("create.raw", create);
        members.emplace_back("box.vga", sessionSprite("box.vga", 1));
        // The rest dream and the six town service pictures.
        members.emplace_back("scene1.raw", Bytes(64000, 207));
        for (const char* service : {"tvrn1.twn", "bnkr1.twn", "gild1.twn", "blck1.twn", "tmpl1.twn", "trng1.twn"}) {
            members.emplace_back(service, sessionSprite(service, 8));
        }
        std::vector<std::string> captions;
        for (std::size_t i = 0; i < SessionInstallation::kCaptions; ++i) {
            // The text carries its own index, so a test can tell from what is shown which entry
            // was read.
            captions.push_back("Caption " + std::to_string(i));
        }
        members.emplace_back("special.bin", zeroTerminatedTexts(captions, true));
        members.emplace_back("spldesc.bin", SpellDescriptionFile().bytes());
        members.emplace_back("award.bin", zeroTerminatedTexts({"Award 0", "Award 1", "Award 2"}, true));
        members.emplace_back("qnotes.bin", zeroTerminatedTexts({"Note 0", "Note 1", "Note 2"}, true));
        return members;
    }();
    return pictures;
}

// The frame art with the scene blocks, the marked dialog sprites and the
// title sprites with a two-frame panel sprite (built once).
const std::vector<CcMember>& sessionFrameArt() {
    static const std::vector<CcMember> art = [] {
        fixtures::ViewInstallation view;
        fixtures::FrameArt::install(view);
        fixtures::FrameArt::installBlocks(view, sessionSceneSprites());
        // Just the member list is kept from the view installation; it serves here as the place the
        // frame art is written to.
        return view.vornMembers;
    }();
    return art;
}

// Built at the first call and shared afterwards, since both archives take these sprites each time
// they are put together.
const std::vector<CcMember>& sessionDialogSprites() {
    static const std::vector<CcMember> sprites = dialogSpriteMembers();
    return sprites;
}

const std::vector<CcMember>& sessionTitleSprites() {
    static const std::vector<CcMember> sprites = [] {
        TitleData title;
        // Has to be set before members() builds the sprites. The member names stay those of a
        // default TitleData, which the constructor of SessionInstallation also writes into the
        // module, so the two agree.
        title.panelFrames = 2;
        return title.members();
    }();
    return sprites;
}

// The event texts of every map of a side, and the side's mirror table.
std::vector<CcMember> sessionEventTexts(const SessionInstallation& session, const fixtures::NewGameData& game,
                                       int side) {
    std::vector<CcMember> members;
    for (const fixtures::NewGameMap& map : game.maps) {
        if (map.side != side) continue;
        // The cast relies on the map's side number being the value of the matching VornSide
        // enumerator.
        const VornMapIdentity identity{static_cast<VornSide>(map.side), map.number};
        std::vector<std::string> strings;
        // Texts are asked for by index up to kEventTexts, so an override with a higher index does
        // not reach the archive.
        for (std::size_t i = 0; i < SessionInstallation::kEventTexts; ++i) {
            strings.push_back(session.installedEventText(identity, i));
        }
        members.emplace_back(VornEventTextLoader::resourceNameForMap(identity), fixtures::eventTexts(strings));
    }
    return members;
}

Bytes sessionMirrorTable(const std::string& destination) {
    // A table of a single record: the destination at its start, zeros after it. The text must stay
    // within the first 28 bytes, because byte 28 is overwritten next; the two destinations used
    // here have 13 and 14 characters.
    Bytes record(VornEventTextLoader::kMirrorRecordBytes, 0);
    std::copy(destination.begin(), destination.end(), record.begin());
    record[28] = 1;
    return record;
}

}  // namespace

std::string SessionInstallation::eventText(VornMapIdentity identity, std::size_t index) {
    // Map 23 of the Hollin side gives "Hollin 23 text 4" for index 4. The side is part of the text
    // because the installation has a map 23 on both sides.
    return std::string(identity.side == VornSide::Hollin ? "Hollin " : "Umbrane ") + std::to_string(identity.number) +
           " text " + std::to_string(index);
}

std::string SessionInstallation::installedEventText(VornMapIdentity identity, std::size_t index) const {
    // An override counts for one index of one map. When either the map or the index is missing,
    // the default text is used, so replacing a single text leaves its neighbours as they were.
    if (const auto map = eventTextOverrides.find(identity); map != eventTextOverrides.end()) {
        if (const auto text = map->second.find(index); text != map->second.end()) return text->second;
    }
    return eventText(identity, index);
}

const std::vector<std::string>& SessionInstallation::sampleNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list{"ahh.voc",    "coina.voc",    "gulp.voc",    "dreams2.voc", "laff1.voc",
                                      "scream.voc", "unnh.voc",     "vornlaff.voc", "fire.voc",   "spit1.voc",
                                      "miss.voc",   "banker.voc",   "whaddayo.voc", "guild10.voc", "hello.voc",
                                      "maywe2.voc", "training.voc", "bank1.voc",   "see2.voc",    "parrot1.voc",
                                      "hello1.voc", "help2.voc",    "youtrn1.voc"};
        // With pow0 to pow15 and voice0 to voice5 the list comes to 23 + 16 + 6 = 45 samples.
        for (int n = 0; n < 16; ++n) list.push_back("pow" + std::to_string(n) + ".voc");
        for (int k = 0; k < 6; ++k) list.push_back("voice" + std::to_string(k) + ".voc");
        return list;
    }();
    return names;
}

// Starts from the module of the audio fixture and edits it in place: title names first, then the
// chooser's buttons, then the maps of the base game. Tests may change the public parts afterwards,
// since the archives are put together at each request and not here.
SessionInstallation::SessionInstallation()
    : module(AudioUiModule().writer), cfg(audioConfigBytes(VornAudioConfig{7, 0x220, 3, 0x220, 5, 1, 1})) {
    // The title keys name short members of their own (as the title fixture
    // does), so the panel sprite and the title pictures have fixed names.
    const TitleData title;
    const Bytes titleModule = title.module.build();
    for (const char* key : {"TITLE_PALETTE", "TITLE_BACKGROUND", "CREDITS_BACKGROUND", "CREDITS_RESOURCE",
                            "TITLE_BUTTONS", "OTHER_BUTTONS", "DIFFICULTY_BUTTONS", "CHOOSER_SPRITES",
                            "PANEL_SPRITES"}) {
        // Each of these keys has its text at index 0; TITLE_ANIMATIONS, handled below, has three
        // and is copied index by index.
        module.setText(key, sessionModuleText(title.module, titleModule, key, 0));
    }
    for (std::size_t k = 0; k < 3; ++k) {
        module.setText("TITLE_ANIMATIONS", sessionModuleText(title.module, titleModule, "TITLE_ANIMATIONS", k), k);
    }
    // A painted chooser button is drawn lit with its frame 2 × position + 1
    // when pressed; the chooser sprite has six frames, so only the first
    // three buttons carry pictures and the slot rows are plain hot areas.
    std::vector<fixtures::DosButton>& chooser = module.code.buttons["CHOOSER"];
    // Positions 0, 1 and 2 use the pressed frames 1, 3 and 5, the last of the six; position 3
    // would ask for frame 7.
    for (std::size_t i = 0; i < chooser.size(); ++i) chooser[i].paint = i < 3 ? 1 : 0;
    // Map 1's monsters are species of the region's catalogue.
    fixtures::NewGameMap& shore = baseGame.map(0, 1);
    shore.mob->monsterSprites[0] = fixtures::SyntheticRegion::kWalker;
    shore.mob->monsterSprites[1] = fixtures::SyntheticRegion::kPlain;
    // The second side's map 23, so that map number exists on both sides.
    fixtures::NewGameMap fields;
    fields.side = 1;
    // The number by which the map is listed and the one inside its data come from the same
    // constant and have to stay equal.
    fields.number = kUmbraneMap23.number;
    fields.dat.mapId = kUmbraneMap23.number;
    fields.dat.flags2 = fixtures::DatFile::kOutdoor;
    fields.mob = fixtures::MobFile{};
    fields.mob->monsterSprites[0] = 0;
    fields.mob->monsters = {{6, 7, 0, 0}};
    fields.hed = fixtures::HedFile{};
    fields.name = "Umbrane Fields";
    baseGame.maps.push_back(fields);
    fixtures::MonRecord sea = fixtures::MonRecord::combatProfileB();
    sea.name = "Sea Walker";
    // The second side's catalogue has this one record, at position 0.
    umbraneMonsters = {sea};
}

fixtures::NewGameData SessionInstallation::game() const {
    // Works on a copy, so repeated calls do not pile up maps in baseGame, and changes a test makes
    // to `region` or `baseGame` show in the next call.
    fixtures::NewGameData data = baseGame;
    data.roster = region.roster;
    data.hollinParty = region.party;
    data.umbrParty = region.party;
    // Both sides start with the same party; the second side's file differs from the first in its
    // size alone.
    data.umbrParty.size = fixtures::PtyFile::kUmbrSize;
    data.maps.push_back(sessionRegionMap(region, fixtures::SyntheticRegion::kRegion, true, "Region"));
    data.maps.push_back(sessionRegionMap(region, fixtures::SyntheticRegion::kTown, true, "Start City"));
    data.maps.push_back(sessionRegionMap(region, fixtures::SyntheticRegion::kTownEast, false, "Start City East"));
    return data;
}

std::vector<CcMember> SessionInstallation::monsterSprites() const {
    std::vector<CcMember> sprites;
    // A set, because several records may share an image: each image then gives one pair of
    // sprites, in ascending order.
    std::set<unsigned> images;
    for (const fixtures::MonRecord& record : region.monsters) images.insert(record.image);
    for (const fixtures::MonRecord& record : umbraneMonsters) images.insert(record.image);
    for (unsigned image : images) {
        // The image number is narrowed to one byte for the resource name, so it has to stay within
        // 0 to 255. The normal sprite gets eight frames and the attack sprite four.
        sprites.emplace_back(VornAssetSource::normalMonsterResource(static_cast<std::uint8_t>(image)),
                             sessionSprite("mon" + std::to_string(image), 8));
        sprites.emplace_back(VornAssetSource::attackMonsterResource(static_cast<std::uint8_t>(image)),
                             sessionSprite("att" + std::to_string(image), 4));
    }
    return sprites;
}

// Both archives carry the whole art, each side's maps drawing from their own.
void SessionInstallation::addArt(std::vector<CcMember>& members) const {
    // The order decides who wins: a name already in `members`, or added by an earlier line here,
    // keeps its bytes. Moving the frame art down would let later sprites of the same name take its
    // place.
    sessionAddNew(members, sessionFrameArt());
    sessionAddNew(members, monsterSprites());
    sessionAddNew(members, sessionDialogSprites());
    sessionAddNew(members, sessionTitleSprites());
    sessionAddNew(members, sessionPictureMembers());
    sessionAddNew(members, sessionAudioMembers(module));
}

std::vector<CcMember> SessionInstallation::vornMembers() const {
    const fixtures::NewGameData data = game();
    std::vector<CcMember> members = data.vornMembers();
    sessionAddNew(members, sessionEventTexts(*this, data, 0));
    addArt(members);
    // Two opposite rules meet here. Up to this point the first writer of a name wins; the extra
    // members replace what is there. Names in leftOut go last, so they are removed even when an
    // extra member brought them in.
    addReplacingMembers(members, extraVorn);
    std::erase_if(members, [this](const CcMember& m) { return leftOut.contains(m.name); });
    return members;
}

void addReplacingMembers(std::vector<CcMember>& members, const std::vector<CcMember>& more) {
    for (const CcMember& member : more) {
        // Takes out every member of that name and appends the new one at the end, so of two equal
        // names in `more` the later one stays. The two lists must be different objects, as this
        // erases from one while walking the other.
        std::erase_if(members, [&](const CcMember& m) { return m.name == member.name; });
        members.push_back(member);
    }
}

std::vector<std::uint8_t> SessionInstallation::vornMember(const std::string& name) const {
    for (CcMember& member : vornMembers()) {
        // The bytes can be moved out because the list is a temporary of this call. Each call
        // builds the whole archive for a single member, so keep the result when it is needed more
        // than once.
        if (member.name == name) return std::move(member.bytes);
    }
    // Also reached for a name in leftOut, since the search runs over the finished list.
    throw std::logic_error("the installation's first archive has no " + name);
}

std::vector<CcMember> SessionInstallation::umbrMembers() const {
    const fixtures::NewGameData data = game();
    std::vector<CcMember> members = data.umbrMembers();
    sessionAddNew(members, sessionEventTexts(*this, data, 1));
    // These fixed members go in before addArt, so art of the same name would give way to them,
    // while extraUmbr can still replace any of them.
    members.emplace_back("vornmirr.txt", sessionMirrorTable("Hollin mirror"));
    members.emplace_back("umbrmirr.txt", sessionMirrorTable("Umbrane mirror"));
    // Both sides' monster catalogues are put into this second archive; the first side's comes from
    // the region, the second side's from umbraneMonsters.
    members.emplace_back("vorn.mon", fixtures::monFile(region.monsters));
    members.emplace_back("umbr.mon", fixtures::monFile(umbraneMonsters));
    members.emplace_back("spells.vrn", writeSpellsFile());
    members.emplace_back("mae.vrn", MaterialNamesFile().build());
    members.emplace_back("hollin.dat", fixtures::VisualMetadataFile{}.bytes());
    members.emplace_back("umbr.dat", fixtures::VisualMetadataFile{}.bytes());
    addArt(members);
    addReplacingMembers(members, extraUmbr);
    std::erase_if(members, [this](const CcMember& m) { return leftOut.contains(m.name); });
    return members;
}

std::vector<CcMember> SessionInstallation::introMembers() const {
    std::vector<CcMember> members = audioDriverMembers();
    addReplacingMembers(members, extraIntro);
    // The same leftOut set is applied to all three archives, so a name given there disappears from
    // each one that holds it.
    std::erase_if(members, [this](const CcMember& m) { return leftOut.contains(m.name); });
    return members;
}

SceneInstallation SessionInstallation::scene() const {
    SceneInstallation scene;
    scene.vorn = vornMembers();
    scene.umbr = umbrMembers();
    scene.intro = introMembers();
    // The second archive's members are built whatever this flag says; it is merely handed on to
    // the scene.
    scene.writeUmbr = writeUmbr;
    scene.ui = module.build();
    // The configuration and the program are loose files beside the archives, so neither the extra
    // members nor leftOut affect them.
    scene.loose = {{"VORN.CFG", cfg}, {"VORN.EXE", CutsceneExe().build()}};
    return scene;
}

GameInstallation SessionInstallation::write(const fs::path& folder) const {
    GameInstallation record = scene().write(folder);
    // Points the record at the loose configuration that scene() listed, under the world folder of
    // the same `folder`.
    record.vornCfg = ReadOnlyDataFile::plain(SceneInstallation::worldFolder(folder) / "VORN.CFG");
    return record;
}

VornAssetSource& SessionSource::open(const SessionInstallation& data) {
    // The old source goes first, before the record it was built from and the files in the folder
    // are replaced. A reference returned by an earlier call is therefore no longer valid once
    // open() is called again.
    source_.reset();
    record_ = data.write(temp_.path());
    // The size matches the full-screen pictures above: 320 × 200 = 64000 bytes.
    source_ = std::make_unique<VornAssetSource>(record_, 320, 200);
    return *source_;
}

}  // namespace kestrin::test
