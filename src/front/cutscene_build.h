// Small instruction makers shared by the cutscene builders, so that every
// builder spells a sprite, an audio action and a full-screen text the same way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "front/cutscene_script.h"

namespace kestrin {

// A sprite at full size, unclipped (rows 0..200).
inline VornCutscene::Sprite vornCutsceneSprite(std::string name, std::uint32_t frame, std::int32_t x,
                                               std::int32_t y, std::uint32_t flags = 0,
                                               std::int32_t scale = 0) {
    VornCutscene::Sprite sprite;
    sprite.name = std::move(name);
    sprite.frame = frame;
    sprite.x = x;
    sprite.y = y;
    sprite.scale = scale;
    sprite.flags = flags;
    return sprite;
}

inline VornCutscene::Audio vornCutsceneAudio(std::uint32_t kind, std::string name = {}, std::uint32_t value = 0) {
    VornCutscene::Audio audio;
    audio.kind = kind;
    audio.name = std::move(name);
    audio.value = value;
    return audio;
}

// A text laid out over the whole screen, the pen at the top left.
inline VornCutscene::Text vornCutsceneFullText(std::string text) {
    return VornCutscene::Text{std::move(text), 0, 0, 0, 0, 320, 200};
}

}  // namespace kestrin
