// The monster record's accessors, checks and fingerprint, and the catalogue
// file's reader.
#include "rules/monster_catalog.h"

#include <zlib.h>

#include <stdexcept>

namespace kestrin {
namespace {

// These limits are inclusive; a check fails only for a byte above them.
constexpr std::uint8_t kMaxDropLevel = 7;
constexpr std::uint8_t kMaxDamageType = 6;
constexpr std::uint8_t kMaxSpecialAttack = 22;
constexpr std::uint8_t kMaxRanged = 1;
constexpr std::uint8_t kMaxResistance = 100;
constexpr std::uint8_t kMaxEffect = 15;

// The two statistic profiles the combat supports; every field must match.
struct CombatProfile {
    // Both profiles below are initialised by position, so reordering or inserting a field here
    // shifts their numbers into the wrong fields.
    std::uint16_t baseHp;
    std::uint32_t experience;
    std::uint8_t armorClass;
    std::uint8_t speed;
    std::uint8_t attacks;
    std::uint8_t targetPreference;
    std::uint16_t strikes;
    std::uint8_t damage;
    std::uint8_t damageType;
    std::uint8_t specialAttack;
    std::uint8_t hitChance;
    std::uint8_t monsterKind;
    std::uint8_t physicalResistance;
    std::uint16_t gold;
    std::uint8_t gems;
    std::uint8_t dropLevel;
    std::uint8_t image;
};

// A: a walking, plainly drawn species with 30 hit points. B: every other one.
constexpr CombatProfile kProfileA{30, 300, 2, 4, 2, 3, 2, 4, 0, 7, 5, 4, 50, 0, 0, 0, 9};
constexpr CombatProfile kProfileB{20, 250, 5, 10, 1, 3, 2, 6, 0, 0, 4, 4, 50, 0, 0, 0, 8};

// Compares only the fields a profile lists. Ranged, flying, animation and effect are left out, as
// are the first six resistances, so validateCombat tests those itself.
bool matchesProfile(const VornMonsterRecord& r, const CombatProfile& p) {
    using R = VornMonsterRecord;
    return r.baseHp() == p.baseHp && r.experience() == p.experience && r.bytes[R::kArmorClassOffset] == p.armorClass &&
           r.bytes[R::kSpeedOffset] == p.speed && r.attacks() == p.attacks &&
           r.bytes[R::kTargetPreferenceOffset] == p.targetPreference && r.strikes() == p.strikes &&
           r.bytes[R::kDamageOffset] == p.damage && r.bytes[R::kDamageTypeOffset] == p.damageType &&
           r.bytes[R::kSpecialAttackOffset] == p.specialAttack && r.bytes[R::kHitChanceOffset] == p.hitChance &&
           r.bytes[R::kMonsterKindOffset] == p.monsterKind &&
           r.bytes[R::kResistancesOffset + R::kResistanceCount - 1] == p.physicalResistance && r.gold() == p.gold &&
           r.bytes[R::kGemsOffset] == p.gems && r.bytes[R::kDropLevelOffset] == p.dropLevel &&
           r.imageNumber() == p.image;
}

}  // namespace

// Joins two bytes, low byte first: 0x2C followed by 0x01 gives 0x012C, or 300. The offset must
// leave room for the second byte inside the record.
std::uint16_t VornMonsterRecord::word(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::string VornMonsterRecord::name() const {
    std::string text;
    // The length limit comes first, so a name that fills all fifteen bytes ends there without
    // needing a NUL.
    for (std::size_t i = 0; i < kNameLength && bytes[i] != 0; ++i) {
        text.push_back(static_cast<char>(bytes[i].get()));
    }
    return text;
}

std::uint32_t VornMonsterRecord::experience() const {
    // The low word is stored first. The high word is widened to 32 unsigned bits before the shift,
    // so its top bit cannot land in a signed int's sign bit. Words 0x86A0 and 0x0001 give 0x186A0,
    // or 100000.
    return word(kExperienceOffset) | (std::uint32_t{word(kExperienceOffset + 2)} << 16);
}

std::uint16_t VornMonsterRecord::baseHp() const {
    return word(kBaseHpOffset);
}

std::uint16_t VornMonsterRecord::strikes() const {
    return word(kStrikesOffset);
}

std::uint16_t VornMonsterRecord::gold() const {
    return word(kGoldOffset);
}

std::uint8_t VornMonsterRecord::dropLevel() const {
    const std::uint8_t level = bytes[kDropLevelOffset];
    // Rejected instead of clamped, so a caller may use the result as an index into a table of
    // eight drop levels.
    if (level > kMaxDropLevel) {
        throw std::invalid_argument("Monster drop field above 7 not supported yet");
    }
    return level;
}

bool VornMonsterRecord::supportsRendering() const {
    return imageNumber() != kNoImage && effectNumber() <= kMaxEffect;
}

bool VornMonsterRecord::supportsAdmittedMechanicsRendering() const {
    return imageNumber() != kNoImage && animationByte() == 0 && effectNumber() == 0;
}

bool VornMonsterRecord::supportsMovement() const {
    return baseHp() != 0 && ranged() == 0 && flying() == 0;
}

// The zero special attack required here rules out profile A, whose special attack is 7;
// validateCombat therefore uses this test only on the way to profile B.
bool VornMonsterRecord::supportsApproach() const {
    return baseHp() != 0 && imageNumber() != kNoImage && bytes[kSpecialAttackOffset] == 0 && ranged() == 0 &&
           flying() == 0 && animationByte() == 0 && effectNumber() == 0;
}

void VornMonsterRecord::validatePresentation() const {
    if (!supportsRendering()) {
        throw std::invalid_argument("Invalid monster image/effect metadata");
    }
}

void VornMonsterRecord::validateAttackCapabilities() const {
    const bool fieldsKnown = bytes[kDamageTypeOffset] <= kMaxDamageType &&
                             bytes[kSpecialAttackOffset] <= kMaxSpecialAttack && ranged() <= kMaxRanged;
    // A species without attacks passes whatever its other attack fields hold. One with attacks
    // needs strikes and damage, and for damage type 0 also a hit chance. Profile A passes: 2
    // attacks, 2 strikes, damage 4, type 0, hit chance 5.
    const bool attackComplete = attacks() == 0 || (strikes() != 0 && bytes[kDamageOffset] != 0 &&
                                                   (bytes[kDamageTypeOffset] != 0 || bytes[kHitChanceOffset] != 0));
    if (!fieldsKnown || !attackComplete) {
        throw std::invalid_argument("Monster attack capability not supported yet");
    }
    (void)dropLevel();
}

void VornMonsterRecord::validateCombat() const {
    // Base hit points of 30, together with the plain walking traits, select profile A. There is no
    // second try: a record selected for A that differs in another field, such as speed 5 instead
    // of 4, is refused without being compared with B.
    const bool profileA = ranged() == 0 && flying() == 0 && imageNumber() != kNoImage && animationByte() == 0 &&
                          effectNumber() == 0 && baseHp() == kProfileA.baseHp;
    const bool supported = profileA ? matchesProfile(*this, kProfileA)
                                    : supportsApproach() && matchesProfile(*this, kProfileB);
    if (!supported) {
        throw std::invalid_argument("monster resource is outside the Diagnostic27 combat profile");
    }
    // The profile match has already fixed the last resistance at 50, so this loop matters for the
    // six resistances the profiles do not compare.
    for (std::size_t i = 0; i < kResistanceCount; ++i) {
        if (bytes[kResistancesOffset + i] > kMaxResistance) {
            throw std::invalid_argument("monster resistance percentage out of bounds");
        }
    }
}

std::uint32_t VornMonsterRecord::fingerprint() const {
    // The watched bytes are first copied into a plain contiguous array, because zlib reads through
    // a raw byte pointer. Zero is the starting value of a CRC-32.
    const std::array<std::uint8_t, kSize> plain = bytes.plain();
    return static_cast<std::uint32_t>(crc32(0L, plain.data(), static_cast<uInt>(plain.size())));
}

std::vector<VornMonsterRecord> VornMonsterFormat::parse(std::span<const std::uint8_t> bytes) {
    // An empty file needs its own test, since 0 is also a multiple of the record size.
    if (bytes.empty() || bytes.size() > kMaxFileSize || bytes.size() % VornMonsterRecord::kSize != 0) {
        throw std::invalid_argument("malformed UMBR.CC/vorn.mon: expected complete 60-byte records");
    }
    std::vector<VornMonsterRecord> records(bytes.size() / VornMonsterRecord::kSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t b = 0; b < VornMonsterRecord::kSize; ++b) {
            // Record i starts at i times 60: a 120-byte file gives two records, and its byte 61
            // becomes byte 1 of the second.
            records[i].bytes[b] = bytes[i * VornMonsterRecord::kSize + b];
        }
    }
    return records;
}

bool vornMonsterMovementSupported(const VornMonsterRecord& record, int /*terrainKind*/) {
    return record.baseHp() != 0;
}

}  // namespace kestrin
