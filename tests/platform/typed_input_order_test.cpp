// The order of typed input, told event stories as the frame loop tells it
// events: a small screen beside it (a name field that Enter closes, a
// question behind it that 'y' answers by opening the field again, 'a' by a
// notice) takes what the order hands on, one picture per action, and each
// story checks what the screen ends with and what it took in what order.
#include "platform/typed_input_order.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// One input event: a key's press ('d'), its character ('t') and release
// ('u'), a mouse button's press ('m') and release ('M'), or the focus lost
// ('f'). Keys are their characters; '\r' is Enter, '\x1b' Escape.
struct TioEvent {
    char type;
    char key = 0;
};

// A story's step: events that come ("keys" types each character of `text`
// as press, character and release; "raw" takes `events` as they stand), a
// picture shown, or the screen's readiness changed.
struct TioStep {
    enum Kind { Keys, Raw, Picture, Pictures, Busy, Idle } kind;
    std::string text;
    std::vector<TioEvent> events;
};

TioStep keys(std::string text) { return {TioStep::Keys, std::move(text), {}}; }
TioStep raw(std::vector<TioEvent> events) { return {TioStep::Raw, {}, std::move(events)}; }
TioStep picture() { return {TioStep::Picture, {}, {}}; }
// As many pictures as the screen wants, until nothing more happens.
TioStep pictures() { return {TioStep::Pictures, {}, {}}; }
TioStep busy() { return {TioStep::Busy, {}, {}}; }
TioStep idle() { return {TioStep::Idle, {}, {}}; }

enum class TioScreen { Field, Question, Notice, Game };

// The screen and the frame loop around the order: the field takes typed
// characters, Enter closes it for the question, Escape for the game; the
// question takes 'y' (the field again, empty) and 'a' (the notice); the
// notice takes any key (the game).
class TioRig {
public:
    // The frame loop looks at its first picture before any input comes.
    TioRig() {
        shown_ = screen_;
        order_.pictureShown(true, false);
    }

    void run(const std::vector<TioStep>& steps) {
        for (const TioStep& step : steps) {
            switch (step.kind) {
            case TioStep::Keys:
                for (const char c : step.text) {
                    come({'d', c});
                    if (c >= 32 && c < 127) come({'t', c});
                    come({'u', c});
                }
                break;
            case TioStep::Raw:
                for (const TioEvent& event : step.events) come(event);
                break;
            case TioStep::Picture:
                show();
                break;
            case TioStep::Pictures:
                for (int i = 0; i < 100000 && (delivered_ || order_.size() > 0); ++i) show();
                show();
                break;
            case TioStep::Busy:
                accepts_ = false;
                break;
            case TioStep::Idle:
                accepts_ = true;
                break;
            }
            letGo();
        }
    }

    std::string text;                // the field's text
    std::vector<std::string> taken;  // what else the screen took, in order
    TioScreen screen_ = TioScreen::Field;
    std::set<int> down;              // keys and buttons down
    std::size_t refused = 0;
    SdlTypedInputOrder<TioEvent> order_;

private:
    static int source(const TioEvent& event) {
        if (event.type == 'd' || event.type == 'u') return sdlTypedKeySource(static_cast<unsigned char>(event.key));
        if (event.type == 'm' || event.type == 'M') return sdlTypedMouseSource(1);
        return 0;
    }

    // What the event is on the screen as it stands; what the frame loop
    // knows (it reads the screen's context).
    SdlTypedInput kindOf(const TioEvent& event) const {
        switch (event.type) {
        case 'u':
        case 'M':
            return SdlTypedInput::Release;
        case 'm':
            return SdlTypedInput::Press;
        case 'f':
            return SdlTypedInput::FocusLost;
        case 't':
            return screen_ == TioScreen::Field && fieldShown_ ? SdlTypedInput::Typing : SdlTypedInput::Plain;
        default:
            break;
        }
        const char key = event.key;
        if (screen_ == TioScreen::Field) {
            return key == '\r' || key == '\x1b' ? SdlTypedInput::Press : SdlTypedInput::Plain;
        }
        if (screen_ == TioScreen::Question) return key == 'y' || key == 'a' ? SdlTypedInput::Press : SdlTypedInput::Plain;
        return SdlTypedInput::Press;
    }

    SdlTypedReadiness readiness() const {
        SdlTypedReadiness ready;
        ready.input = accepts_ && !delivered_ && !down.contains(sdlTypedMouseSource(1));
        ready.typing = ready.input && screen_ == TioScreen::Field && fieldShown_;
        return ready;
    }

    void come(const TioEvent& event) {
        const SdlTypedInput kind = kindOf(event);
        switch (order_.arrive(event, kind, source(event), readiness().typing, event.type == 't')) {
        case SdlTypedInputOrder<TioEvent>::Arrival::Now:
            handle(event);
            break;
        case SdlTypedInputOrder<TioEvent>::Arrival::Kept:
            break;
        case SdlTypedInputOrder<TioEvent>::Arrival::Refused:
            ++refused;
            break;
        }
        if (event.type == 'f') down.clear();  // the frame loop lets go of everything at once
    }

    void letGo() {
        const auto kindNow = [this](const TioEvent& event) { return kindOf(event); };
        while (auto event = order_.next(readiness(), kindNow)) handle(*event);
    }

    void act(const std::string& what, TioScreen next) {
        taken.push_back(what);
        screen_ = next;
        if (next == TioScreen::Field) text.clear();
        deliver(false);
    }

    void deliver(bool typed) {
        delivered_ = true;
        order_.delivered(typed);
    }

    // Takes an event as the screen does; what the screen cannot take now is
    // lost, as it is when a screen refuses an action.
    void handle(const TioEvent& event) {
        const SdlTypedReadiness ready = readiness();
        switch (event.type) {
        case 'd':
            down.insert(source(event));
            break;
        case 'u':
        case 'M':
            down.erase(source(event));
            return;
        case 'm':
            down.insert(source(event));
            return;
        case 'f':
            down.clear();
            return;
        case 't':
            if (kindOf(event) == SdlTypedInput::Typing && ready.typing) {
                text += event.key;
                deliver(true);
            }
            return;
        }
        if (kindOf(event) != SdlTypedInput::Press || !ready.input) return;
        const char key = event.key;
        switch (screen_) {
        case TioScreen::Field:
            if (key == '\r') act("enter", TioScreen::Question);
            if (key == '\x1b') act("escape", TioScreen::Game);
            break;
        case TioScreen::Question:
            act(std::string(1, key), key == 'y' ? TioScreen::Field : TioScreen::Notice);
            break;
        case TioScreen::Notice:
            act("notice", TioScreen::Game);
            break;
        case TioScreen::Game:
            taken.push_back(std::string("game ") + key);
            break;
        }
    }

    void show() {
        const bool field = screen_ == TioScreen::Field;
        const bool same = field && fieldShown_ && shown_ == TioScreen::Field && !fieldChanged_;
        fieldChanged_ = false;
        shown_ = screen_;
        fieldShown_ = field;
        delivered_ = false;
        order_.pictureShown(field, same);
        letGo();
    }

    bool accepts_ = true;
    bool delivered_ = false;
    bool fieldShown_ = true;
    bool fieldChanged_ = false;
    TioScreen shown_;
};

struct TioStory {
    const char* name;
    std::vector<TioStep> steps;
    std::string text;
    std::vector<std::string> taken;
    TioScreen screen;
};

TEST(TypedInputOrder, everyKeyReachesTheScreenItWasMeantFor) {
    using S = TioScreen;
    const std::vector<TioStory> stories = {
        {"letters faster than the pictures, one per picture, in order", {keys("rowan"), pictures()}, "rowan", {},
         S::Field},
        {"Enter after the letters counts once they are all in",
         {keys("rowan\r"), pictures()}, "rowan", {"enter"}, S::Question},
        {"the key after the Enter goes to the question the Enter opened",
         {keys("rowan\ry"), pictures()}, "", {"enter", "y"}, S::Field},
        {"and the letters after it into the field that key opened",
         {keys("rowan\ryab"), pictures()}, "ab", {"enter", "y"}, S::Field},
        {"Escape after the letters; what follows goes to the game",
         {keys("ro\x1bx"), pictures()}, "ro", {"escape", "game x"}, S::Game},
        // The letters kept up, so nothing waits as Enter comes; the key in
        // the same instant comes before the question's picture.
        {"a key in the same instant as an Enter that nothing kept back",
         {keys("r"), picture(), keys("o"), picture(), keys("\ra"), pictures()}, "ro", {"enter", "a"}, S::Notice},
        {"a key before the notice's picture is the notice's",
         {keys("r"), picture(), keys("\ra"), picture(), keys("z"), pictures()}, "r", {"enter", "a", "notice"},
         S::Game},
        // Held over the field while "ab" is typed: the first letter cannot
        // go while the button is down, and neither may the release wait.
        {"a mouse button held while letters are typed",
         {raw({{'m'}}), keys("ab"), raw({{'M'}}), pictures(), keys("c\r"), pictures()}, "abc", {"enter"},
         S::Question},
        {"a mouse button pressed behind typing, with letters before its release",
         {keys("ab"), raw({{'m'}}), keys("cd"), raw({{'M'}}), pictures()}, "abcd", {}, S::Field},
        // The letters were the player's: the loss ends held keys, not them.
        {"the focus lost in the middle of a burst",
         {keys("winter"), raw({{'f'}}), pictures(), keys("moor\r"), pictures()}, "wintermoor", {"enter"},
         S::Question},
        {"the focus lost before the Enter behind the letters is taken",
         {keys("wi"), raw({{'d', '\r'}, {'f'}}), pictures()}, "wi", {"enter"}, S::Question},
        {"a field that takes nothing for a while keeps what is typed meanwhile",
         {busy(), keys("ab\r"), picture(), picture(), idle(), pictures()}, "ab", {"enter"}, S::Question},
        {"a long burst keeps the Enter that ends it",
         {keys(std::string(300, 'k') + "\r"), pictures()}, std::string(300, 'k'), {"enter"}, S::Question},
    };
    for (const TioStory& story : stories) {
        TioRig rig;
        rig.run(story.steps);
        EXPECT_EQ(rig.text, story.text) << story.name;
        EXPECT_EQ(rig.taken, story.taken) << story.name;
        EXPECT_EQ(rig.screen_, story.screen) << story.name;
        EXPECT_TRUE(rig.down.empty()) << story.name << ": a key or button stays down";
        EXPECT_EQ(rig.order_.size(), 0u) << story.name;
        EXPECT_FALSE(rig.order_.engaged()) << story.name;
    }
}

// What the order hands on, event by event, where the order itself matters.
TEST(TypedInputOrder, pressesGoWithTheirCharactersAndReleases) {
    SdlTypedInputOrder<std::string> order;
    const auto kinds = [](const std::string& event) {
        return event[0] == 't' ? SdlTypedInput::Typing : event[0] == 'u' ? SdlTypedInput::Release
                                                                          : SdlTypedInput::Press;
    };
    const SdlTypedReadiness ready{true, true};
    const int a = sdlTypedKeySource('a');
    const int enter = sdlTypedKeySource(13);
    order.pictureShown(true, false);
    // A typed key waits for its picture; Enter behind it, its release goes
    // with it; the press of 'a' behind the Enter keeps its character.
    EXPECT_EQ(order.arrive("tx", SdlTypedInput::Typing, 0, true), SdlTypedInputOrder<std::string>::Arrival::Now);
    order.delivered(true);
    using A = SdlTypedInputOrder<std::string>::Arrival;
    EXPECT_EQ(order.arrive("ty", SdlTypedInput::Typing, 0, true), A::Kept);
    EXPECT_EQ(order.arrive("d\r", SdlTypedInput::Press, enter, true), A::Kept);
    EXPECT_EQ(order.arrive("da", SdlTypedInput::Plain, a, true), A::Kept);
    EXPECT_EQ(order.arrive("ta", SdlTypedInput::Typing, 0, true, true), A::Kept);
    EXPECT_EQ(order.arrive("u\r", SdlTypedInput::Release, enter, true), A::Kept);
    EXPECT_EQ(order.arrive("ua", SdlTypedInput::Release, a, true), A::Kept);
    EXPECT_EQ(order.size(), 3u);  // y, Enter, a with their characters and releases
    EXPECT_FALSE(order.next(ready, kinds));
    order.pictureShown(true, true);
    EXPECT_EQ(order.next(ready, kinds), "ty");
    order.delivered(true);
    EXPECT_FALSE(order.next(ready, kinds));
    order.pictureShown(true, true);
    EXPECT_EQ(order.next(ready, kinds), "d\r");
    EXPECT_EQ(order.next(ready, kinds), "u\r");
    order.delivered(false);
    EXPECT_FALSE(order.next(ready, kinds));
    order.pictureShown(false, false);
    EXPECT_EQ(order.next(ready, kinds), "da");
    EXPECT_EQ(order.next(ready, kinds), "ta");
    EXPECT_EQ(order.next(ready, kinds), "ua");
    EXPECT_FALSE(order.next(ready, kinds));
    EXPECT_FALSE(order.engaged());
}

TEST(TypedInputOrder, typingForAFieldThatClosedByItselfIsDroppedButWhatAPressLedToIsNot) {
    using A = SdlTypedInputOrder<std::string>::Arrival;
    const auto kinds = [](const std::string& event) {
        return event[0] == 't' ? SdlTypedInput::Typing : SdlTypedInput::Press;
    };
    SdlTypedInputOrder<std::string> order;
    order.pictureShown(true, false);
    EXPECT_EQ(order.arrive("tx", SdlTypedInput::Typing, 0, false), A::Kept);
    EXPECT_EQ(order.arrive("ty", SdlTypedInput::Typing, 0, false), A::Kept);
    order.pictureShown(true, false);  // another field, opened by the screen
    EXPECT_EQ(order.size(), 0u);

    EXPECT_EQ(order.arrive("tx", SdlTypedInput::Typing, 0, false), A::Kept);
    EXPECT_EQ(order.arrive("d\r", SdlTypedInput::Press, sdlTypedKeySource(13), false), A::Kept);
    EXPECT_EQ(order.arrive("tz", SdlTypedInput::Typing, 0, false), A::Kept);  // behind the Enter
    order.pictureShown(false, false);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(order.next({true, true}, kinds), "d\r");
    order.delivered(false);
    order.pictureShown(true, false);
    EXPECT_EQ(order.next({true, true}, kinds), "tz");
}

TEST(TypedInputOrder, pastItsBoundItRefusesAndSaysSoOnce) {
    using A = SdlTypedInputOrder<int>::Arrival;
    SdlTypedInputOrder<int> order;
    order.pictureShown(true, false);
    order.delivered(true);
    for (std::size_t i = 0; i < SdlTypedInputOrder<int>::kLimit; ++i) {
        ASSERT_EQ(order.arrive(1, SdlTypedInput::Typing, 0, false), A::Kept);
    }
    EXPECT_EQ(order.arrive(2, SdlTypedInput::Press, sdlTypedKeySource('q'), false), A::Refused);
    EXPECT_TRUE(order.firstRefusal());
    EXPECT_EQ(order.arrive(3, SdlTypedInput::Typing, 0, false), A::Refused);
    EXPECT_FALSE(order.firstRefusal());
    // The release of a press refused goes at once: nothing holds its press.
    EXPECT_EQ(order.arrive(4, SdlTypedInput::Release, sdlTypedKeySource('q'), false), A::Now);
    // A focus loss is kept past the bound: the keys before it are let go.
    EXPECT_EQ(order.arrive(5, SdlTypedInput::FocusLost, 0, false), A::Kept);
    // Emptied, it says a later refusal again.
    order.clear();
    EXPECT_TRUE(order.firstRefusal());
}

TEST(TypedInputOrder, aMouseFlushDropsTheButtonsKeptAndKeepsTheKeys) {
    using A = SdlTypedInputOrder<std::string>::Arrival;
    const int left = sdlTypedMouseSource(1);
    const int enter = sdlTypedKeySource(13);
    SdlTypedInputOrder<std::string> order;
    order.pictureShown(true, false);
    order.delivered(true);
    EXPECT_EQ(order.arrive("m", SdlTypedInput::Press, left, true), A::Kept);
    EXPECT_EQ(order.arrive("d\r", SdlTypedInput::Press, enter, true), A::Kept);
    order.dropMouse();
    // The button's release has no press left to follow.
    EXPECT_EQ(order.arrive("M", SdlTypedInput::Release, left, true), A::Now);
    EXPECT_EQ(order.arrive("u\r", SdlTypedInput::Release, enter, true), A::Kept);
    order.pictureShown(true, true);
    const auto press = [](const std::string&) { return SdlTypedInput::Press; };
    EXPECT_EQ(order.next({true, true}, press), "d\r");
    EXPECT_EQ(order.next({true, true}, press), "u\r");
    EXPECT_FALSE(order.engaged());
}

}  // namespace
}  // namespace kestrin
