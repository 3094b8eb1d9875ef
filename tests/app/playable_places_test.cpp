// Every place the playable installation's maps and scripts lead to has what
// it needs in the installation. The places are found the way play reaches
// them: from the new game's start and the journey region's entry, every
// map's neighbours and every event its script holds, decoded by the
// program's own decoder; each map, teleport, sign, page, spawn, monster test
// and town service is then resolved through the program's loaders over the
// written installation (geometry, objects, names, event texts, faces,
// monster placements and sprites, the service's pictures and voices). A place of a kind this walk
// does not know fails too, so that a new kind is checked before it ships.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/fresh_journey.h"
#include "app/gameplay_providers.h"
#include "events/event_decoder.h"
#include "events/event_script.h"
#include "events/event_texts.h"
#include "formats/asset_source.h"
#include "formats/map_loader.h"
#include "formats/map_resources.h"
#include "rules/monster_catalog.h"
#include "support/host/scoped_env.h"
#include "support/playable/playable_installation.h"
#include "support/playable/playable_source.h"
#include "view/service_animation.h"

namespace kestrin {
namespace {

using test::PlayableInstallation;

// A place reached: a map entered, or an event on one of its cells.
struct PlacesWalk {
    explicit PlacesWalk(VornAssetSource& source) : assets(source) {}

    VornAssetSource& assets;
    std::set<VornMapIdentity> maps;
    std::deque<VornMapIdentity> queue;
    // Cells the scripts send the party to, checked once their map is loaded.
    std::vector<std::pair<std::string, VornCamera>> arrivals;
    std::map<VornMapIdentity, bool> outdoor;
    std::set<std::string> kinds;  // the kinds of place seen
    std::vector<std::string> faults;

    void fault(const std::string& where, const std::string& what) { faults.push_back(where + ": " + what); }

    // Runs `check`, a failure of which is a fault of the place.
    template <class Check>
    void at(const std::string& where, Check check) {
        try {
            check();
        } catch (const std::exception& e) {
            fault(where, e.what());
        }
    }

    void reach(VornMapIdentity map) {
        if (maps.insert(map).second) queue.push_back(map);
    }

    void run(const std::vector<VornCamera>& starts) {
        for (const VornCamera& start : starts) {
            arrivals.emplace_back("start", start);
            reach(start.map);
        }
        while (!queue.empty()) {
            const VornMapIdentity map = queue.front();
            queue.pop_front();
            walkMap(map);
        }
        for (const auto& [where, camera] : arrivals) {
            const auto kind = outdoor.find(camera.map);
            if (kind == outdoor.end()) continue;  // the map's own fault is reported
            const int extent = kind->second ? 16 : 32;
            if (camera.x < 0 || camera.y < 0 || camera.x >= extent || camera.y >= extent) {
                fault(where, "arrives outside map " + std::to_string(camera.map.number));
            }
        }
    }

    static std::string name(VornMapIdentity map) { return "map " + std::to_string(map.number); }

    void walkMap(VornMapIdentity map) {
        const std::string where = name(map);
        const VornMapResourceDescriptor resources = vornMapResources(map);
        std::optional<VornMap> geometry;
        at(where + " geometry", [&] { geometry = VornMapLoader{}.loadGeometryMap(assets, map); });
        if (!geometry) return;
        outdoor[map] = geometry->geometry.outdoor();
        at(where + " name", [&] {
            if (assets.mapName(map).empty()) fault(where, "its name is empty");
        });
        for (std::size_t side = 0; side < 4; ++side) {
            const std::uint16_t next = geometry->geometry.neighbours[side];
            if (next == 0) continue;
            const VornMapIdentity neighbour{map.side, next};
            kinds.insert("neighbour");
            reach(neighbour);
        }

        std::optional<VornObjectFile> objects;
        at(where + " objects", [&] { objects = VornMapLoader{}.loadObjects(assets, map); });
        std::vector<VornMonsterRecord> catalogue;
        at(where + " monster catalogue", [&] {
            const std::optional<std::vector<std::uint8_t>> bytes = assets.readMonsterStatistics(resources.filesSide);
            if (!bytes) throw std::runtime_error("no monster statistics");
            catalogue = VornMonsterFormat::parse(*bytes);
        });
        const auto monster = [&](const std::string& place, std::size_t placement) {
            if (!objects || placement >= objects->entities.monsters.size()) {
                fault(place, "no monster placement " + std::to_string(placement));
                return;
            }
            const std::uint8_t species = objects->entities.monsterSprites[objects->entities.monsters[placement].slot];
            if (species >= catalogue.size()) {
                fault(place, "no species " + std::to_string(species) + " in the catalogue");
                return;
            }
            const std::uint8_t image = catalogue[species].imageNumber();
            at(place + " sprites", [&] {
                assets.validateNormalMonster(image, resources.monsterArchive);
                assets.validateAttackMonster(image, resources.monsterArchive);
            });
        };
        if (objects) {
            for (std::size_t i = 0; i < objects->entities.monsters.size(); ++i) {
                monster(where + " monster " + std::to_string(i), i);
            }
        }

        std::optional<VornEventFile> events;
        at(where + " events", [&] { events = vornInstalledEventFile(assets, map); });
        if (!events || events->records.empty()) return;
        std::optional<VornEventTextFile> texts;
        at(where + " texts", [&] { texts = vornInstalledEventTexts(assets, map); });
        const auto text = [&](const std::string& place, std::uint8_t index) {
            if (!texts || texts->stringAt(index) == nullptr) fault(place, "no event text " + std::to_string(index));
        };

        for (std::size_t i = 0; i < events->records.size(); ++i) {
            const VornEventRecord& record = events->records[i];
            std::ostringstream place;
            place << where << " event (" << int(record.x) << ", " << int(record.y) << ") facing "
                  << int(record.direction) << " line " << int(record.line);
            VornEventDecodeContext context;
            context.map = map;
            context.resource = events->resourceName;
            context.recordIndex = i;
            const VornEventDecodeResult decoded = VornEventDecoder::decode(record, context);
            if (const auto* error = std::get_if<VornEventDecodeError>(&decoded)) {
                fault(place.str(), "does not decode: " + error->message);
                continue;
            }
            walkEvent(place.str(), map, std::get<VornDecodedEventInstruction>(decoded).instruction, text, monster);
        }
    }

    template <class Text, class Monster>
    void walkEvent(const std::string& place, VornMapIdentity map, const VornEventKind& instruction, const Text& text,
                   const Monster& monster) {
        std::visit(
            [&](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, VornEventDisplay>) {
                    kinds.insert("text");
                    text(place, kind.text);
                    if (kind.secondText) text(place, *kind.secondText);
                } else if constexpr (std::is_same_v<Kind, VornEventNpc>) {
                    // Title text, text, portrait.
                    kinds.insert("page");
                    text(place, kind.parameters[0]);
                    text(place, kind.parameters[1]);
                    face(place, map, kind.parameters[2]);
                } else if constexpr (std::is_same_v<Kind, VornEventTeleportAndExit> ||
                                     std::is_same_v<Kind, VornEventTeleportAndContinue>) {
                    if (kind.map == 0) {
                        fault(place, "a mirror, which this walk does not check");
                        return;
                    }
                    kinds.insert("teleport");
                    const VornMapIdentity target{map.side, kind.map};
                    arrivals.emplace_back(place, VornCamera(target, kind.x, kind.y, VornDirection::North));
                    reach(target);
                } else if constexpr (std::is_same_v<Kind, VornEventTownService>) {
                    service(place, map, kind.service);
                } else if constexpr (std::is_same_v<Kind, VornEventSpawn>) {
                    kinds.insert("spawn");
                    monster(place, kind.monster);
                } else if constexpr (std::is_same_v<Kind, VornEventIfMapFlag>) {
                    // The test of one of the map's monsters (255: any of them).
                    kinds.insert("monster test");
                    if (kind.monster != 255) monster(place, kind.monster);
                } else if constexpr (std::is_same_v<Kind, VornEventNone> || std::is_same_v<Kind, VornEventExit> ||
                                     std::is_same_v<Kind, VornEventConditional> ||
                                     std::is_same_v<Kind, VornEventTakeOrGive> ||
                                     std::is_same_v<Kind, VornEventCdSpeech>) {
                    // Nothing of the installation's is read.
                } else {
                    fault(place, "an event kind this walk does not check");
                }
            },
            instruction);
    }

    // An NPC page's face, with its border, as the page draws it.
    void face(const std::string& place, VornMapIdentity map, std::uint8_t portrait) {
        const VornSceneArchive archive = vornMapResources(map).sceneArchive;
        at(place + " face", [&] {
            const std::string name = "face" + std::to_string(portrait) + ".fac";
            if (assets.spriteFrameCount(name, archive) < 4) fault(place, name + " has fewer than 4 pictures");
            if (assets.spriteFrameCount("frame.fac", archive) < 1) fault(place, "frame.fac has no picture");
        });
    }

    // A town service's screen: the opening picture the screen draws first
    // (its first resource, of exactly eight pictures), every picture of the
    // keeper's loop and of his speaking, and every voice he has.
    void service(const std::string& place, VornMapIdentity map, std::uint8_t number) {
        if (number > static_cast<std::uint8_t>(VornServiceArt::Training) || map.side != VornSide::Hollin) {
            fault(place, "service " + std::to_string(number) + ", which this walk does not check");
            return;
        }
        const auto art = static_cast<VornServiceArt>(number);
        kinds.insert("service " + std::to_string(number));
        const VornMapResourceDescriptor resources = vornMapResources(map);
        const auto pictures = [&](const std::string& resource, std::uint64_t needed) {
            at(place + " " + resource, [&] {
                const std::uint64_t count = assets.spriteFrameCount(resource, resources.interfaceArchive);
                if (count < needed) fault(place, resource + " has " + std::to_string(count) + " pictures");
            });
        };
        at(place + " opening picture", [&] {
            const std::string first = resource(art, 1);
            const std::uint64_t count = assets.spriteFrameCount(first, resources.interfaceArchive);
            if (count != 8) fault(place, first + " has " + std::to_string(count) + " pictures, not 8");
        });
        for (std::uint32_t frame = 0; frame < VornServiceAnimation::modulus(art, map.side); ++frame) {
            const VornServiceSprite base = VornServiceAnimation::base(art, frame, map.side);
            pictures(base.resource, base.frame + 1);
        }
        if (const std::optional<VornServiceAnimation::Speaking> speaking = VornServiceAnimation::speaking(art)) {
            pictures(resource(art, speaking->resource), speaking->last + 1);
        }
        for (std::uint32_t voice = 0; voice <= static_cast<std::uint32_t>(VornServiceVoice::Farewell); ++voice) {
            const std::optional<std::string> sample =
                VornServiceAnimation::voice(art, static_cast<VornServiceVoice>(voice), map.side);
            if (sample && !assets.hasSceneResource(*sample, resources.sceneArchive)) {
                fault(place, "no voice " + *sample);
            }
        }
    }
};

std::string placesFaults(const std::vector<std::string>& faults) {
    std::string all;
    for (const std::string& fault : faults) all += fault + "\n";
    return all;
}

class PlayablePlaces : public ::testing::Test {
protected:
    PlayablePlaces() : source(data, env.root() / "game") {}

    // From the new game's start and from the journey region's entry.
    PlacesWalk walk() {
        PlacesWalk places(source.assets());
        places.run({PlayableInstallation::startCamera(), vornRegionalEntryCamera()});
        return places;
    }

    test::PlayerEnvironment env;
    const PlayableInstallation data;
    const test::PlayableSource source;
};

TEST_F(PlayablePlaces, everyPlaceTheMapsAndScriptsLeadToHasWhatItNeeds) {
    const PlacesWalk places = walk();
    EXPECT_TRUE(places.faults.empty()) << placesFaults(places.faults);
    // The walk found the installation's places: the town with its quarter,
    // the fields and the land south of them; the signs, pages, the ambush,
    // the gate's and the entrance's ways, the smiths and the fields'
    // training hall.
    const std::set<VornMapIdentity> maps{PlayableInstallation::kFirstMap, {VornSide::Hollin, 29},
                                         PlayableInstallation::kRegionMap, PlayableInstallation::kSouthMap};
    EXPECT_EQ(places.maps, maps);
    const std::set<std::string> kinds{"monster test", "neighbour", "page", "service 1", "service 5",
                                      "spawn",        "teleport",  "text"};
    EXPECT_EQ(places.kinds, kinds);
}

}  // namespace
}  // namespace kestrin
