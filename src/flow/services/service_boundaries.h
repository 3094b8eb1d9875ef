// The points of a town-service visit that the journey owner reports to an
// observer (the service screens install one): one code list for the visits
// of the Smith, Guild, Bank, Tavern and Temple, one for Training.
#pragma once

#include <cstdint>

namespace kestrin {

enum class VornSmithBoundary : std::uint32_t {
    Reserved = 0,
    Admitted = 1,
    Quoted = 2,
    ItemStaged = 3,
    ItemPublished = 4,
    DepartureStaged = 5,
    DepartureReady = 6,
    ArrivalClassified = 7,
    Opening = 8,
    ReservationBuilt = 9,
    DayServiced = 10,
    AdmissionCheck = 11,
    SettlementOpened = 12,
    SettlementClosed = 13,
    DeparturePublished = 14,
    PurchaseStaged = 15,
    PurchasePublished = 16,
    BuyStaged = 17,
    BuyRebound = 18,
    HealStaging = 19,
    HealStaged = 20,
    HealPublishing = 21,
    HealPublished = 22,
};

enum class VornTrainingBoundary : std::uint32_t {
    Opening = 0,
    DayServiced = 1,
    ReservationCheck = 2,
    ReservationBuilt = 3,
    Admitted = 4,
    Quoted = 5,
    LevelStaged = 6,
    LevelPublished = 7,
    DepartureStaged = 8,
    DeparturePublished = 9,
    ArrivalClassified = 10,
    SettlementOpened = 11,
    SettlementClosed = 12,
};

}  // namespace kestrin
