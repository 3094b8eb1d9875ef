// The Russian keyboard layout derived from the translated DOS UI module: which
// CP866 letter each physical key types, the per-screen key and click remaps and
// the combat target rows. Built once by the DOS UI text reader and then shared,
// constant, with the input mapping of the platform layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin {

struct VornKeyboard {
    // Scan codes (IBM PC set 1) 0 to 53; letter keys end at 0x34, the last
    // entry exists so that every code the input layer looks up is in range.
    static constexpr std::size_t kScancodeCount = 54;

    using KeyPair = std::pair<std::uint32_t, std::uint32_t>;

    struct Keys {
        // (Russian key, key of the English game): applied to key presses.
        std::vector<KeyPair> translations;
        // (key of the English game, Russian key): applied to button clicks.
        std::vector<KeyPair> buttonKeys;

        bool operator==(const Keys&) const = default;
    };

    // The CP866 letter a key types in the Russian game, 0 where the key keeps
    // its US character.
    std::array<std::uint8_t, kScancodeCount> scancodeLetters{};
    std::map<std::string, Keys, std::less<>> screens;
    // Combat target rows; the values of the English game unless the Russian
    // module moved them.
    std::uint32_t combatTargetTop = 27;
    std::uint32_t combatTargetStep = 10;
    std::uint32_t combatTargetHeight = 10;

    // Letter of a scan code, 0 outside the table.
    std::uint8_t letter(std::uint32_t scancode) const noexcept {
        return scancode < kScancodeCount ? scancodeLetters[scancode] : 0;
    }

    // The key set of a screen, or null when the screen has none.
    const Keys* find(std::string_view screen) const {
        const auto it = screens.find(screen);
        return it == screens.end() ? nullptr : &it->second;
    }

    // Key press remap: the first translation whose Russian key is `key`, or
    // `key` itself.
    std::uint32_t translate(std::string_view screen, std::uint32_t key) const {
        return firstMatch(screen, key, &Keys::translations);
    }

    // Click remap: the first button key pair whose game key is `key`, or `key`
    // itself.
    std::uint32_t click(std::string_view screen, std::uint32_t key) const {
        return firstMatch(screen, key, &Keys::buttonKeys);
    }

private:
    std::uint32_t firstMatch(std::string_view screen, std::uint32_t key,
                             std::vector<KeyPair> Keys::*list) const {
        if (const Keys* keys = find(screen)) {
            for (const KeyPair& pair : keys->*list) {
                if (pair.first == key) return pair.second;
            }
        }
        return key;
    }
};

}  // namespace kestrin
