// The session's hand-off record over a real journey: it takes the ticket of
// the frame the player saw, refuses a frame that is no longer current, tells
// a journey that moved on during start-up, fails the journey when the
// session is left by an exception; the start-up check of a new game's first
// publication; and the mark a committed save reads from the wall clock.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/encounter_handoff.h"
#include "model/restore_guard.h"
#include "support/app/session_journey.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using test::SessionJourney;

// The error stream's text while alive.
class HandoffErrorCapture {
public:
    // Hands cerr this object's buffer and keeps the one it replaces, because rdbuf(new) returns
    // the old pointer. From here to the destructor, text written to std::cerr lands in text_ and
    // not on the console.
    HandoffErrorCapture() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    // The destructor body runs before the members are destroyed, so cerr gets its old buffer back
    // while text_ still exists. Without this step cerr would go on writing into a dead stream
    // buffer.
    ~HandoffErrorCapture() { std::cerr.rdbuf(previous_); }
    // A copy would put the old buffer back when it died, ending the capture while the first object
    // was still alive.
    HandoffErrorCapture(const HandoffErrorCapture&) = delete;
    HandoffErrorCapture& operator=(const HandoffErrorCapture&) = delete;

    std::string text() const { return text_.str(); }

private:
    // Must stay declared before previous_: members are initialised in declaration order, and the
    // initialiser of previous_ already uses text_.rdbuf().
    std::ostringstream text_;
    std::streambuf* previous_;
};

// The journey publishes a step (monsters reach the party): every earlier
// ticket is stale, the guard is renewed.
void handoffMoveJourneyOn(SessionJourney& s) { fixtures::engageJourney(s.play.journey, *s.flow().encounter); }

// A new record holds no ticket until retain() is called. With nothing moving in between, the
// ticket it then holds equals the encounter's present one, and verify() accepts it.
TEST(EncounterHandoff, retainTakesTheTicketOfTheShownFrame) {
    SessionJourney s;
    EncounterHandoff handoff(s.flow());
    EXPECT_FALSE(handoff.ticket().has_value());
    handoff.retain();
    ASSERT_TRUE(handoff.ticket().has_value());
    EXPECT_EQ(*handoff.ticket(), s.flow().encounter->ticket());
    EXPECT_NO_THROW(handoff.verify());
}

TEST(EncounterHandoff, retainRefusesAFrameThatIsNoLongerCurrent) {
    struct Case {
        const char* name;
        std::function<void(SessionJourney&)> change;
    };
    const Case cases[] = {
        {"gameplay closed", [](SessionJourney& s) { s.flow().closeGameplay(); }},
        {"journey moved on", handoffMoveJourneyOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionJourney s;
        EncounterHandoff handoff(s.flow());
        handoff.retain();
        // Copied out before the change, so the last check compares against a value that the
        // refused retain() cannot have touched.
        const VornEncounterFlow::Ticket held = *handoff.ticket();
        c.change(s);
        // The first retain() ran on a fresh session and succeeded; this second one meets the
        // changed flow and must throw. Both ways of going stale give the same message.
        EXPECT_EQ(test::thrownWithKind([&] { handoff.retain(); }), "runtime error: Stale encounter handoff");
        // The refused retain keeps the ticket the player last saw.
        EXPECT_EQ(handoff.ticket(), held);
    }
}

TEST(EncounterHandoff, verifyWithoutATicketSucceedsWhateverTheFlow) {
    SessionJourney s;
    EncounterHandoff handoff(s.flow());
    s.flow().closeGameplay();
    EXPECT_NO_THROW(handoff.verify());
}

// The same move of the journey that makes retain() report a stale handoff is reported by verify()
// as a stale startup callback, so the message tells which of the two calls noticed it.
TEST(EncounterHandoff, verifyTellsAJourneyThatMovedOnDuringStartup) {
    SessionJourney s;
    EncounterHandoff handoff(s.flow());
    handoff.retain();
    handoffMoveJourneyOn(s);
    EXPECT_EQ(test::thrownWithKind([&] { handoff.verify(); }), "runtime error: Stale encounter startup callback");
}

// The record's destructor does the work here: it tells a normal end of scope from one caused by an
// exception, and fails the journey only in the second case and only if a ticket was retained.
TEST(EncounterHandoff, leavingByAnExceptionFailsTheHeldTicket) {
    struct Case {
        const char* name;
        bool retained;
        bool throws;
        bool failed;
    };
    const Case cases[] = {
        {"left normally", true, false, false},
        {"left by an exception", true, true, true},
        {"left by an exception before any ticket", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionJourney s;
        // Read from the encounter and not from the record, because the third case never retains
        // one and the record is gone by the time of the checks.
        const VornEncounterFlow::Ticket ticket = s.flow().encounter->ticket();
        try {
            // Lives inside the try block so that it is destroyed before the handler is entered;
            // the checks after the block then see what its destructor did.
            EncounterHandoff handoff(s.flow());
            if (c.retained) handoff.retain();
            if (c.throws) throw std::runtime_error("session failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(s.flow().closed, c.failed);
        EXPECT_EQ(s.flow().encounter->current(ticket), !c.failed);
    }
}

// One exception is already in flight when the record is made and the same one when it is
// destroyed. The count of uncaught exceptions is therefore 1 at both ends, and a test for merely
// any exception in flight would close this flow.
TEST(EncounterHandoff, aRecordMadeDuringUnwindingFailsOnlyForANewException) {
    SessionJourney s;
    struct Unwinder {
        SessionJourney& s;
        // Destructors are noexcept by default, so an exception leaving this body, such as from a
        // refused retain(), would end the whole test program through std::terminate.
        ~Unwinder() {
            // Made while an exception is in flight and left normally.
            EncounterHandoff handoff(s.flow());
            handoff.retain();
        }
    };
    try {
        // Built before the throw, so its destructor runs during the unwinding, ahead of the
        // handler.
        Unwinder unwinder{s};
        throw std::runtime_error("outer failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(s.flow().closed);
}

TEST(EncounterHandoff, failEndsTheJourneyUnderTheHeldTicket) {
    SessionJourney s;
    EncounterHandoff handoff(s.flow());
    handoff.retain();
    handoff.fail();
    EXPECT_TRUE(s.flow().closed);
    // The record must still hold its ticket after fail(), since it is dereferenced here to show
    // that the encounter no longer accepts it.
    EXPECT_FALSE(s.flow().encounter->current(*handoff.ticket()));
}

// A moved journey renews the guard, so only the held ticket can catch it; a changed live party
// leaves the ticket current, so only the guard can. The second case holds no ticket and therefore
// passes although the journey moved.
TEST(EncounterStartupCheck, requiresTheGuardThenTheHeldTicket) {
    struct Case {
        const char* name;
        bool retain;
        std::function<void(SessionJourney&)> change;
        const char* thrown;
        // Whether the guard is left poisoned after the check: true only where the guard itself
        // refuses, not where the ticket does.
        bool guardStale;
    };
    const Case cases[] = {
        {"nothing moved", true, [](SessionJourney&) {}, "<no exception>", false},
        {"no ticket held, journey moved on", false, handoffMoveJourneyOn, "<no exception>", false},
        {"journey moved on", true, handoffMoveJourneyOn, "runtime error: Stale encounter startup callback", false},
        {"live party changed", true, [](SessionJourney& s) { s.party().food = s.party().food + 1; },
         "logic error: preparation owner preimage changed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionJourney s;
        EncounterHandoff handoff(s.flow());
        if (c.retain) handoff.retain();
        // Made before the change, as at a real start: the check is kept and called later, and must
        // judge the state at the time of the call.
        const std::function<void()> check = handoff.startupCheck();
        c.change(s);
        EXPECT_EQ(test::thrownWithKind(check), c.thrown);
        EXPECT_EQ(s.guard().poisoned, c.guardStale);
    }
}

TEST(CommittedSaveMark, givesTheWallClockSecondsAndLeavesTheSessionOpen) {
    SessionJourney s;
    s.now = 71'234;
    // The highest hundredth tried here that is accepted, as 100 is refused in the next test. The
    // mark drops the fraction: 71234.99 gives 71234, not 71235.
    s.hundredths = 99;
    EXPECT_EQ(committedSaveMark(s.services, s.flow()), 71'234u);
    EXPECT_FALSE(s.flow().closed);
}

TEST(CommittedSaveMark, aFailingClockClosesTheGameplay) {
    const std::string prefix = "Game saved, but wall clock reset failed after publication: ";
    const std::string suffix = ". Closing the gameplay session.";
    struct Case {
        const char* name;
        std::function<void(SessionJourney&)> arrange;
        std::string reason;
    };
    const Case cases[] = {
        {"100 hundredths", [](SessionJourney& s) { s.hundredths = 100; }, "Invalid wall-clock hundredth"},
        {"host clock error",
         [](SessionJourney& s) {
             // Replaces the session's clock with one whose sampling throws, so the failure comes
             // from the host and not from a value out of range.
             s.program().clock = VornWallClock::fromSamples(
                 []() -> VornWallClock::Sample { throw std::runtime_error("Host wall clock error: out of range"); });
         },
         "Host wall clock error: out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionJourney s;
        const VornEncounterFlow::Ticket ticket = s.flow().encounter->ticket();
        c.arrange(s);
        // Made anew for each case, so the text compared below holds one message only, and cerr is
        // restored before the next case begins.
        HandoffErrorCapture errors;
        EXPECT_EQ(test::thrownWithKind([&] { committedSaveMark(s.services, s.flow()); }),
                  "runtime error: " + prefix + c.reason + suffix);
        // The player's line carries the same words as the exception, without the kind that
        // thrownWithKind puts in front and with a newline at the end.
        EXPECT_EQ(errors.text(), prefix + c.reason + suffix + "\n");
        EXPECT_TRUE(s.flow().closed);
        EXPECT_FALSE(s.flow().encounter->current(ticket));
    }
}

}  // namespace
}  // namespace kestrin
