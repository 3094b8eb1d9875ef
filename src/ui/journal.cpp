// The journal's snapshot, resource texts, page lines, rows, buttons and
// drawing.
#include "ui/journal.h"

#include <stdexcept>

#include "data/party_prefixes.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

// Turns the party's quest data and one member's awards into lines of text and draws them as a
// scrolling page with buttons. Data runs one way: the snapshot and the parsed texts feed the line
// builders, the lines and the scroll position make the page text, and that text fills the contents
// window. Nothing is kept between calls, so the caller holds both the lines and the VornJournalUi.
// Side headings are ordinary lines here, so they take up rows and count when the page scrolls.
constexpr std::size_t kQuestTexts = 184;
constexpr std::size_t kAwardTexts = 88;
constexpr std::size_t kAwards = 88;

// Appends each side's heading before that side's first listed entry.
class SideLines {
public:
    SideLines(const VornDosText& dosText) : dosText_(dosText) {}

    // `second` also indexes headed_, false being 0 and true 1. Each heading is written once, so
    // callers must add all entries of one side before those of the other.
    void add(bool second, std::string line) {
        if (!headed_[second]) {
            lines.emplace_back(dosText_.scalar(second ? "UMBRANE_OF_VORN_LINE" : "HOLLIN_OF_VORN_LINE"));
            headed_[second] = true;
        }
        lines.push_back(std::move(line));
    }

    std::vector<std::string> lines;

private:
    const VornDosText& dosText_;
    bool headed_[2] = {false, false};
};

// The item numbers whose line shows a count; the others are listed by name alone, however many the
// party holds.
bool countedItem(std::size_t n) { return n == 17 || n == 26 || (n >= 79 && n <= 84); }

IndexedFrame journalWindow(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                           const VornTextRect& windowBox, const VornTextRect& textBox, bool pageAtBottom,
                           const char* overflow) {
    const VornTextRenderOptions options =
        vornWindowOptions(windowBox, textBox, true, false, pageAtBottom, VornFontSize::size0);
    // The render result is a temporary, so its first picture is moved out rather than copied.
    return std::move(vornRenderOnePage(frame, font, text, options, overflow).frames.front());
}

}  // namespace

VornQuestDisplay vornQuestDisplay(const VornPartyState& party) {
    VornQuestDisplay display;
    for (std::size_t n = 0; n < display.items.size(); ++n) display.items[n] = party.questItems.counts[n];
    for (std::size_t n = 0; n < display.questFlags.size(); ++n) display.questFlags[n] = party.questFlags.flags[n] ? 1 : 0;
    // Without world flags the notes keep their initial zeros, and the auto notes page then has no
    // lines.
    if (party.worldFlags.has_value()) {
        const VornWorldFlags& notes = *party.worldFlags;
        // Flag 0 is skipped: notes[0] holds flag 1 and notes[126] holds flag 127.
        for (std::size_t n = 0; n < display.notes.size(); ++n) display.notes[n] = notes.flags[n + 1] ? 1 : 0;
    }
    display.firstQuest = party.questFlags.isSet(0);
    return display;
}

std::vector<std::string> vornJournalStrings(const std::vector<std::uint8_t>& bytes, bool awards,
                                            VornLanguage language) {
    // back() needs a non-empty vector, so emptiness has to be tested first.
    if (bytes.empty() || bytes.back() != 0) throw std::invalid_argument("Unterminated journal text resource");
    std::vector<std::string> texts = VornEventTextFormat::parse(bytes);
    // Only a shortage is refused. Extra texts are accepted, but they too must pass the control
    // check below.
    if (texts.size() < (awards ? kAwardTexts : kQuestTexts)) {
        throw std::invalid_argument("Incomplete journal text resource");
    }
    for (const std::string& text : texts) VornDosText::validateControls(text, language);
    return texts;
}

std::vector<std::string> vornQuestLines(const VornDosText& dosText, const VornQuestDisplay& display,
                                        VornJournalPage page, const std::vector<std::string>& texts) {
    SideLines out(dosText);
    switch (page) {
    case VornJournalPage::questItems:
        for (std::size_t n = 0; n < display.items.size(); ++n) {
            const std::uint32_t count = display.items[n];
            if (count == 0) continue;
            std::string name = vornDosEntry(dosText, "QUEST_ITEM_NAMES", n);
            if (countedItem(n)) {
                // The suffix text holds the singular character first and the plural one second: a
                // count of 1 takes index 0, a count of 3 takes index 1. at() throws if the text is
                // too short.
                const std::string suffix = dosText.characters("QUEST_ITEM_SUFFIX");
                name = vornDialogFormat(dosText.scalar("QUEST_ITEM_COUNT"),
                                        {std::to_string(count), name, std::string(1, suffix.at(count > 1 ? 1 : 0))});
            }
            // Items 0 to 34 go under the first side, 35 to 84 under the second.
            out.add(n >= 35, std::move(name));
        }
        break;
    case VornJournalPage::currentQuests:
        // Text n depends on quest flag n + 1: text 0 on flag 1, text 55 on flag 56, the last in
        // the array. The second side starts at text 29.
        for (std::size_t n = 0; n <= 55; ++n) {
            if (display.questFlags[n + 1] != 0) out.add(n >= 29, texts.at(n));
        }
        break;
    case VornJournalPage::autoNotes:
        // The notes follow the quests in the same text list, so the index is shifted back by 56:
        // text 56 reads notes[0] and text 182 reads notes[126]. The second side starts at text
        // 128.
        for (std::size_t n = 56; n <= 182; ++n) {
            if (display.notes[n - 56] != 0) out.add(n >= 128, texts.at(n));
        }
        break;
    default: throw std::invalid_argument("Awards is not a quest page");
    }
    // `lines` is a member of a local object, so a plain return would copy it.
    return std::move(out.lines);
}

std::vector<std::string> vornAwardLines(const VornDosText& dosText, const VornCharacter& member,
                                        const std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < kAwards; ++n) {
        const std::uint8_t count = member.awards[n];
        if (count == 0) continue;
        // Text 9 is a template filled with the count and text 17 one filled with the member's race
        // name. The others are used as they stand, whatever the count.
        if (n == 9) {
            lines.push_back(vornDialogFormat(texts.at(n), {std::to_string(count)}));
        } else if (n == 17) {
            lines.push_back(vornDialogFormat(texts.at(n), {vornDosEntry(dosText, "RACE_NAMES", member.race.get())}));
        } else {
            lines.push_back(texts.at(n));
        }
    }
    return lines;
}

std::string vornJournalText(const VornDosText& dosText, const VornJournalUi& ui,
                            const std::vector<std::string>& lines, const VornCharacter* member) {
    static constexpr std::array<const char*, 4> kTemplates{"QUEST_ITEMS_DATA", "CURRENT_QUESTS_DATA",
                                                           "AUTO_NOTES_DATA", "AWARDS_FOR"};
    static constexpr std::array<const char*, 4> kNothing{"NO_QUEST_ITEMS", "NO_CURRENT_QUESTS", "NO_AUTO_NOTES",
                                                         "NO_AWARDS"};
    const auto page = static_cast<std::size_t>(ui.page);
    // at() throws for a page number outside the four, which also keeps the unchecked
    // kNothing[page] below in range.
    const char* const templ = kTemplates.at(page);
    const std::size_t rows = ui.page == VornJournalPage::currentQuests ? 3 : 9;
    std::vector<std::string> arguments;
    if (ui.page == VornJournalPage::awards) {
        if (member == nullptr) throw std::invalid_argument("Awards requires a member");
        // Name and class go in ahead of the rows, so on the awards page the nine rows are
        // arguments 2 to 10, counting from 0.
        arguments.push_back(vornLiteralText(member->name.get()));
        arguments.push_back(vornDosEntry(dosText, "CLASS_NAMES", member->characterClass.get()));
    }
    // An empty item list replaces the whole page text, while the other pages put their message
    // into the second row of their template.
    if (ui.page == VornJournalPage::questItems && lines.empty()) return std::string(dosText.scalar(kNothing[0]));
    for (std::size_t i = 0; i < rows; ++i) {
        if (ui.first < lines.size() && i < lines.size() - ui.first) {
            arguments.push_back(lines[ui.first + i]);
        } else if (lines.empty()) {
            arguments.push_back(i == 1 ? std::string(dosText.scalar(kNothing[page])) : "");
        } else {
            arguments.push_back(ui.page == VornJournalPage::questItems ? std::string(dosText.scalar("QUEST_ITEM_BLANK"))
                                                                       : "");
        }
    }
    return vornDialogFormat(dosText.scalar(templ), arguments);
}

DialogInput vornJournalInput(bool awards) {
    DialogInput input;
    input.name = "QUESTS";
    const auto add = [&](int x, unsigned key, const char* icon, unsigned frame) {
        button(input, x, 109, x + 24, 129, key, icon, frame);
    };
    if (awards) {
        add(216, InputKey::Up, "award.icn", 0);
        add(250, InputKey::Down, "award.icn", 2);
        add(284, InputKey::Escape, "award.icn", 4);
        return input;
    }
    add(12, 'i', "quest.icn", 0);
    add(80, 'q', "quest.icn", 2);
    add(148, 'a', "quest.icn", 4);
    add(216, InputKey::Up, "quest.icn", 6);
    add(250, InputKey::Down, "quest.icn", 8);
    add(284, InputKey::Escape, "quest.icn", 10);
    // These keys have no button of their own; the awards input has already been returned without
    // them.
    for (std::uint32_t key : {InputKey::PageUp, InputKey::PageDown, InputKey::Home, InputKey::End}) {
        input.keys.push_back(key);
    }
    return input;
}

IndexedFrame drawVornJournal(const VornDosText& dosText, const IndexedFrame& frame, const VornFontFormat& font,
                             const VornJournalUi& ui, const std::vector<std::string>& lines,
                             const SpriteCallback& drawSprite, const VornCharacter* member) {
    const bool awards = ui.page == VornJournalPage::awards;
    // The contents window is rendered onto the toolbar's result, and the buttons are drawn last so
    // that neither window covers them.
    const IndexedFrame toolbar =
        journalWindow(frame, font, std::string(dosText.scalar(awards ? "AWARDS_TEXT" : "QUESTS_DIALOG_TEXT")),
                      vornTextBox(0, 101, 320, 146), vornTextBox(8, 109, 312, 138), false, "Journal toolbar overflow");
    IndexedFrame out = journalWindow(toolbar, font, vornJournalText(dosText, ui, lines, member),
                                     vornTextBox(0, 0, 320, 108), vornTextBox(8, 8, 312, 100), true,
                                     "Journal contents overflow");
    drawLayoutSprites(out, vornJournalInput(awards), drawSprite);
    return out;
}

}  // namespace kestrin
