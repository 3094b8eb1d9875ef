// The screens around spells: a member's spell list (to cast from, or to buy
// from at a guild), the cast window with the chosen spell and its cost, the
// information screens of Detect Monsters and Identify Monster, and a
// member's quick fight window. Free functions without state; each draws over
// a copy of the frame it is given. The list's own state is VornSpellListUi.
#pragma once

#include <cstddef>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "model/character.h"
#include "model/spell_rules.h"
#include "model/world_identity.h"
#include "ui/dialog_windows.h"
#include "ui/spell_list_ui.h"

namespace kestrin {

// Ten rows from `list.first`, or a message on the first line when there is
// nothing to list. `buy` selects the guild form, which shows `gold`;
// `guildFlag` and `map` choose the guild's rows, `year` is the calendar year
// for the character's spell points. Throws "Original dialog layout overflow"
// when a text does not fit.
IndexedFrame drawVornSpellList(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                               const VornCharacter& character, const VornLearnedSpellNames& names,
                               const VornSpellListUi& list, unsigned gold, bool buy, bool guildFlag,
                               const SpriteCallback& draw, unsigned year, VornMapIdentity map);

// The selected spell of `character` with its cost and the spell points left;
// no spell category or no selected spell shows spell 76.
IndexedFrame drawVornCast(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                          const VornCharacter& character, std::size_t member, const VornLearnedSpellNames& names,
                          const SpriteCallback& draw);

// std::invalid_argument "Failed spell has no information screen" for a
// failed record; std::out_of_range for a special attack past its table.
IndexedFrame drawVornSpellInformation(const VornDosText& dosText, const IndexedFrame& frame,
                                      const VornFontFormat& font, const VornSpellInformation& information,
                                      const SpriteCallback& draw);

// std::out_of_range for a quick fight option past its table.
IndexedFrame drawVornQuickFight(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                                const VornCharacter& character, std::size_t member, const SpriteCallback& draw);

}  // namespace kestrin
