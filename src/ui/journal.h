// The journal: the party's quest items, current quests and auto notes, and
// one member's awards, in the quests dialog (a contents window over the
// upper screen, a toolbar window under it and a row of buttons). The lines
// of each page come from the journal text resources and the UI texts; the
// controller keeps the VornJournalUi and reads the resources.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "graphics/indexed_frame.h"
#include "host/vorn_language.h"
#include "input/dialog_input.h"
#include "model/character.h"
#include "model/party_state.h"
#include "ui/dialog_windows.h"
#include "ui/journal_ui.h"

namespace kestrin {

// The party's quest data as the journal reads it.
struct VornQuestDisplay {
    std::array<std::uint32_t, 85> items{};       // quest item counts, item 0 to 84
    std::array<std::uint8_t, 57> questFlags{};   // the quest-flag block's bytes 0 to 56
    std::array<std::uint8_t, 127> notes{};       // auto-note flags 1 to 127, or all 0
    // The first side's quest flag 0. No page lists anything on it, and the
    // last note text (183) has no flag, so it is never listed.
    bool firstQuest = false;

    bool operator==(const VornQuestDisplay&) const = default;
};

VornQuestDisplay vornQuestDisplay(const VornPartyState& party);

// The texts of a journal text resource: quests and notes 0 to 183, or
// awards 0 to 87. std::invalid_argument "Unterminated journal text
// resource", "Incomplete journal text resource", or the control check's
// "Malformed …" message.
std::vector<std::string> vornJournalStrings(const std::vector<std::uint8_t>& bytes, bool awards,
                                            VornLanguage language);

// The lines of page 0, 1 or 2, each side's heading before its first entry.
// std::invalid_argument "Awards is not a quest page" for page 3;
// std::out_of_range for a text or name past its list.
std::vector<std::string> vornQuestLines(const VornDosText& dosText, const VornQuestDisplay& display,
                                        VornJournalPage page, const std::vector<std::string>& texts);

// The awards `member` holds, in award order. std::out_of_range for a text
// or race name past its list.
std::vector<std::string> vornAwardLines(const VornDosText& dosText, const VornCharacter& member,
                                        const std::vector<std::string>& texts);

// The marked-up rows of the page from `ui.first`: 3 rows on the current
// quests, 9 on the others. std::invalid_argument "Awards requires a member"
// on the awards page without one.
std::string vornJournalText(const VornDosText& dosText, const VornJournalUi& ui,
                            const std::vector<std::string>& lines, const VornCharacter* member);

// The journal's buttons: the page letters, Up, Down and Esc (with Page Up,
// Page Down, Home and End as keys), or on the awards page Up, Down and Esc.
DialogInput vornJournalInput(bool awards);

// The toolbar, the contents and the buttons over a copy of `frame`.
// std::runtime_error "Journal toolbar overflow" or "Journal contents
// overflow" when a window's text does not fit.
IndexedFrame drawVornJournal(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                             const VornJournalUi& ui, const std::vector<std::string>& lines,
                             const SpriteCallback& drawSprite, const VornCharacter* member);

}  // namespace kestrin
