// Tests of the cutscene instructions on the player's working frame, pages,
// palette, caches and text state, and of the services `original` builds over
// a real asset source and a recording audio engine.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "formats/font_format.h"
#include "front/cutscene_rig.h"
#include "support/data/scene_installation.h"
#include "support/data/sprite_writer.h"
#include "support/formats/font_image.h"
#include "support/front/compressed_frame_writer.h"
#include "support/host/scoped_env.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using test::CutsceneRig;
using test::cutsceneOf;
using test::cutsceneSegment;
using Flow = VornCutsceneFlow;
using C = VornCutscene;
using Instructions = VornCutscene::Instructions;
using Pixels = std::vector<std::uint8_t>;

// Two distinguishable pages "a" and "b" (resources of the same names).
class CutsceneInstructionTest : public ::testing::Test {
protected:
    // Page "b" holds the row number in each row, and "a" counts up along its rows modulo 251. As
    // 251 is prime and larger than 200, all 200 rows of "a" start with different values (row r
    // starts at 69r mod 251), so a page shifted by rows or columns no longer matches.
    CutsceneInstructionTest() {
        Pixels a(64000), b(64000);
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = std::uint8_t(i % 251);
            b[i] = std::uint8_t(i / 320);
        }
        rig.resources["a"] = a;
        rig.resources["b"] = b;
    }

    // Stores both pages, then loads "a" again. A test list therefore starts with "a" on the
    // working frame, and tests that expect no change compare against it.
    static Instructions pages() {
        return {C::Raw{"a"}, C::Store{"a"}, C::Raw{"b"}, C::Store{"b"}, C::Raw{"a"}};
    }

    // The first published frame after `list` ran as step 0 (after the pages).
    IndexedFrame drawn(const Instructions& list) {
        // The frame is read straight after construction, with no update() call, so the constructor
        // has already run the entry list and step 0. An error in either surfaces while the flow is
        // being built.
        auto segment = cutsceneSegment("test", 1, 0);
        segment.entry = pages();
        // The list is captured by value, so the segment does not depend on the lifetime of the
        // caller's argument.
        segment.generate = [list](const C::Context&) { return list; };
        Flow flow(cutsceneOf({segment}), rig.services());
        return flow.publishedFrame();
    }
    std::string fails(const Instructions& list) {
        return test::thrownBy([&] { drawn(list); });
    }

    // at() throws for an unknown name, where operator[] would add an empty resource and change
    // what the flow can read.
    const Pixels& resource(const char* name) { return rig.resources.at(name); }

    // Shared by all drawn() calls of one test: each builds a new flow, but the recorded reads,
    // sprites and archives pile up across them.
    CutsceneRig rig;
};

// Expected result of a row merge: rows offset to 199 of the first page, then rows 0 to offset - 1
// of the second. With offset 37 that is 163 rows of "a" followed by 37 of "b". The offset must not
// exceed 200, or the iterators would run past the pages.
Pixels cutscenePageRows(const Pixels& first, const Pixels& second, std::size_t offset) {
    Pixels out(first.begin() + std::ptrdiff_t(320 * offset), first.end());
    out.insert(out.end(), second.begin(), second.begin() + std::ptrdiff_t(320 * offset));
    return out;
}

TEST_F(CutsceneInstructionTest, mergePansRowsFromTheFirstPageIntoTheSecond) {
    EXPECT_EQ(drawn({C::Merge{"a", "b", 0}}).pixels, resource("a"));
    // Offset 200 is still legal and shows the second page whole; 201 is the first value refused.
    EXPECT_EQ(drawn({C::Merge{"a", "b", 200}}).pixels, resource("b"));
    EXPECT_EQ(drawn({C::Merge{"a", "b", 37}}).pixels, cutscenePageRows(resource("a"), resource("b"), 37));
    EXPECT_EQ(fails({C::Merge{"a", "b", 201}}), "Cutscene page merge offset");
    // This text is the what() of std::map::at in libstdc++; the C++ standard leaves the wording to
    // the library.
    EXPECT_EQ(fails({C::Merge{"a", "nowhere", 0}}), "map::at");
}

TEST_F(CutsceneInstructionTest, horizontalMergeAndRotatePanColumns) {
    EXPECT_EQ(drawn({C::HorizontalMerge{"a", "b", 0}}).pixels, resource("a"));
    EXPECT_EQ(drawn({C::HorizontalMerge{"a", "b", 320}}).pixels, resource("b"));
    const IndexedFrame merged = drawn({C::HorizontalMerge{"a", "b", 5}});
    // With offset 5, columns 0 to 314 come from columns 5 to 319 of "a", and columns 315 to 319
    // from columns 0 to 4 of "b". Column 316 is therefore column 1 of "b" in the same row.
    EXPECT_EQ(merged.pixels[320 * 3 + 0], resource("a")[320 * 3 + 5]);
    EXPECT_EQ(merged.pixels[320 * 3 + 316], resource("b")[320 * 3 + 1]);
    EXPECT_EQ(fails({C::HorizontalMerge{"a", "b", 321}}), "Cutscene horizontal merge offset");

    // Unlike the merges, a rotation has no upper limit at the page width: the offset wraps modulo
    // 320, so 320 and 640 leave the page as it was and 321 equals 1.
    EXPECT_EQ(drawn({C::Rotate{"a", 320}}).pixels, resource("a"));
    EXPECT_EQ(drawn({C::Rotate{"a", 640}}).pixels, resource("a"));
    const IndexedFrame one = drawn({C::Rotate{"a", 1}});
    EXPECT_EQ(drawn({C::Rotate{"a", 321}}).pixels, one.pixels);
    // The columns move left within their own row: column 0 shows the old column 1 (value 120), and
    // the old column 0 (value 119) comes back in at column 319.
    EXPECT_EQ(one.pixels[320 * 9 + 0], resource("a")[320 * 9 + 1]);
    EXPECT_EQ(one.pixels[320 * 9 + 319], resource("a")[320 * 9 + 0]);
    EXPECT_EQ(fails({C::Rotate{"c", 1}}), "map::at");
}

TEST_F(CutsceneInstructionTest, restoreKeepsThePaletteAndNeedsAStoredPage) {
    rig.resources["pal"] = Pixels(768, 10);
    rig.resources["pal2"] = Pixels(768, 20);
    // Raw puts "b" on the frame, so getting "a" back proves that Restore copied the stored page.
    // The palette set before it must survive: 20 * 4 = 80.
    const IndexedFrame frame = drawn({C::Palette{"pal2"}, C::Raw{"b"}, C::Restore{"a"}});
    EXPECT_EQ(frame.pixels, resource("a"));
    EXPECT_EQ(frame.palette[0], 80);
    EXPECT_EQ(fails({C::Restore{"missing"}}), "map::at");
}

TEST_F(CutsceneInstructionTest, spriteChangesOnlyTheClippedRows) {
    // The last two values are the clip bottom and the clip top, in that order. The range is
    // half-open, so 20 and 10 let rows 10 to 19 through.
    const IndexedFrame clipped = drawn({C::Sprite{"s", 0, 0, 0, 0, 0, 20, 10}});
    // Rows on both sides of each boundary, plus the first and last of the page. In column 7 the
    // unpainted rows of "a" differ from the painted value 200, so the two cases cannot be
    // confused.
    for (std::size_t row : {0u, 9u, 10u, 19u, 20u, 199u}) {
        const bool inside = row >= 10 && row < 20;
        EXPECT_EQ(clipped.pixels[320 * row + 7], inside ? 200 : resource("a")[320 * row + 7]) << row;
    }
    EXPECT_EQ(drawn({C::Sprite{"s", 0, 0, 0, 0, 0, 200, 0}}).pixels, Pixels(64000, 200));
    // One entry from each of the two drawn() calls above, since the rig outlives the flows.
    ASSERT_EQ(rig.sprites.size(), 2u);
    EXPECT_EQ(rig.sprites[0].clipTop, 10u);
    // The first bottom lies below the 200 rows of the page; the second, 9, lies above its own top,
    // 10.
    for (const C::Sprite& bad : {C::Sprite{"s", 0, 0, 0, 0, 0, 201, 0}, C::Sprite{"s", 0, 0, 0, 0, 0, 9, 10}}) {
        EXPECT_EQ(fails({bad}), "Cutscene sprite clipping boundary");
    }
    EXPECT_EQ(rig.sprites.size(), 2u);  // refused before drawing
}

TEST_F(CutsceneInstructionTest, rawAndPaletteResourcesMustHaveTheirSizes) {
    rig.resources["short"] = Pixels(63999);
    rig.resources["pal"] = Pixels(768, 63);
    rig.resources["long pal"] = Pixels(769, 1);
    Pixels hot(768, 1);
    // One component above 63 is enough to refuse the whole palette, wherever it stands.
    hot[700] = 64;
    rig.resources["hot pal"] = hot;
    EXPECT_EQ(fails({C::Raw{"short"}}), "Invalid cutscene RAW: short");
    EXPECT_EQ(fails({C::Palette{"long pal"}}), "Invalid cutscene palette: long pal");
    EXPECT_EQ(fails({C::Palette{"hot pal"}}), "Invalid cutscene palette: hot pal");
    // Components are multiplied by 4 for the published frame, so the largest legal value, 63,
    // becomes 252.
    EXPECT_EQ(drawn({C::Palette{"pal"}}).palette[767], 252);
}

TEST_F(CutsceneInstructionTest, aFailedPaletteKeepsTheBasePalette) {
    Pixels hot(768, 1);
    hot[3] = 64;
    rig.resources["hot pal"] = hot;
    rig.resources["pal"] = Pixels(768, 5);
    auto segment = cutsceneSegment("palettes", 0, 0);
    segment.entry = {C::Palette{"pal"}};
    int calls = 0;
    segment.generate = [&calls](const C::Context& c) {
        // The counter rises only when the step is 1, because && stops early otherwise. The first
        // request for step 1 thus gets the bad palette, and a repeated one gets an empty list.
        return c.step == 1 && calls++ == 0 ? Instructions{C::Palette{"hot pal"}} : Instructions{};
    };
    Flow flow(cutsceneOf({segment}), rig.services());
    rig.showFirst(flow);
    EXPECT_EQ(test::thrownBy([&] { flow.update(); }), "Invalid cutscene palette: hot pal");
    EXPECT_FALSE(flow.update());  // the next step is composed, now without the palette
    // A composed frame is held back until its deadline: update() returned nothing above, and
    // returns the frame once the clock is moved there.
    rig.now = *flow.nextPresentationDeadline();
    const std::optional<IndexedFrame> next = flow.update();
    ASSERT_TRUE(next);
    // Entry 3 is where the refused palette holds its 64. The value 20 is 5 * 4, from the palette
    // set on entry.
    EXPECT_EQ(next->palette[3], 20);
}

TEST_F(CutsceneInstructionTest, compressedFramesAreReadOnceAndDecodedOnEveryUse) {
    Pixels picture(64000);
    // Runs of 17 equal pixels do not divide the 320-pixel rows evenly, so runs also cross row
    // ends.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = std::uint8_t((i / 17) % 5);
    rig.resources["pic"] = test::compressVornFrame(picture);
    rig.resources["bad"] = Pixels{0, 0, 0xFB, 0};
    // Raw overwrites the frame between the two uses, so the second Compressed has to rebuild the
    // whole picture, yet the count below allows one read for all three instructions.
    EXPECT_EQ(drawn({C::PrepareCompressed{"pic"}, C::Compressed{"pic"}, C::Raw{"a"}, C::Compressed{"pic"}}).pixels,
              picture);
    EXPECT_EQ(std::count(rig.reads.begin(), rig.reads.end(), "pic"), 1);
    EXPECT_EQ(fails({C::Compressed{"bad"}}), "Malformed Vorn compressed frame");
}

TEST_F(CutsceneInstructionTest, scrollDrawsOverTheScrollBasePage) {
    // pages() stores just "a" and "b", so the scroll finds no "scroll-base" page. A script has to
    // store one before its first Scroll.
    EXPECT_EQ(fails({C::Scroll{3}}), "map::at");
    const IndexedFrame frame = drawn({C::Raw{"b"}, C::Store{"scroll-base"}, C::Raw{"a"}, C::Scroll{16}});
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(rig.sprites.empty());
    for (const C::Sprite& sprite : rig.sprites) {
        EXPECT_EQ(sprite.flags, sprite.name[0] == 'h' ? 2048u : 0u) << sprite.name;
        EXPECT_EQ(sprite.clipBottom, 200u);
        EXPECT_EQ(sprite.scale, 0);
    }
    EXPECT_EQ(frame.pixels, Pixels(64000, 200));  // the sprite service painted the scroll's frame
}

TEST_F(CutsceneInstructionTest, passThroughInstructionsReachTheirServices) {
    // Three bytes are enough here because Load reads a resource without the size checks of Raw and
    // Palette.
    rig.resources["check"] = Pixels(3);
    const IndexedFrame frame =
        drawn({C::Prepare{"spr"}, C::Load{"check"}, C::Archive{VornSceneArchive::ProgramUmbr}, C::Level{64}});
    EXPECT_EQ(rig.prepared, std::vector<std::string>{"spr"});
    EXPECT_EQ(rig.reads.back(), "check");
    EXPECT_EQ(rig.archives, std::vector<VornSceneArchive>{VornSceneArchive::ProgramUmbr});
    // None of the four instructions touches the pixels; Level acts on the palette alone.
    EXPECT_EQ(frame.pixels, resource("a"));
    EXPECT_EQ(fails({C::Load{"absent"}}), "map::at");
}

TEST_F(CutsceneInstructionTest, levelScalesTheShownPalette) {
    rig.resources["pal"] = Pixels(768, 40);
    // The level is a fraction of 128 applied before the factor of 4: 40 * 64 >> 7 = 20, then 20 *
    // 4 = 80.
    EXPECT_EQ(drawn({C::Palette{"pal"}, C::Level{64}}).palette[9], ((40u * 64) >> 7) * 4);
    EXPECT_EQ(drawn({C::Palette{"pal"}, C::Level{0}}).palette[9], 0);
}

class CutsceneTextTest : public CutsceneInstructionTest {
protected:
    // The rig holds a plain pointer, so the font has to outlive each flow that draws text. As a
    // fixture member it lasts for the whole test.
    CutsceneTextTest() : font(fixtures::FntImage().english(), VornLanguage::english) { rig.font = &font; }
    VornFontFormat font;
};

TEST_F(CutsceneTextTest, textIsLaidOutOnTheWorkingFrame) {
    const IndexedFrame frame = drawn({C::Raw{"b"}, C::Text{"Hi", 10, 20, 0, 0, 320, 200}});
    EXPECT_NE(frame.pixels, resource("b"));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) changed += frame.pixels[i] != resource("b")[i];
    EXPECT_GT(changed, 0u);
    // The upper limit shows that the glyph dots alone were drawn, and that the 320 by 200 text
    // area was not filled.
    EXPECT_LT(changed, 40u);
    EXPECT_NE(frame.pixels[320 * 20 + 10], resource("b")[320 * 20 + 10]);  // first glyph's dot at the pen
}

TEST_F(CutsceneTextTest, textMustFitOnePageAndKeepsTheFrameOtherwise) {
    std::string lines;
    // Five lines do not fit into the height of 20 given below, so the layout needs a second page,
    // which the instruction refuses.
    for (int n = 0; n < 5; ++n) lines += "line\n";
    auto segment = cutsceneSegment("text", 0, 0);
    segment.entry = pages();
    int calls = 0;
    segment.generate = [&](const C::Context& c) {
        // As in the palette test, step 1 fails once and then yields an empty list, so the next
        // frame shows what the failed list left behind.
        return c.step == 1 && calls++ == 0 ? Instructions{C::Raw{"b"}, C::Text{lines, 0, 0, 0, 0, 320, 20}}
                                            : Instructions{};
    };
    Flow flow(cutsceneOf({segment}), rig.services());
    rig.showFirst(flow);
    EXPECT_EQ(test::thrownBy([&] { flow.update(); }), "Cutscene text layout: multiple pages");
    EXPECT_FALSE(flow.update());
    rig.now = *flow.nextPresentationDeadline();
    const std::optional<IndexedFrame> next = flow.update();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pixels, resource("b"));  // the Raw before it stays applied, the text did not

    // rfind with position 0 tests for a prefix, so the rest of the message, which comes from the
    // layout, stays open.
    EXPECT_EQ(fails({C::Text{"a\x0e", 0, 0, 0, 0, 320, 200}}).rfind("Cutscene text layout: ", 0), 0u);
    EXPECT_EQ(fails({C::Text{"a", 0, 0, 0, 0, 321, 200}}), "Invalid Vorn text bounds");
    // Comes last because the later flows of this test get no font either.
    rig.font = nullptr;
    EXPECT_EQ(fails({C::Text{"a", 0, 0, 0, 0, 320, 200}}), "Cutscene text needs a font");
}

// An audio engine that records each call as text.
struct CutsceneAudioRecorder {
    using Sample = std::shared_ptr<const std::string>;
    std::vector<std::string> calls;
    // Stays true in these tests, so a false speechBusy() must come from the services and not from
    // the engine.
    bool busy = true;

    // Name, archive number, command and time go into one string, so a single comparison covers the
    // arguments and the order of calls.
    void requestSong(const std::string& name, VornSceneArchive archive, std::uint32_t command, std::uint64_t t) {
        calls.push_back("song " + name + " " + std::to_string(int(archive)) + " " + std::to_string(command) + " @" +
                        std::to_string(t));
    }
    void advance(std::uint64_t t) { calls.push_back("advance @" + std::to_string(t)); }
    void fadeSong(std::uint32_t command, std::uint64_t) { calls.push_back("fade " + std::to_string(command)); }
    void effect(std::uint32_t number, std::uint64_t) { calls.push_back("effect " + std::to_string(number)); }
    Sample retainDigital(const std::string& name, VornSceneArchive archive) {
        calls.push_back("retain " + name + " " + std::to_string(int(archive)));
        // The sample carries its own name, which lets startDigital() record which sample it was
        // handed.
        return std::make_shared<const std::string>(name);
    }
    void startDigital(const Sample& sample, std::uint64_t) { calls.push_back("start " + *sample); }
    void stopDigital(std::uint64_t) { calls.push_back("stop"); }
    void mixer(std::uint32_t level, std::uint64_t) { calls.push_back("mixer " + std::to_string(level)); }
    bool digitalBusy(std::uint64_t) { return busy; }
    bool songFading(std::uint64_t) { return true; }
    std::optional<std::uint64_t> digitalDeadline(std::uint64_t t) { return t + 5; }
};

class CutsceneOriginalTest : public ::testing::Test {
protected:
    // Both archives hold a "pic.raw", filled with 3 in one and 4 in the other, so the bytes read
    // tell which archive was current. The sprite exists in the first one only.
    CutsceneOriginalTest() {
        test::SceneInstallation scene;
        scene.writeUi = false;
        test::SpriteFile sprite;
        scene.intro = {test::CcMember{"pic.raw", Pixels(64000, 3)}, test::CcMember{"knot.icn", sprite.build()}};
        scene.umbr = {test::CcMember{"pic.raw", Pixels(64000, 4)}};
        record = scene.write(temp.path());
        assets = std::make_unique<VornAssetSource>(record);
    }

    // The services start on the intro archive and read the clock through the fixture, so a test
    // can move time by changing now.
    Flow::Services services(bool digital) {
        return Flow::original(*assets, nullptr, engine, [this] { return now; }, digital,
                              VornSceneArchive::ProgramIntro);
    }

    // Declared first and so destroyed last: the asset source is gone before the folder its
    // installation was written to.
    test::TempFolder temp;
    GameInstallation record;
    std::unique_ptr<VornAssetSource> assets;
    CutsceneAudioRecorder engine;
    std::uint64_t now = 77;
};

TEST_F(CutsceneOriginalTest, readsAndPreparesFromTheCurrentArchive) {
    Flow::Services s = services(true);
    EXPECT_EQ(s.read("pic.raw"), Pixels(64000, 3));
    s.prepare("knot.icn");
    s.selectArchive(VornSceneArchive::ProgramUmbr);
    EXPECT_EQ(s.read("pic.raw"), Pixels(64000, 4));
    // Neither archive has this sprite. The error is prefixed with the name, so a failing script
    // can be traced to its resource.
    EXPECT_EQ(test::thrownBy([&] { s.prepare("gone.icn"); }).rfind("Cutscene sprite gone.icn: ", 0), 0u);
    EXPECT_EQ(s.clock(), 77u);
    EXPECT_FALSE(s.initialFrame);
    EXPECT_FALSE(s.trace);
}

TEST_F(CutsceneOriginalTest, audioKindsMapOntoTheEngine) {
    Flow::Services s = services(true);
    // One song instruction makes two engine calls, the request and then an advance to the same
    // time, as the first two expected entries show.
    s.audio(C::Audio{C::Audio::song, "theme", 0}, 10);
    // The archive changes between the song and the voice, so the recorded numbers 7 and 8 prove
    // that each request uses the archive current at that moment.
    s.selectArchive(VornSceneArchive::ProgramUmbr);
    s.audio(C::Audio{C::Audio::retainDigital, "voice", 0}, 11);
    // Samples are looked up by name, so retainDigital has to come before startDigital.
    s.audio(C::Audio{C::Audio::startDigital, "voice", 0}, 12);
    s.audio(C::Audio{C::Audio::fadeSong, "", 2}, 13);
    s.audio(C::Audio{C::Audio::effect, "", 9}, 14);
    s.audio(C::Audio{C::Audio::mixer, "", 200}, 15);
    s.audio(C::Audio{C::Audio::stopDigital, "", 0}, 16);
    // An unknown kind is ignored: it neither throws nor adds an entry to the expected calls.
    s.audio(C::Audio{99, "", 0}, 17);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"song theme 7 0 @10", "advance @10", "retain voice 8",
                                                      "start voice", "fade 2", "effect 9", "mixer 200", "stop"}));
    // Stopping forgot every kept sample.
    EXPECT_THROW(s.audio(C::Audio{C::Audio::startDigital, "voice", 0}, 18), std::out_of_range);
    EXPECT_TRUE(s.speechBusy(1));
    // The engine answers with the time plus 5, so 1 becomes 6.
    EXPECT_EQ(s.speechDeadline(1), 6u);
    EXPECT_TRUE(s.songFading(1));
}

TEST_F(CutsceneOriginalTest, withoutADigitalDeviceSamplesAreNeitherKeptNorStarted) {
    for (const bool digital : {true, false}) {
        // The engine is shared by both passes, and the second one expects no calls at all.
        engine.calls.clear();
        Flow::Services s = services(digital);
        const auto start = [&] { s.audio(C::Audio{C::Audio::startDigital, "voice", 0}, 1); };
        if (digital) {
            // Nothing was retained, so the lookup by name throws. Without a device the same
            // instruction has to return before that lookup.
            EXPECT_THROW(start(), std::out_of_range);
        } else {
            EXPECT_NO_THROW(start());
            s.audio(C::Audio{C::Audio::retainDigital, "voice", 0}, 2);
            EXPECT_TRUE(engine.calls.empty());
            EXPECT_FALSE(s.speechBusy(3));
            EXPECT_FALSE(s.speechDeadline(3));
        }
    }
}

TEST_F(CutsceneOriginalTest, playsAScriptOverTheAssetSource) {
    // The whole path at once: the flow asks for the resource through the services, which read it
    // from the intro archive. The value 3 is that archive's fill.
    auto segment = cutsceneSegment("raw", 1, 0);
    segment.generate = [](const C::Context&) { return Instructions{C::Raw{"pic.raw"}}; };
    Flow flow(cutsceneOf({segment}), services(false));
    EXPECT_EQ(flow.publishedFrame().pixels, Pixels(64000, 3));
}

}  // namespace
}  // namespace kestrin
