// The journal: its resource texts (complete, incomplete, unterminated,
// malformed, random), the party snapshot, the lines of each page with the
// side headings, the rows of a page, the drawn window, and the pages and
// paging driven through the frame loop by keys and button clicks.
#include "ui/journal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/input_keys.h"
#include "support/host/thrown_message.h"
#include "support/model/characters.h"
#include "support/ui/dialog_driver.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/journal_resources.h"
#include "support/ui/party_states.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::JournalResourceFile;
using test::padded;
using test::sameFrame;

// Expected heading lines of the two sides. A heading counts as a line of the page, so it adds to
// the line counts that paging works with.
const std::string kJournalHollin = padded("HOLLIN_OF_VORN_LINE", "[Hollin]");
const std::string kJournalUmbrane = padded("UMBRANE_OF_VORN_LINE", "[Umbrane]");

// Goes through the real parser rather than handing out the fixture's strings, so the page tests
// below also rely on vornJournalStrings accepting a well-formed resource.
std::vector<std::string> journalQuestTexts() {
    return vornJournalStrings(JournalResourceFile(false).bytes(), false, VornLanguage::english);
}

std::vector<std::string> journalAwardTexts() {
    return vornJournalStrings(JournalResourceFile(true).bytes(), true, VornLanguage::english);
}

// Pins the parser's limits from both sides: a full resource gives texts 0 to 183 for quests or 88
// texts for awards, and each damaged copy differs from a good one in one respect, so the message
// shows which check refused it.
TEST(Journal, resourceTextsMustBeCompleteTerminatedAndWellFormed) {
    EXPECT_EQ(journalQuestTexts().size(), 184U);
    EXPECT_EQ(journalQuestTexts()[183], "Note 183");
    EXPECT_EQ(journalAwardTexts().size(), 88U);

    // Pinned bytes: two texts, each ended by its zero.
    JournalResourceFile tiny(true);
    // The empty text adds no characters but still its own zero, so "A" and "" give three bytes. An
    // empty entry therefore keeps its place and does not shift the texts after it.
    tiny.texts = {"A", ""};
    EXPECT_EQ(tiny.bytes(), (std::vector<std::uint8_t>{'A', 0, 0}));

    // Returns the kind of the exception together with its message, so these checks also pin that
    // the refusal is an invalid argument and not another error with the same wording.
    const auto refused = [](const JournalResourceFile& file, bool awards) {
        return test::thrownWithKind([&] { vornJournalStrings(file.bytes(), awards, VornLanguage::english); });
    };
    JournalResourceFile short183(false);
    // One text fewer leaves 183, just under the 184 needed, while the data still ends in a zero.
    // The count is thus the one thing wrong.
    short183.texts.pop_back();
    EXPECT_EQ(refused(short183, false), "invalid argument: Incomplete journal text resource");
    JournalResourceFile short87(true);
    short87.texts.pop_back();
    EXPECT_EQ(refused(short87, true), "invalid argument: Incomplete journal text resource");
    // 88 texts are an award resource, not a quest resource.
    EXPECT_EQ(refused(JournalResourceFile(true), false), "invalid argument: Incomplete journal text resource");
    JournalResourceFile open(false);
    // All 184 texts are there and just the last zero is gone, which must be reported as
    // unterminated and not as incomplete.
    open.finalZero = false;
    EXPECT_EQ(refused(open, false), "invalid argument: Unterminated journal text resource");
    // Empty data has neither a closing zero nor enough texts. The message shows that termination
    // is tested before the count.
    EXPECT_EQ(test::thrownBy([] { vornJournalStrings({}, true, VornLanguage::english); }),
              "Unterminated journal text resource");
    JournalResourceFile broken(true);
    broken.breakControls(40);
    // Finding the phrase at position 0 makes this a test of how the message starts, so whatever
    // detail follows it may change freely.
    EXPECT_EQ(refused(broken, true).rfind("invalid argument: Unsupported or malformed English DOS UI module", 0), 0U);
}

// Feeds arbitrary bytes to the parser, which has two permitted outcomes: at least the required
// number of texts, or std::invalid_argument. An exception of another type leaves the loop and
// fails the test.
TEST(Journal, randomResourcesAreReadOrRefusedCleanly) {
    std::mt19937 random(44);  // fixed seed: the same bytes on every run
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes(random() % 600);
        // About a quarter of the bytes become zeros, so the longest buffer, 599 bytes, holds about
        // 150 texts. That is enough to reach the 88 awards in some rounds, while 184 quest texts
        // would need about 730 bytes and are practically always refused.
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
        for (const bool awards : {false, true}) {
            try {
                EXPECT_GE(vornJournalStrings(bytes, awards, VornLanguage::english).size(), awards ? 88U : 184U);
            } catch (const std::invalid_argument&) {
            }
        }
    }
}

// The snapshot is a plain copy that the page functions read later, so the test fixes how the
// party's indexes map to the snapshot's: items and quest flags keep their block position, while
// world flags move down by one.
TEST(Journal, snapshotCopiesItemsQuestFlagsAndNotes) {
    VornPartyState party;
    party.questItems.counts[84] = 2;
    party.questFlags.set(0);
    // The second side's flags start at byte 30 of the block, so flag 26 lands on 30 + 26 = 56, the
    // last byte the snapshot takes.
    party.questFlags.set(1, 26);  // block byte 56
    party.questFlags.set(1, 27);  // byte 57: past the snapshot
    VornQuestDisplay display = vornQuestDisplay(party);
    EXPECT_EQ(display.items[84], 2U);
    EXPECT_EQ(display.questFlags[0], 1);
    EXPECT_EQ(display.questFlags[56], 1);
    EXPECT_TRUE(display.firstQuest);
    // The party has no world flags yet. The snapshot must then give 127 zero notes instead of
    // failing.
    EXPECT_EQ(display.notes, (std::array<std::uint8_t, 127>{}));  // no auto notes

    // World flag n becomes note n - 1: flag 1 sets notes[0] and flag 127 sets notes[126]. Flag 0
    // has no slot, and comparing the whole array below would show it if it leaked into one.
    VornWorldFlags notes;
    notes.flags[0] = true;  // no text of its own
    notes.flags[1] = true;
    notes.flags[127] = true;
    party.worldFlags = notes;
    display = vornQuestDisplay(party);
    std::array<std::uint8_t, 127> expected{};
    expected[0] = 1;
    expected[126] = 1;
    EXPECT_EQ(display.notes, expected);
}

// One snapshot is extended step by step, and each page reads just its own part of it. The indexes
// sit on both edges of the split between the sides, so a split that is off by one moves a line
// under the wrong heading.
TEST(Journal, pageLinesListEachSideUnderItsHeading) {
    VornQuestDisplay display;
    // Items 0 to 34 belong to the first side and 35 onwards to the second. A counted item shows
    // its number and ends in "s" or, for a single one, in a full stop. Item 34 shows the bare name
    // although nine are held.
    display.items[0] = 1;
    display.items[17] = 3;  // counted, plural
    display.items[34] = 9;  // not counted
    display.items[35] = 1;
    display.items[80] = 1;  // counted, singular
    const std::string i17 = padded("QUEST_ITEM_NAMES", "I17", 17);
    const std::string i80 = padded("QUEST_ITEM_NAMES", "I80", 80);
    EXPECT_EQ(vornQuestLines(dialogDosText(), display, VornJournalPage::questItems, journalQuestTexts()),
              (std::vector<std::string>{kJournalHollin, padded("QUEST_ITEM_NAMES", "I0", 0), "3 " + i17 + "s",
                                        padded("QUEST_ITEM_NAMES", "I34", 34), kJournalUmbrane,
                                        padded("QUEST_ITEM_NAMES", "I35", 35), "1 " + i80 + "."}));

    // Flag n lists text n - 1, so flag 29 gives "Quest 28" as the last of the first side and flag
    // 30 gives "Quest 29" as the first of the second.
    display.questFlags[0] = 1;  // the first flag lists nothing
    display.questFlags[29] = 1;
    display.questFlags[30] = 1;
    display.questFlags[56] = 1;
    EXPECT_EQ(vornQuestLines(dialogDosText(), display, VornJournalPage::currentQuests, journalQuestTexts()),
              (std::vector<std::string>{kJournalHollin, "Quest 28", kJournalUmbrane, "Quest 29", "Quest 55"}));

    // Notes share the text list with the quests and start at text 56: note 72 gives 56 + 72 = 128,
    // which is also where the second side begins, and note 126 gives 182.
    display.notes[0] = 1;    // note 56
    display.notes[72] = 1;   // note 128
    display.notes[126] = 1;  // note 182
    EXPECT_EQ(vornQuestLines(dialogDosText(), display, VornJournalPage::autoNotes, journalQuestTexts()),
              (std::vector<std::string>{kJournalHollin, "Note 56", kJournalUmbrane, "Note 128", "Note 182"}));
    // With the second side's notes cleared its heading must vanish as well, because a heading
    // appears only when its side has a line to show.
    display.notes = {};
    display.notes[71] = 1;  // note 127, still the first side's
    EXPECT_EQ(vornQuestLines(dialogDosText(), display, VornJournalPage::autoNotes, journalQuestTexts()),
              (std::vector<std::string>{kJournalHollin, "Note 127"}));

    // Awards come from a character and not from the party snapshot, so this function refuses that
    // page and vornAwardLines builds it instead.
    EXPECT_EQ(test::thrownWithKind([&] {
                  vornQuestLines(dialogDosText(), display, VornJournalPage::awards, journalQuestTexts());
              }),
              "invalid argument: Awards is not a quest page");
    // Note 71 is still set from above, so the page asks for text 127 in a list of two. The lookup
    // must throw rather than read past the end.
    EXPECT_THROW(vornQuestLines(dialogDosText(), display, VornJournalPage::autoNotes, {"too", "few"}), std::out_of_range);
}

// Most awards print their text alone. Award 9 fills in its stored count and award 17 the member's
// race name, so those two depend on more than the award being set.
TEST(Journal, awardLinesFillTheCountAndTheRace) {
    VornCharacter member = test::plainCharacter();
    member.race = 2;
    member.awards[3] = 1;
    member.awards[9] = 4;
    member.awards[17] = 1;
    member.awards[87] = 1;
    member.awards[88] = 1;  // past the awards
    EXPECT_EQ(vornAwardLines(dialogDosText(), member, journalAwardTexts()),
              (std::vector<std::string>{"Award 3", "Award 9 x4", "Award 17 " + padded("RACE_NAMES", "R2", 2),
                                        "Award 87"}));
    // Award 17 is still set, so the race name is looked up again, now with an index beyond the
    // race names, and the range error must reach the caller.
    member.race = 7;
    EXPECT_THROW(vornAwardLines(dialogDosText(), member, journalAwardTexts()), std::out_of_range);
}

// Joins the rows with line feeds between them and none after the last, then pads the whole for the
// given template. Rows {"", "No quests", ""} give a line feed, the message and a line feed. The
// lead goes in front without a separator of its own.
std::string journalRows(const std::string& key, const std::vector<std::string>& rows, const std::string& lead = "") {
    std::string text = lead;
    for (std::size_t i = 0; i < rows.size(); ++i) text += rows[i] + (i + 1 < rows.size() ? "\x0A" : "");
    return padded(key, text);
}

// A page has a fixed number of rows, three for current quests and nine for the others, and short
// lists are filled up so the layout stays the same. The items page fills with a blank marker text,
// the others with empty rows.
TEST(Journal, pageRowsFillEmptyPagesAndBlankRows) {
    VornJournalUi ui;
    EXPECT_EQ(vornJournalText(dialogDosText(), ui, {}, nullptr), padded("NO_QUEST_ITEMS", "No items!"));
    const std::string blank = padded("QUEST_ITEM_BLANK", "-");
    EXPECT_EQ(vornJournalText(dialogDosText(), ui, {"a", "b"}, nullptr),
              journalRows("QUEST_ITEMS_DATA", {"a", "b", blank, blank, blank, blank, blank, blank, blank}));

    // The notice for an empty page takes the second row, with empty rows around it: one below it
    // here, and seven on the nine-row pages.
    ui.page = VornJournalPage::currentQuests;
    EXPECT_EQ(vornJournalText(dialogDosText(), ui, {}, nullptr),
              journalRows("CURRENT_QUESTS_DATA", {"", padded("NO_CURRENT_QUESTS", "No quests"), ""}));
    ui.first = 1;
    EXPECT_EQ(vornJournalText(dialogDosText(), ui, {"a", "b", "c", "d", "e"}, nullptr),
              journalRows("CURRENT_QUESTS_DATA", {"b", "c", "d"}));
    ui.page = VornJournalPage::autoNotes;
    ui.first = 0;
    EXPECT_EQ(vornJournalText(dialogDosText(), ui, {}, nullptr),
              journalRows("AUTO_NOTES_DATA", {"", padded("NO_AUTO_NOTES", "No notes"), "", "", "", "", "", "", ""}));

    // The page's heading names the member and the class, so a null member is refused even when
    // there are no award lines.
    ui.page = VornJournalPage::awards;
    EXPECT_EQ(test::thrownWithKind([&] { vornJournalText(dialogDosText(), ui, {}, nullptr); }),
              "invalid argument: Awards requires a member");
    VornCharacter member = test::plainCharacter();
    // In the expected heading the byte F6 is preceded by two 1F bytes while the ASCII letters pass
    // unchanged. The heading ends with its own line feed, which is why it is passed as the lead
    // and not as a row.
    member.name = std::string("Bj\xF6rn");
    member.characterClass = 8;
    EXPECT_EQ(vornJournalText(dialogDosText(), ui, {}, &member),
              journalRows("AWARDS_FOR", {"", padded("NO_AWARDS", "No awards"), "", "", "", "", "", "", ""},
                          std::string("Bj\x1F\x1F\xF6rn the ") + padded("CLASS_NAMES", "Druid", 8) + "\x02\x0A"));
}

// The journal as drawn: toolbar, contents and the page's buttons.
IndexedFrame journalExpected(const VornJournalUi& ui, const std::vector<std::string>& lines,
                             const VornCharacter* member) {
    // The awards journal has its own toolbar text, button pictures and button count, so this
    // choice steers each step below.
    const bool awards = ui.page == VornJournalPage::awards;
    const VornTextRenderer renderer(dialogFont());
    IndexedFrame out =
        renderer
            .render(dialogBaseFrame(),
                    awards ? padded("AWARDS_TEXT", "Awards bar") : padded("QUESTS_DIALOG_TEXT", "Items Quests Notes"),
                    test::dialogWindowOptions(0, 101, 320, 146))
            .frames.at(0);
    // Drawn after the toolbar because the two windows overlap between y 101 and 108, where the
    // contents must win. The text comes from vornJournalText, which has its own test, so a
    // mismatch here points to the layout.
    out = renderer.render(out, vornJournalText(dialogDosText(), ui, lines, member),
                          test::dialogWindowOptions(0, 0, 320, 108, true, true))
              .frames.at(0);
    const int xs[6] = {12, 80, 148, 216, 250, 284};
    // Awards use the last three positions with frames counted from 0 again: k = 5 paints frame 2 *
    // (5 - 3) = 4 at x 284. The quest journal paints frames 0 to 10 in steps of two.
    for (unsigned k = awards ? 3 : 0; k < 6; ++k) {
        test::paintDialogBlock(out, awards ? "award.icn" : "quest.icn", awards ? 2 * (k - 3) : 2 * k, xs[k], 109);
    }
    return out;
}

// Numbered lines differ from each other, so a page that starts at the wrong line gives a different
// picture.
std::vector<std::string> journalNumbered(std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < count; ++n) lines.push_back("Line " + std::to_string(n));
    return lines;
}

TEST(Journal, drawnWindowHasToolbarContentsAndButtons) {
    const std::vector<std::string> lines = journalNumbered(12);
    const VornJournalUi quests{VornJournalPage::autoNotes, 2};
    EXPECT_TRUE(sameFrame(drawVornJournal(dialogDosText(), dialogBaseFrame(), dialogFont(), quests, lines,
                                          test::dialogBlocks(), nullptr),
                          journalExpected(quests, lines, nullptr)));
    const VornCharacter member = test::plainCharacter();
    const VornJournalUi awards{VornJournalPage::awards, 0};
    EXPECT_TRUE(sameFrame(drawVornJournal(dialogDosText(), dialogBaseFrame(), dialogFont(), awards, lines,
                                          test::dialogBlocks(), &member),
                          journalExpected(awards, lines, &member)));

    // A single line of 600 characters wraps past the contents window. Drawing must fail with a
    // runtime error rather than cut the text off.
    std::string wide;
    for (int k = 0; k < 120; ++k) wide += "word ";
    EXPECT_EQ(test::thrownWithKind([&] {
                  drawVornJournal(dialogDosText(), dialogBaseFrame(), dialogFont(), {}, {wide}, {}, nullptr);
              }),
              "runtime error: Journal contents overflow");
}

// Each button's box starts where its picture is drawn and is 24 by 20 pixels, and the button
// stands for a key. Page and Home/End keys have no button, so the quest journal knows ten keys but
// has six boxes.
TEST(Journal, buttonsAndKeysOfBothJournals) {
    const DialogInput quests = vornJournalInput(false);
    EXPECT_STREQ(quests.name, "QUESTS");
    ASSERT_EQ(quests.hits.size(), 6U);
    EXPECT_EQ(quests.hits[1], (DialogHit{80, 109, 104, 129, 'q', InputButton{"quest.icn", 2, 80, 109}}));
    EXPECT_EQ(quests.keys, (std::vector<std::uint32_t>{'i', 'q', 'a', InputKey::Up, InputKey::Down, InputKey::Escape,
                                                        InputKey::PageUp, InputKey::PageDown, InputKey::Home,
                                                        InputKey::End}));
    const DialogInput awards = vornJournalInput(true);
    ASSERT_EQ(awards.hits.size(), 3U);
    EXPECT_EQ(awards.hits[2], (DialogHit{284, 109, 308, 129, InputKey::Escape, InputButton{"award.icn", 4, 284, 109}}));
    // No page letters or jump keys here, so input for them is turned away before it reaches the
    // journal state.
    EXPECT_EQ(awards.keys, (std::vector<std::uint32_t>{InputKey::Up, InputKey::Down, InputKey::Escape}));
}

// The journal as a player meets it: the pages of a party's quest data, paged
// with keys and the buttons; lines per page as the controller builds them.
struct JournalScreen {
    VornJournalUi ui;
    VornQuestDisplay display;
    std::vector<std::string> texts = journalQuestTexts();
    VornCharacter member = test::plainCharacter();

    // The awards page gets twenty made-up lines instead of the member's own awards, so there is
    // enough to scroll. The other pages are built afresh from the snapshot on each call.
    std::vector<std::string> lines() const {
        if (ui.page == VornJournalPage::awards) return journalNumbered(20);
        return vornQuestLines(dialogDosText(), display, ui.page, texts);
    }
    // The member is passed on quest pages too. The expected frames there are built with a null
    // member, so the comparison also shows that those pages ignore it.
    IndexedFrame frame() const {
        return drawVornJournal(dialogDosText(), dialogBaseFrame(), dialogFont(), ui, lines(), test::dialogBlocks(), &member);
    }

    // Both callbacks hold this object's address, so a JournalScreen must stay where it was built;
    // a copy's driver would still change the original. The layout is chosen from the current page,
    // so it follows a page change.
    test::DialogDriver driver{[this] { return vornJournalInput(ui.page == VornJournalPage::awards); },
                              [this](const InputAction& action) {
                                  // The line count belongs to the page shown before the key takes
                                  // effect, while the frame returned next is built from the new
                                  // page. An action other than a key makes std::get throw.
                                  ui.key(std::get<DialogKeyAction>(action).key, lines().size());
                                  return frame();
                              }};
};

// Follows the first visible line through a series of inputs, each starting from where the last one
// left it, so the order of the steps matters.
TEST(Journal, pagesAndPagingByKeyAndButton) {
    JournalScreen screen;
    screen.display.items[2] = 1;
    // Nineteen quests and their heading: 20 quest lines.
    for (std::size_t n = 1; n <= 19; ++n) screen.display.questFlags[n] = 1;
    for (std::size_t n = 1; n <= 12; ++n) screen.display.notes[n] = 1;

    EXPECT_TRUE(screen.driver.key('q'));
    EXPECT_EQ(screen.ui.page, VornJournalPage::currentQuests);
    ASSERT_EQ(screen.lines().size(), 20U);
    // End goes to the last line, 20 - 1 = 19, and leaves the page with a single filled row. PageUp
    // and PageDown then move by three, the rows of this page: 19 to 16, and after one Up from 15
    // to 18.
    EXPECT_TRUE(screen.driver.key(InputKey::End));
    EXPECT_EQ(screen.ui.first, 19U);
    EXPECT_TRUE(screen.driver.key(InputKey::PageUp));
    EXPECT_EQ(screen.ui.first, 16U);
    EXPECT_TRUE(screen.driver.click(220, 115));  // Up
    EXPECT_EQ(screen.ui.first, 15U);
    EXPECT_TRUE(screen.driver.key(InputKey::PageDown));
    EXPECT_EQ(screen.ui.first, 18U);
    EXPECT_TRUE(screen.driver.key(InputKey::Home));
    EXPECT_EQ(screen.ui.first, 0U);
    EXPECT_TRUE(sameFrame(screen.driver.shown, journalExpected(screen.ui, screen.lines(), nullptr)));

    EXPECT_TRUE(screen.driver.click(150, 120));  // 'a'
    EXPECT_EQ(screen.ui.page, VornJournalPage::autoNotes);
    EXPECT_TRUE(screen.driver.click(255, 128));  // Down
    EXPECT_EQ(screen.ui.first, 1U);
    EXPECT_TRUE(sameFrame(screen.driver.shown, journalExpected(screen.ui, screen.lines(), nullptr)));
    EXPECT_TRUE(screen.driver.key('i'));
    EXPECT_EQ(screen.ui, (VornJournalUi{VornJournalPage::questItems, 0}));
    // The click is on the exact top left corner of the box, which belongs to the button.
    EXPECT_TRUE(screen.driver.click(12, 109));  // 'i' again
    EXPECT_TRUE(screen.driver.click(300, 110));  // Esc
    // A button click arrives as the same action as the key it stands for, so the code behind it
    // needs no separate click handling.
    EXPECT_EQ(screen.driver.delivered.back(), InputAction(DialogKeyAction{InputKey::Escape}));

    // The awards journal only scrolls: End and the page letters do nothing,
    // and Down stops where the last nine of 20 lines show.
    screen.ui = {VornJournalPage::awards, 0};
    EXPECT_FALSE(screen.driver.key(InputKey::End));  // not one of its keys
    EXPECT_FALSE(screen.driver.key('a'));
    // Calls the state directly, past the driver that has just refused these keys, to show that the
    // state itself ignores them on the awards page too.
    screen.ui.key('a', 20);
    screen.ui.key(InputKey::End, 20);
    EXPECT_EQ(screen.ui, (VornJournalUi{VornJournalPage::awards, 0}));
    // The limit is 20 - 9 = 11, so the last three presses move nothing, yet the driver still
    // accepts them because Down is one of the layout's keys.
    for (int k = 0; k < 14; ++k) EXPECT_TRUE(screen.driver.key(InputKey::Down));
    EXPECT_EQ(screen.ui.first, 11U);
    // One Up must move at once from 11 to 10. Had the extra presses been counted, it would give
    // 13.
    EXPECT_TRUE(screen.driver.click(218, 111));  // Up
    EXPECT_EQ(screen.ui.first, 10U);
    EXPECT_TRUE(sameFrame(screen.driver.shown, journalExpected(screen.ui, screen.lines(), &screen.member)));
}

}  // namespace
}  // namespace kestrin
