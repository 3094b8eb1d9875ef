// The Inn: the page of lodged characters as our templates echo its sixteen
// texts, the faces and buttons it draws, the two prompts, and the refusals
// of a damaged identity or name-table index.
#include "ui/inn_ui.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "formats/text_renderer.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/town_pictures.h"
#include "support/ui/town_states.h"
#include "ui/town_queries.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::padded;
using test::sameFrame;
using test::thrownBy;

// Name, race, sex and class of one page entry.
struct InnEntry {
    // Stands in the name's place exactly as given, so a case must pass the party marker for an
    // active member and the escaped form of a name that needs it.
    std::string name;
    // Indexes into the name tables. The class also picks from innClassNames, so an expected entry
    // must keep it below 10.
    std::uint8_t race, sex, characterClass;
};

// The class names the dialog texts give (the sheet's own table).
const char* const innClassNames[10] = {"Knight", "Paladin", "Archer", "Cleric", "Sorcerer",
                                       "Robber", "Ninja",   "Barbarian", "Druid", "Ranger"};

// Builds the expected page text apart from the code under test. It lays out four places whatever
// the number of entries, and a list shorter than four leaves its last places empty.
std::string innScreenText(const std::vector<std::optional<InnEntry>>& entries) {
    std::string details;
    for (std::size_t j = 0; j < 4; ++j) {
        if (j > 0) details += "/";
        const std::optional<InnEntry> e = j < entries.size() ? entries[j] : std::nullopt;
        if (!e) {
            // Four empty texts joined by spaces leave three spaces, so an empty place still counts
            // for its name, race, sex and class: four places of four make the sixteen texts.
            details += "   ";
            continue;
        }
        // Race and sex are expected as a letter with the index, so race 4 reads "R4" and sex 1
        // reads "S1".
        details += e->name + " " + padded("RACE_NAMES", "R" + std::to_string(e->race), e->race) + " " +
                   padded("SEX_NAMES", "S" + std::to_string(e->sex), e->sex) + " " +
                   padded("CLASS_NAMES", innClassNames[e->characterClass], e->characterClass);
    }
    return padded("INN_TEXT", "Inn " + padded("INN_DETAILS", details));
}

// The expected frame without sprites: the text in a window from 8,8 to 224,140 over the base
// frame. Tests that pass a sprite callback must paint the sprites on top themselves.
IndexedFrame innPicture(const std::string& text) { return test::townWindow(dialogBaseFrame(), text, 8, 8, 224, 140); }

// A lodged roster that tests damage in place. Both members are open, so a case can swap the list
// or break one character before it draws.
struct InnParty {
    VornPartyState party;
    std::vector<std::uint8_t> lodged;
    InnParty() {
        test::townRosterParty(party);
        // Six lodged identities fill one page and leave two for the second, which gives the paging
        // test a full page, a partial page and an empty one.
        lodged = vornInnList(party, test::kTownHollin, false, std::nullopt);  // 0, 1, 5, 8, 9, 12
    }
    // Reads the party and the list at each call, so a change made between two draws shows in the
    // second.
    IndexedFrame draw(std::size_t first, const SpriteCallback& sprites = {}) const {
        return drawVornInn(dialogDosText(), dialogBaseFrame(), dialogFont(), party, lodged, first, sprites);
    }
};

TEST(InnScreen, pagesOfFourWithTheActiveMembersMarked) {
    InnParty s;
    const std::string inParty = padded("INN_IN_PARTY", "(party)");
    struct PageCase {
        // An index into the lodged list, not a page number: the second page starts at 4.
        std::size_t first;
        std::vector<std::optional<InnEntry>> entries;
    };
    // The list holds identities, so first 0 shows 0, 1, 5 and 8, and first 4 shows 9 and 12.
    // SIZE_MAX guards against adding before comparing: SIZE_MAX + 1 wraps to 0 and would put the
    // first lodged character on a page that must be empty.
    const std::vector<PageCase> pages{
        // Slot 0 (Ayla) is in the active party.
        {0, {InnEntry{inParty, 0, 1, 0}, InnEntry{"Bram", 1, 0, 2}, InnEntry{"Eska", 4, 1, 5}, InnEntry{"Gilt", 1, 1, 7}}},
        {4, {InnEntry{"Hode", 2, 0, 8}, InnEntry{"Iver", 3, 1, 9}}},
        // A first entry at or past the end: sixteen empty texts.
        {6, {}},
        {100, {}},
        {SIZE_MAX, {}},
    };
    for (const PageCase& page : pages) {
        const std::string expected = innScreenText(page.entries);
        EXPECT_EQ(vornInnText(dialogDosText(), s.party, s.lodged, page.first), expected) << page.first;
        EXPECT_TRUE(sameFrame(s.draw(page.first), innPicture(expected))) << page.first;
    }
    // Names enter escaped.
    s.party.roster.at(1).name = "B%m";
    // The list is given as {1}, so the renamed character stands alone in the first place. The raw
    // percent sign must not reach the text, where it could be read as formatting.
    EXPECT_EQ(vornInnText(dialogDosText(), s.party, {1}, 0),
              innScreenText({InnEntry{vornLiteralText("B%m"), 1, 0, 2}}));
}

// Checks the order of the sprite calls as well as their places: the six buttons come first, then
// the faces, or the highlight when the party is empty.
TEST(InnScreen, facesButtonsAndTheEmptyPartysHighlight) {
    InnParty s;
    std::vector<test::DialogSpriteCall> log;
    s.draw(4, test::dialogBlocks(&log));
    std::vector<test::DialogSpriteCall> expected;
    const int buttonX[6] = {16, 52, 87, 122, 157, 192};
    // The buttons use the even frames, so the third one (i = 2) is frame 4 at x 87.
    for (unsigned i = 0; i < 6; ++i) expected.push_back({"inn.icn", 2 * i, buttonX[i], 100});
    // Identities 9 and 12 on page entries 0 and 1.
    expected.push_back({"char10.fac", 0, 16, 16});
    // The file number is the identity plus one, so identity 12 loads char13.
    expected.push_back({"char13.fac", 0, 117, 16});
    EXPECT_EQ(log, expected);

    // The callback adds to the log, so it is emptied before each new draw is counted.
    log.clear();
    s.draw(0, test::dialogBlocks(&log));
    // Six buttons and four faces. This must be an ASSERT, since the lines below index up to 9.
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[6], (test::DialogSpriteCall{"char01.fac", 0, 16, 16}));
    EXPECT_EQ(log[7], (test::DialogSpriteCall{"char02.fac", 0, 117, 16}));
    EXPECT_EQ(log[8], (test::DialogSpriteCall{"char06.fac", 0, 16, 59}));
    EXPECT_EQ(log[9], (test::DialogSpriteCall{"char09.fac", 0, 117, 59}));

    // Nobody in the party: the first portrait place is lit.
    s.party.party = VornParty::fromRosterIds({});
    log.clear();
    // First 6 is past the last entry, so no face is drawn and the seventh call can only be the
    // highlight.
    IndexedFrame shown = s.draw(6, test::dialogBlocks(&log));
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[6], (test::DialogSpriteCall{"global.icn", 8, 9, 149}));
    IndexedFrame expectedFrame = innPicture(innScreenText({}));
    // Replays the logged calls over the empty page, so the pixels must match what the log claims
    // was drawn.
    for (const test::DialogSpriteCall& c : log) test::paintDialogBlock(expectedFrame, c.name, c.frame, c.x, c.y);
    EXPECT_TRUE(sameFrame(shown, expectedFrame));
}

TEST(InnScreen, faceNamesHaveTwoDigits) {
    // 8 and 9 stand on either side of the step from a leading zero to two real digits.
    const std::vector<std::pair<std::uint8_t, std::string>> cases{
        {0, "char01.fac"}, {8, "char09.fac"}, {9, "char10.fac"}, {29, "char30.fac"}};
    for (const auto& [identity, name] : cases) EXPECT_EQ(vornInnFaceName(identity), name);
}

// Damages one value at a time and restores it before the next, so each throw has a single cause.
TEST(InnScreen, damagedEntriesAreRefused) {
    InnParty s;
    std::vector<test::DialogSpriteCall> log;
    // The good entry comes first, so a draw that checked entries one by one while painting would
    // already have logged sprites before it met 30.
    s.lodged = {1, 30};
    EXPECT_EQ(thrownBy([&] { s.draw(0, test::dialogBlocks(&log)); }), "Vorn roster identity out of range");
    // Past the page the bad identity is not read.
    s.lodged = {1, 5, 9, 12, 30};
    // The bad identity is at index 4, and a page from 0 reads only indexes 0 to 3.
    EXPECT_NO_THROW(s.draw(0));
    s.lodged = {1};
    s.party.roster.at(1).race = 5;
    EXPECT_THROW(s.draw(0, test::dialogBlocks(&log)), std::out_of_range);
    s.party.roster.at(1).race = 1;
    s.party.roster.at(1).sex = 2;
    EXPECT_THROW(s.draw(0, test::dialogBlocks(&log)), std::out_of_range);
    s.party.roster.at(1).sex = 0;
    s.party.roster.at(1).characterClass = 11;
    EXPECT_THROW(s.draw(0, test::dialogBlocks(&log)), std::out_of_range);
    // The log is shared by all the refused draws and never emptied, so this shows that each of
    // them threw before its first sprite.
    EXPECT_TRUE(log.empty());
}

TEST(InnPrompts, deleteAndRemove) {
    const std::string del = padded("INN_REMOVE_PROMPT", "Which " + padded("INN_DELETE", "del") + "?");
    const std::string rem = padded("INN_REMOVE_PROMPT", "Which " + padded("INN_REMOVE", "rem") + "?");
    std::vector<test::DialogSpriteCall> log;
    IndexedFrame shownDelete = drawVornInnDelete(dialogDosText(), dialogBaseFrame(), dialogFont(), test::dialogBlocks(&log));
    IndexedFrame expectedDelete = test::townWindow(dialogBaseFrame(), del, 50, 112, 266, 148);
    // Compared before the button is painted into the expected frame, because a draw without a
    // callback gives the window alone.
    EXPECT_TRUE(sameFrame(drawVornInnDelete(dialogDosText(), dialogBaseFrame(), dialogFont(), {}), expectedDelete));
    test::paintDialogBlock(expectedDelete, "esc.icn", 0, 225, 120);
    EXPECT_TRUE(sameFrame(shownDelete, expectedDelete));

    IndexedFrame shownRemove = drawVornInnRemove(dialogDosText(), dialogBaseFrame(), dialogFont(), test::dialogBlocks(&log));
    IndexedFrame expectedRemove = test::townWindow(dialogBaseFrame(), rem, 50, 76, 266, 112);
    // The button sits 8 below the window's top in both prompts: 112 + 8 = 120 for delete and 76 +
    // 8 = 84 here.
    test::paintDialogBlock(expectedRemove, "esc.icn", 0, 225, 84);
    EXPECT_TRUE(sameFrame(shownRemove, expectedRemove));
    EXPECT_EQ(log, (std::vector<test::DialogSpriteCall>{{"esc.icn", 0, 225, 120}, {"esc.icn", 0, 225, 84}}));
}

}  // namespace
}  // namespace kestrin
