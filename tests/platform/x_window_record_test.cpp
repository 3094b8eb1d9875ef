// The record of the program's own X windows: which error codes say a window
// is gone, what a word of a window gone means for each of the program's
// windows, whatever order the server's notices and the errors of the
// program's requests come in, which requests followed from another
// program's destruction of one, which windows are in use, and how often an
// error is told.
#include "platform/x_window_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace kestrin {
namespace {

struct XrCode {
    int code;
    int glxBase;
    const char* name;
    bool gone;
};

TEST(XWindowRecord, onlyAWindowOrDrawableGoneCountsAsGone) {
    // The core protocol's codes, and GLX's counted from its first error
    // code (158 on the virtual server), known or not.
    const std::vector<XrCode> cases = {
        {3, 0, "BadWindow", true},
        {9, 0, "BadDrawable", true},
        {1, 0, "BadRequest", false},
        {2, 0, "BadValue", false},
        {4, 0, "BadPixmap", false},
        {8, 0, "BadMatch", false},
        {10, 0, "BadAccess", false},
        {11, 0, "BadAlloc", false},
        {0, 0, "no error", false},
        {160, 158, "GLXBadDrawable", true},
        {163, 158, "GLXBadCurrentWindow", true},
        {170, 158, "GLXBadWindow", true},
        {158, 158, "GLXBadContext", false},
        {161, 158, "GLXBadPixmap", false},
        {160, 0, "GLX's bad drawable where GLX's codes are unknown", false},
        {3, 158, "BadWindow with GLX about", true},
    };
    for (const XrCode& c : cases) EXPECT_EQ(sdlXErrorMeansGone(c.code, c.glxBase), c.gone) << c.name;
}

// One step of the program's windows: a window made (with whether the
// server told of its destruction first), about to be destroyed by the
// program from a request number on, a request of the program's that
// destroys it, kept after all, taking the place of another, an error about
// it (with the failed request's number, when made on the window's own
// connection; or the error of a request of the program's that destroys it)
// or the server's notice (with its number), or only a look at it; with the
// verdict each must give and, after each step, whether the window counts as
// destroyed from outside.
struct XrStep {
    enum Kind { Made, Destroying, DestroyRequest, Kept, Replaces, Error, DestroyFailed, Notice, Check } kind;
    unsigned long window;
    SdlOwnXWindows::Gone verdict = SdlOwnXWindows::Gone::NotOurs;
    bool outside = false;
    // Destroying: the first request; DestroyRequest: its number; Error,
    // DestroyFailed: 0 for none; Replaces: the old window
    unsigned long serial = 0;
    bool told = false;  // Made, Kept: the answer
};

struct XrStory {
    const char* name;
    std::vector<XrStep> steps;
};

TEST(XWindowRecord, theProgramsWindowsTellWhatAWindowGoneMeans) {
    using G = SdlOwnXWindows::Gone;
    using S = XrStep;
    constexpr unsigned long a = 0x400002, b = 0x400008;
    const std::vector<XrStory> stories = {
        {"a window never made", {{S::Error, a, G::NotOurs}, {S::Notice, a, G::NotOurs}}},
        {"no window at all", {{S::Made, 0}, {S::Error, 0, G::NotOurs}}},
        {"destroyed by the program, then a late request",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Notice, a, G::DestroyedByUs, false, 100},
          {S::Error, a, G::AlreadyTold},
          {S::Error, a, G::AlreadyTold}}},
        {"a late request before the program's own notice",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Error, a, G::DestroyedByUs, false, 105},
          {S::Error, a, G::AlreadyTold, false, 106},
          {S::Notice, a, G::DestroyedByUs, false, 101}}},
        {"destroyed by another client, told by an error",
         {{S::Made, a},
          {S::Error, a, G::DestroyedOutside, true},
          {S::Notice, a, G::AlreadyTold, true},
          {S::Destroying, a, G::NotOurs, true},
          {S::Error, a, G::AlreadyTold, true}}},
        {"destroyed by another client, told by the notice",
         {{S::Made, a},
          {S::Notice, a, G::DestroyedOutside, true, 50},
          {S::Error, a, G::AlreadyTold, true},
          {S::Destroying, a, G::NotOurs, true},
          {S::Error, a, G::AlreadyTold, true}}},
        {"destroyed by another client just before the program's own destruction",
         {{S::Made, a}, {S::Destroying, a, G::NotOurs, false, 100}, {S::Notice, a, G::DestroyedOutside, true, 99}}},
        {"a request before the program's destruction met the window gone",
         {{S::Made, a}, {S::Destroying, a, G::NotOurs, false, 100}, {S::Error, a, G::DestroyedOutside, true, 98}}},
        {"the program's destruction failed after requests of its own: another client was first",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyRequest, a, G::NotOurs, false, 104},
          {S::DestroyFailed, a, G::DestroyedOutside, true, 104},
          {S::Notice, a, G::AlreadyTold, true, 102}}},
        {"the same when the program's request that destroys the window was not seen",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyFailed, a, G::DestroyedOutside, true, 104},
          {S::Notice, a, G::AlreadyTold, true, 102}}},
        {"the same told by the notice first: numbered before the program's destruction",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyRequest, a, G::NotOurs, false, 104},
          {S::Notice, a, G::DestroyedOutside, true, 102},
          {S::DestroyFailed, a, G::AlreadyTold, true, 104}}},
        {"a request between the mark and the program's destruction met the window gone",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyRequest, a, G::NotOurs, false, 104},
          {S::Error, a, G::DestroyedOutside, true, 102}}},
        {"destroyed twice by the program, the second failure read before the notice of the first",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyRequest, a, G::NotOurs, false, 102},
          {S::DestroyRequest, a, G::NotOurs, false, 105},
          {S::DestroyFailed, a, G::DestroyedByUs, false, 105},
          {S::Notice, a, G::DestroyedByUs, false, 102}}},
        {"destroyed twice by the program, the notice of the first read before the second failure",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyRequest, a, G::NotOurs, false, 102},
          {S::DestroyRequest, a, G::NotOurs, false, 105},
          {S::Notice, a, G::DestroyedByUs, false, 102},
          {S::DestroyFailed, a, G::AlreadyTold, false, 105}}},
        {"the program's first destruction failing decides, also once a second one was sent",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyRequest, a, G::NotOurs, false, 104},
          {S::DestroyRequest, a, G::NotOurs, false, 107},
          {S::DestroyFailed, a, G::DestroyedOutside, true, 104},
          {S::DestroyFailed, a, G::AlreadyTold, true, 107}}},
        {"a request after the program's destruction met the window gone",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::DestroyRequest, a, G::NotOurs, false, 104},
          {S::Error, a, G::DestroyedByUs, false, 106},
          {S::Notice, a, G::DestroyedByUs, false, 104}}},
        {"destroyed by the program without a mark",
         {{S::Made, a},
          {S::DestroyRequest, a, G::NotOurs, false, 50},
          {S::Notice, a, G::DestroyedByUs, false, 50},
          {S::DestroyFailed, a, G::AlreadyTold, false, 53}}},
        {"destroyed by another client before the program's destruction without a mark",
         {{S::Made, a},
          {S::DestroyRequest, a, G::NotOurs, false, 50},
          {S::Notice, a, G::DestroyedOutside, true, 48}}},
        {"a request that destroys a window the program does not know",
         {{S::DestroyRequest, a, G::NotOurs, false, 10}, {S::Error, a, G::NotOurs}}},
        {"a destruction that fails once the program's own notice was read says no more",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Notice, a, G::DestroyedByUs, false, 101},
          {S::DestroyFailed, a, G::AlreadyTold, false, 104}}},
        {"an error from another connection waits for the notice",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Error, a, G::DestroyedByUs, false, 0},
          {S::Notice, a, G::DestroyedOutside, true, 97}}},
        {"destroyed before the program knew of it",
         {{S::Notice, a, G::NotOurs, false, 10}, {S::Made, a, G::NotOurs, true, 0, true}, {S::Error, a, G::AlreadyTold, true}}},
        {"said to be gone by an error before the program knew of it",
         {{S::Error, a, G::NotOurs}, {S::Made, a, G::NotOurs, true, 0, true}}},
        {"kept by the program",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Kept, a},
          {S::Notice, a, G::DestroyedOutside, true, 120}}},
        {"kept by the program after an error said it was gone",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Error, a, G::DestroyedByUs, false, 0},
          {S::Kept, a, G::NotOurs, true, 0, true}}},
        {"replaced by the program",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Made, b},
          {S::Replaces, b, G::NotOurs, false, a},
          {S::Notice, a, G::DestroyedByUs, false, 100},
          {S::Error, b, G::DestroyedOutside, true}}},
        {"a window replaced after another client destroyed it",
         {{S::Made, a},
          {S::Destroying, a, G::NotOurs, false, 100},
          {S::Made, b},
          {S::Replaces, b, G::NotOurs, false, a},
          {S::Notice, a, G::DestroyedOutside, true, 99},
          {S::Check, b, G::NotOurs, true}}},
        {"an id that comes back names the new window",
         {{S::Made, a},
          {S::Destroying, a},
          {S::Error, a, G::DestroyedByUs},
          {S::Made, a},
          {S::Error, a, G::DestroyedOutside, true}}},
        {"an id that comes back after the outside destruction",
         {{S::Made, a},
          {S::Notice, a, G::DestroyedOutside, true, 5},
          {S::Made, a},
          {S::Notice, a, G::DestroyedOutside, true, 5}}},
        {"destroyed by the program without being made",
         {{S::Destroying, a}, {S::Error, a, G::DestroyedByUs}}},
    };
    for (const XrStory& story : stories) {
        SdlOwnXWindows windows;
        for (std::size_t i = 0; i < story.steps.size(); ++i) {
            const XrStep& step = story.steps[i];
            switch (step.kind) {
            case S::Made:
                EXPECT_EQ(windows.made(step.window), step.told) << story.name << ", step " << i;
                break;
            case S::Destroying:
                windows.destroying(step.window, step.serial);
                break;
            case S::DestroyRequest:
                windows.destroyRequested(step.window, step.serial);
                break;
            case S::Kept:
                EXPECT_EQ(windows.kept(step.window), step.told) << story.name << ", step " << i;
                break;
            case S::Replaces:
                windows.replaces(step.window, step.serial);
                break;
            case S::Error:
            case S::DestroyFailed: {
                std::optional<unsigned long> serial;
                if (step.serial != 0) serial = step.serial;
                EXPECT_EQ(windows.errorAbout(step.window, serial, step.kind == S::DestroyFailed), step.verdict)
                    << story.name << ", step " << i;
                break;
            }
            case S::Notice:
                EXPECT_EQ(windows.destroyed(step.window, step.serial), step.verdict) << story.name << ", step " << i;
                break;
            case S::Check:
                break;
            }
            EXPECT_EQ(windows.destroyedOutside(step.window), step.outside) << story.name << ", step " << i;
        }
    }
}

TEST(XWindowRecord, theProgramsWindowsAreRememberedUpToTheLimit) {
    // The oldest window is forgotten first: an error about it is no word of
    // the program's windows any more, while the rest are still known.
    using G = SdlOwnXWindows::Gone;
    SdlOwnXWindows windows;
    constexpr std::size_t kMade = SdlOwnXWindows::kRemembered + 1;
    for (unsigned long i = 1; i <= kMade; ++i) windows.made(i << 8);
    EXPECT_EQ(windows.errorAbout(1ul << 8), G::NotOurs);
    EXPECT_EQ(windows.errorAbout(2ul << 8), G::DestroyedOutside);
    EXPECT_EQ(windows.errorAbout(static_cast<unsigned long>(kMade) << 8), G::DestroyedOutside);
    // A window made again takes no second place: making it anew forgets
    // none of the others.
    windows.made(3ul << 8);
    EXPECT_EQ(windows.errorAbout(4ul << 8), G::DestroyedOutside);
}

TEST(XWindowRecord, anErrorIsToldOncePerCodeAndWindow) {
    constexpr unsigned long ours = 0x400002, other = 0x600001;
    SdlOwnXWindows windows;
    windows.made(ours);
    EXPECT_TRUE(windows.firstReport(ours, 3));
    EXPECT_FALSE(windows.firstReport(ours, 3));
    EXPECT_TRUE(windows.firstReport(ours, 9));
    EXPECT_TRUE(windows.firstReport(other, 3));
    EXPECT_FALSE(windows.firstReport(other, 3));
    EXPECT_TRUE(windows.firstReport(other, 2));
    EXPECT_TRUE(windows.firstReport(0, 2));
    EXPECT_FALSE(windows.firstReport(0, 2));
    // A later screen's window with the same id is another window.
    windows.destroying(ours);
    windows.made(ours);
    EXPECT_TRUE(windows.firstReport(ours, 3));
    // A window of the program's is told of a few kinds of errors, no more.
    for (int code = 100; code < 110; ++code) windows.firstReport(ours, code);
    EXPECT_FALSE(windows.firstReport(ours, 120));
}

// In use: a window of the program's that is neither gone nor being
// destroyed, whose forged size notices are worth a question to the server.
TEST(XWindowRecord, aWindowIsInUseFromItsMakingUntilItsDestructionOrLoss) {
    constexpr unsigned long ours = 0x400002, lost = 0x400008, other = 0x600001;
    SdlOwnXWindows windows;
    EXPECT_FALSE(windows.inUse(ours)) << "not made yet";
    windows.made(ours);
    windows.made(lost);
    EXPECT_TRUE(windows.inUse(ours));
    EXPECT_FALSE(windows.inUse(other));
    EXPECT_FALSE(windows.inUse(0));
    windows.destroying(ours, 10);
    EXPECT_FALSE(windows.inUse(ours)) << "being destroyed";
    EXPECT_FALSE(windows.kept(ours));
    EXPECT_TRUE(windows.inUse(ours)) << "kept after all";
    windows.destroyed(lost, 20);
    EXPECT_FALSE(windows.inUse(lost)) << "destroyed by another program";
    windows.destroying(ours, 30);
    windows.destroyed(ours, 30);
    EXPECT_FALSE(windows.inUse(ours)) << "destroyed by the program";
}

TEST(XWindowRecord, aCloseIsRememberedForTheProgramsWindowsAndNoticesUntilTheirConnectionCloses) {
    constexpr unsigned long ours = 0x400002, other = 0x600001, early = 0x400010;
    SdlOwnXWindows windows;
    windows.made(ours);
    windows.closeRequested(ours);
    windows.closeRequested(other);
    EXPECT_TRUE(windows.closeWasRequested(ours));
    EXPECT_FALSE(windows.closeWasRequested(other));
    // Also once the program destroyed it: a close sent just before.
    windows.destroying(ours, 10);
    windows.destroyed(ours, 12);
    EXPECT_TRUE(windows.closeWasRequested(ours));
    // A notice of a window not known yet belongs to its connection.
    windows.destroyed(early, 20);
    windows.forgetNotices();
    EXPECT_FALSE(windows.made(early));
}

// Only a key's or button's event that a client sent is forged input; the
// server's own, and any other kind of event sent (a close message, a size
// notice), are not.
TEST(XWindowRecord, forgedInputIsAKeyOrButtonEventAClientSent) {
    // KeyPress 2 to ButtonRelease 5; MotionNotify 6, ClientMessage 33,
    // ConfigureNotify 22.
    for (int type : {2, 3, 4, 5}) {
        EXPECT_TRUE(sdlXForgedInput(type, true)) << type;
        EXPECT_FALSE(sdlXForgedInput(type, false)) << type;
    }
    for (int type : {6, 22, 33}) EXPECT_FALSE(sdlXForgedInput(type, true)) << type;
}

// A window's true size is known from its making on once told, for windows
// in use only; a window made again under the same id starts unknown.
TEST(XWindowRecord, aWindowsTrueSizeIsKeptWhileItIsInUse) {
    SdlOwnXWindows windows;
    windows.made(0x100);
    EXPECT_EQ(windows.knownSize(0x100), std::nullopt);
    windows.sized(0x100, {960, 600});
    EXPECT_EQ(windows.knownSize(0x100), (SdlXWindowSize{960, 600}));
    windows.sized(0x100, {1, 300});
    EXPECT_EQ(windows.knownSize(0x100), (SdlXWindowSize{1, 300}));
    windows.sized(0x200, {5, 5});  // not the program's
    EXPECT_EQ(windows.knownSize(0x200), std::nullopt);
    windows.made(0x100);
    EXPECT_EQ(windows.knownSize(0x100), std::nullopt);
    windows.sized(0x100, {2, 2});
    windows.destroying(0x100);
    EXPECT_EQ(windows.knownSize(0x100), std::nullopt);
}

TEST(XWindowRecord, aNewConnectionForgetsTheIdsOfTheOneBefore) {
    // The old connection's window and an id told of, both handed out again
    // by the new connection, and a notice of the new connection's read
    // before its first window is known.
    constexpr unsigned long old = 0x200004, other = 0x200009, early = 0x20000c;
    SdlOwnXWindows windows;
    windows.made(old);
    windows.destroying(old, 10);
    windows.destroyed(old, 12);
    EXPECT_TRUE(windows.firstReport(other, 13));
    windows.forgetNotices();
    // Errors read as the old connection closes still know its window.
    EXPECT_TRUE(windows.knownGone(old));
    EXPECT_EQ(windows.errorAbout(old), SdlOwnXWindows::Gone::AlreadyTold);
    windows.destroyed(early, 5);
    windows.newConnection();
    EXPECT_FALSE(windows.knownGone(old));
    EXPECT_EQ(windows.errorAbout(old), SdlOwnXWindows::Gone::NotOurs);
    EXPECT_TRUE(windows.firstReport(other, 13));
    EXPECT_TRUE(windows.made(early));
    EXPECT_TRUE(windows.destroyedOutside(early));
}

// A story of the program's windows, and a request on their connection
// after which the first window lost to another program is known: the
// requests up to `ranBefore` ran before the loss, those from `ranBefore + 1`
// on after it (`lost`; 0: none counts as a loss's consequence).
struct XrLoss {
    const char* name;
    std::function<void(SdlOwnXWindows&)> story;
    unsigned long ranBefore;
    unsigned long lost;
};

TEST(XWindowRecord, theRequestsAfterAnotherProgramDestroyedAWindowAreKnown) {
    constexpr unsigned long a = 0x400002, b = 0x400008;
    const std::vector<XrLoss> cases = {
        {"none lost", [](SdlOwnXWindows& w) { w.made(a); }, 1000, 0},
        {"told by the server's notice",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.destroyed(a, 50);
         },
         50, a},
        {"told by an error of the window's connection",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.errorAbout(a, 70);
         },
         69, a},
        {"told by an error of another connection, which numbers nothing",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.errorAbout(a);
         },
         1000, 0},
        {"told by an error of another connection, then numbered by the notice",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.errorAbout(a);
             w.destroyed(a, 90);
         },
         90, a},
        {"told by the program's failed destruction",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.destroying(a, 100);
             w.destroyRequested(a, 104);
             w.errorAbout(a, 104, true);
         },
         103, a},
        {"told before the program knew the window",
         [](SdlOwnXWindows& w) {
             w.destroyed(a, 40);
             w.made(a);
         },
         40, a},
        {"the first of two windows lost",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.made(b);
             w.destroyed(b, 80);
             w.destroyed(a, 60);
         },
         60, a},
        {"the program's own destruction is no loss",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.destroying(a, 100);
             w.destroyRequested(a, 102);
             w.destroyed(a, 102);
             w.errorAbout(a, 110);
         },
         1000, 0},
        {"the connection closed",
         [](SdlOwnXWindows& w) {
             w.made(a);
             w.destroyed(a, 50);
             w.forgetNotices();
         },
         1000, 0},
    };
    for (const XrLoss& c : cases) {
        SdlOwnXWindows windows;
        c.story(windows);
        EXPECT_EQ(windows.lostBefore(c.ranBefore), 0u) << c.name;
        EXPECT_EQ(windows.lostBefore(c.ranBefore + 1), c.lost) << c.name;
        EXPECT_EQ(windows.lostBefore(c.ranBefore + 500), c.lost) << c.name;
    }
}

}  // namespace
}  // namespace kestrin
