// The keys that do not answer an NPC's yes/no question, played through the
// real session on the playable installation: Return, keypad Enter and a
// second Space leave the question standing, and it still takes its answer
// (Y, N or Escape) afterwards, however many such keys came first. The
// questions are Old Maren's on the start cell, the gate warden's, a question
// that fills two pages (the first key turns the page), the disc form's
// question that speaks (its key comes while the speech plays), and one asked
// in the fields, where the event runs in a journey. What happened is read from the
// party's purse and camera and from the flow's own presenter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "audio/audio.h"
#include "events/presentation_request.h"
#include "flow/event_flow.h"
#include "flow/program_state.h"
#include "formats/wall_clock.h"
#include "model/party_state.h"
#include "support/app/scripted_session.h"
#include "support/events/event_file.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

constexpr std::uint64_t kQkCycleMilliseconds = 60;
// SDL key codes the table presses besides those of scripted_keys.h.
constexpr std::int32_t kQkKeypadEnter = test::scriptedScancodeKey(88);

// The fields' own question: at the region's entry, facing west. "Yes" goes
// on at line 2, a text, then the end; "no" ends at line 1.
constexpr std::uint8_t kQkFieldQuestionText = 30;
constexpr std::uint8_t kQkFieldYesText = 31;
constexpr std::uint8_t kQkFieldSpeaker = 32;
constexpr std::uint8_t kQkNpcOpcode = 0x05;
constexpr std::uint8_t kQkDisplayOpcode = 0x04;
constexpr std::uint8_t kQkExitOpcode = 0x12;
constexpr std::uint8_t kQkWest = 3;
constexpr std::uint8_t kQkQuestionMode = 0;

enum class QkQuestion { maren, warden, twoPages, spoken, fields };
enum class QkAnswer { yes, no };

struct QkRun : test::SessionOutput {
    std::uint32_t gold = 0;
    std::optional<VornCamera> camera;
    std::optional<VornCamera> beforeLastKey;
    std::vector<std::string> texts;  // every event text the presenter showed, repeats folded
    std::size_t npcPages = 0;        // the most pages an NPC page had
    std::vector<bool> speaking;      // whether the CD speech ran just before each key
};

struct QkCase {
    const char* name;
    QkQuestion question;
    std::vector<std::int32_t> ignored;  // keys pressed on the question first
    std::int32_t answer;
    QkAnswer meaning;
};

void PrintTo(const QkCase& c, std::ostream* out) { *out << c.name; }

class QuestionKeysSession : public ::testing::TestWithParam<QkCase> {
protected:
    QkRun play(QkQuestion question, const std::vector<std::int32_t>& keys) {
        if (question == QkQuestion::twoPages) {
            // Long enough that the question's buttons come on a second page.
            std::string words;
            for (int i = 0; i < 6; ++i) words += "Wayfarer, the road is long and my purse is heavy. ";
            data.session.eventTextOverrides[PlayableInstallation::kFirstMap][PlayableInstallation::kQuestionText] =
                words;
        }
        if (question == QkQuestion::fields) addFieldQuestion();
        if (question == QkQuestion::spoken) {
            data.writeDiscImage(player_.root() / "game");
        } else {
            data.write(player_.root() / "game");
        }
        test::ScriptedProgram scripted;
        QkRun run;
        test::SessionWatch watch;
        VornGameplayRequest request = question == QkQuestion::fields
                                          ? PlayableInstallation::seededFightRequest(player_.root() / "game")
                                          : test::newGameRequest(fs::path("questions.kvsave"));
        request.folder = player_.root() / "game";
        const std::uint64_t lastKeyCycle = keys.size() * test::kScriptedCyclesPerKey;
        test::playScriptedSession(
            scripted.application, request, keys, kQkCycleMilliseconds, watch,
            [&](std::uint64_t cycle) {
                if (watch.party != nullptr && watch.party->purse.has_value()) {
                    run.gold = (*watch.party->purse).gold.get();
                }
                if (watch.camera != nullptr) {
                    run.camera = *watch.camera;
                    if (cycle + 1 == lastKeyCycle) run.beforeLastKey = *watch.camera;
                }
                if (watch.flow != nullptr) observe(*watch.flow, run);
                if (cycle != 0 && cycle % test::kScriptedCyclesPerKey == 0) {
                    run.speaking.push_back(scripted.program.audio && watch.flow != nullptr &&
                                           scripted.program.audio->cdBusy(watch.flow->presentationNow()));
                }
            },
            run);
        return run;
    }

    std::string townText(std::uint8_t index) const {
        return data.session.installedEventText(PlayableInstallation::kFirstMap, index);
    }
    std::string fieldText(std::uint8_t index) const {
        return data.session.installedEventText(PlayableInstallation::kRegionMap, index);
    }

    PlayableInstallation data;

private:
    void addFieldQuestion() {
        const auto x = static_cast<std::uint8_t>(PlayableInstallation::kGateArrivalX);
        const auto y = static_cast<std::uint8_t>(PlayableInstallation::kGateArrivalY);
        std::vector<fixtures::EvtRecord>& events = data.session.region.regionEvents;
        events.push_back(fixtures::evtNpc({x, y, kQkWest, 0}, kQkFieldSpeaker, kQkFieldQuestionText,
                                          PlayableInstallation::kMarenFace, kQkQuestionMode, 2));
        events.push_back(fixtures::EvtRecord{x, y, kQkWest, 1, kQkExitOpcode, {}});
        events.push_back(fixtures::evtDisplay({x, y, kQkWest, 2}, kQkDisplayOpcode, kQkFieldYesText));
        events.push_back(fixtures::EvtRecord{x, y, kQkWest, 3, kQkExitOpcode, {}});
    }

    static void observe(const VornEventFlow& flow, QkRun& run) {
        if (flow.presenter.layers.empty()) return;
        const std::string& text = flow.presenter.request.text;
        if (flow.presenter.request.kind == VornPresentationKind::npc) {
            run.npcPages = std::max(run.npcPages, flow.presenter.pages.size());
        }
        if (run.texts.empty() || run.texts.back() != text) run.texts.push_back(text);
    }

    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
};

// The keys that bring the party before the question and ask it.
std::vector<std::int32_t> qkApproach(QkQuestion question) {
    switch (question) {
    case QkQuestion::maren:
    case QkQuestion::twoPages: return {test::kScriptedRight, test::kScriptedRight, test::kScriptedSpace};
    case QkQuestion::spoken: return {test::kScriptedRight, test::kScriptedSpace};
    case QkQuestion::warden:
        return {test::kScriptedUp, test::kScriptedUp, test::kScriptedUp, test::kScriptedSpace};
    case QkQuestion::fields: return {test::kScriptedSpace};
    }
    return {};
}

// The pauses between asking and the first key: the spoken question gets its
// key while it still speaks.
std::size_t qkPauses(QkQuestion question) { return question == QkQuestion::spoken ? 1 : 2; }

std::vector<std::int32_t> qkKeys(const QkCase& c) {
    std::vector<std::int32_t> keys = qkApproach(c.question);
    keys.insert(keys.end(), qkPauses(c.question), test::kScriptedPause);
    for (const std::int32_t key : c.ignored) keys.insert(keys.end(), {key, test::kScriptedPause, test::kScriptedPause});
    // The answer, Enter for whatever text follows it, then a turn that only
    // an empty screen takes.
    keys.insert(keys.end(), {c.answer, test::kScriptedPause, test::kScriptedPause, test::kScriptedEnter,
                             test::kScriptedPause, test::kScriptedPause, test::kScriptedLeft});
    return keys;
}

VornDirection qkLeftOf(VornDirection facing) {
    switch (facing) {
    case VornDirection::North: return VornDirection::West;
    case VornDirection::West: return VornDirection::South;
    case VornDirection::South: return VornDirection::East;
    case VornDirection::East: return VornDirection::North;
    }
    return facing;
}

bool qkShown(const QkRun& run, const std::string& text) {
    for (const std::string& shown : run.texts) {
        if (shown == text) return true;
    }
    return false;
}

TEST_P(QuestionKeysSession, keysThatDoNotAnswerLeaveTheQuestionAnswerable) {
    const QkCase& c = GetParam();
    const QkRun run = play(c.question, qkKeys(c));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.camera && run.beforeLastKey) << run.out;
    const bool yes = c.meaning == QkAnswer::yes;
    switch (c.question) {
    case QkQuestion::maren:
    case QkQuestion::twoPages:
        EXPECT_EQ(run.npcPages, c.question == QkQuestion::twoPages ? 2u : 1u);
        EXPECT_TRUE(qkShown(run, townText(PlayableInstallation::kQuestionText))) << run.out;
        EXPECT_EQ(run.gold, PlayableInstallation::kStartGold + (yes ? PlayableInstallation::kTreasureGold : 0))
            << run.out;
        EXPECT_EQ(qkShown(run, townText(PlayableInstallation::kNoText)), !yes) << run.out;
        break;
    case QkQuestion::spoken: {
        const std::size_t first = qkApproach(c.question).size() + qkPauses(c.question);
        ASSERT_GT(run.speaking.size(), first);
        EXPECT_TRUE(run.speaking[first]) << "the first key came after the speech";
        EXPECT_TRUE(qkShown(run, townText(PlayableInstallation::kSpeechText))) << run.out;
        EXPECT_EQ(run.gold, PlayableInstallation::kStartGold + (yes ? PlayableInstallation::kTreasureGold : 0))
            << run.out;
        EXPECT_EQ(qkShown(run, townText(PlayableInstallation::kNoText)), !yes) << run.out;
        break;
    }
    case QkQuestion::warden:
        EXPECT_TRUE(qkShown(run, townText(PlayableInstallation::kGateText))) << run.out;
        EXPECT_EQ(run.camera->map, yes ? PlayableInstallation::kRegionMap : PlayableInstallation::kFirstMap)
            << run.out;
        break;
    case QkQuestion::fields:
        EXPECT_TRUE(qkShown(run, fieldText(kQkFieldQuestionText))) << run.out;
        EXPECT_EQ(qkShown(run, fieldText(kQkFieldYesText)), yes) << run.out;
        EXPECT_EQ(run.camera->map, PlayableInstallation::kRegionMap);
        break;
    }
    // The question is gone: the last key turned the party.
    EXPECT_EQ(run.camera->facing, qkLeftOf(run.beforeLastKey->facing)) << run.out;
}

constexpr std::int32_t kQkReturn = test::kScriptedEnter;
constexpr std::int32_t kQkSpace = test::kScriptedSpace;
constexpr std::int32_t kQkYes = test::kScriptedYes;
constexpr std::int32_t kQkNo = test::kScriptedNo;

INSTANTIATE_TEST_SUITE_P(
    Questions, QuestionKeysSession,
    ::testing::Values(QkCase{"marenReturnThenYes", QkQuestion::maren, {kQkReturn}, kQkYes, QkAnswer::yes},
                      QkCase{"marenKeypadEnterThenNo", QkQuestion::maren, {kQkKeypadEnter}, kQkNo, QkAnswer::no},
                      QkCase{"marenSpaceThenEscape", QkQuestion::maren, {kQkSpace}, test::kScriptedEscape,
                             QkAnswer::no},
                      QkCase{"marenThreeKeysThenYes", QkQuestion::maren, {kQkReturn, kQkSpace, kQkKeypadEnter},
                             kQkYes, QkAnswer::yes},
                      QkCase{"wardenReturnThenYes", QkQuestion::warden, {kQkReturn}, kQkYes, QkAnswer::yes},
                      QkCase{"wardenKeypadEnterThenEscape", QkQuestion::warden, {kQkKeypadEnter}, test::kScriptedEscape,
                             QkAnswer::no},
                      QkCase{"wardenSpaceThenNo", QkQuestion::warden, {kQkSpace}, kQkNo, QkAnswer::no},
                      QkCase{"twoPagesReturnTurnsThePageThenYes", QkQuestion::twoPages, {kQkReturn}, kQkYes,
                             QkAnswer::yes},
                      QkCase{"twoPagesSpaceSpaceThenNo", QkQuestion::twoPages, {kQkSpace, kQkSpace}, kQkNo,
                             QkAnswer::no},
                      QkCase{"spokenReturnThenYes", QkQuestion::spoken, {kQkReturn}, kQkYes, QkAnswer::yes},
                      QkCase{"spokenSpaceThenNo", QkQuestion::spoken, {kQkSpace}, kQkNo, QkAnswer::no},
                      QkCase{"fieldsReturnThenYes", QkQuestion::fields, {kQkReturn}, kQkYes, QkAnswer::yes},
                      QkCase{"fieldsSpaceThenEscape", QkQuestion::fields, {kQkSpace}, test::kScriptedEscape,
                             QkAnswer::no}),
    [](const ::testing::TestParamInfo<QkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin
