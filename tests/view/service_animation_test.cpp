// The town service keepers: frame loops, base and speaking sprites of the
// first side, the second side's composition with its drawn numbers and art
// state, the voice table and the refusals.
#include "view/service_animation.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using Art = VornServiceArt;
using Voice = VornServiceVoice;
using P = VornServiceAnimation::Placement;
constexpr VornSide kServiceHollin = VornSide::Hollin;
constexpr VornSide kServiceUmbrane = VornSide::Umbrane;

// Hands out fixed numbers in order and records the ranges asked for.
struct ServiceDraws {
    // Queue one number for each draw the code under test will make, since taking the front of an
    // empty deque is undefined. The numbers are handed out as they are, without a check against
    // the range asked for.
    std::deque<std::uint32_t> values;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;

    // The returned function holds a pointer to this object, so the object must outlive it.
    // Functions from several calls share one queue and one list of ranges.
    VornServiceAnimation::Random random() {
        return [this](std::uint32_t low, std::uint32_t high) {
            asked.emplace_back(low, high);
            const std::uint32_t v = values.front();
            values.pop_front();
            return v;
        };
    }
};

TEST(ServiceAnimation, resourcesLoopsAndBases) {
    EXPECT_EQ(resource(Art::Bank, 5), "bnkr5.twn");
    EXPECT_EQ(resource(Art::Training, 12), "trng12.twn");
    // Frame 31 is the last of the Hollin guild and leads back to 17, not 0, so frames 0 to 16 play
    // once as a lead-in. The Umbrane guild wraps from 47 to 0 and repeats whole.
    EXPECT_EQ(VornServiceAnimation::next(Art::Guild, 31, kServiceHollin), 17u);
    EXPECT_EQ(VornServiceAnimation::next(Art::Guild, 16, kServiceHollin), 17u);
    EXPECT_EQ(VornServiceAnimation::next(Art::Guild, 47, kServiceUmbrane), 0u);
    EXPECT_EQ(VornServiceAnimation::next(Art::Temple, 25, kServiceHollin), 20u);
    EXPECT_EQ(VornServiceAnimation::modulus(Art::Training, kServiceUmbrane), 37u);
    EXPECT_EQ(VornServiceAnimation::firstRepeat(Art::Temple, kServiceUmbrane), 0u);
    // Both bases fit eight frames to a sheet, with sheets counted from 1. Index 9 is 8 + 1, so
    // sheet 2, frame 1; index 47 is 5 * 8 + 7, so sheet 6, frame 7.
    EXPECT_EQ(VornServiceAnimation::base(Art::Bank, 9, kServiceHollin), (VornServiceSprite{"bnkr2.twn", 1}));
    EXPECT_EQ(VornServiceAnimation::base(Art::Guild, 47, kServiceUmbrane), (VornServiceSprite{"gild6.twn", 7}));
    // 32 is one past the last Hollin guild frame. It is refused, not wrapped, so callers must keep
    // the index inside the loop themselves.
    EXPECT_EQ(test::thrownBy([] { VornServiceAnimation::next(Art::Guild, 32, kServiceHollin); }),
              "service art index out of range");
    EXPECT_EQ(test::thrownBy([] { VornServiceAnimation::base(Art::Bank, 23, kServiceHollin); }),
              "service art index out of range");
    EXPECT_EQ(test::thrownBy([] { resource(static_cast<Art>(6), 1); }), "unknown service art");
    EXPECT_EQ(test::thrownBy([] { VornServiceAnimation::modulus(static_cast<Art>(6), kServiceHollin); }),
              "unknown service art");
}

TEST(ServiceAnimation, hollinComposeAddsOrReplacesWithTheSpeakingOverlay) {
    using S = VornServiceSprite;
    // The speaking frame is optional. Without it only the base is drawn; with it the smith's base
    // gives way to the speaking sprite, while the banker and the trainer keep their base and get
    // the overlay after it, on top.
    EXPECT_EQ(VornServiceAnimation::compose(Art::Smith, 3, std::nullopt), (std::vector<S>{{"blck1.twn", 3}}));
    EXPECT_EQ(VornServiceAnimation::compose(Art::Smith, 3, 6), (std::vector<S>{{"blck2.twn", 6}}));
    EXPECT_EQ(VornServiceAnimation::compose(Art::Bank, 10, 7),
              (std::vector<S>{{"bnkr2.twn", 2}, {"bnkr3.twn", 7}}));
    EXPECT_EQ(VornServiceAnimation::compose(Art::Training, 0, 12),
              (std::vector<S>{{"trng1.twn", 0}, {"trng2.twn", 12}}));
    // The smith's range is closed at both ends: 6 is accepted above, 4 and 8 are refused here. The
    // base index stays at 0, which is valid, so the refusal can only be about the speaking frame.
    const std::pair<Art, std::uint32_t> outside[] = {
        {Art::Smith, 8}, {Art::Smith, 4}, {Art::Guild, 0}, {Art::Tavern, 1}, {Art::Temple, 5}};
    // The init captures copy the names into the lambda because a structured binding can't be
    // captured directly before C++20.
    for (const auto& [art, frame] : outside) {
        EXPECT_EQ(test::thrownBy([&, &art = art, frame = frame] { VornServiceAnimation::compose(art, 0, frame); }),
                  "service speaking frame is outside the original range")
            << int(art) << " " << frame;
    }
}

TEST(ServiceAnimation, theBankersCountdown) {
    ServiceDraws draws;
    // Every tick builds a new random function, but all of them draw from the same queue, so the
    // order of the ticks decides who gets which number.
    const auto tick = [&](std::uint32_t state, bool speaking) {
        return VornServiceAnimation::umbrane(Art::Bank, 0, speaking, state, draws.random());
    };
    const P base{"bnkr1.twn", 0, 8, 8};
    // The silent banker's overlay is 13 minus the state: state 2 shows frame 11 and moves on to 3,
    // and state 13 shows frame 0 and ends at 0. State 0 then draws the bare base and stays there.
    // None of these ticks may ask for a random number.
    EXPECT_EQ(tick(13, false), (VornServiceAnimation::UmbraneArt{{base, {"bnkr5.twn", 0, 8, 30}}, 0}));
    EXPECT_EQ(tick(2, false), (VornServiceAnimation::UmbraneArt{{base, {"bnkr5.twn", 11, 8, 30}}, 3}));
    EXPECT_EQ(tick(0, false), (VornServiceAnimation::UmbraneArt{{base}, 0}));
    EXPECT_TRUE(draws.asked.empty());
    // State 1 and speaking both draw a frame from 13 to 18 and leave the state as it was, so the
    // countdown stands still meanwhile.
    draws.values = {17, 14};
    EXPECT_EQ(tick(1, false), (VornServiceAnimation::UmbraneArt{{base, {"bnkr5.twn", 17, 8, 30}}, 1}));
    EXPECT_EQ(tick(7, true), (VornServiceAnimation::UmbraneArt{{base, {"bnkr5.twn", 14, 8, 30}}, 7}));
    EXPECT_EQ(draws.asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{13, 18}, {13, 18}}));

    // The entry draws twice, once for the picture under the base and once for the one over it. It
    // returns state 2, from which silent ticks begin the countdown at frame 11.
    draws.values = {15, 16};
    const auto entry = VornServiceAnimation::umbraneEntry(Art::Bank, draws.random());
    EXPECT_EQ(entry, (VornServiceAnimation::UmbraneArt{
                         {{"bnkr5.twn", 15, 8, 30}, base, {"bnkr5.twn", 16, 8, 30}}, 2}));
}

TEST(ServiceAnimation, umbraneKeepersDrawInTheirOrder) {
    struct Case {
        Art art;
        std::uint32_t frame;
        bool speaking;
        std::uint32_t state;
        std::deque<std::uint32_t> values;
        VornServiceAnimation::UmbraneArt expected;
        // The ranges in the order they are asked for, matching values one to one. A row with an
        // empty list promises that no number is drawn.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    };
    // The order of draws matters: the speaking smith takes 1 for blck2 and then 5 for the last
    // blck3 picture. The silent smith still draws once. The speaking guild keeper counts state 3
    // down to 2 without a draw and asks for a number at state 0; silent, the state stays at 3. The
    // silent trainer's index 36 is 4 * 8 + 4, so sheet 5, frame 4.
    const Case cases[] = {
        {Art::Smith, 9, true, 0, {1, 5}, {{{"blck2.twn", 1, 8, 8}, {"blck3.twn", 9, 34, 33}, {"blck3.twn", 5, 34, 54}}, 0},
         {{0, 11}, {3, 8}}},
        {Art::Smith, 0, false, 0, {4}, {{{"blck1.twn", 0, 8, 8}, {"blck3.twn", 10, 34, 33}}, 0}, {{0, 11}}},
        {Art::Guild, 0, true, 3, {}, {{{"gild1.twn", 0, 8, 8}, {"gild7.twn", 2, 8, 106}}, 2}, {}},
        {Art::Guild, 0, true, 0, {3}, {{{"gild1.twn", 0, 8, 8}, {"gild7.twn", 3, 161, 48}}, 0}, {{0, 3}}},
        {Art::Guild, 0, false, 3, {}, {{{"gild1.twn", 0, 8, 8}}, 3}, {}},
        {Art::Tavern, 26, true, 0, {6}, {{{"tvrn4.twn", 2, 8, 8}, {"tvrn5.twn", 6, 153, 49}}, 0}, {{0, 7}}},
        {Art::Temple, 0, true, 0, {3}, {{{"tmpl1.twn", 0, 8, 8}, {"tmpl4.twn", 3, 8, 8}}, 0}, {{2, 4}}},
        {Art::Training, 36, false, 4, {}, {{{"trng5.twn", 4, 8, 8}}, 4}, {}},
        // Speaking, the trainer is drawn without a base, counting its state.
        {Art::Training, 36, true, 7, {2}, {{{"trng1.twn", 0, 8, 8}, {"trng6.twn", 2, 61, 74}}, 8}, {{0, 5}}},
    };
    for (const Case& c : cases) {
        ServiceDraws draws;
        draws.values = c.values;
        EXPECT_EQ(VornServiceAnimation::umbrane(c.art, c.frame, c.speaking, c.state, draws.random()), c.expected)
            << int(c.art) << " speaking " << c.speaking;
        // Checked apart from the picture, since an extra draw or a wrong range would shift the
        // random sequence for later callers even when the sprites come out right.
        EXPECT_EQ(draws.asked, c.asked) << int(c.art);
    }
    // Nothing is queued here, so both refusals have to come before any draw. Index 27 is one past
    // the tavern's 26 used above.
    ServiceDraws none;
    EXPECT_EQ(test::thrownBy([&] { VornServiceAnimation::umbrane(Art::Tavern, 27, false, 0, none.random()); }),
              "service art index out of range");
    EXPECT_EQ(test::thrownBy([&] { VornServiceAnimation::umbrane(static_cast<Art>(6), 0, true, 0, none.random()); }),
              "unknown service art");
}

TEST(ServiceAnimation, voicesBySideArtAndLine) {
    struct Case {
        Art art;
        Voice voice;
        VornSide side;
        // An empty value means that the keeper has no sample for this line, which is a normal
        // answer and not an error.
        std::optional<std::string> sample;
    };
    // The same line can differ by side and by art. Reply1 at the smith is silent for Hollin but
    // choice2.voc for Umbrane, and the Umbrane farewell has one sample at the tavern and another
    // at the smith.
    const Case cases[] = {
        {Art::Bank, Voice::Greeting, kServiceHollin, "banker.voc"},
        {Art::Training, Voice::Greeting, kServiceUmbrane, "youtrn1.voc"},
        {Art::Smith, Voice::Reply1, kServiceHollin, std::nullopt},
        {Art::Smith, Voice::Reply1, kServiceUmbrane, "choice2.voc"},
        {Art::Guild, Voice::Reply1, kServiceHollin, "guild12.voc"},
        {Art::Temple, Voice::Reply1, kServiceUmbrane, "prtygd.voc"},
        {Art::Bank, Voice::Reply2, kServiceUmbrane, "skull1.voc"},
        {Art::Bank, Voice::Reply3, kServiceHollin, "trainin1.voc"},
        {Art::Bank, Voice::Reply4, kServiceHollin, "trainin0.voc"},
        {Art::Bank, Voice::Reply5, kServiceHollin, std::nullopt},
        {Art::Bank, Voice::Reply5, kServiceUmbrane, "gtlost.voc"},
        {Art::Guild, Voice::Thanks, kServiceHollin, "thankyou.voc"},
        {Art::Tavern, Voice::Farewell, kServiceUmbrane, "gdluck1.voc"},
        {Art::Smith, Voice::Farewell, kServiceUmbrane, "come1.voc"},
        {Art::Temple, Voice::Farewell, kServiceHollin, std::nullopt},
        // Only the greeting checks the art.
        {static_cast<Art>(9), Voice::Farewell, kServiceUmbrane, std::nullopt},
        {static_cast<Art>(9), Voice::Thanks, kServiceUmbrane, "thanks2.voc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VornServiceAnimation::voice(c.art, c.voice, c.side), c.sample)
            << int(c.art) << " " << int(c.voice) << " " << int(c.side);
    }
    EXPECT_EQ(VornServiceAnimation::greeting(Art::Tavern, kServiceUmbrane), "hello1.voc");
    // The art that passed with Thanks and Farewell in the table is refused here, because a
    // greeting can't be chosen without a known art.
    EXPECT_EQ(test::thrownBy([] { VornServiceAnimation::voice(static_cast<Art>(9), Voice::Greeting, kServiceHollin); }),
              "unknown service art");
    EXPECT_EQ(test::thrownBy([] { VornServiceAnimation::voice(Art::Bank, static_cast<Voice>(8), kServiceHollin); }),
              "unknown service voice");
    EXPECT_EQ(VornServiceAnimation::umbraneSong(1), "sf09.m");
    EXPECT_EQ(test::thrownBy([] { VornServiceAnimation::umbraneSong(6); }), "unknown Umbrane service song");
}

}  // namespace
}  // namespace kestrin
