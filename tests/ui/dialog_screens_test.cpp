// Screens as the player meets them: windows and the presenter run through the
// frame loop and driven by key presses, clicks, typed text and controller
// buttons that the platform's input mapping turns into their actions.
#include <SDL.h>
#include <gtest/gtest.h>

#include "input/input_keys.h"
#include "platform/keyboard_mapping.h"
#include "support/formats/dos_module_writer.h"
#include "support/ui/dialog_driver.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "ui/dialog_layouts.h"
#include "ui/event_presenter.h"

namespace kestrin {
namespace {

using test::DialogDriver;
using test::dialogBaseFrame;
using test::dialogFont;

// A yes/no window: a frame per action and the answer of its key.
struct ScreensConfirm {
    bool lowered;
    // Stays empty until a key reaches the dialog, which lets a test tell a missed click from a no.
    std::optional<bool> answer;
    // Both callbacks hold the address of this object, so it must stay where it was built; a copy
    // would still read and write the original. The tests initialise only the two fields above and
    // leave the driver to this default.
    DialogDriver driver{[this] { return vornConfirmInput(lowered); }, [this](const InputAction& action) {
                            if (const auto* key = std::get_if<DialogKeyAction>(&action)) answer = vornConfirmAnswer(key->key);
                            return drawVornConfirm(dialogBaseFrame(), dialogFont(), "Sure?", lowered, {}, false, false);
                        }};
};

TEST(DialogScreens, confirmAnswersByClickAndKey) {
    struct ConfirmCase {
        bool lowered;
        int x, y;
        std::optional<bool> answer;
    };
    // Each button is tried on its first and last pixels and just past an edge. The final case
    // clicks where the raised yes button would be and must miss in the lowered window.
    const std::vector<ConfirmCase> clicks{
        {false, 129, 112, true}, {false, 152, 131, true}, {false, 153, 120, std::nullopt},
        {false, 185, 112, false}, {false, 209, 112, std::nullopt}, {false, 190, 132, std::nullopt},
        {true, 120, 133, true},  {true, 199, 152, false}, {true, 129, 112, std::nullopt},
    };
    for (const ConfirmCase& c : clicks) {
        ScreensConfirm screen{c.lowered, std::nullopt};
        screen.driver.click(c.x, c.y);
        EXPECT_EQ(screen.answer, c.answer) << c.x << "," << c.y;
    }
    ScreensConfirm keys{false, std::nullopt};
    EXPECT_TRUE(keys.driver.key(InputKey::Escape));
    EXPECT_EQ(keys.answer, std::optional<bool>(false));
    EXPECT_FALSE(keys.driver.key('q'));  // not a key of the dialog
    EXPECT_TRUE(keys.driver.key('y'));
    EXPECT_EQ(keys.answer, std::optional<bool>(true));
    // Only 'y' left a pressed button behind. Escape did answer, but it has no picture to show
    // pressed, and 'q' was turned away.
    ASSERT_EQ(keys.driver.pressed.size(), 1u);
    EXPECT_EQ(keys.driver.pressed[0], (InputButton{"confirm.icn", 0, 129, 112}));
}

TEST(DialogScreens, elementAndExchangePromptsByClick) {
    std::optional<std::size_t> element;
    DialogDriver elements([] { return vornElementInput(); }, [&](const InputAction& action) {
        // std::get throws if anything other than a key action arrives, so a wrong kind of action
        // cannot pass unnoticed.
        element = vornElementSelection(std::get<DialogKeyAction>(action).key);
        return dialogBaseFrame();
    });
    for (const auto& [x, expected] : std::vector<std::pair<int, std::size_t>>{{60, 0}, {113, 1}, {120, 2}, {173, 3}}) {
        // Cleared before each click so that the answer to the previous one cannot satisfy the
        // check.
        element.reset();
        EXPECT_TRUE(elements.click(x, 100));
        EXPECT_EQ(element, std::optional<std::size_t>(expected)) << x;
    }
    // Two misses: x 85 lies between the first button, which ends at 84, and the second, which
    // starts at 90. The other click is on the excluded bottom edge.
    EXPECT_FALSE(elements.click(85, 100));
    EXPECT_FALSE(elements.click(60, 112));

    DialogDriver exchange([] { return vornExchangeInput(); }, [](const InputAction&) { return dialogBaseFrame(); });
    // The last pixel line of the fourth portrait, whose key is 256 + 3 = 259. One line lower the
    // click misses, and nothing is delivered for it.
    EXPECT_TRUE(exchange.click(117, 181));
    EXPECT_TRUE(exchange.click(230, 125));
    EXPECT_FALSE(exchange.click(117, 182));
    ASSERT_EQ(exchange.delivered.size(), 2u);
    EXPECT_EQ(exchange.delivered[0], InputAction(DialogKeyAction{259}));
    EXPECT_EQ(exchange.delivered[1], InputAction(DialogKeyAction{27}));
}

TEST(DialogScreens, confirmUnderTheRussianLayout) {
    const VornDosText russian(test::dialogModuleWriter().build(), fixtures::RussianDosModuleWriter().build());
    ASSERT_TRUE(russian.keyboard);
    const VornKeyboard::Keys* yesNo = russian.keyboard->find("YESNO");
    ASSERT_NE(yesNo, nullptr);
    // The Russian letters the layout types in place of 'y' and 'n'.
    std::uint32_t yes = 0;
    std::uint32_t no = 0;
    // Takes the first letter that translates to each answer key. Zero stands for not found and is
    // ruled out further down, through the key positions.
    for (const auto& [from, to] : yesNo->translations) {
        if (to == 'y' && yes == 0) yes = from;
        if (to == 'n' && no == 0) no = from;
    }
    EXPECT_NE(yes, std::uint32_t{'y'});
    // The key positions of the US keyboard that type those letters.
    const auto position = [&](std::uint32_t letter) {
        // Walks the key positions in alphabetical order of the US letters and asks the layout what
        // each one types. The index of the match gives the US letter to press, and 0 means that no
        // key types the wanted letter.
        for (std::size_t i = 0; i < vorn_russian_keys::set1.size(); ++i) {
            if (russian.keyboard->letter(vorn_russian_keys::set1[i]) == letter) return std::uint32_t('a' + i);
        }
        return std::uint32_t{0};
    };
    const std::uint32_t yesKey = position(yes);
    const std::uint32_t noKey = position(no);
    ASSERT_NE(yesKey, 0u);
    ASSERT_NE(noKey, 0u);
    ScreensConfirm screen{true, std::nullopt};
    // Must be set before the first key press, because the presses below are US key positions that
    // only this layout turns into the Russian letters. The dialog's translations then lead from
    // those letters to 'n' and 'y'.
    screen.driver.keyboard = russian.keyboard;
    EXPECT_TRUE(screen.driver.key(noKey));
    EXPECT_EQ(screen.answer, std::optional<bool>(false));
    EXPECT_TRUE(screen.driver.key(yesKey));
    EXPECT_EQ(screen.answer, std::optional<bool>(true));
    EXPECT_EQ(screen.driver.pressed.back(), (InputButton{"confirm.icn", 0, 120, 133}));
}

TEST(DialogScreens, controllerButtonsAnswerConfirm) {
    struct ControllerCase {
        int button;
        std::optional<bool> answer;
        bool pressed;  // the yes button is shown pressed
    };
    const std::vector<ControllerCase> cases{
        {SDL_CONTROLLER_BUTTON_A, true, true},    // no Enter in the dialog: A says yes
        {SDL_CONTROLLER_BUTTON_B, false, false},  // Escape is listed: B escapes
        {SDL_CONTROLLER_BUTTON_X, std::nullopt, false},
    };
    for (const ControllerCase& c : cases) {
        ScreensConfirm screen{false, std::nullopt};
        // The driver reports whether the button led to anything, which must agree with whether an
        // answer is expected.
        EXPECT_EQ(screen.driver.controllerButton(c.button), c.answer.has_value()) << c.button;
        EXPECT_EQ(screen.answer, c.answer) << c.button;
        // B does answer, but as Escape, which has no button in this window, so nothing is shown
        // pressed.
        EXPECT_EQ(screen.driver.pressed.size(), c.pressed ? 1u : 0u) << c.button;
    }
}

struct ScreensPresenter {
    VornEventPresenter presenter{dialogFont(), [](IndexedFrame&, std::uint8_t, std::uint64_t) {}, {}, {}};
    std::vector<std::optional<VornPresentationResponse>> responses;
    // Runs the real presenter in the frame loop: input() says what is awaited and handle() takes
    // the resulting action. A response is stored for each action, empty ones included, so
    // responses and delivered actions share their indices.
    DialogDriver driver{[this] { return presenter.input(); }, [this](const InputAction& action) {
                            const auto update = presenter.handle(action, true);
                            responses.push_back(update.response);
                            return update.frame;
                        }};

    ScreensPresenter() {
        // The presenter receives only the address of the texts, so they have to outlive it.
        presenter.dosText = &test::dialogDosText();
        presenter.drawSprite = test::dialogBlocks();
    }
};

TEST(DialogScreens, threePageTextToItsSignal) {
    ScreensPresenter screen;
    VornPresentationRequest text;
    text.kind = VornPresentationKind::large;
    // 150 words of five characters and a space make 900 characters, enough to fill three pages.
    for (int i = 0; i < 150; ++i) text.text += "word" + std::to_string(i % 10) + " ";
    ASSERT_FALSE(screen.presenter.present(dialogBaseFrame(), text, 0).response);
    EXPECT_TRUE(screen.driver.key(' '));
    EXPECT_TRUE(screen.driver.click(5, 5));
    ASSERT_EQ(screen.driver.delivered.size(), 2u);
    EXPECT_EQ(screen.driver.delivered[0], InputAction(AcknowledgeAction{}));
    EXPECT_FALSE(screen.responses[0]);
    // Two actions are enough for three pages. The second one brings up the last page and gives the
    // signal at the same time, without waiting for another press.
    ASSERT_TRUE(screen.responses[1]);
    EXPECT_EQ(screen.responses[1]->value, VornPresentationResponse::Value(VornPresentationResponse::Signal::acknowledge));
    EXPECT_TRUE(test::sameFrame(screen.driver.frames[1], screen.presenter.pages[2]));
    EXPECT_FALSE(screen.driver.key(' '));  // answered: nothing is awaited
}

TEST(DialogScreens, npcQuestionAtItsHeightAndNumericChoiceByClick) {
    for (bool speaking : {false, true}) {
        ScreensPresenter screen;
        VornPresentationRequest question;
        question.kind = VornPresentationKind::npc;
        question.requirement = VornPresentationResponseRequirement::yesNo;
        question.npc = VornPresentationNpc{0, 0, 4, 0, 0};
        question.title = "Sage";
        question.text = "Join?";
        question.textOff = speaking;
        screen.presenter.present(dialogBaseFrame(), question, 0);
        const int y = speaking ? 101 : 75;
        // The buttons move with textOff, to y 101 when it is set and y 75 when it is not. Clicking
        // at the other height first shows that only one of the two places is active.
        EXPECT_FALSE(screen.driver.click(240, speaking ? 75 : 101));
        EXPECT_TRUE(screen.driver.click(240, y));
        ASSERT_TRUE(screen.responses.back());
        EXPECT_EQ(screen.responses.back()->value, VornPresentationResponse::Value(VornPresentationResponse::Signal::yes));
    }

    ScreensPresenter screen;
    VornPresentationRequest choice;
    choice.kind = VornPresentationKind::numeric;
    choice.requirement = VornPresentationResponseRequirement::numeric;
    choice.numericChoices = std::vector<std::uint32_t>{1, 2};
    screen.presenter.present(dialogBaseFrame(), choice, 0);
    EXPECT_FALSE(screen.driver.key('4'));
    EXPECT_TRUE(screen.driver.click(290, 80));
    ASSERT_TRUE(screen.responses.back());
    // The click answers 3 although the list holds only 1 and 2, while the key '4' was refused.
    EXPECT_EQ(screen.responses.back()->value, VornPresentationResponse::Value(VornNumericChoice{3}));
}

TEST(DialogScreens, wordPromptTypedWithBackspaceAndEnter) {
    ScreensPresenter screen;
    VornPresentationRequest word;
    word.kind = VornPresentationKind::word;
    word.requirement = VornPresentationResponseRequirement::word;
    screen.presenter.present(dialogBaseFrame(), word, 0);
    EXPECT_TRUE(screen.driver.type("  open sesamx"));
    EXPECT_TRUE(screen.driver.key(InputKey::Backspace));
    EXPECT_TRUE(screen.driver.key('e'));
    // The leading spaces are dropped and each word gets a capital letter. Backspace removed the
    // wrong 'x' before 'e' was typed.
    EXPECT_EQ(screen.presenter.wordField.text, "Open Sesame");
    EXPECT_TRUE(screen.driver.key(InputKey::Enter));
    ASSERT_TRUE(screen.responses.back());
    EXPECT_EQ(screen.responses.back()->value, VornPresentationResponse::Value(VornWordInput{"Open Sesame"}));
    // After the answer the prompt is gone and the picture beneath it is back unchanged.
    EXPECT_TRUE(test::sameFrame(screen.driver.frames.back(), dialogBaseFrame()));

    // The controller's A button enters the word as well.
    ScreensPresenter pad;
    pad.presenter.present(dialogBaseFrame(), word, 0);
    EXPECT_TRUE(pad.driver.type("door"));
    EXPECT_TRUE(pad.driver.controllerButton(SDL_CONTROLLER_BUTTON_A));
    ASSERT_TRUE(pad.responses.back());
    EXPECT_EQ(pad.responses.back()->value, VornPresentationResponse::Value(VornWordInput{"Door"}));

    ScreensPresenter arena;
    // Reuses the request from above, so the requirement is still a word; only the kind and the
    // character change.
    word.kind = VornPresentationKind::npcWord;
    word.npc = VornPresentationNpc{0, 0, 1, 2, 0};
    arena.presenter.present(dialogBaseFrame(), word, 0);
    arena.driver.type("a1b234");
    // This field keeps digits only, and no more than two: from "a1b234" the letters are skipped, 1
    // and 2 are kept, and 3 and 4 no longer fit.
    EXPECT_EQ(arena.presenter.wordField.text, "12");
    EXPECT_TRUE(arena.driver.key(InputKey::Escape));
    // Escape answers with an empty word and discards the 12 already typed.
    EXPECT_EQ(arena.responses.back()->value, VornPresentationResponse::Value(VornWordInput{}));
}

}  // namespace
}  // namespace kestrin
