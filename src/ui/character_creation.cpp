// Character creation: rolls, class choice, slots, dice and the new character.
#include "ui/character_creation.h"

#include <algorithm>
#include <stdexcept>

#include "model/character_rules.h"

namespace kestrin {
namespace {

// Decides what the creation screen may offer and turns the accepted choices into a finished
// character. Rolled attributes become class flags, and the first set flag places the class arrow,
// which is also how a roll proves usable. The portrait number does triple duty: it is the roster
// slot, and sex and race are derived from it. Nothing is kept between calls, so the caller passes
// the dice, cursor and flags in each time. The enumerators index the attribute array, so their
// order must match that of VornCreateAttributes.
enum Attribute : std::size_t { Might, Intellect, Personality, Endurance, Speed, Accuracy, Luck };

constexpr std::size_t kCreateClasses = 10;
constexpr std::size_t kCreateSlots = 24;  // the slots that have a face
constexpr std::size_t kCreateNameLength = 10;

// The dice box: a die's corner stays within 13 to 163 - w across and 12 to
// 93 - h down.
constexpr std::array<std::int32_t, 7> kDieWidths{27, 27, 27, 31, 27, 27, 27};
// Both size tables are indexed by the die's frame. Frame 3 is 31 by 30, so its corner may go no
// further than x 132 and y 63.
constexpr std::array<std::int32_t, 7> kDieHeights{26, 20, 27, 30, 26, 20, 27};

// Up to four spell-book slots per class; the first becomes the quick-fight
// spell.
constexpr std::array<std::array<int, 4>, kCreateClasses> kStartingSpells{{
    {-1, -1, -1, -1},
    {21, -1, -1, -1},
    {22, -1, -1, -1},
    {21, 1, 14, -1},
    {22, 0, 25, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {20, 1, 11, 23},
    {20, 1, -1, -1},
}};

// Fire, cold, electricity, poison, energy, magic by race.
constexpr std::array<std::array<std::uint8_t, 6>, 5> kStartingResistances{{
    {7, 7, 7, 7, 7, 7},
    {0, 0, 0, 0, 5, 5},
    {2, 2, 2, 2, 2, 20},
    {5, 5, 5, 20, 5, 0},
    {10, 10, 10, 0, 0, 0},
}};

// Bounces one coordinate off the edges of its span.
void bounceDie(std::int32_t& position, std::int32_t& velocity, std::int32_t low, std::int32_t high) {
    // Resting exactly on an edge does not bounce. With a low edge of 13, a die at 10 moving by -5
    // is put back to 13 and leaves with +5.
    if (position < low || position > high) {
        position = std::clamp(position, low, high);
        velocity = -velocity;
    }
}

}  // namespace

// The position of each test is the class number. A roll of 12 in everything passes only the last
// one, class 9.
VornCreateClassFlags vornCreateClasses(const VornCreateAttributes& a) {
    return {
        a[Might] >= 15,
        a[Might] >= 13 && a[Personality] >= 13 && a[Endurance] >= 13,
        a[Intellect] >= 13 && a[Accuracy] >= 13,
        a[Personality] >= 13,
        a[Intellect] >= 13,
        a[Luck] >= 13,
        a[Speed] >= 13 && a[Accuracy] >= 13,
        a[Endurance] >= 15,
        a[Intellect] >= 15 && a[Personality] >= 15,
        a[Intellect] >= 12 && a[Personality] >= 12 && a[Endurance] >= 12 && a[Speed] >= 12,
    };
}

VornCreateAttributes vornCreateRoll(VornCombatRandom& random) {
    for (;;) {
        VornCreateAttributes attributes{};
        // Each pass gives every attribute one draw before the next pass starts, so swapping the
        // loops would hand the same random sequence to different attributes.
        for (int pass = 0; pass < 3; ++pass) {
            // The division drops the last digit, so a draw of 47 adds 4; three passes leave each
            // attribute between 3 and 21.
            for (int& attribute : attributes) attribute += static_cast<int>(random.range(10, 79) / 10);
        }
        // A roll that allows no class is thrown away whole, and there is no limit on the number of
        // tries.
        if (vornCreateArrow(vornCreateClasses(attributes)).has_value()) return attributes;
    }
}

std::optional<unsigned> vornCreateArrow(const VornCreateClassFlags& classes) {
    for (unsigned c = 0; c < kCreateClasses; ++c) {
        if (classes[c]) return c;
    }
    return std::nullopt;
}

std::optional<unsigned> vornMoveCreateArrow(const VornCreateClassFlags& classes, std::optional<unsigned> current,
                                            int direction) {
    if (!current.has_value()) return vornCreateArrow(classes);
    constexpr long long kLast = static_cast<long long>(kCreateClasses) - 1;
    // The counter is signed so that a step below class 0 ends the loop instead of wrapping round.
    // From class 3 with direction 1, a barred class 4 is skipped and an allowed class 5 is
    // returned.
    for (long long c = static_cast<long long>(*current) + direction; c >= 0 && c <= kLast; c += direction) {
        if (classes[static_cast<std::size_t>(c)]) return static_cast<unsigned>(c);
        // A zero direction would test the same class forever without this exit.
        if (direction == 0) break;
    }
    return current;
}

std::vector<std::uint8_t> vornCreateSlots(const VornRoster& roster) {
    std::vector<std::uint8_t> slots;
    for (std::size_t slot = 0; slot < kCreateSlots; ++slot) {
        if (roster.at(slot).name.get().empty()) slots.push_back(static_cast<std::uint8_t>(slot));
    }
    return slots;
}

std::size_t vornMoveCreateSlot(std::size_t current, std::size_t count, int direction) {
    // An empty list has no last index; count - 1 below would wrap to a huge value.
    if (count == 0) return current;
    if (direction < 0) return current == 0 ? 0 : current - 1;
    // Moving forward also pulls in a cursor that lies past the end: 7 in a list of 5 becomes 4.
    if (direction > 0) return current + 1 >= count ? count - 1 : current + 1;
    return current;
}

void vornAdvanceCreateDice(std::array<VornCreateDie, 3>& dice) {
    for (VornCreateDie& die : dice) {
        die.x += die.dx;
        die.y += die.dy;
        // The frame advances before the bounces because the limits depend on the size of the new
        // picture. The remainder keeps it within both size tables.
        die.frame = (die.frame + 1) % 7;
        bounceDie(die.x, die.dx, 13, 163 - kDieWidths[die.frame]);
        bounceDie(die.y, die.dy, 12, 93 - kDieHeights[die.frame]);
    }
}

std::pair<VornCharacter, VornCombatInputs> vornCreatedCharacter(std::uint8_t portrait, const std::string& name,
                                                                unsigned characterClass,
                                                                const VornCreateAttributes& attributes,
                                                                VornMapIdentity home,
                                                                const VornGameplayContext& context) {
    // These checks come before the class and race indexes are used on the tables below. The name
    // limit counts bytes.
    if (portrait >= kCreateSlots || characterClass >= kCreateClasses || name.empty() ||
        name.size() > kCreateNameLength || name.find('\0') != std::string::npos) {
        throw std::invalid_argument("Invalid created character");
    }
    // The record starts as a deleted one, so a field not assigned below keeps its deleted value.
    std::pair<VornCharacter, VornCombatInputs> created{vornDeletedCharacter(portrait), vornDeletedCombatInputs()};
    VornCharacter& c = created.first;
    VornCombatInputs& inputs = created.second;
    // Portraits run in groups of four per race and start over after twenty: 21 gives group 5,
    // hence race 0, and sex 1. The details text uses the same formula, so both must change
    // together.
    const std::size_t race = (portrait / 4u) % 5u;

    c.name = name;
    c.sex = static_cast<std::uint8_t>(portrait % 2u);
    c.race = static_cast<std::uint8_t>(race);
    c.characterClass = static_cast<std::uint8_t>(characterClass);
    c.lodgingSide = static_cast<std::uint8_t>(home.side);
    c.lodgingMap = home.number;
    c.levelPermanent = home.side == VornSide::Hollin ? 1 : 5;
    c.birthDay = static_cast<std::uint8_t>(context.day & 0xFFu);
    c.birthYear = static_cast<std::uint16_t>(context.year - 18);

    // The seven attributes are split between two records: three belong to the character, four to
    // the combat inputs.
    c.intellectPermanent = attributes[Intellect];
    c.personalityPermanent = attributes[Personality];
    c.endurancePermanent = attributes[Endurance];
    inputs.mightPermanent = attributes[Might];
    inputs.speedPermanent = attributes[Speed];
    inputs.accuracyPermanent = attributes[Accuracy];
    inputs.luck->luckPermanent = attributes[Luck];

    for (const VornCreateSkill& start :
         {kVornCreateClassSkills[characterClass], kVornCreateRaceSkills[race]}) {
        if (start.skill >= 0) c.skills[static_cast<std::size_t>(start.skill)] = 1;
    }

    // 255 stays in place for classes whose spell row is all -1. Class 3 learns 21, 1 and 14 and
    // gets 21 selected.
    c.selectedSpell = 255;
    bool first = true;
    for (const int spell : kStartingSpells[characterClass]) {
        if (spell < 0) continue;
        (*c.learnedSpells)[static_cast<std::size_t>(spell)] = 1;
        if (first) {
            c.hasSpells = 1;
            c.selectedSpell = static_cast<std::uint8_t>(spell);
            first = false;
        }
    }

    const std::array<std::uint8_t, 6>& resist = kStartingResistances[race];
    inputs.resistances->firePermanent = resist[0];
    inputs.resistances->coldPermanent = resist[1];
    inputs.resistances->electricityPermanent = resist[2];
    // Poison sits fourth in the row but lives in a store of its own, apart from the other five.
    inputs.poisonResistance->poisonPermanent = resist[3];
    inputs.resistances->energyPermanent = resist[4];
    inputs.resistances->magicPermanent = resist[5];

    // The maxima are worked out from the character itself, so this must follow the assignments
    // above.
    const VornCharacterRulesContext rules{context.year, 0};
    c.currentHp = static_cast<std::uint16_t>(VornCharacterRules::maxHp(c, rules));
    c.currentSp = static_cast<std::uint16_t>(VornCharacterRules::maxSp(c, rules));
    return created;
}

}  // namespace kestrin
