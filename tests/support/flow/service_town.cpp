// The service towns, their party and journeys moved between towns.
#include "support/flow/service_town.h"

#include <memory>
#include <stdexcept>

#include "model/restore_guard.h"
#include "model/world.h"

namespace kestrin::fixtures {

namespace {

// A door's town event opens its service (0 Bank, 1 Smith, 2 Guild, 3
// Tavern, 4 Temple, 5 training ground) whichever way the party faces.
constexpr std::uint8_t kTownEventOpcode = 17;

EvtRecord serviceTownDoor(std::uint8_t x, std::uint8_t y, std::uint8_t service) {
    return EvtRecord{x, y, 4, 0, kTownEventOpcode, {service}};
}

constexpr std::uint8_t kStartTavernX = 17;
constexpr std::uint8_t kStartTavernY = 4;

// The doors, by service: the first half's town has every service in a row,
// the second half's towns a Smith and a Tavern.
constexpr std::uint8_t kHollinDoorX[6] = {7, 3, 6, 4, 5, 8};  // row 6
constexpr std::uint8_t kHollinDoorY = 6;

MobPlacement serviceTownFolk(int x, int y) {
    return {static_cast<std::int8_t>(x), static_cast<std::int8_t>(y), 0, 0};
}

SyntheticRegion::ExtraMap serviceTownHollin() {
    SyntheticRegion::ExtraMap town;
    town.dat.mapId = ServiceTownRegion::kHollinTown.number;
    town.dat.tavernTip = 3;
    town.mob.monsterSprites[0] = SyntheticRegion::kPlain;
    town.mob.monsters = {serviceTownFolk(2, 12), serviceTownFolk(12, 2), serviceTownFolk(14, 14)};
    for (std::uint8_t service = 0; service < 6; ++service) {
        town.events.push_back(serviceTownDoor(kHollinDoorX[service], kHollinDoorY, service));
    }
    return town;
}

SyntheticRegion::ExtraMap serviceTownUmbrane(std::uint16_t map = ServiceTownRegion::kUmbraneTown.number) {
    SyntheticRegion::ExtraMap town;
    town.dat.mapId = map;
    // A second-half town needs its object file; its folk stay indoors.
    town.mob.objectSprites[0] = 1;
    town.mob.objects = {serviceTownFolk(1, 1)};
    town.events = {serviceTownDoor(9, 5, 3), serviceTownDoor(3, 4, 1)};
    return town;
}

ChrItem serviceTownItem(std::uint8_t id, std::uint8_t state = 0) {
    return {0, id, state, 0};
}

// Six members: classes with and without spells, levels 1 to 10, wounds and
// conditions, awards and a spell book each where the class has one.
void serviceTownParty(ChrFile& roster) {
    struct Member {
        VornCharacterClass characterClass;
        std::uint8_t level;
        std::uint32_t experience;
    };
    constexpr Member kMembers[] = {
        {VornCharacterClass::Knight, 7, 120'000},  {VornCharacterClass::Cleric, 5, 40'000},
        {VornCharacterClass::Sorcerer, 3, 9'000},  {VornCharacterClass::Paladin, 10, 900'000},
        {VornCharacterClass::Robber, 1, 2'000},    {VornCharacterClass::Archer, 2, 3'000},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        ChrRecord& record = roster.records[i];
        record.characterClass = static_cast<std::uint8_t>(kMembers[i].characterClass);
        record.levelPermanent = kMembers[i].level;
        record.experience = kMembers[i].experience;
        record.mightPermanent = record.endurancePermanent = record.speedPermanent = 15;
        record.intellectPermanent = record.personalityPermanent = record.accuracyPermanent = 15;
        record.luckPermanent = 15;
        record.currentHp = static_cast<std::uint16_t>(10 * kMembers[i].level);
        record.currentSp = 0;
        record.lodgingMap = ServiceTownRegion::kStartCity.number;
        record.awards[static_cast<std::size_t>(i)] = 1;
    }
    // The knight's weapons: the last offered weapon id, the first unoffered
    // one, a broken and a cursed one, then an empty slot.
    roster.records[0].packs[0] = {serviceTownItem(1), serviceTownItem(33), serviceTownItem(34),
                                  serviceTownItem(5, 0x80), serviceTownItem(6, 0x40)};
    roster.records[0].packs[1] = {serviceTownItem(2)};
    // The cleric and the sorcerer know their first spells.
    roster.records[1].hasSpells = 1;
    roster.records[1].spells[0] = roster.records[1].spells[1] = 1;
    roster.records[2].hasSpells = 1;
    roster.records[2].spells[0] = 1;
    // The robber is drunk, the archer asleep.
    roster.records[4].conditions[7] = 1;
    roster.records[5].conditions[8] = 1;
}

}  // namespace

VornCamera ServiceTownRegion::hollinTownCamera() {
    return VornCamera{kHollinTown, 5, 5, VornDirection::North};
}

VornCamera ServiceTownRegion::umbraneTownCamera() {
    return VornCamera{kUmbraneTown, 3, 3, VornDirection::North};
}

VornCamera ServiceTownRegion::umbraneOutpostCamera() {
    return VornCamera{kUmbraneOutpost, 3, 3, VornDirection::North};
}

VornCamera ServiceTownRegion::umbranePortalCamera() {
    return VornCamera{kUmbranePortal, 3, 3, VornDirection::North};
}

SyntheticRegion ServiceTownRegion::portalRegion() {
    SyntheticRegion grown = region();
    grown.extraMaps[kUmbranePortal] = serviceTownUmbrane(kUmbranePortal.number);
    return grown;
}

std::optional<VornCamera> ServiceTownRegion::door(VornMapIdentity town, std::uint8_t service) {
    if (town == kStartCity && service == 3) return VornCamera{town, kStartTavernX, kStartTavernY, VornDirection::West};
    if (town == kHollinTown && service < 6) {
        return VornCamera{town, kHollinDoorX[service], kHollinDoorY, VornDirection::North};
    }
    if (town == kUmbraneTown || town == kUmbraneOutpost) {
        if (service == 3) return VornCamera{town, 9, 5, VornDirection::North};
        if (service == 1) return VornCamera{town, 3, 4, VornDirection::North};
    }
    return std::nullopt;
}

SyntheticRegion ServiceTownRegion::region() {
    SyntheticRegion region;
    region.extraMaps[kHollinTown] = serviceTownHollin();
    region.extraMaps[kUmbraneTown] = serviceTownUmbrane();
    region.extraMaps[kUmbraneOutpost] = serviceTownUmbrane(kUmbraneOutpost.number);
    // The start city's Tavern, next to its Inn.
    region.townEvents.push_back(serviceTownDoor(kStartTavernX, kStartTavernY, 3));
    serviceTownParty(region.roster);
    region.party.gold = kGold;
    region.party.gems = kGems;
    return region;
}

ServiceTown::ServiceTown(const VornCamera& at) : ServiceTown(at, ServiceTownRegion::region()) {}

ServiceTown::ServiceTown(const VornCamera& at, const SyntheticRegion& region)
    : journey(JourneyStart::NewGame, region),
      flow([this]() -> VornEncounterFlow& {
          VornJourneySetup setup = journey.files.setup();
          const auto files = std::make_shared<const SyntheticRegion>(journey.files.region);
          setup.travelEvents = [files](VornMapIdentity identity) { return files->events(identity); };
          setup.monsterCatalogue = journey.files.statistics;  // the second half's townsfolk too
          return journey.build(setup);
      }()) {
    // A new game opens no account; the party has saved since.
    journey.party.serviceEconomy->bank.gold = ServiceTownRegion::kBankGold;
    journey.party.serviceEconomy->bank.gems = ServiceTownRegion::kBankGems;
    flow.retainJourney();
    if (!(at == journey.camera)) {
        moveJourney(journey, at);
    }
    flow.serviceBoundaryObserver = [this](VornSmithBoundary code) { smithCodes.push_back(code); };
    flow.trainingBoundaryObserver = [this](VornTrainingBoundary code) { trainingCodes.push_back(code); };
    flow.publishPhase(VornEncounterFlow::kIdlePhase);
}

void ServiceTown::openEvent() {
    flow.beginJourneyEvent(true);
}

void ServiceTown::settle() {
    flow.retainJourney();
    flow.rebaseGuard();
}

std::uint32_t ServiceTown::gold() const {
    return journey.party.purse->gold;
}

void moveJourney(FlowJourney& journey, const VornCamera& destination) { moveJourney(journey, *journey.flow, destination); }

void moveJourney(FlowJourney& journey, VornEncounterFlow& flow, const VornCamera& destination) {
    VornWorld& world = *journey.world;
    std::unique_ptr<VornWorld> candidate = world.transitionCandidate();
    const VornTransitionTarget target = candidate->prepareEventTransition(destination, false);
    if (target.status != VornTransitionTarget::kSupported) {
        throw std::runtime_error(target.reason);
    }
    const VornGameFlags flags =
        candidate->loadEventDestination(journey.camera.map, destination.map, true, journey.flags);
    candidate->prepareTransitionArrival(destination);
    world.publishTransition(*candidate);
    journey.flags = flags;
    journey.camera = destination;
    flow.eventFile = flow.eventFileProvider(destination.map);
    flow.retainJourney();
    flow.rebaseGuard();
}

}  // namespace kestrin::fixtures
