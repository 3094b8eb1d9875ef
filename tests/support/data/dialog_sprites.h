// The sprites and pictures the dialog screens draw, for scene installations:
// confirm, esc, element, global and choose icons, the face frame and faces,
// the hand, scroll, fire and death pictures, the border's protection icons,
// the icons of the sheet, items, shop, equip marks and combat panel, the Inn
// and location buttons, the border's pictures and the lodged characters'
// faces char01.fac to char30.fac, the spell and journal buttons, the Detect
// Monsters grids, the seven map tile files and the creation screen's icons
// and dice. Marked form: frame k of a file is a solid
// 3 by 2 block whose colour names the file and the frame (dialogSpriteColour),
// so a drawn frame shows which sprite landed where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/data/cc_archive_file.h"

namespace kestrin::test {

inline constexpr int kDialogSpriteWidth = 3;
inline constexpr int kDialogSpriteHeight = 2;
// Frames of each map tile file ("outdoor.til" and the six indoor sets).
inline constexpr unsigned kDialogTileFrames = 64;

// The colour of frame `index` of the sprite `name`, 16 to 239.
std::uint8_t dialogSpriteColour(const std::string& name, unsigned index);
// One member per sprite, each with as many frames as the screens use; faces
// 4 and 105 stand for the numbered faces.
std::vector<CcMember> dialogSpriteMembers();

}  // namespace kestrin::test
