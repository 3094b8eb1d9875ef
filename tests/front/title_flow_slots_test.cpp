// The title flow's slot choosers, the overwrite question, the save-name entry,
// the difficulty choice and the answers to a failed first save.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "saves/save_failure.h"
#include "title_flow_rig.h"

namespace kestrin {
namespace {

using test::TitleFlowHost;
using test::TitleFlowRig;
using Screen = VornTitleFlow::Screen;
using Kind = VornSessionEntry::Kind;
using Slot = VornSaveFile::Slot;

// Chooser buttons: slot n is the key 'c' + n, Escape is 'm', choose is 'p'.
constexpr std::uint32_t slotsKey(std::uint32_t slot) { return 'c' + slot; }

// Slots 3 ready, 5 failed, 7 older; the others empty.
TitleFlowRig slotsRig() {
    TitleFlowRig rig;
    rig.slots[3] = test::titleReadySlot("Ann");
    rig.slots[5] = test::titleBadSlot(Slot::Failed, "Save belongs to different game data");
    rig.slots[7] = test::titleBadSlot(Slot::Older, "Save from an older build");
    return rig;
}

// A title flow on the chooser `menuKey` opens ('n' new game, 'l' load).
TitleFlowHost slotsHost(TitleFlowRig& rig, char menuKey) {
    // The key 'x' only leaves the title, which any key does, and `menuKey` is then read by the
    // menu. The rig's slots must be filled before this call, because the services taken here feed
    // the listing that the chooser shows.
    TitleFlowHost host(rig.services());
    host.key('x');
    host.key(std::uint32_t(menuKey));
    return host;
}

// Each row starts on a freshly opened chooser, plays its keys one by one and checks where the flow
// ends. The letters change meaning with the screen: 'n' opens the new game chooser from the menu
// but means No on the overwrite question.
TEST(TitleFlowSlots, chooserKeys) {
    struct Case {
        const char* label;
        char menuKey;
        std::vector<std::uint32_t> keys;
        // The screen expected after the last key of the row, not after each key.
        Screen screen;
        // The slot still selected at the end. Leaving for the menu drops the selection, while No
        // or Escape on the overwrite question keeps it, so the player returns to the chooser with
        // slot 3 still marked.
        std::optional<std::uint32_t> selected;
    };
    // Slot 3 is 'c' + 3 = 'f' and slot 9 is 'l', the last letter before 'm', which cancels. Enter
    // on an empty slot goes straight to the name for a new game and does nothing for a load. An
    // older save is replaced after the same question as a ready one, but loading it gives a
    // notice.
    const Case cases[] = {
        {"escape", 'n', {27}, Screen::Menu, std::nullopt},
        {"cancel button", 'n', {'m'}, Screen::Menu, std::nullopt},
        {"select", 'n', {slotsKey(3)}, Screen::NewGameSlots, 3},
        {"select again", 'n', {slotsKey(3), slotsKey(9)}, Screen::NewGameSlots, 9},
        {"enter without a selection", 'n', {13}, Screen::NewGameSlots, std::nullopt},
        {"empty slot", 'n', {slotsKey(0), 13}, Screen::NameEntry, 0},
        {"choose button", 'n', {slotsKey(0), 'p'}, Screen::NameEntry, 0},
        {"occupied slot", 'n', {slotsKey(3), 13}, Screen::Overwrite, 3},
        {"older slot", 'n', {slotsKey(7), 13}, Screen::Overwrite, 7},
        {"overwrite yes", 'n', {slotsKey(3), 13, 'y'}, Screen::NameEntry, 3},
        {"overwrite no", 'n', {slotsKey(3), 13, 'n'}, Screen::NewGameSlots, 3},
        {"overwrite escape", 'n', {slotsKey(3), 13, 27}, Screen::NewGameSlots, 3},
        {"overwrite other key", 'n', {slotsKey(3), 13, 'q'}, Screen::Overwrite, 3},
        {"load older", 'l', {slotsKey(7), 13}, Screen::Notice, 7},
        {"load empty", 'l', {slotsKey(1), 13}, Screen::LoadSlots, 1},
        {"unknown key", 'l', {'z'}, Screen::LoadSlots, std::nullopt},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig = slotsRig();
        TitleFlowHost host = slotsHost(rig, c.menuKey);
        // The text is planted after the chooser has opened, since opening it clears the name too.
        // Finding it empty on the overwrite or name screen therefore proves that acting on the
        // slot cleared it.
        host.flow->nameInput.text = "Old";
        for (std::uint32_t k : c.keys) host.key(k);
        EXPECT_EQ(host.flow->screen, c.screen) << c.label;
        EXPECT_EQ(host.flow->selectedSlot, c.selected) << c.label;
        // No row gets as far as a start: a new game still needs its name and difficulty, and the
        // one load that would succeed, slot 3, has a test of its own.
        EXPECT_FALSE(host.flow->pendingEntry) << c.label;
        if (c.screen == Screen::NameEntry || c.screen == Screen::Overwrite) {
            EXPECT_EQ(host.flow->nameInput.text, "") << c.label;
        }
        // The notice carries the slot's own message. It must have come from Enter and not from the
        // selection: a notice closes on any key, so one raised by the slot key would have been
        // gone after the Enter.
        if (c.screen == Screen::Notice) {
            EXPECT_EQ(host.flow->noticeText, "Save from an older build");
            EXPECT_EQ(host.flow->noticeReturn, Screen::LoadSlots);
        }
    }
}

TEST(TitleFlowSlots, enterWithNothingToDoAnswersTheUnchangedFrame) {
    TitleFlowRig rig = slotsRig();
    TitleFlowHost host = slotsHost(rig, 'l');
    // Slot 1 is empty, so Enter has nothing to load. The token is taken after the selection, so
    // that only what Enter does can change it.
    host.key(slotsKey(1));
    const VornTitleFlow::FrameToken before = host.flow->token();
    const std::optional<IndexedFrame> answer = host.key(13);
    // An answer is still given, so the key counts as handled, but it holds the very frame already
    // shown. Tokens compare by identity, so a redrawn canvas with equal pixels would fail here.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sealed, before);
    EXPECT_EQ(host.flow->token(), before);
}

TEST(TitleFlowSlots, aFailedSlotShowsItsMessageOnSelectionAndAgainOnEnter) {
    TitleFlowRig rig = slotsRig();
    TitleFlowHost host = slotsHost(rig, 'l');
    VornTitleFlow& flow = *host.flow;
    // A failed slot speaks up as soon as it is selected, unlike an older one, which waits for
    // Enter. The selection is made all the same, and stays behind the notice.
    host.key(slotsKey(5));
    EXPECT_EQ(flow.selectedSlot, 5u);
    EXPECT_EQ(flow.screen, Screen::Notice);
    EXPECT_EQ(flow.noticeText, "Save belongs to different game data");
    EXPECT_EQ(flow.noticeReturn, Screen::LoadSlots);
    host.key('x');
    EXPECT_EQ(flow.screen, Screen::LoadSlots);
    // No slot key is pressed again. Enter works on the selection that outlived the notice, so
    // closing a notice must not clear `selectedSlot`.
    host.key(13);
    EXPECT_EQ(flow.screen, Screen::Notice);
    EXPECT_EQ(flow.noticeText, "Save belongs to different game data");
    EXPECT_FALSE(flow.pendingEntry);
}

TEST(TitleFlowSlots, loadingAReadySlotLeavesItsEntryAndRefusesFurtherInput) {
    TitleFlowRig rig = slotsRig();
    TitleFlowHost host = slotsHost(rig, 'l');
    VornTitleFlow& flow = *host.flow;
    // Slot 3 is ready, so selecting it raises no notice and the following Enter is enough to leave
    // an entry for the owner of the flow to pick up.
    host.key(slotsKey(3));
    const VornTitleFlow::FrameToken before = flow.token();
    const std::optional<IndexedFrame> answer = host.key(13);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sealed, before);  // the current canvas, not re-rendered
    ASSERT_TRUE(flow.pendingEntry);
    const VornSessionEntry& entry = *flow.pendingEntry;
    EXPECT_EQ(entry.kind, Kind::LoadSlot);
    EXPECT_EQ(entry.slot, 3u);
    EXPECT_EQ(entry.savePath, std::filesystem::path("/saves/slot3"));
    EXPECT_EQ(entry.name, "Ann");
    ASSERT_TRUE(entry.snapshot);
    // The snapshot must equal the listed one in value yet live at another address. The entry thus
    // has a copy of its own, which stays valid when the chooser's `slotStates` are read again.
    EXPECT_EQ(*entry.snapshot, *rig.slots[3].snapshot);
    EXPECT_NE(entry.snapshot.get(), &*flow.slotStates[3].snapshot);
    // A pending entry shuts the input gate, so even Escape gets no answer and cannot take the
    // player back while the load is being started.
    EXPECT_FALSE(host.key(27));
    EXPECT_EQ(flow.screen, Screen::LoadSlots);
}

TEST(TitleFlowNameEntry, typedTextRules) {
    struct Case {
        const char* label;
        // Each string is one text action, and the split matters: length and refused characters are
        // judged per action, while the limit of 20 bytes holds for the whole name.
        std::vector<std::string> typed;
        std::string name;
        VornLanguage font = VornLanguage::english;
    };
    // One text longer than 20 bytes is refused whole, but a shorter one that overflows the name is
    // cut: after the 10 bytes "abcdefghij", only A to J of the 15 that follow fit. One bad byte
    // refuses its whole text, so "a\x7F" adds nothing, not even the 'a'. Byte 200 depends on the
    // font, byte 127 is refused with both.
    const Case cases[] = {
        {"leading spaces skipped", {" ", " ", "A", "b"}, "Ab"},
        {"leading spaces of one text", {"  Ab c"}, "Ab c"},
        {"spaces inside kept", {"A", " ", "b"}, "A b"},
        {"21 bytes at once", {std::string(21, 'x')}, ""},
        {"20 bytes at once", {std::string(20, 'x')}, std::string(20, 'x')},
        {"cut at 20", {"abcdefghij", "ABCDEFGHIJKLMNO"}, "abcdefghijABCDEFGHIJ"},
        {"a full name", {std::string(20, 'x'), "y", "z"}, std::string(20, 'x')},
        {"control byte", {"a", "b\x1F"}, "a"},
        {"byte 127", {"a\x7F"}, ""},
        {"byte 127 alone", {"a", "\x7F"}, "a"},
        {"byte 127 with a Russian font", {"\x7F"}, "", VornLanguage::russian},
        {"byte 200", {"\xC8"}, ""},
        {"byte 200 with a Russian font", {"\xC8"}, "\xC8", VornLanguage::russian},
        {"letters the font lacks, then one it has", {"Z", "o", "\xC3\xAB", "\xC3\xAB", "e"}, "Zoe"},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        // The language has to be set before `slotsHost`, which asks the rig for the services the
        // flow is built on.
        rig.fontLanguage = c.font;
        TitleFlowHost host = slotsHost(rig, 'n');
        // The rig has no saves here, so Enter on slot 0 reaches the name screen without an
        // overwrite question.
        host.key(slotsKey(0));
        host.key(13);
        ASSERT_EQ(host.flow->screen, Screen::NameEntry) << c.label;
        for (const std::string& text : c.typed) {
            // The state is noted before each text, because whether an answer is due depends on
            // what this one text changed: the name itself, or the refusal's sign going from hidden
            // to shown.
            const std::uint32_t phase = host.flow->nameInput.phase;
            const std::string before = host.flow->nameInput.text;
            const bool signShown = host.flow->nameInput.refused;
            // Text taken answers a frame with the cursor restarted, and so
            // does a refused character, once, for the refusal's sign; more
            // refused text changes nothing on screen and answers none, so
            // that a burst of it needs no picture per key.
            const bool answered = host.type(text).has_value();
            const bool taken = host.flow->nameInput.text != before;
            const bool newSign = !signShown && host.flow->nameInput.refused;
            EXPECT_EQ(answered, taken || newSign) << c.label << ": " << text;
            // An answered text moves the phase back by one, from 5 to 4 for example, and from 0
            // round to 5. The zero case needs its own branch because the phase is unsigned and 0 -
            // 1 would be a huge number. Without an answer the phase stands still.
            EXPECT_EQ(host.flow->nameInput.phase, answered ? (phase == 0 ? 5 : phase - 1) : phase) << c.label;
        }
        EXPECT_EQ(host.flow->nameInput.text, c.name) << c.label;
    }
}

TEST(TitleFlowNameEntry, aGlyphTheFontCannotAdvanceIsRefused) {
    TitleFlowRig rig;
    // A glyph with no width is treated like one the font lacks. The width is cleared before the
    // host is built, and "aqb" is then refused whole because of its 'q', while "ab" shows that the
    // other two letters are fine.
    rig.fnt.advances[0]['q'] = 0;
    TitleFlowHost host = slotsHost(rig, 'n');
    host.keys("c\r");
    host.type("aqb");
    EXPECT_EQ(host.flow->nameInput.text, "");
    host.type("ab");
    EXPECT_EQ(host.flow->nameInput.text, "ab");
}

TEST(TitleFlowNameEntry, keys) {
    struct Case {
        const char* label;
        std::string name;
        InputAction action;
        bool answered;
        Screen screen;
        std::string after;
    };
    // Every key gets an answer here, even one that changes nothing, while a click gets none. Enter
    // moves on only with a name present. Escape and cancel go back to the chooser and leave the
    // typed name in place.
    const Case cases[] = {
        {"backspace", "Ann", DialogKeyAction{8}, true, Screen::NameEntry, "An"},
        {"backspace on empty", "", DialogKeyAction{8}, true, Screen::NameEntry, ""},
        {"enter", "Ann", DialogKeyAction{13}, true, Screen::Difficulty, "Ann"},
        {"enter on empty", "", DialogKeyAction{13}, true, Screen::NameEntry, ""},
        {"other key", "Ann", DialogKeyAction{'z'}, true, Screen::NameEntry, "Ann"},
        {"escape", "Ann", DialogKeyAction{27}, true, Screen::NewGameSlots, "Ann"},
        {"cancel", "Ann", CancelInteractionAction{}, true, Screen::NewGameSlots, "Ann"},
        {"click", "Ann", AcknowledgeAction{}, false, Screen::NameEntry, "Ann"},
    };
    for (const Case& c : cases) {
        TitleFlowRig rig;
        TitleFlowHost host = slotsHost(rig, 'n');
        host.keys("c\r");
        VornTitleFlow& flow = *host.flow;
        // The name and cursor are set directly, so each row starts from the same point whatever
        // reaching the screen did to them. Phase 2 leaves room for a plain step down to 1, without
        // the wrap at 0.
        flow.nameInput.text = c.name;
        flow.nameInput.phase = 2;
        flow.nameInput.armed = true;
        EXPECT_EQ(host.act(c.action).has_value(), c.answered) << c.label;
        EXPECT_EQ(flow.screen, c.screen) << c.label;
        EXPECT_EQ(flow.nameInput.text, c.after) << c.label;
        // The cursor is checked only where the player stays on the name screen and got an answer.
        // The click row and the rows that leave the screen are left out.
        if (c.screen == Screen::NameEntry && c.answered) {
            EXPECT_EQ(flow.nameInput.phase, 1u) << c.label;
        }
    }
}

TEST(TitleFlowNameEntry, enteringTheNameScreenRestartsTheCursorAtItsLastPhase) {
    TitleFlowRig rig;
    TitleFlowHost host = slotsHost(rig, 'n');
    // Values other than the expected ones are planted first, so the check proves that `setScreen`
    // writes both fields. Phase 5 is also the value that phase 0 wraps to, so the cursor starts at
    // the beginning of its cycle.
    host.flow->nameInput.phase = 2;
    host.flow->nameInput.armed = true;
    host.flow->setScreen(Screen::NameEntry);
    EXPECT_EQ(host.flow->nameInput.phase, 5u);
    EXPECT_FALSE(host.flow->nameInput.armed);
}

TEST(TitleFlowNewGame, difficultyButtonsLeaveTheNewGameEntry) {
    // The button's key decides the number stored in the entry: 'a' gives 0 and 'W' gives 1.
    const std::pair<std::uint32_t, std::uint8_t> buttons[] = {{'a', 0}, {'W', 1}};
    for (const auto& [key, difficulty] : buttons) {
        TitleFlowRig rig = slotsRig();
        TitleFlowHost host = slotsHost(rig, 'n');
        host.keys("f\ry");  // slot 3, overwrite
        host.type("Bo");
        host.key(13);
        ASSERT_EQ(host.flow->screen, Screen::Difficulty);
        // The answer to the difficulty is the last step. Only now are the slot, its path, the name
        // and the difficulty put together in one entry, and there is no snapshot because a new
        // game has nothing to restore.
        EXPECT_TRUE(host.key(key));
        ASSERT_TRUE(host.flow->pendingEntry);
        const VornSessionEntry& entry = *host.flow->pendingEntry;
        EXPECT_EQ(entry.kind, Kind::NewGame);
        EXPECT_EQ(entry.slot, 3u);
        EXPECT_EQ(entry.savePath, std::filesystem::path("/saves/slot3"));
        EXPECT_EQ(entry.name, "Bo");
        EXPECT_EQ(entry.difficulty, difficulty);
        EXPECT_FALSE(entry.snapshot);
    }
    // The other answers, on an empty slot so that no overwrite question comes between. An unknown
    // key leaves the difficulty screen as it is, and Escape goes back past the name to the
    // chooser.
    TitleFlowRig rig;
    TitleFlowHost host = slotsHost(rig, 'n');
    host.keys("c\r");
    host.type("Bo");
    host.keys("\rz");
    EXPECT_EQ(host.flow->screen, Screen::Difficulty);
    EXPECT_FALSE(host.flow->pendingEntry);
    host.key(27);
    EXPECT_EQ(host.flow->screen, Screen::NewGameSlots);
}

// The slot's path refused when the player acts on it (its folder went bad
// since the chooser was listed): the title says why and goes back to the
// chooser; nothing is left to start.
TEST(TitleFlowNewGame, aSlotPathRefusedAtTheAnswerIsToldAndTheChooserStays) {
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "new game");
        TitleFlowRig rig = slotsRig();
        VornTitleFlow::Services services = rig.services();
        // Only the path provider is replaced, and it throws for any slot. The listing still works,
        // so slot 3 shows as ready and the refusal can come only from acting on it.
        services.slotPathProvider = [](std::uint32_t) -> std::filesystem::path {
            throw VornSaveError(VornSaveFault::FolderDamaged,
                                "Save parent directory must already exist: /saves (system error 20: Not a directory)",
                                ENOTDIR);
        };
        TitleFlowHost host(std::move(services));
        host.key('x');
        // A load asks for the path at Enter, a new game not before its difficulty is chosen.
        // Reaching the difficulty screen with this provider in place shows that none of the
        // earlier steps failed on it.
        if (load) {
            host.key('l');
            host.key(slotsKey(3));
            host.key(13);
        } else {
            host.key('n');
            host.keys("f\ry");  // slot 3, overwrite
            host.type("Bo");
            host.key(13);
            ASSERT_EQ(host.flow->screen, Screen::Difficulty);
            // The provider's exception must end inside the flow, which turns it into a notice. If
            // it got out, the host's input loop would have to deal with it.
            ASSERT_NO_THROW(host.key('a'));
        }
        EXPECT_EQ(host.flow->screen, Screen::Notice);
        // In the words of the chooser, not the path check's.
        EXPECT_EQ(host.flow->noticeText,
                  load ? "Saves folder damaged: this save cannot be read." : "Saves folder damaged: not saved.");
        EXPECT_FALSE(host.flow->pendingEntry);
        host.key('x');
        EXPECT_EQ(host.flow->screen, load ? Screen::LoadSlots : Screen::NewGameSlots);
    }
}

TEST(TitleFlowNewGame, aFailedFirstSaveIsRetriedUnlessEscaped) {
    // Only Escape and cancel give the save up. The key 'r' and a plain click both retry, so a
    // player who just clicks the message away does not lose the new game.
    const std::pair<InputAction, Kind> cases[] = {
        {DialogKeyAction{27}, Kind::GiveUpPublication},
        {CancelInteractionAction{}, Kind::GiveUpPublication},
        {DialogKeyAction{'r'}, Kind::RetryPublication},
        {AcknowledgeAction{}, Kind::RetryPublication},
    };
    for (const auto& [action, kind] : cases) {
        TitleFlowRig rig;
        TitleFlowHost host(rig.services());
        // The flow is retired first, as `publicationFailure` has to bring it back into use. `open`
        // must follow, because the new screen takes no input until it has been shown.
        host.flow->retire();
        host.flow->publicationFailure("Disk full");
        host.open();
        EXPECT_EQ(host.flow->noticeText, "Disk full");
        EXPECT_TRUE(host.act(action));
        ASSERT_TRUE(host.flow->pendingEntry);
        EXPECT_EQ(host.flow->pendingEntry->kind, kind);
    }
}

// A slot that cannot be used tells why in the words of what its chooser
// does: one that writes (a new game's, Save as) says why a save there would
// not be written, Load why the save there cannot be read.
TEST(TitleFlowSlots, aFailedSlotIsToldInTheWordsOfWhatItsChooserDoes) {
    const struct {
        const char* name;
        bool panel;
        std::vector<std::uint32_t> opening;  // the keys that open the chooser
        Screen chooser;
        // Where the failure came from, apart from the slot's message. The choosers that write
        // build their sentence from it, and an empty cause gives them the fixed text for an
        // unknown one.
        VornSaveCause cause;
        std::string told;
    } cases[] = {
        {"new game, damaged folder", false, {'x', 'n'}, Screen::NewGameSlots,
         {VornSaveFault::FolderDamaged, ENOTDIR}, "Saves folder damaged: not saved."},
        {"new game, damaged save", false, {'x', 'n'}, Screen::NewGameSlots, {VornSaveFault::DamagedSave, 0},
         "Damaged save in slot: not saved."},
        {"load, damaged folder", false, {'x', 'l'}, Screen::LoadSlots, {VornSaveFault::FolderDamaged, ENOTDIR},
         "the reader's sentence"},
        {"save as, damaged folder", true, {'f'}, Screen::SaveSlots, {VornSaveFault::FolderDamaged, ENOTDIR},
         "Saves folder damaged: not saved."},
        {"save as, damaged save", true, {'f'}, Screen::SaveSlots, {VornSaveFault::DamagedSave, 0},
         "Damaged save in slot: not saved."},
        {"save as, unknown cause", true, {'f'}, Screen::SaveSlots, {}, std::string(kVornUnknownSaveCause)},
        {"panel load, damaged save", true, {'d'}, Screen::LoadSlots, {VornSaveFault::DamagedSave, 0},
         "the reader's sentence"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TitleFlowRig rig;
        // The message and the cause are set to differ on purpose, so the text shown tells which of
        // the two the chooser used: Load repeats the message, New game and Save as ignore it.
        rig.slots[5] = test::titleBadSlot(Slot::Failed, "the reader's sentence");
        rig.slots[5].cause = c.cause;
        VornTitleFlow::Services services = rig.services(c.panel);
        services.panelClocks = [] { return std::uint64_t(0); };
        TitleFlowHost host(std::move(services));
        for (const std::uint32_t key : c.opening) host.key(key);
        ASSERT_EQ(host.flow->screen, c.chooser);
        // Slot 5 is the key 'h'. Being failed, it raises its notice at once, without Enter.
        host.key(slotsKey(5));
        EXPECT_EQ(host.flow->screen, Screen::Notice);
        EXPECT_EQ(host.flow->noticeText, c.told);
        host.key('x');
        host.key(13);  // Enter on the slot tells it again
        EXPECT_EQ(host.flow->noticeText, c.told);
        EXPECT_FALSE(host.flow->pendingEntry);
    }
}

// A save waiting on screen for the writer lock another copy holds: the
// notice stays and takes only Escape; every poll asks whether the lock is
// free; the flow leaves its retry once it is, once the patience has passed,
// or at Escape, the last two with the wait marked ended.
TEST(TitleFlowSlots, aSaveWaitingForTheWriterLockShowsTheWaitUntilItEnds) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    enum class End { Freed, Patience, Escape };
    for (const End end : {End::Freed, End::Patience, End::Escape}) {
        TitleFlowRig rig;
        TitleFlowHost host(rig.services());
        VornTitleFlow& flow = *host.flow;
        int asked = 0;
        bool free = false;
        // The entry the flow is to hand back when the wait is over. It is given up front, and the
        // same one comes out in all three endings.
        VornSessionEntry retry;
        retry.kind = Kind::RetryPublication;
        flow.waitEnded = true;  // a wait before this one
        // The flow calls the question again at each poll, so `asked` and `free` are captured by
        // reference: the test counts the calls and can release the lock halfway through.
        flow.saveWaiting(
            "Waiting.",
            [&] {
                ++asked;
                return free;
            },
            2 * kSecond, retry);
        host.present();
        EXPECT_EQ(flow.screen, Screen::SaveWaiting);
        EXPECT_EQ(flow.noticeText, "Waiting.");
        EXPECT_FALSE(flow.waitEnded);
        EXPECT_TRUE(host.accepting());
        const DialogInput input = flow.dialog();
        EXPECT_FALSE(input.anyKey);
        EXPECT_FALSE(input.anyClick);
        EXPECT_FALSE(host.key(13).has_value());  // only Escape answers
        EXPECT_EQ(flow.screen, Screen::SaveWaiting);

        // The first timer starts the clocks; each 100 ms after asks once.
        const std::uint64_t start = host.now + 1;
        EXPECT_FALSE(flow.animateAt(start));
        EXPECT_EQ(flow.deadline(), start + kSecond / 10);
        EXPECT_FALSE(flow.animateAt(start + kSecond / 20));
        EXPECT_EQ(asked, 0);
        EXPECT_FALSE(flow.animateAt(start + kSecond / 10));
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(flow.pendingEntry);
        switch (end) {
            case End::Freed:
                free = true;
                EXPECT_FALSE(flow.animateAt(start + kSecond / 5));
                break;
            case End::Patience:
                // Polls at 200 ms, 300 ms and so on up to 2 s from the first timer. The check
                // stands before each step, so the entry may not appear at 1.9 s and must be there
                // after the poll at exactly 2 s.
                for (std::uint64_t t = start + kSecond / 5; t <= start + 2 * kSecond; t += kSecond / 10) {
                    EXPECT_FALSE(flow.pendingEntry) << t - start;
                    flow.animateAt(t);
                }
                break;
            case End::Escape:
                EXPECT_TRUE(host.key(27).has_value());
                break;
        }
        ASSERT_TRUE(flow.pendingEntry);
        // The entry is the same however the wait ended, so `waitEnded` is the only thing that
        // tells the owner whether the lock was found free.
        EXPECT_EQ(flow.pendingEntry->kind, Kind::RetryPublication);
        EXPECT_EQ(flow.waitEnded, end != End::Freed);
        EXPECT_EQ(flow.deadline(), std::nullopt);  // nothing more to poll
        EXPECT_EQ(flow.screen, Screen::SaveWaiting);  // the picture stays until the save's owner answers
    }
}

}  // namespace
}  // namespace kestrin
