// The event presenter as the controller drives it: presenting requests,
// paging and answering with input actions, the DialogInput it offers, the
// word prompts, notices and rebase, and the ending operations. Frames are
// compared with pictures painted here with the text renderer and sprite
// blocks at positions written down here.
#include "ui/event_presenter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "input/input_keys.h"
#include "model/mutation_watch.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"

namespace kestrin {
namespace {

using test::DialogSpriteCall;
using test::dialogBaseFrame;
using test::dialogFont;
using test::padded;
using test::sameFrame;
using test::thrownBy;
using Kind = VornPresentationKind;
using Requirement = VornPresentationResponseRequirement;
using Signal = VornPresentationResponse::Signal;

struct PresenterRig {
    std::vector<DialogSpriteCall> sprites;
    std::vector<std::pair<unsigned, std::uint64_t>> faces;
    VornEventPresenter presenter;

    PresenterRig()
        : presenter(dialogFont(),
                    [this](IndexedFrame& frame, std::uint8_t face, std::uint64_t faceFrame) {
                        // Both values are noted before painting. The block is painted as well, so
                        // a face drawn at the wrong moment or in the wrong order also shows up
                        // when frames are compared.
                        faces.emplace_back(face, faceFrame);
                        test::paintDialogBlock(frame, "face", face, 100, 20);
                    },
                    {}, {}) {
        // The presenter holds a pointer to the texts, which lets a test set it to null and check
        // the refusal.
        presenter.dosText = &test::dialogDosText();
        presenter.drawSprite = test::dialogBlocks(&sprites);
    }
};

// Sets only the three parts that all requests here need. Titles, targets, records and flags are
// added by the test that uses them, and a test that doesn't care about the wording gets "Hello".
VornPresentationRequest presenterRequest(Kind kind, Requirement requirement, std::string text = "Hello") {
    VornPresentationRequest request;
    request.kind = kind;
    request.requirement = requirement;
    request.text = std::move(text);
    return request;
}

// Builds text of a known length: a word, its digit and a space are 6 characters, so 150 words give
// 900. The digits run from 0 to 9 and start again. In the large window 150 words fill three pages,
// which the paging tests rely on.
std::string presenterLongText(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) text += "word" + std::to_string(i % 10) + " ";
    return text;
}

// The four numbers are the window's left, top, right and bottom edges. The defaults suit an
// ordinary first page; the word prompt turns off pageAtBottom and a continuation turns off
// windowed.
VornTextRenderOptions presenterOptions(int wl, int wt, int wr, int wb, bool windowed = true, bool pageAtBottom = true) {
    return test::dialogWindowOptions(wl, wt, wr, wb, windowed, pageAtBottom);
}

// Paints an expected picture straight through the text renderer, without the presenter. It returns
// the first page alone, so a later page has to be painted by passing in the rest of its text.
IndexedFrame presenterPaint(const IndexedFrame& base, const std::string& text, const VornTextRenderOptions& options) {
    return VornTextRenderer(dialogFont()).render(base, text, options).frames.at(0);
}

// False when there is no response at all, as well as when the response holds another signal or a
// value of another kind, such as a word or a number.
bool presenterSignal(const VornEventPresenter::Update& update, Signal signal) {
    return update.response && update.response->value == VornPresentationResponse::Value(signal);
}

// With Requirement::none a text that fits one page is finished as soon as it is shown, so the
// response comes from present itself. Its layer stays, because the words remain on the screen
// after the event has moved on.
TEST(EventPresenter, onePageTextAnswersAtOnceAndStays) {
    PresenterRig rig;
    const IndexedFrame base = dialogBaseFrame();
    const auto update = rig.presenter.present(base, presenterRequest(Kind::large, Requirement::none), 0);
    // The signal here is acknowledge. Requests that wait for the player under
    // Requirement::acknowledge end with acknowledged instead, so the two must not be swapped.
    EXPECT_TRUE(presenterSignal(update, Signal::acknowledge));
    EXPECT_FALSE(update.response->playerInput);  // nobody pressed anything
    EXPECT_TRUE(update.presenting);
    EXPECT_FALSE(rig.presenter.awaiting);
    // The literal is split after \x03 because a hex escape takes in all the hex digits that
    // follow: written as one piece, \x03c would become the single character 0x3C. The other split
    // literals in these tests are split for the same reason.
    EXPECT_TRUE(sameFrame(update.frame, presenterPaint(base, "\x0D\x03" "cHello", presenterOptions(8, 8, 224, 140))));
    // With nothing awaited, an action is answered with the same picture, no response and
    // presenting false, so the caller can tell that the presenter did not use it.
    const auto after = rig.presenter.handle(AcknowledgeAction{}, true);
    EXPECT_FALSE(after.response);
    EXPECT_FALSE(after.presenting);
    EXPECT_TRUE(sameFrame(after.frame, update.frame));
    EXPECT_EQ(rig.presenter.layers.size(), 1u);
    EXPECT_TRUE(rig.presenter.input().hits.empty());
    EXPECT_FALSE(rig.presenter.input().anyKey);
}

TEST(EventPresenter, threePageTextGivesSignalWithItsLastPage) {
    PresenterRig rig;
    const IndexedFrame base = dialogBaseFrame();
    const std::string text = presenterLongText(150);
    // No response yet, unlike the one-page case: two more pages have to be turned first, and
    // awaiting stays set until then.
    const auto first = rig.presenter.present(base, presenterRequest(Kind::large, Requirement::none, text), 0);
    ASSERT_EQ(rig.presenter.pages.size(), 3u);
    EXPECT_FALSE(first.response);
    EXPECT_TRUE(rig.presenter.awaiting);
    EXPECT_TRUE(sameFrame(first.frame, presenterPaint(base, "\x0D\x03" "c" + text, presenterOptions(8, 8, 224, 140))));
    // While pages remain, the presenter asks for any key and any click, since whichever comes
    // turns the page.
    const DialogInput paging = rig.presenter.input();
    EXPECT_TRUE(paging.anyKey && paging.anyClick && paging.contextFlag);

    // Different kinds of action turn the pages: an interaction brings up page index 1 and the
    // plain key 'x' brings up index 2. The response arrives together with the last page, without
    // one more press to confirm it.
    const auto second = rig.presenter.handle(InteractionAction{}, true);
    EXPECT_FALSE(second.response);
    EXPECT_EQ(rig.presenter.page, 1u);
    EXPECT_TRUE(sameFrame(second.frame, rig.presenter.pages[1]));
    const auto third = rig.presenter.handle(DialogKeyAction{'x'}, true);
    EXPECT_TRUE(presenterSignal(third, Signal::acknowledge));
    // The last page was brought up by a key, so this response counts as the player's, where the
    // one-page text's did not.
    EXPECT_TRUE(third.response->playerInput);
    EXPECT_EQ(rig.presenter.page, 2u);
    EXPECT_TRUE(sameFrame(third.frame, rig.presenter.pages[2]));
    // The page is kept in the layer as well as in the presenter, because a rebase redraws from the
    // layers and has to come back to the same page.
    EXPECT_EQ(rig.presenter.layers.back().page, 2u);
    EXPECT_FALSE(rig.presenter.awaiting);  // finished; the text stays
    EXPECT_EQ(rig.presenter.layers.size(), 1u);
}

TEST(EventPresenter, laterPagesContinueTheWordsAfterThePrefix) {
    PresenterRig rig;
    const std::string text = presenterLongText(150);
    const VornTextRenderResult result =
        rig.presenter.drawText(dialogBaseFrame(), presenterRequest(Kind::large, Requirement::none, text), std::nullopt);
    ASSERT_EQ(result.pageEnds.size(), 3u);
    // Page ends are offsets into the request's own text, without the prefix the presenter puts in
    // front, so the last one is exactly the text's length, here 900.
    EXPECT_EQ(result.pageEnds.back(), text.size());
    // Page 2 is the rest of the words drawn afresh with the same prefix, from
    // the box's start in the state the first page ended in.
    const VornTextRenderOptions options = presenterOptions(8, 8, 224, 140);
    const VornTextRenderResult firstPass =
        VornTextRenderer(dialogFont()).render(dialogBaseFrame(), "\x0D\x03" "c" + text, options);
    // The direct rendering counts the prefix too. That is three characters, 0x0D, 0x03 and 'c', so
    // an end at 303 there would be 300 in the presenter's result. Without the subtraction each
    // later page would lose its first three characters.
    EXPECT_EQ(result.pageEnds[0], firstPass.pageEnds[0] - 3);
    VornTextRenderOptions next = options;
    // Alignment, colour and font size may have been changed by codes within the first page, so
    // they are carried over. The position is not, as a new page begins at the top of the box.
    next.rect.alignment = firstPass.alignment;
    next.rect.color = firstPass.color;
    next.rect.fontSize = firstPass.fontSize;
    const std::size_t cut = result.pageEnds[0];
    EXPECT_TRUE(sameFrame(result.frames[1], presenterPaint(dialogBaseFrame(), "\x0D\x03" "c" + text.substr(cut), next)));
}

TEST(EventPresenter, yesNoAnswersAndItsButtons) {
    // An action with no signal is one the question must ignore: no response comes and the prompt
    // goes on waiting.
    struct YesNoCase {
        InputAction action;
        std::optional<Signal> signal;
    };
    const std::vector<YesNoCase> cases{
        {DialogKeyAction{'y'}, Signal::yes},   {DialogKeyAction{'n'}, Signal::no},
        {DialogKeyAction{27}, Signal::no},     {YesAction{}, Signal::yes},
        {NoAction{}, Signal::no},              {CancelInteractionAction{}, Signal::no},
        {AcknowledgeAction{}, std::nullopt},   {DialogKeyAction{'q'}, std::nullopt},
    };
    for (const YesNoCase& c : cases) {
        // Each case needs a rig of its own, since an accepted answer removes the layer and a
        // second action would find nothing to answer.
        PresenterRig rig;
        rig.presenter.present(dialogBaseFrame(), presenterRequest(Kind::confirmation, Requirement::yesNo), 0);
        const auto update = rig.presenter.handle(c.action, true);
        if (c.signal) {
            // The action's index in its variant is printed with a failure to tell which case it
            // was.
            EXPECT_TRUE(presenterSignal(update, *c.signal)) << c.action.index();
            EXPECT_TRUE(rig.presenter.layers.empty());  // transient: gone with its answer
            EXPECT_TRUE(sameFrame(update.frame, dialogBaseFrame()));
        } else {
            EXPECT_FALSE(update.response) << c.action.index();
            EXPECT_TRUE(rig.presenter.awaiting);
        }
    }

    PresenterRig rig;
    rig.presenter.present(dialogBaseFrame(), presenterRequest(Kind::confirmation, Requirement::yesNo), 0);
    const DialogInput input = rig.presenter.input();
    EXPECT_STREQ(input.name, "YESNO");
    ASSERT_EQ(input.hits.size(), 2u);
    // The boxes meet without sharing a column: yes ends at x 259 and no begins at 260. A click
    // therefore cannot fall into both.
    EXPECT_EQ((std::vector<int>{input.hits[0].x1, input.hits[0].y1, input.hits[0].x2, input.hits[0].y2}),
              (std::vector<int>{235, 75, 259, 95}));
    EXPECT_EQ((std::vector<int>{input.hits[1].x1, input.hits[1].y1, input.hits[1].x2, input.hits[1].y2}),
              (std::vector<int>{260, 75, 284, 95}));
    // Escape, 27, is offered beside the letters because it answers no, as the cases above show.
    EXPECT_EQ(input.keys, (std::vector<std::uint32_t>{'y', 'n', 27}));
    // The list is in drawing order, the global.icn block first and then the buttons at the corners
    // where their hit boxes begin. It also shows that asking for input draws nothing again, as
    // input was called before this check.
    EXPECT_EQ(rig.sprites, (std::vector<DialogSpriteCall>{{"global.icn", 7, 232, 74},
                                                          {"confirm.icn", 0, 235, 75},
                                                          {"confirm.icn", 2, 260, 75}}));
}

TEST(EventPresenter, speakingConfirmationKeepsTheTitleAreaAndClipsToSmallFrames) {
    PresenterRig rig;
    VornPresentationRequest question = presenterRequest(Kind::confirmation, Requirement::yesNo);
    // With textOff the question's words are left out and the buttons move down by 26, from y 75 to
    // 101.
    question.textOff = true;
    const IndexedFrame base = dialogBaseFrame();
    const IndexedFrame drawn = rig.presenter.drawConfirmation(base, question);
    IndexedFrame expected = base;
    test::paintDialogBlock(expected, "confirm.icn", 0, 235, 101);
    test::paintDialogBlock(expected, "confirm.icn", 2, 260, 101);
    // The global.icn block at (232, 74) lies in the copied-back area.
    EXPECT_TRUE(sameFrame(drawn, expected));

    // At 240 by 60 the buttons' top edge, y 101, lies below the frame and x 260 lies beyond its
    // right edge. Drawing has to clip instead of writing outside the pixels.
    IndexedFrame narrow(240, 60);
    EXPECT_NO_THROW(rig.presenter.drawConfirmation(narrow, question));
    // A confirmation that does not ask yes or no has no buttons to draw, so the base comes back
    // unchanged.
    EXPECT_TRUE(sameFrame(rig.presenter.drawConfirmation(base, presenterRequest(Kind::confirmation, Requirement::acknowledge)), base));

    // The hit boxes must move together with the drawn buttons, or clicks would land 26 rows above
    // what the player sees.
    rig.presenter.present(base, question, 0);
    EXPECT_EQ(rig.presenter.input().hits.at(0).y1, 101);
}

TEST(EventPresenter, numericChoiceOffersOneMoreThanItsTargets) {
    PresenterRig rig;
    VornPresentationRequest choice = presenterRequest(Kind::numeric, Requirement::numeric);
    // Two targets give three buttons, with keys '1' to '3'. The values 4 and 9 appear neither in
    // the keys nor in the answer.
    choice.numericChoices = std::vector<std::uint32_t>{4, 9};
    rig.presenter.present(dialogBaseFrame(), choice, 0);
    const DialogInput input = rig.presenter.input();
    ASSERT_EQ(input.hits.size(), 3u);
    // The columns are written out because their steps differ: 25 from the first to the second,
    // then 26 to the third.
    const int xs[3] = {235, 260, 286};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(input.hits[i].key, '1' + i);
        EXPECT_EQ(input.hits[i].x1, xs[i]);
        EXPECT_EQ(input.hits[i].y1, 75);
        EXPECT_EQ(input.hits[i].sprite->sprite, std::string("choose.icn"));
        // Buttons use the even frames of choose.icn: 0, 2 and 4 for the three shown here.
        EXPECT_EQ(input.hits[i].sprite->frame, 2 * i);
    }
    EXPECT_EQ(input.name, nullptr);
    // '4' is one past the last button and must be ignored, leaving the prompt open for the next
    // key.
    EXPECT_FALSE(rig.presenter.handle(DialogKeyAction{'4'}, true).response);
    // '3' is the extra choice after the two targets. The answer carries the number pressed, 3, and
    // leaves it to the receiver to relate it to a target.
    const auto update = rig.presenter.handle(DialogKeyAction{'3'}, true);
    EXPECT_FALSE(update.presenting);
    ASSERT_TRUE(update.response);
    EXPECT_EQ(update.response->value, VornPresentationResponse::Value(VornNumericChoice{3}));

    PresenterRig four;
    // Three targets make four buttons, and the fourth starts a second row: back at x 235 and 21
    // lower, at y 96.
    choice.numericChoices = std::vector<std::uint32_t>{1, 2, 3};
    four.presenter.present(dialogBaseFrame(), choice, 0);
    EXPECT_EQ(four.presenter.input().hits.at(3).x1, 235);
    EXPECT_EQ(four.presenter.input().hits.at(3).y1, 96);

    PresenterRig missing;
    // Without a way to draw the buttons the player could not see what to choose, so present throws
    // instead of showing a prompt that has none.
    missing.presenter.drawSprite = {};
    EXPECT_EQ(thrownBy([&] { missing.presenter.present(dialogBaseFrame(), choice, 0); }),
              "Numeric choices require original sprites and targets");
}

TEST(EventPresenter, wordPromptTypesEditsAndAnswers) {
    PresenterRig rig;
    VornPresentationRequest word = presenterRequest(Kind::word, Requirement::word);
    rig.presenter.present(dialogBaseFrame(), word, 0);
    const DialogInput input = rig.presenter.input();
    EXPECT_TRUE(input.acceptsText && input.extendedText);
    // Backspace, delete, escape and enter are listed as keys because they act on the field;
    // letters arrive separately as text input.
    EXPECT_EQ(input.keys, (std::vector<std::uint32_t>{8, 127, 27, 13}));
    // A new prompt starts at phase 5, and each redraw takes one off. The four letters and the
    // backspace below make five redraws, which brings it to 0.
    EXPECT_EQ(rig.presenter.wordField.phase, 5u);

    for (const char* typed : {"o", "P", "e", "n"}) rig.presenter.handle(TextInputAction{typed}, true);
    EXPECT_EQ(rig.presenter.wordField.text, "Open");
    rig.presenter.handle(DialogKeyAction{InputKey::Backspace}, true);
    EXPECT_EQ(rig.presenter.wordField.text, "Ope");
    // Each redraw steps the cursor once; the prompt is redrawn from the base.
    EXPECT_EQ(rig.presenter.wordField.phase, 0u);
    EXPECT_FALSE(rig.presenter.wordField.armed);
    // A copy of the field is rendered, so that painting the expected picture cannot disturb the
    // presenter's own.
    VornTextInput field = rig.presenter.wordField;
    // The request has no title, so the password wording fills the place of the speaker's name. The
    // codes after the padded text belong to the prompt and lead up to where the typed word is
    // drawn.
    const IndexedFrame redrawn =
        field.render(dialogBaseFrame(), dialogFont(),
                     padded("WORD_INPUT_WINDOW", "Say " + padded("WHATS_THE_PASSWORD", "Password?")) +
                         "\x03l\x09" "000\x04" "200\x03" "c",
                     presenterOptions(52, 149, 268, 198, true, false));
    EXPECT_TRUE(sameFrame(rig.presenter.shown, redrawn));

    // Enter hands over the field as edited, "Ope", and the prompt's layer goes with the answer.
    const auto enter = rig.presenter.handle(DialogKeyAction{InputKey::Enter}, true);
    ASSERT_TRUE(enter.response);
    EXPECT_EQ(enter.response->value, VornPresentationResponse::Value(VornWordInput{"Ope"}));
    EXPECT_FALSE(enter.presenting);
    EXPECT_TRUE(rig.presenter.layers.empty());

    // Escape and a cancel action both answer with an empty word. The typed "a" must not leak into
    // the response.
    for (const InputAction& cancel : {InputAction{DialogKeyAction{27}}, InputAction{CancelInteractionAction{}}}) {
        PresenterRig escaping;
        escaping.presenter.present(dialogBaseFrame(), word, 0);
        escaping.presenter.handle(TextInputAction{"a"}, true);
        const auto update = escaping.presenter.handle(cancel, true);
        ASSERT_TRUE(update.response);
        EXPECT_EQ(update.response->value, VornPresentationResponse::Value(VornWordInput{}));
    }
}

// A letter refused at one word prompt leaves nothing behind: the next
// prompt opens as a fresh one would, the cursor in place of the refusal's
// sign, and blinks.
TEST(EventPresenter, aRefusalEndsWithItsWordPrompt) {
    const VornPresentationRequest word = presenterRequest(Kind::word, Requirement::word);
    // The yardstick: a prompt opened in a presenter that has never refused a letter.
    PresenterRig fresh;
    fresh.presenter.present(dialogBaseFrame(), word, 0);
    // Both ways out are tried, since entering and cancelling could each forget to reset the field.
    for (const std::uint32_t leave : {InputKey::Enter, InputKey::Escape}) {
        PresenterRig rig;
        rig.presenter.present(dialogBaseFrame(), word, 0);
        // The control character 0x01 cannot be typed into a word, which makes it a handy way to
        // cause a refusal.
        rig.presenter.handle(TextInputAction{"\x01"}, true);
        ASSERT_TRUE(rig.presenter.wordField.refused);
        ASSERT_TRUE(rig.presenter.handle(DialogKeyAction{leave}, true).response);
        rig.presenter.present(dialogBaseFrame(), word, 0);
        // The whole field is compared, not just the refused flag, so a leftover phase, letter or
        // timer would be noticed too.
        EXPECT_EQ(rig.presenter.wordField, fresh.presenter.wordField);
        EXPECT_TRUE(sameFrame(rig.presenter.shown, fresh.presenter.shown));
        // At time 10 there is no blink yet. The deadline is read from the field after this call,
        // and reaching exactly that time is enough for the cursor to change.
        EXPECT_FALSE(rig.presenter.wordField.animate(10));
        EXPECT_TRUE(rig.presenter.wordField.animate(rig.presenter.wordField.deadline));
    }
}

TEST(EventPresenter, wordPromptNamesItsOwnSpeaker) {
    PresenterRig rig;
    VornPresentationRequest word = presenterRequest(Kind::word, Requirement::word);
    // A title takes the place of the password wording, so the prompt reads "Say Gatekeeper".
    word.title = "Gatekeeper";
    word.confirmWord = VornConfirmWordOperands{0, 0, 0, 0, 55, 0};
    rig.presenter.present(dialogBaseFrame(), word, 0);
    // A field made by default matches a newly opened prompt once its phase is set to the opening
    // 5.
    VornTextInput field;
    field.phase = 5;
    const IndexedFrame expected = field.render(dialogBaseFrame(), dialogFont(),
                                               padded("WORD_INPUT_WINDOW", "Say Gatekeeper") + "\x03l\x09" "000\x04" "200\x03" "c",
                                               presenterOptions(52, 149, 268, 198, true, false));
    EXPECT_TRUE(sameFrame(rig.presenter.shown, expected));
    PresenterRig noText;
    // The prompt's wording comes from these texts, so without them present refuses instead of
    // opening a prompt with no question.
    noText.presenter.dosText = nullptr;
    EXPECT_EQ(thrownBy([&] { noText.presenter.present(dialogBaseFrame(), word, 0); }),
              "Word input requires original DOS UI text");
}

TEST(EventPresenter, arenaNumberTakesTwoDigitsOnly) {
    PresenterRig rig;
    VornPresentationRequest arena = presenterRequest(Kind::npcWord, Requirement::word, "How many?");
    arena.title = "Master";
    arena.npc = VornPresentationNpc{0, 0, 3, 2, 0};
    rig.presenter.present(dialogBaseFrame(), arena, 0);
    // The face painted is 27, not the 3 in the request's record. Kind::npc, by contrast, paints
    // the 105 that its record holds.
    EXPECT_EQ(rig.faces.back(), (std::pair<unsigned, std::uint64_t>{27, 0}));
    // Refused text shows the field's refusal once and changes nothing more.
    const IndexedFrame refusal = rig.presenter.handle(TextInputAction{"a"}, true).frame;
    EXPECT_TRUE(rig.presenter.wordField.refused);
    // Input is taken or refused as a whole: "1x" begins with a digit, yet nothing of it is kept.
    // The field already shows a refusal, so the picture stays the same.
    EXPECT_TRUE(sameFrame(rig.presenter.handle(TextInputAction{"1x"}, true).frame, refusal));
    EXPECT_EQ(rig.presenter.wordField.text, "");
    // One step down from the opening 5, for the first refusal. The second refusal did not redraw,
    // so it did not step the cursor.
    EXPECT_EQ(rig.presenter.wordField.phase, 4u);
    // A digit may come as a key or as text; the two forms are mixed here on purpose. The first one
    // accepted also clears the refusal.
    rig.presenter.handle(DialogKeyAction{'4'}, true);
    EXPECT_FALSE(rig.presenter.wordField.refused);
    rig.presenter.handle(TextInputAction{"2"}, true);
    const IndexedFrame full = rig.presenter.shown;
    // The field is full at two digits. A third is dropped without a redraw and without a refusal
    // sign.
    EXPECT_TRUE(sameFrame(rig.presenter.handle(DialogKeyAction{'7'}, true).frame, full));
    EXPECT_EQ(rig.presenter.wordField.text, "42");
    // From 5, the refusal, the '4' and the "2" each took one step; the second refusal and the '7'
    // took none.
    EXPECT_EQ(rig.presenter.wordField.phase, 2u);
    // With false as the second argument the answer is given but the layer is kept, so the picture
    // stays until finishPresentation takes it away.
    const auto enter = rig.presenter.handle(DialogKeyAction{InputKey::Enter}, false);
    ASSERT_TRUE(enter.response);
    EXPECT_EQ(enter.response->value, VornPresentationResponse::Value(VornWordInput{"42"}));
    EXPECT_EQ(rig.presenter.layers.size(), 1u);  // the controller ends it itself
    EXPECT_TRUE(sameFrame(rig.presenter.finishPresentation(), dialogBaseFrame()));
}

TEST(EventPresenter, arenaPromptMustFitOnePage) {
    PresenterRig rig;
    // The prompt cannot be paged, as the digits are typed on the page that asks for them. A text
    // of three pages is therefore refused at once.
    VornPresentationRequest arena = presenterRequest(Kind::npcWord, Requirement::word, presenterLongText(150));
    arena.npc = VornPresentationNpc{0, 0, 3, 2, 0};
    EXPECT_EQ(thrownBy([&] { rig.presenter.present(dialogBaseFrame(), arena, 0); }), "Arena numeric prompt overflow");
    // Presenting again after the failure gives the same refusal; this time the exception's type is
    // checked instead of its message.
    EXPECT_THROW(rig.presenter.present(dialogBaseFrame(), arena, 0), std::runtime_error);
}

TEST(EventPresenter, memberSelectionChecksTheIndex) {
    PresenterRig rig;
    VornPresentationRequest select = presenterRequest(Kind::selection, Requirement::member, "Who?");
    // Two members, so the valid indexes are 0 and 1. Their second numbers, 4 and 9, differ from
    // the indexes so that a mix-up would show in the answer.
    select.selection = {{0, 4, "Ann", true}, {1, 9, "Bo", true}};
    rig.presenter.present(dialogBaseFrame(), select, 0);
    // Index 2 is one past the end. It is ignored and the selection stays open.
    EXPECT_FALSE(rig.presenter.handle(SelectMemberAction{2}, true).response);
    // Passing false keeps the selection up after the pick, which is why the same prompt can still
    // take the cancellation below. That one passes true and removes the layer.
    const auto picked = rig.presenter.handle(SelectMemberAction{1}, false);
    ASSERT_TRUE(picked.response);
    EXPECT_EQ(picked.response->value,
              VornPresentationResponse::Value(VornPresentationResponse::SelectedCharacter{1}));
    const auto cancelled = rig.presenter.handle(CancelInteractionAction{}, true);
    ASSERT_TRUE(cancelled.response);
    EXPECT_EQ(cancelled.response->value,
              VornPresentationResponse::Value(VornPresentationResponse::CharacterSelectionCancelled{}));
    EXPECT_TRUE(rig.presenter.layers.empty());
}

TEST(EventPresenter, noticeOverTheWindowAndRebase) {
    PresenterRig rig;
    const IndexedFrame base = dialogBaseFrame();
    rig.presenter.present(base, presenterRequest(Kind::large, Requirement::none, "In the hall"), 0);
    // The notice is presented over the picture already shown, so its layer lies above the window
    // text and has to be redrawn after it.
    rig.presenter.present(rig.presenter.shown, presenterRequest(Kind::audioCue, Requirement::none, "Voice"), 0);
    IndexedFrame other = base;
    // Flipping the lowest bit changes each pixel, so anything left over from the old base would
    // show up in the comparison.
    for (auto& p : other.pixels) p = std::uint8_t(p ^ 1);
    const IndexedFrame rebased = rig.presenter.rebase(other);
    const IndexedFrame window =
        presenterPaint(other, "\x0D\x03" "cIn the hall", presenterOptions(8, 8, 224, 140));
    const IndexedFrame notice = presenterPaint(window, "\x03" "c\x0B" "010\x09" "000Voice", presenterOptions(52, 149, 268, 198));
    EXPECT_TRUE(sameFrame(rebased, notice));
    // The base kept is the picture under the topmost layer, here the new base with the window text
    // on it, not the bare frame that was passed in.
    EXPECT_TRUE(sameFrame(rig.presenter.base, window));
    // One pixel off is another picture.
    IndexedFrame shifted = presenterPaint(window, "\x03" "c\x0B" "010\x09" "000Voice", presenterOptions(53, 149, 269, 198));
    EXPECT_FALSE(sameFrame(rebased, shifted));
}

TEST(EventPresenter, failedRebaseChangesNothing) {
    PresenterRig rig;
    rig.presenter.present(dialogBaseFrame(), presenterRequest(Kind::large, Requirement::none, "Hall"), 0);
    VornPresentationRequest bad = presenterRequest(Kind::large, Requirement::none, "Later");
    // The bad layer is on top of a good one, so the redraw fails partway. A rebase that stored its
    // results as it went would already have changed something by then.
    rig.presenter.layers.push_back({bad, 5, std::nullopt});  // a page its text does not have
    const IndexedFrame shownBefore = rig.presenter.shown;
    const IndexedFrame baseBefore = rig.presenter.base;
    const auto pagesBefore = rig.presenter.pages.size();
    // This frame is well formed, so the failure below comes from the page number and not from the
    // base.
    IndexedFrame other(320, 200);
    EXPECT_THROW(rig.presenter.rebase(other), std::out_of_range);
    EXPECT_TRUE(sameFrame(rig.presenter.shown, shownBefore));
    EXPECT_TRUE(sameFrame(rig.presenter.base, baseBefore));
    EXPECT_EQ(rig.presenter.pages.size(), pagesBefore);
    EXPECT_EQ(thrownBy([&] { rig.presenter.rebase(IndexedFrame{}); }), "invalid Vorn presentation base");
    // A 4 by 4 frame needs 16 pixels. Dropping one leaves 15, and the mismatch has to be caught
    // before anything is drawn.
    IndexedFrame broken(4, 4);
    broken.pixels.pop_back();
    EXPECT_EQ(thrownBy([&] { rig.presenter.present(broken, presenterRequest(Kind::text, Requirement::none), 0); }),
              "invalid frame base for Vorn presentation");
}

TEST(EventPresenter, continuationResumesTheLargeWindow) {
    PresenterRig rig;
    const IndexedFrame base = dialogBaseFrame();
    rig.presenter.present(base, presenterRequest(Kind::large, Requirement::none, "First part."), 0);
    VornPresentationRequest more = presenterRequest(Kind::large, Requirement::none, " Second.");
    // Marks the text as going on in the window already open, so it must start where the first text
    // ended and leave those words in place.
    more.largeContinuation = true;
    rig.presenter.present(rig.presenter.shown, more, 0);
    // The starting point is stored in the layer, so that a later redraw can put the continuation
    // in the same place.
    ASSERT_TRUE(rig.presenter.layers.back().cursor);
    const VornTextRenderResult first =
        VornTextRenderer(dialogFont()).render(base, "\x0D\x03" "cFirst part.", presenterOptions(8, 8, 224, 140));
    EXPECT_EQ(rig.presenter.layers.back().cursor->x, first.x);
    EXPECT_EQ(rig.presenter.layers.back().cursor->y, first.y);
    // No new window is drawn, as that would cover the first part. Position and alignment are taken
    // over from it, which puts " Second." straight after the full stop.
    VornTextRenderOptions next = presenterOptions(8, 8, 224, 140, false);
    next.rect.startX = first.x;
    next.rect.startY = first.y;
    next.rect.alignment = first.alignment;
    EXPECT_TRUE(sameFrame(rig.presenter.shown, presenterPaint(first.frames[0], " Second.", next)));

    PresenterRig lone;
    lone.presenter.present(base, presenterRequest(Kind::large, Requirement::none, "x"), 0);
    // After bottomText5 the latest text is no longer a large one, so there is no end point to
    // resume from. An earlier large text does not count.
    lone.presenter.present(base, presenterRequest(Kind::bottomText5, Requirement::none, "y"), 0);
    EXPECT_EQ(thrownBy([&] { lone.presenter.present(base, more, 0); }),
              "DisplayLarge continuation without a window-11 text");
}

TEST(EventPresenter, closingKeepsTheRightLayers) {
    PresenterRig rig;
    const IndexedFrame base = dialogBaseFrame();
    for (Kind kind : {Kind::viewText2, Kind::bottomText5, Kind::large, Kind::bottomText6, Kind::audioCue}) {
        rig.presenter.present(base, presenterRequest(kind, Requirement::none, "t"), 0);
    }
    EXPECT_TRUE(rig.presenter.hasEventWindows());
    EXPECT_TRUE(rig.presenter.window11Enabled());
    // Closing window 12 takes out bottomText5 from between the other two, which moves the large
    // text up to index 1; the order of what remains is kept.
    rig.presenter.closeWindow12();
    ASSERT_EQ(rig.presenter.layers.size(), 3u);
    EXPECT_EQ(rig.presenter.layers[1].request.kind, Kind::large);
    // The view text is not an event window: it outlasts this call, hasEventWindows does not count
    // it, and it takes clear to remove it.
    rig.presenter.closeEventWindows();
    ASSERT_EQ(rig.presenter.layers.size(), 1u);
    EXPECT_EQ(rig.presenter.layers[0].request.kind, Kind::viewText2);
    EXPECT_FALSE(rig.presenter.hasEventWindows());
    rig.presenter.clear();
    EXPECT_TRUE(rig.presenter.layers.empty());
}

TEST(EventPresenter, viewTextGateAndKindsWithoutText) {
    PresenterRig rig;
    // A closed gate is not an error: the view text is simply left out, and the caller still gets
    // one frame, the untouched base, with no diagnostics.
    rig.presenter.viewTextGate = [] { return false; };
    const IndexedFrame base = dialogBaseFrame();
    const VornTextRenderResult gated =
        rig.presenter.drawText(base, presenterRequest(Kind::viewText1, Requirement::none), std::nullopt);
    ASSERT_EQ(gated.frames.size(), 1u);
    EXPECT_TRUE(gated.diagnostics.empty());
    EXPECT_TRUE(sameFrame(gated.frames[0], base));
    // Kind::continued has no text box of its own, so asking to draw it is refused.
    EXPECT_EQ(thrownBy([&] { rig.presenter.drawText(base, presenterRequest(Kind::continued, Requirement::none), std::nullopt); }),
              "Invalid Vorn text bounds");
    // The words come from the DOS texts. The request's own "Hello" is not used, which is also why
    // a null dosText has to be refused below.
    const VornTextRenderResult nothing =
        rig.presenter.drawText(base, presenterRequest(Kind::nothingHere, Requirement::none), std::nullopt);
    EXPECT_TRUE(sameFrame(nothing.frames.at(0), presenterPaint(base, padded("NOTHING_HERE", "Nothing here"),
                                                               presenterOptions(225, 140, 320, 199))));
    rig.presenter.dosText = nullptr;
    EXPECT_EQ(thrownBy([&] { rig.presenter.drawText(base, presenterRequest(Kind::nothingHere, Requirement::none), std::nullopt); }),
              "Event tail requires original DOS text");
}

TEST(EventPresenter, treasurePagesAndTheirAcknowledgements) {
    PresenterRig rig;
    VornPresentationRequest treasure = presenterRequest(Kind::treasureNext, Requirement::acknowledge);
    VornTreasureDisplay display;
    // Gold, two items and full backpacks come to four pages here.
    display.gold = 5;
    display.items = {{"Ann", "Axe", false}, {"Bo", "Orb", false}};
    display.backpacksFull = true;
    treasure.treasure = display;
    rig.presenter.present(dialogBaseFrame(), treasure, 0);
    EXPECT_EQ(rig.presenter.pages.size(), 4u);
    // Three acknowledgements move from page 0 to page 3 without answering. Arriving at the last
    // page is not enough here: Requirement::acknowledge needs a fourth one on that page, unlike
    // the texts that require nothing.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.presenter.handle(AcknowledgeAction{}, true).response);
    const auto last = rig.presenter.handle(AcknowledgeAction{}, true);
    EXPECT_TRUE(presenterSignal(last, Signal::acknowledged));
    EXPECT_TRUE(last.response->playerInput);
    EXPECT_EQ(rig.presenter.layers.size(), 1u);  // the delivery goes on

    // The request holds its own copy of the display, so the change is made there and not in the
    // local one. In mode 2, and without the full backpacks, the same gold and items give a single
    // page.
    treasure.treasure->mode = 2;
    treasure.treasure->backpacksFull = false;
    EXPECT_EQ(rig.presenter.drawText(dialogBaseFrame(), treasure, std::nullopt).frames.size(), 1u);
    treasure.treasure.reset();
    EXPECT_EQ(thrownBy([&] { rig.presenter.drawText(dialogBaseFrame(), treasure, std::nullopt); }),
              "Treasure presentation requires original text and delivery display values");
}

// The record's third value is the face to paint, 105, and the fourth is the offer, which the tests
// vary: 2 counts as an offer, while 0 and 1 are used for plain talk and questions.
VornPresentationRequest presenterNpc(std::uint8_t offer, Requirement requirement, std::string words) {
    VornPresentationRequest npc = presenterRequest(Kind::npc, requirement, std::move(words));
    npc.title = "Sage";
    npc.npc = VornPresentationNpc{0, 0, 105, offer, 0};
    return npc;
}

TEST(EventPresenter, npcQuestionShowsButtonsOnItsLastPage) {
    PresenterRig rig;
    const IndexedFrame base = dialogBaseFrame();
    rig.presenter.present(base, presenterNpc(0, Requirement::yesNo, presenterLongText(150)), 0);
    const std::size_t count = rig.presenter.pages.size();
    // The checks below need at least one page before the one with the buttons, so the test stops
    // here if the text fits on one.
    ASSERT_GE(count, 2u);
    // Buttons are held back until the last page, so the player cannot be asked before having read
    // the question.
    EXPECT_TRUE(rig.sprites.empty());
    EXPECT_EQ(rig.faces.back(), (std::pair<unsigned, std::uint64_t>{105, 0}));
    // First page: the heading and name, then the words.
    const IndexedFrame page0 =
        presenterPaint(base, padded("NPC_DIALOG", "Sage says:\x0A\x0C" "d\x0C" "d\x0C" "d\x0C" "d\x0C" "d\x0C" "d" +
                                                      presenterLongText(150)),
                       presenterOptions(8, 8, 224, 140));
    IndexedFrame expected = page0;
    test::paintDialogBlock(expected, "face", 105, 100, 20);
    EXPECT_TRUE(sameFrame(rig.presenter.shown, expected));
    // On the earlier pages even a yes just turns the page. It must not be taken as the answer to a
    // question that is not on the screen yet.
    for (std::size_t i = 1; i < count; ++i) EXPECT_FALSE(rig.presenter.handle(YesAction{}, true).response);
    EXPECT_EQ(rig.presenter.page, count - 1);
    EXPECT_EQ(rig.sprites.size(), 3u);  // global.icn and the two buttons
    EXPECT_EQ(rig.presenter.input().hits.size(), 2u);
    const auto no = rig.presenter.handle(DialogKeyAction{27}, true);
    EXPECT_TRUE(presenterSignal(no, Signal::no));
    EXPECT_TRUE(rig.presenter.layers.empty());
}

TEST(EventPresenter, npcPlainPageAndSpeakingTitle) {
    PresenterRig rig;
    const auto update = rig.presenter.present(dialogBaseFrame(), presenterNpc(1, Requirement::acknowledge, "Hi."), 0);
    EXPECT_EQ(rig.presenter.pages.size(), 1u);
    // One page, but no response: this request waits for the player, where a one-page text with
    // Requirement::none answers by itself.
    EXPECT_FALSE(update.response);
    EXPECT_TRUE(presenterSignal(rig.presenter.handle(InteractionAction{}, true), Signal::acknowledged));

    PresenterRig speaking;
    VornPresentationRequest talk = presenterNpc(1, Requirement::acknowledge, "Hi.");
    talk.textOff = true;
    speaking.presenter.present(dialogBaseFrame(), talk, 0);
    // With the text off, the face goes through drawSprite under a name made from its number, and
    // not through the face painter. The frame comes first, and the face lies 7 to the right and 6
    // down inside it.
    EXPECT_EQ(speaking.sprites, (std::vector<DialogSpriteCall>{{"frame.fac", 0, 248, 12}, {"face105.fac", 0, 255, 18}}));
    VornTextRenderOptions compact = presenterOptions(226, 0, 319, 100);
    // The text area is drawn in by 8 from the window's edges: 319 gives 311 and 100 gives 92.
    compact.rect.right = 311;
    compact.rect.bottom = 92;
    IndexedFrame expected = presenterPaint(dialogBaseFrame(), padded("NPC_TITLE_ONLY", "\x0D\x01\x09" "000Sage"), compact);
    test::paintDialogBlock(expected, "frame.fac", 0, 248, 12);
    test::paintDialogBlock(expected, "face105.fac", 0, 255, 18);
    EXPECT_TRUE(sameFrame(speaking.presenter.shown, expected));

    // A face step redraws the page with the new face frame.
    VornEventPresenter::NpcTiming timing;
    timing.frame = 3;
    ASSERT_TRUE(speaking.presenter.updateNpc(timing));
    EXPECT_EQ(speaking.sprites.back(), (DialogSpriteCall{"face105.fac", 3, 255, 18}));
    speaking.presenter.handle(AcknowledgeAction{}, true);
    // Once the page has been answered there is no face left to step, and false tells the caller
    // that nothing was redrawn.
    EXPECT_FALSE(speaking.presenter.updateNpc(timing));

    speaking.presenter.drawSprite = {};
    EXPECT_EQ(thrownBy([&] { speaking.presenter.present(dialogBaseFrame(), talk, 0); }),
              "Text-off NPC sprite provider absent");
}

TEST(EventPresenter, endingOperationsDropTheRightLayers) {
    PresenterRig rig;
    const IndexedFrame base = dialogBaseFrame();
    rig.presenter.present(base, presenterRequest(Kind::large, Requirement::none, "Hall"), 0);
    const IndexedFrame hall = rig.presenter.shown;
    rig.presenter.present(hall, presenterRequest(Kind::confirmation, Requirement::yesNo), 0);
    // Dropping the question must bring back the picture it covered and also clear its pages and
    // the waiting state, or the next action would be taken as an answer to it.
    rig.presenter.discardTransient();
    EXPECT_EQ(rig.presenter.layers.size(), 1u);
    EXPECT_TRUE(sameFrame(rig.presenter.shown, hall));
    EXPECT_FALSE(rig.presenter.awaiting);
    EXPECT_TRUE(rig.presenter.pages.empty());
    rig.presenter.discardTransient();  // a window text is no transient layer
    EXPECT_EQ(rig.presenter.layers.size(), 1u);

    VornPresentationRequest offer = presenterNpc(2, Requirement::acknowledge, "Buy?");
    rig.presenter.present(hall, offer, 0);
    EXPECT_TRUE(rig.presenter.hasNpcOffer());
    rig.presenter.dismissSelection();  // an offer stays
    EXPECT_EQ(rig.presenter.layers.size(), 2u);
    VornEventPresenter::NpcTiming timing;
    timing.frame = 2;
    rig.presenter.updateNpc(timing);
    // The timing's frame reaches the face painter as its second value.
    EXPECT_EQ(rig.faces.back(), (std::pair<unsigned, std::uint64_t>{105, 2}));
    rig.presenter.discardNpc();
    EXPECT_EQ(rig.presenter.layers.size(), 1u);
    // The timing is reset too, so that the next speaker does not begin with this one's face frame.
    EXPECT_EQ(rig.presenter.npc, VornEventPresenter::NpcTiming{});
    EXPECT_TRUE(sameFrame(rig.presenter.shown, hall));

    // With offer value 1 the same call removes the layer, where the offer above was kept.
    rig.presenter.present(hall, presenterNpc(1, Requirement::acknowledge, "Hi."), 0);
    rig.presenter.dismissSelection();
    EXPECT_EQ(rig.presenter.layers.size(), 1u);
    EXPECT_FALSE(rig.presenter.awaiting);
}

TEST(EventPresenter, restoredNpcTextTurnsTheTextOnWithItsNotice) {
    PresenterRig rig;
    VornPresentationRequest talk = presenterNpc(1, Requirement::acknowledge, "Hi.");
    talk.textOff = true;
    rig.presenter.present(dialogBaseFrame(), talk, 0);
    // With the text off, the window for the words does not count as enabled; restoring the text is
    // what turns it on.
    EXPECT_FALSE(rig.presenter.window11Enabled());
    rig.presenter.restoreNpcText("Listen");
    EXPECT_FALSE(rig.presenter.request.textOff);
    EXPECT_EQ(rig.presenter.request.notice, "Listen");
    // The request is held twice, in the presenter and in its layer, and both must change. A rebase
    // redraws from the layer, so a notice set in the presenter's copy alone would vanish with the
    // next one.
    EXPECT_EQ(rig.presenter.layers.back().request.notice, "Listen");
    EXPECT_TRUE(rig.presenter.window11Enabled());
    // Redrawn, the page carries the notice in its box under everything else.
    const IndexedFrame redrawn = rig.presenter.rebase(dialogBaseFrame());
    VornPresentationRequest plain = talk;
    plain.textOff = false;
    IndexedFrame expected = presenterPaint(
        dialogBaseFrame(), padded("NPC_DIALOG", "Sage says:\x0A\x0C" "d\x0C" "d\x0C" "d\x0C" "d\x0C" "d\x0C" "dHi."),
        presenterOptions(8, 8, 224, 140));
    test::paintDialogBlock(expected, "face", 105, 100, 20);
    // The notice is painted last, over the finished page and its face.
    expected = presenterPaint(expected, "\x03" "c\x0B" "010\x09" "000Listen", presenterOptions(52, 149, 268, 198));
    EXPECT_TRUE(sameFrame(redrawn, expected));
}

TEST(EventPresenter, npcWithoutItsRecordIsRefused) {
    PresenterRig rig;
    // Kind::npc needs a record to draw from; the title and words alone are not enough.
    VornPresentationRequest npc = presenterRequest(Kind::npc, Requirement::acknowledge);
    EXPECT_EQ(thrownBy([&] { rig.presenter.present(dialogBaseFrame(), npc, 0); }),
              "NPC presentation requires supported metadata and original assets");
    // Having a record is not enough either: one with unsupported values is refused with
    // invalid_argument.
    npc.npc = VornPresentationNpc{0, 0, 1, 3, 0};
    EXPECT_THROW(rig.presenter.present(dialogBaseFrame(), npc, 0), std::invalid_argument);
}

TEST(EventPresenter, retainingARequestReachesTheMutationWatch) {
    PresenterRig rig;
    VornMutationWatch watch;
    // The watch is given the address of the side inside the presenter's own request, so present
    // has to store the new request in that same object for the change to be noticed.
    watch.add(&rig.presenter.request.map.side, sizeof(rig.presenter.request.map.side));
    VornPresentationRequest text = presenterRequest(Kind::text, Requirement::none);
    // The map is set to a named side and number so that the retained request differs from the one
    // the presenter started with.
    text.map = VornMapIdentity(VornSide::Umbrane, 12);
    rig.presenter.present(dialogBaseFrame(), text, 0);
    EXPECT_TRUE(watch.isDirty());
    EXPECT_EQ(rig.presenter.request.map.number, 12u);
}

}  // namespace
}  // namespace kestrin
