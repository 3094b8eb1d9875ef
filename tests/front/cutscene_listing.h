// Instructions as short texts, so that tests of the cutscene builders compare
// whole lists in one line.
#pragma once

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "front/cutscene_script.h"

namespace kestrin::test {

// Exactly one branch is compiled for each alternative. Kinds with no branch of their own, such as
// Merge, Rotate and Scroll, all come out as "other", so a listing tells them apart neither by kind
// nor by content. The explicit string return type gives the branches one common type, as
// std::visit requires.
inline std::string cutsceneListing(const VornCutscene::Instruction& instruction) {
    return std::visit(
        [](const auto& i) -> std::string {
            using T = std::decay_t<decltype(i)>;
            // This has to be `if constexpr`: reading `i.page` from a Raw, for instance, would not
            // compile. Sprite extras appear only when they differ from the defaults, and scale is
            // never printed: {"s", 1, 2, 3, 4, 2048, 150, 20} gives "sprite s 1 2,3 f2048 rows 150
            // from 20". Audio prints its value only when the name is empty, so effect 33 gives
            // "audio 2 33".
            if constexpr (std::is_same_v<T, VornCutscene::Raw>) return "raw " + i.name;
            else if constexpr (std::is_same_v<T, VornCutscene::Palette>) return "palette " + i.name;
            else if constexpr (std::is_same_v<T, VornCutscene::Store>) return "store " + i.page;
            else if constexpr (std::is_same_v<T, VornCutscene::Restore>) return "restore " + i.page;
            else if constexpr (std::is_same_v<T, VornCutscene::Prepare>) return "prepare " + i.name;
            else if constexpr (std::is_same_v<T, VornCutscene::Load>) return "load " + i.name;
            else if constexpr (std::is_same_v<T, VornCutscene::Level>) return "level " + std::to_string(i.level);
            else if constexpr (std::is_same_v<T, VornCutscene::Archive>)
                return "archive " + std::to_string(std::uint32_t(i.archive));
            else if constexpr (std::is_same_v<T, VornCutscene::HorizontalMerge>)
                return "hmerge " + i.first + " " + i.second + " " + std::to_string(i.offset);
            else if constexpr (std::is_same_v<T, VornCutscene::Sprite>)
                return "sprite " + i.name + " " + std::to_string(i.frame) + " " + std::to_string(i.x) + "," +
                       std::to_string(i.y) + (i.flags ? " f" + std::to_string(i.flags) : "") +
                       (i.clipBottom != 200 ? " rows " + std::to_string(i.clipBottom) : "") +
                       (i.clipTop != 0 ? " from " + std::to_string(i.clipTop) : "");
            else if constexpr (std::is_same_v<T, VornCutscene::Audio>)
                return "audio " + std::to_string(i.kind) + " " + (i.name.empty() ? std::to_string(i.value) : i.name);
            else if constexpr (std::is_same_v<T, VornCutscene::Text>) return "text " + i.text;
            else return "other";
        },
        instruction);
}

// Keeps the order of the list, one text per instruction; an empty list gives an empty vector.
inline std::vector<std::string> cutsceneListing(const VornCutscene::Instructions& list) {
    std::vector<std::string> out;
    for (const auto& instruction : list) out.push_back(cutsceneListing(instruction));
    return out;
}

}  // namespace kestrin::test
