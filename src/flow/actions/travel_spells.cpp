// Travel spells in the journey: the map change a travel result needs,
// prepared on a detached copy of the world with its loads checked against
// the caller's state; the default Beacon of a caster who has none; the
// read-only runner of the travel dialog; and the sound tables of travel and
// of spell results.
#include "flow/actions/travel_spells.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "flow/journey/continuations.h"
#include "model/party_state.h"
#include "model/restore_guard.h"

namespace kestrin {

namespace {

constexpr VornLearnedSpell kOneStep = 21;
constexpr VornLearnedSpell kJump = 40;
constexpr VornLearnedSpell kBeacon = 44;
constexpr VornLearnedSpell kProtection = 55;
constexpr VornLearnedSpell kSuperShelter = 66;
constexpr VornLearnedSpell kDistance = 69;
constexpr VornLearnedSpell kTimeDistortion = 70;
constexpr VornLearnedSpell kTownPortal = 71;
constexpr VornLearnedSpell kLight = 42;

constexpr std::uint32_t kTravelEffect = 51;
constexpr std::uint32_t kSuccessEffect = 20;
constexpr std::uint32_t kHealEffect = 30;
constexpr std::uint32_t kLightEffect = 39;

constexpr std::array<VornLearnedSpell, 14> kHealResults{1, 3, 7, 8, 9, 10, 26, 30, 31, 49, 56, 58, 59, 64};
constexpr std::array<VornLearnedSpell, 11> kSuccessResults{4, 6, 12, 13, 16, 41, 53, 67, 68, 74, 75};

template <std::size_t N>
bool listed(const std::array<VornLearnedSpell, N>& spells, VornLearnedSpell spell) {
    return std::find(spells.begin(), spells.end(), spell) != spells.end();
}

std::optional<std::uint32_t> arrivalEffect(bool hasDestination) {
    return hasDestination ? std::optional<std::uint32_t>(kTravelEffect) : std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> vornTravelFmEffect(VornLearnedSpell spell, bool failed, bool hasDestination,
                                                std::uint32_t choice) {
    if (failed) {
        return std::nullopt;
    }
    switch (spell) {
    case kBeacon:
        if (choice == 1) {
            return kSuccessEffect;
        }
        return choice == 2 ? arrivalEffect(hasDestination) : std::nullopt;
    case kOneStep:
    case kJump:
    case kDistance:
    case kTimeDistortion:
    case kTownPortal:
        return arrivalEffect(hasDestination);
    case kSuperShelter:
        return kHealEffect;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> vornSpellResultFmEffect(VornLearnedSpell spell, bool failed, bool cancelled) {
    if (spell == kProtection) {
        return kSuccessEffect;
    }
    if (failed || cancelled || spell == 0) {
        return std::nullopt;
    }
    if (listed(kHealResults, spell)) {
        return kHealEffect;
    }
    if (listed(kSuccessResults, spell)) {
        return kSuccessEffect;
    }
    if (spell == kLight) {
        return kLightEffect;
    }
    return std::nullopt;
}

VornEncounterFlow::SpellMapWork VornEncounterFlow::prepareSpellMap(const VornSpellTravel& travel) {
    SpellMapWork work;
    if (!travel.destination.has_value()) {
        return work;
    }
    const VornCamera destination = *travel.destination;
    if (!travel.changesMap &&
        (!travel.pendingSide.has_value() || *travel.pendingSide == static_cast<std::uint8_t>(world.pendingSide.get()))) {
        return work;
    }
    work.world = world.transitionCandidate();
    VornPartyState partyCopy;
    work.world->copyEventParty(party, partyCopy);
    VornCamera cameraCopy = camera;
    VornGameFlags flagsCopy(gameFlags.flags.plain());
    VornRestoreGuard preparation(*work.world, partyCopy, cameraCopy, flagsCopy);
    const Ticket caller = ticket();
    // In a fight the caller's Ticket holds the authority; outside one the
    // journey's guard does.
    const auto callerUnchanged = [this, caller] {
        if (combat != nullptr) {
            if (!current(caller)) {
                throw std::logic_error("Stale combat map preparation");
            }
        } else {
            checkGuard();
        }
    };
    const VornRestoreGuard::EventProviders loads(*work.world, partyCopy, cameraCopy, flagsCopy, preparation,
                                                 callerUnchanged, [this] {
                                                     if (guard != nullptr) {
                                                         guard->poisoned = true;
                                                     }
                                                 });
    if (travel.changesMap) {
        work.flags = work.world->loadEventDestination(camera.map, destination.map, true, gameFlags);
        work.events = eventFileProvider(destination.map);
        callerUnchanged();
        if (work.events.identity != destination.map) {
            throw std::logic_error("Travel Events identity changed");
        }
    } else {
        // The same map on the other half: the candidate only changes side.
        work.world->stageLoadSide(destination.map.side);
        work.flags.flags = gameFlags.flags;
        work.events = eventFile;
    }
    return work;
}

bool VornEncounterFlow::initializeBeacon(std::uint8_t caster) {
    checkGuard();
    VornCharacter& member = party.roster.at(caster);
    const VornSpellTravel travel =
        VornLearnedSpellRules::travel(world, camera, kBeacon, 0, &member, party.hollinCompleted.get() != 0);
    checkGuard();
    if (travel.refused || travel.unsupported) {
        return false;
    }
    if (member.beaconMap.get() != 0 || !travel.beacon.has_value()) {
        return true;
    }
    const VornSpellTravel::Beacon beacon = *travel.beacon;
    auto next = std::make_shared<VornRestoreGuard>(world, party, camera, gameFlags);
    next->retainResources(*guard);
    writeBeacon(next->partyPreimage.characters.at(caster), beacon);
    checkGuard();
    writeBeacon(member, beacon);
    // No generation moves: the dialog that asked keeps its Ticket.
    guard = std::move(next);
    guard->renew();
    return true;
}

void VornEncounterFlow::writeBeacon(VornCharacter& character, const VornSpellTravel::Beacon& beacon) {
    character.beaconMap = beacon.map;
    character.beaconX = beacon.x;
    character.beaconY = beacon.y;
    character.beaconSide = beacon.side;
}

void VornEncounterFlow::itemTravelRead(const std::function<void()>& read) {
    if (combat != nullptr) {
        combat->guardCallback(*ticket().combatTicket, read);
        return;
    }
    {
        const VornRestoreGuard::Providers providers(*guard, world);
        read();
    }
    checkGuard();
}

}  // namespace kestrin
