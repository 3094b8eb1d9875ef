// Tests of the score text and the score pages that the second-side and world
// endings append: the text's single replacement, the appended segments and
// their fields, and the room frames whose ball keeps turning from the room
// into the pages.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "front/cutscene_data.h"
#include "front/cutscene_script.h"
#include "support/data/error_text.h"
#include "support/front/cutscene_exe.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

using Instructions = VornCutscene::Instructions;
using Input = VornCutscene::Segment::Input;
using Reset = VornCutscene::Segment::Reset;

// Parses a fresh set of data for each call, so a test that alters its own copy cannot disturb
// another. The result is shared and const because the page builder takes it in that form.
std::shared_ptr<const VornCutsceneData> scorePagesData() {
    return std::make_shared<const VornCutsceneData>(
        VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(3)));
}

// Builds a script that holds nothing but the appended segments: index 0 is the room, 1 the fade,
// and the pages start at 2. The observations are set before the builder runs.
VornCutscene scorePagesScript(const std::shared_ptr<const VornCutsceneData>& data, std::vector<std::string> pages,
                              Instructions entry = {}) {
    VornCutscene script;
    script.observations = std::make_shared<VornCutscene::Observations>();
    VornCutscene::regentPages(script, data, std::move(entry), "Score", pages);
    return script;
}

// Calls the generator directly, without a player; apart from the step, the context keeps its
// defaults. The room and the pages advance a shared counter on each call, so the number and order
// of these calls matter to a test.
Instructions scorePagesRun(const VornCutscene::Segment& segment, std::uint32_t step) {
    VornCutscene::Context context;
    context.step = step;
    return segment.generate(context);
}

// The score is padded with zeros to ten digits, which is exactly the width of the largest 32-bit
// value, so no score is cut or makes the text longer than another.
TEST(EndingScore, replacesTheFirstPlaceholderByTenDigits) {
    struct Case {
        const char* format;
        std::uint32_t score;
        const char* expected;
    };
    // The last two rows show a plain text replacement and not a printf call: a second placeholder
    // stays as it is, and so do other conversions such as %d and %010u, even when they come first.
    for (const Case c : {Case{"Score %010lu!", 0, "Score 0000000000!"},
                         Case{"Score %010lu!", 4294967295u, "Score 4294967295!"},
                         Case{"%010lu", 1234567890, "1234567890"},
                         Case{"a %010lu b %010lu", 42, "a 0000000042 b %010lu"},
                         Case{"%d %010u %010lu", 7, "%d %010u 0000000007"}}) {
        EXPECT_EQ(VornCutscene::endingScore(c.format, c.score), c.expected) << c.format;
    }
}

// Only the exact text %010lu counts. The near misses lack the l, the leading zero or the final u,
// and the empty format has nothing to replace.
TEST(EndingScore, rejectsAFormatWithoutThePlaceholder) {
    for (const char* format : {"", "Score %010u", "Score %10lu", "Score %010l"}) {
        EXPECT_EQ(test::messageOf([&] { VornCutscene::endingScore(format, 5); }),
                  "Invalid ending score format")
            << format;
    }
}

// The builder appends and leaves what is there alone: one segment of the caller, the room, the
// fade and two pages make five, and trailingAt keeps its 9.
TEST(ScorePages, appendRoomFadeAndOnePagePerTextAfterTheCallersSegments) {
    const auto data = scorePagesData();
    VornCutscene script;
    script.segments.emplace_back().name = "before";
    script.trailingAt = 9;
    VornCutscene::regentPages(script, data, {VornCutscene::Level{0}}, "Umbrane score", {"first", "second"});

    ASSERT_EQ(script.segments.size(), 5u);
    EXPECT_EQ(script.trailingAt, 9u);
    EXPECT_FALSE(script.controlQuit);
    const auto& names = data->umbrane.names;

    const auto& room = script.segments[1];
    EXPECT_EQ(room.name, "Umbrane score room");
    // The caller's entry instructions come first, here the Level, and the builder adds its
    // palette, picture and store after them. The store has to be last so that the saved page
    // contains the picture just loaded; the pages restore it by the name "score-room".
    ASSERT_EQ(room.entry.size(), 4u);
    EXPECT_EQ(std::get<VornCutscene::Level>(room.entry[0]).level, 0u);
    EXPECT_EQ(std::get<VornCutscene::Palette>(room.entry[1]).name, names[0]);
    EXPECT_EQ(std::get<VornCutscene::Raw>(room.entry[2]).name, names[21]);
    EXPECT_EQ(std::get<VornCutscene::Store>(room.entry[3]).page, "score-room");
    EXPECT_EQ(room.steps, 1u);
    EXPECT_EQ(room.delay, 0u);
    EXPECT_EQ(room.input, Input::queued);
    EXPECT_EQ(room.reset, Reset::eachStep);

    const auto& fade = script.segments[2];
    EXPECT_EQ(fade.name, "Umbrane score fade in");
    ASSERT_EQ(fade.entry.size(), 1u);
    // The fade saves its starting picture under a name of its own, and each step restores it
    // before setting the level.
    EXPECT_EQ(std::get<VornCutscene::Store>(fade.entry[0]).page, "fade");
    EXPECT_EQ(fade.steps, 33u);
    EXPECT_EQ(fade.reset, Reset::segmentStart);
    EXPECT_EQ(fade.input, Input::queued);
    // Steps run from 0 to 32 and the level rises by 4 each time, so the samples give 0, 4 and 128.
    for (const std::uint32_t step : {0u, 1u, 32u}) {
        const Instructions list = scorePagesRun(fade, step);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(std::get<VornCutscene::Restore>(list[0]).page, "fade");
        EXPECT_EQ(std::get<VornCutscene::Level>(list[1]).level, 4 * step);
    }

    for (std::size_t i = 3; i < 5; ++i) {
        const auto& page = script.segments[i];
        // Pages are numbered from 1 and follow three other segments, so index 3 is page 1 and
        // index 4 is page 2.
        EXPECT_EQ(page.name, "Umbrane score page " + std::to_string(i - 2));
        EXPECT_TRUE(page.entry.empty());
        EXPECT_EQ(page.steps, 0u);
        EXPECT_EQ(page.delay, 3u);
        EXPECT_EQ(page.input, Input::keyEnds);
        EXPECT_TRUE(page.lateInput);
        EXPECT_EQ(page.inputGroup, 2u);
    }
    // Starts at 1 because segment 0 belongs to the caller and has no generator.
    for (std::size_t i = 1; i < 5; ++i) {
        const auto& s = script.segments[i];
        EXPECT_TRUE(s.immediateAudio) << s.name;
        EXPECT_TRUE(s.generate) << s.name;
        EXPECT_FALSE(s.periodic || s.finish || s.until || s.onEnter || s.onPresented || s.delayFor) << s.name;
        EXPECT_FALSE(s.quitAllowed) << s.name;
    }
}

// With no pages the room and the fade are still appended, hence 2; ten pages give 12. Page numbers
// are plain decimals without padding, so index 11 is "page 10".
TEST(ScorePages, pageCountDecidesTheSegmentsAndTheirNumbers) {
    const auto data = scorePagesData();
    EXPECT_EQ(scorePagesScript(data, {}).segments.size(), 2u);
    const VornCutscene ten = scorePagesScript(data, std::vector<std::string>(10, "p"));
    ASSERT_EQ(ten.segments.size(), 12u);
    EXPECT_EQ(ten.segments[2].name, "Score page 1");
    EXPECT_EQ(ten.segments[11].name, "Score page 10");
}

// The five room instructions for ball frame c, the stand where the pages put it.
Instructions scorePagesRoom(const VornCutsceneData& data, std::uint32_t c) {
    // The path is indexed by row, then by ball frame. Row 0 holds the y and row 1 the frame of the
    // n[31] sprite, rows 2 and 3 the position of the first sprite, and rows 4 and 5 that of the
    // last.
    const auto& n = data.umbrane.names;
    const auto& p = data.umbrane.ballPath;
    const auto sprite = [](const std::string& name, std::uint32_t frame, int x, int y, std::uint32_t flags) {
        VornCutscene::Sprite s;
        s.name = name;
        s.frame = frame;
        s.x = x;
        s.y = y;
        s.flags = flags;
        return s;
    };
    // The order is the drawing order, with the restore first so that it wipes the sprites of the
    // previous frame. The last sprite cycles through five frames while the path runs on, so c = 7
    // uses frame 2.
    return {VornCutscene::Restore{"score-room"}, sprite(n[37], 5, p[2][c], p[3][c], 2048),
            sprite(n[37], 6, 145, 185, 0), sprite(n[31], std::uint32_t(p[1][c]), 139, p[0][c], 2048),
            sprite(n[37], c % 5, p[4][c], p[5][c], 2048)};
}

// Compares sprites and restores by content and all other kinds only by index, which is enough for
// the five room instructions. Checking the index first ensures that the std::get calls on `b`
// cannot throw.
bool scorePagesSame(const Instructions& a, const Instructions& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].index() != b[i].index()) return false;
        if (const auto* s = std::get_if<VornCutscene::Sprite>(&a[i])) {
            const auto& t = std::get<VornCutscene::Sprite>(b[i]);
            if (s->name != t.name || s->frame != t.frame || s->x != t.x || s->y != t.y || s->flags != t.flags ||
                s->scale != t.scale || s->clipTop != t.clipTop || s->clipBottom != t.clipBottom)
                return false;
        } else if (const auto* r = std::get_if<VornCutscene::Restore>(&a[i])) {
            if (r->page != std::get<VornCutscene::Restore>(b[i]).page) return false;
        }
    }
    return true;
}

TEST(ScorePages, theBallTurnsOnFromTheRoomIntoThePagesAndWrapsAfter32Frames) {
    const auto data = scorePagesData();
    const VornCutscene script = scorePagesScript(data, {"one", "two"});

    // The room differs from the pages in a single sprite, the third instruction, which stands at
    // 149,184 instead of 145,185. This call also uses up ball frame 0.
    Instructions room = scorePagesRoom(*data, 0);
    std::get<VornCutscene::Sprite>(room[2]).x = 149;
    std::get<VornCutscene::Sprite>(room[2]).y = 184;
    EXPECT_TRUE(scorePagesSame(scorePagesRun(script.segments[0], 0), room));

    // The fade does not draw the room, so the first page shows ball frame 1;
    // pages 1 and 2 share the counter.
    std::uint32_t c = 1;
    // Forty frames go past the wrap: frame 30 shows ball frame 31, frame 31 shows 0 and the last
    // one shows 8. Alternating between the two pages would expose separate counters, and since
    // frame 0 passes step 0 but expects ball frame 1, the ball cannot be following the step.
    for (int frame = 0; frame < 40; ++frame, c = (c + 1) % 32) {
        const Instructions list = scorePagesRun(script.segments[2 + frame % 2], std::uint32_t(frame));
        ASSERT_EQ(list.size(), 7u);
        // The last two of the seven instructions are the page's texts, so only the five before
        // them are compared with the room.
        const Instructions head(list.begin(), list.begin() + 5);
        EXPECT_TRUE(scorePagesSame(head, scorePagesRoom(*data, c))) << "frame " << frame;
    }
    // A second call has a counter of its own, starting at 0.
    const VornCutscene other = scorePagesScript(data, {"x"});
    // The room of this script is never run, so its first page gets ball frame 0. A counter shared
    // between scripts would carry on from the loop above.
    const Instructions first = scorePagesRun(other.segments[2], 0);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_TRUE(scorePagesSame(Instructions(first.begin(), first.begin() + 5), scorePagesRoom(*data, 0)));
}

TEST(ScorePages, aPageWritesItsTextThroughBothLineTemplates) {
    const auto data = scorePagesData();
    // The score text is made first and then handed over as a finished page, so the page builder
    // sees "Score 0000000077" and no placeholder.
    const VornCutscene script = scorePagesScript(data, {VornCutscene::endingScore("Score %010lu", 77)});
    const Instructions list = scorePagesRun(script.segments[2], 0);
    ASSERT_EQ(list.size(), 7u);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& text = std::get<VornCutscene::Text>(list[5 + k]);
        // The page text is the only argument for each template. Both results are placed at the
        // same point in the same box, from 12,8 to 162,198.
        EXPECT_EQ(text.text, vornDialogFormat(data->umbraneEnding.lines[k], {"Score 0000000077"}));
        EXPECT_EQ(text.x, 12);
        EXPECT_EQ(text.y, 8);
        EXPECT_EQ(text.left, 12);
        EXPECT_EQ(text.top, 8);
        EXPECT_EQ(text.right, 162);
        EXPECT_EQ(text.bottom, 198);
    }
    // If both templates gave the same text, the loop above would pass even with the two lines
    // swapped.
    EXPECT_NE(std::get<VornCutscene::Text>(list[5]).text, std::get<VornCutscene::Text>(list[6]).text);
}

// The second template asks for two arguments and a page supplies one. Building the script stays
// outside the EXPECT_THROW, so it must succeed; the templates are filled in only when the
// generator runs.
TEST(ScorePages, aTemplateTheFormatterRejectsFailsWhenThePageIsDrawn) {
    // This copy is not const, so that one template can be replaced before the data is moved into
    // the shared const object.
    VornCutsceneData bad = VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg(3));
    bad.umbraneEnding.lines[1] = "%s %s";
    const auto data = std::make_shared<const VornCutsceneData>(std::move(bad));
    const VornCutscene script = scorePagesScript(data, {"page"});
    EXPECT_THROW(scorePagesRun(script.segments[2], 0), std::invalid_argument);
}

}  // namespace
}  // namespace kestrin
