// A playable installation: the session installation laid out so that a
// script can play the start of a new game end to end. The new game's party
// starts where the original start does, in the start town (map 28, indoor,
// with its eastern quarter map 29 as east neighbour) at (18, 4) facing west.
// On that start cell:
//
//   - facing west: a sign ("SignText" of the map's text 20);
//   - facing south: a treasure of 75 gold: a text (45) tells what the chest
//     holds, and the gold is delivered when the event ends;
//   - facing east: Old Maren's question (an NPC page asking yes or no);
//     "no" shows text 22 and ends, "yes" shows her page that gives it (text
//     26) and gives the same 75 gold.
//
// Each gold pays once: paying sets a game flag of its own, and with the flag
// set the face shows a text instead (the treasure text 46, the question
// text 25).
//
// North of the start cell, one step from it, is the ambush (18, 5): entering
// it (an automatic cell) runs an event that spawns the town's monster
// placement 0, a cutpurse of the catalogue (20 hit points, 250 experience),
// on (18, 6), face to face with a party that stepped in facing north, and
// ends. Nothing moves until time passes again: the monsters' next round
// (after a wait, for one) brings it into the party's cell and the fight
// starts. The event runs on every entry and raises the placement again
// until the cutpurse is beaten: it first tests the map's monster, and a
// beaten one, which stands off the map, ends it at once.
//
// The town is walked as one 32 by 32 logical map: the start cell lies in the
// eastern quarter (map 29's cell (2, 4)), the third step west reaches the
// town's own cell (15, 4), and a wall on its west side stops the fourth;
// every other side is open (the town's wall no-pass threshold is 4, so the
// open kind 0 is walked through). That wall is the town's gate: Space before
// it has the gate warden (text 24, face 105) ask (text 19) whether to go out;
// "yes" leads to the region's entry (9, 11), "no" ends.
//
// One step back (east) from the start cell, the cell (19, 4) has the smith's
// door on its east side, drawn as a door (wall kind 4, which the threshold
// makes stop a step): Space before it opens the smith's shop, and the event
// ends once the party leaves it.
//
// On the outdoor map 23 (the journey region): an entrance at (6, 5), taken on
// entering the cell, to the town's start cell; the map's south neighbour,
// the outdoor map 24; and a walker at (9, 14), the only monster on the
// mainland, which the region's entry (9, 11) meets when the party turns north
// and walks two cells, so a fight starts from there. The region is land
// (grass, surface slot 3; slot 0, which the view leaves to the sea, is used
// nowhere) with a road from the entry north to the walker and south and west
// to the entrance and on to the road's end (3, 5), the sea columns 13 and 14
// and the island beyond, a few trees and the two mountains; its run
// threshold is 50. The road's end holds two doors: a smith's shop (town
// service 1) on its north face and a training hall (town service 5) on its
// west face, each opened when the party on the cell faces it. From the
// entry, a turn south, seven steps, a turn west, six steps and a turn north
// lead to the cell below it, and the step north enters it facing the smith;
// a turn left from there faces the hall. The six heroes (Aldric,
// Bram, Cerys, Dunstan, Edwin and Freya) each wield the heaviest ordinary
// weapon (id 34) in both hands, so a fight with the walker ends, and the
// first maps the cells the party stands on. The party sets out with 200
// gold and food for three days.
//
// INTRO.CC and UMBR.CC hold the second-side intro the program plays at
// launch: its captions ("special.bin" in INTRO.CC, where it reads them),
// pictures, sprites, voices and songs (playable_intro_art.cpp). VORN.CC
// holds the first-side intro the title's Other menu offers beside it
// (playable_hollin_intro_art.cpp), and the smithy both smiths open and the
// fields' training hall with their keepers' voices
// (playable_service_art.cpp, playable_extras.cpp).
//
// The DOS module gives the control panel (Tab) a text window it can fill.
//
// Songs for the FM music device are in both archives, as the session
// installation has them. The Ogg CD tracks belong to a disc image
// installation: `writeDiscImage` lays the same content out as one, with
// the three archives on the data track of "game1.ins" and `cdTracks` as its
// audio tracks 2, 3, ... beside it. The CD audio is the events' speech, so
// the disc form also carries a page that speaks: on the start cell's north
// face a speech cue of one second from the start of track 2
// (`kSpeechCue`), then a question (text 23) like the east one: "no" shows
// text 22 and ends, "yes" gives the same 75 gold, once. Tests change fields of
// `session` (and `cdTracks`) before writing.
#pragma once

#include <cstdint>
#include <filesystem>

#include <vector>

#include "app/session_setup.h"
#include "data/game_installation.h"
#include "events/event_cd_speech.h"
#include "model/world_identity.h"
#include "support/app/session_installation.h"
#include "support/audio/ogg_vorbis.h"

namespace kestrin::test {

struct PlayableInstallation {
    static constexpr VornMapIdentity kFirstMap{VornSide::Hollin, 28};
    static constexpr VornMapIdentity kRegionMap{VornSide::Hollin, 23};
    static constexpr VornMapIdentity kSouthMap{VornSide::Hollin, 24};
    static constexpr std::int32_t kStartX = 18;
    static constexpr std::int32_t kStartY = 4;
    // The start cell carries the sign, the treasure and the question.
    static constexpr std::int32_t kEventX = kStartX;
    static constexpr std::int32_t kEventY = kStartY;
    static constexpr std::uint8_t kSignText = 20;
    static constexpr std::uint8_t kQuestionText = 21;
    static constexpr std::uint8_t kNoText = 22;
    // What the chest holds, shown as it is opened, and Old Maren's words as
    // she gives her purse.
    static constexpr std::uint8_t kTreasureText = 45;
    static constexpr std::uint8_t kGivenText = 26;
    static constexpr std::uint32_t kTreasureGold = 75;
    // The game flags (of the first side) that mark the treasure, the
    // question's gold and the speaking page's gold as paid, and the texts
    // their faces show once paid.
    static constexpr std::uint8_t kTreasureFlag = 1;
    static constexpr std::uint8_t kQuestionFlag = 2;
    static constexpr std::uint8_t kSpeechFlag = 3;
    static constexpr std::uint8_t kEmptyTreasureText = 46;
    static constexpr std::uint8_t kPaidText = 25;
    // The region's entrance cell; it leads to the start cell.
    static constexpr std::int32_t kEntranceX = 6;
    static constexpr std::int32_t kEntranceY = 5;
    // The town's one wall stands on the west side of this cell (of the
    // town's own quarter), three steps west of the start.
    static constexpr std::int32_t kTownWallX = 15;
    static constexpr std::int32_t kTownWallY = 4;
    // That wall is the town's gate: Space before it, facing west, asks
    // kGateText; "yes" leads to the region's entry.
    static constexpr std::uint8_t kGateText = 19;
    // The gate's speaker: the warden's name (a text) and face ("face105.fac");
    // the town's other speaker, Old Maren, is text 0 and face 4.
    static constexpr std::uint8_t kWardenName = 24;
    static constexpr std::uint8_t kWardenFace = 105;
    static constexpr std::uint8_t kMarenName = 0;
    static constexpr std::uint8_t kMarenFace = 4;
    static constexpr std::int32_t kGateArrivalX = 9;
    static constexpr std::int32_t kGateArrivalY = 11;
    // The ambush: one step north of the start, entered from it, a cell
    // whose event spawns the town's monster placement kAmbushPlacement (the
    // catalogue's cutpurse, 20 hit points) on the cell north of it, face to
    // face with the party, so a fight starts.
    static constexpr std::int32_t kAmbushX = kStartX;
    static constexpr std::int32_t kAmbushY = kStartY + 1;
    static constexpr std::uint8_t kAmbushPlacement = 0;
    static constexpr std::int32_t kAmbushMonsterX = kAmbushX;
    static constexpr std::int32_t kAmbushMonsterY = kAmbushY + 1;
    // The smith's door: the east face of the cell one step back (east) from
    // the start, whose event opens the smith's shop (town service 1).
    static constexpr std::int32_t kSmithX = kStartX + 1;
    static constexpr std::int32_t kSmithY = kStartY;
    // The road's west end in the fields, whose north face is a smith's door
    // and whose west face the training hall's.
    static constexpr std::int32_t kFieldsServicesX = 3;
    static constexpr std::int32_t kFieldsServicesY = 5;
    // The ordinary weapon every hero wields in both hands.
    static constexpr std::uint8_t kHeroWeapon = 34;
    // The party's gold in the new game.
    static constexpr std::uint32_t kStartGold = 200;
    // The party's food in the new game: rations for three days (three a
    // member make a day; a rest eats one a member), so that its first rests
    // feed everyone.
    static constexpr std::uint16_t kStartFood = 3 * 3 * 6;

    // The disc form's speaking page on the start cell's north face: a
    // question with its speech cue on track 2. The engine starts a cue's
    // audio 25 sectors ahead of its start time, so 0:00:25 to 0:01:00 plays
    // the track's first second (75 sectors).
    static constexpr std::uint8_t kSpeechText = 23;
    static constexpr VornEventCdSpeech kSpeechCue{2, 25, 100};
    static constexpr std::uint64_t kSpeechSectors = 75;

    PlayableInstallation();

    // The start camera of the new game.
    static VornCamera startCamera();
    // The seeded fight's session on the installation written to `folder`:
    // the journey region's entry (9, 11) facing west with combat seed 5, so
    // that a turn north and two steps meet the walker and every run of the
    // fight goes the same way.
    static VornGameplayRequest seededFightRequest(const std::filesystem::path& folder);

    SessionInstallation session;
    // The disc form's audio tracks 2, 3, ...: by default one of two seconds.
    std::vector<OggVorbisStream> cdTracks;

    // The plain form: GAME/ and WORLD/.
    GameInstallation write(const std::filesystem::path& folder) const { return session.write(folder); }
    // The disc-image form, into an empty `folder`: "game1.ins" with its raw
    // MODE1/2352 data track GAME1.BIN (GAME/VORN.CC, UMBR.CC and INTRO.CC on
    // it) and the Ogg tracks TRACK02.OGG, ..., and WORLD/ with the module,
    // VORN.CFG and VORN.EXE. The record is what detection finds there.
    GameInstallation writeDiscImage(const std::filesystem::path& folder) const;
};

}  // namespace kestrin::test
