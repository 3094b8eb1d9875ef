// The title menu's resume row and the saves of other copies of the game data
// in Load: the row is drawn below the menu's window and taken by R or a
// click; Resume leaves a load of the resume point (where another copy's
// lies, for one of another copy), a point that cannot be read is told as a
// slot is and nothing is left to do, and a refused resume goes back to the
// menu. Load says how many saves another copy made, lists them in its empty
// rows (never over the player's own) and tries one where it lies; the
// choosers that save never list them.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "front/save_slot_listing.h"
#include "saves/save_failure.h"
#include "support/host/stream_capture.h"
#include "title_flow_rig.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::TitleFlowHost;
using test::TitleFlowRig;
using Screen = VornTitleFlow::Screen;
using Kind = VornSessionEntry::Kind;
using Slot = VornSaveFile::Slot;

constexpr std::uint32_t kTfrSlotKeyFirst = 'c';  // the chooser's slot 0

VornResumeOffer tfrOffer(Slot state, const fs::path& file = "/saves/resume-4.kvsave") {
    VornResumeOffer offer;
    offer.file = file;
    offer.slot = 4;
    offer.state = std::move(state);
    offer.text = "Resume Ann, Hollin, 3 May 14:05";
    return offer;
}

// A title flow on its menu, offering `offer` (none: no resume point).
TitleFlowHost tfrMenu(TitleFlowRig& rig, std::optional<VornResumeOffer> offer,
                      VornOtherCopiesProvider others = {}) {
    VornTitleFlow::Services services = rig.services();
    services.resumeOffer = [offer] { return offer; };
    services.otherCopies = std::move(others);
    TitleFlowHost host(std::move(services));
    host.key('x');
    return host;
}

TEST(TitleFlowResume, theMenuDrawsTheRowBelowItsWindowAndTakesRAndAClick) {
    TitleFlowRig rig;
    TitleFlowHost without = tfrMenu(rig, std::nullopt);
    TitleFlowHost with = tfrMenu(rig, tfrOffer(test::titleReadySlot("Ann")));
    ASSERT_EQ(with.flow->screen, Screen::Menu);
    // The row changes only the band below the menu's window.
    const IndexedFrame& a = without.flow->canvas;
    const IndexedFrame& b = with.flow->canvas;
    int changed = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * 320 + x);
            if (a.pixels[at] == b.pixels[at]) continue;
            ++changed;
            EXPECT_GE(y, 177) << x;
        }
    }
    EXPECT_GT(changed, 100);
    // Its hit is the row, with the resume key; without a point there is none.
    const auto resumeHits = [](const VornTitleFlow& flow) {
        std::vector<DialogHit> hits;
        for (const DialogHit& hit : flow.dialog().hits) {
            if (hit.key == VornTitleFlow::kResumeKey) hits.push_back(hit);
        }
        return hits;
    };
    EXPECT_TRUE(resumeHits(*without.flow).empty());
    const std::vector<DialogHit> hits = resumeHits(*with.flow);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GE(hits[0].y1, 177);
    without.key(VornTitleFlow::kResumeKey);
    EXPECT_FALSE(without.flow->pendingEntry.has_value());
    EXPECT_EQ(without.flow->screen, Screen::Menu);
}

TEST(TitleFlowResume, resumeLoadsThePointAsASlotIsLoaded) {
    TitleFlowRig rig;
    Slot other = test::titleReadySlot("Bo");
    other.otherCopy = "/saves/other-copy/resume-1.kvsave";
    const struct {
        const char* what;
        Slot state;
        fs::path loaded;
    } cases[] = {
        {"this copy's", test::titleReadySlot("Ann"), "/saves/resume-4.kvsave"},
        {"another copy's, where it lies", other, "/saves/other-copy/resume-1.kvsave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFlowHost host = tfrMenu(rig, tfrOffer(c.state));
        host.key(VornTitleFlow::kResumeKey);
        ASSERT_TRUE(host.flow->pendingEntry.has_value());
        const VornSessionEntry& entry = *host.flow->pendingEntry;
        EXPECT_EQ(entry.kind, Kind::LoadSlot);
        EXPECT_EQ(entry.slot, 4u);
        EXPECT_EQ(entry.savePath, c.loaded);
        EXPECT_EQ(entry.name, *c.state.snapshot->name);
        ASSERT_NE(entry.snapshot, nullptr);
        EXPECT_EQ(entry.snapshot->name, c.state.snapshot->name);
        // Refused by the session: told, and back on the menu that offered it.
        host.flow->startupFailure("Load validation failed; see the technical diagnostic.");
        EXPECT_EQ(host.flow->screen, Screen::Notice);
        host.open();
        host.key('x');
        EXPECT_EQ(host.flow->screen, Screen::Menu);
        EXPECT_TRUE(host.flow->resume.has_value());
    }
    // A load chosen in Load and refused goes back to the menu as well.
    rig.slots[3] = test::titleReadySlot("Cy");
    TitleFlowHost host = tfrMenu(rig, tfrOffer(test::titleReadySlot("Ann")));
    host.keys("l");
    host.key(kTfrSlotKeyFirst + 3);
    host.key(13);
    ASSERT_TRUE(host.flow->pendingEntry.has_value());
    host.flow->startupFailure("Load validation failed; see the technical diagnostic.");
    host.open();
    host.key('x');
    EXPECT_EQ(host.flow->screen, Screen::Menu);
}

TEST(TitleFlowResume, aPointThatCannotBeReadIsToldAndLeavesNothing) {
    TitleFlowRig rig;
    Slot damaged = test::titleBadSlot(Slot::Failed, vornSlotReadSentence({VornSaveFault::DamagedSave, 0}));
    Slot older = test::titleBadSlot(Slot::Older, std::string(VornUnsupportedSave::kOlderText));
    for (const Slot& state : {damaged, older}) {
        SCOPED_TRACE(state.message);
        TitleFlowHost host = tfrMenu(rig, tfrOffer(state));
        host.key(VornTitleFlow::kResumeKey);
        EXPECT_FALSE(host.flow->pendingEntry.has_value());
        EXPECT_EQ(host.flow->screen, Screen::Notice);
        EXPECT_EQ(host.flow->noticeText, state.message);
        host.key('x');
        EXPECT_EQ(host.flow->screen, Screen::Menu);
    }
}

TEST(TitleFlowResume, theOfferIsAskedAgainWhenTheTitleComesBack) {
    TitleFlowRig rig;
    int asked = 0;
    std::optional<VornResumeOffer> offer;
    VornTitleFlow::Services services = rig.services();
    services.resumeOffer = [&] {
        ++asked;
        return offer;
    };
    TitleFlowHost host(std::move(services));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(host.flow->resume.has_value());
    offer = tfrOffer(test::titleReadySlot("Ann"));
    host.flow->returnToTitle();
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(host.flow->resume.has_value());
    EXPECT_EQ(host.flow->resume->text, "Resume Ann, Hollin, 3 May 14:05");
    // The panel never asks.
    VornTitleFlow::Services panel = rig.services(true);
    panel.resumeOffer = [&] {
        ++asked;
        return offer;
    };
    const VornTitleFlow panelFlow(std::move(panel));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(panelFlow.resume.has_value());
}

// Another copy's saves: slots 1 and 3 hold its saves, slot 3 one of the
// player's own too.
VornOtherCopies tfrOthers() {
    VornOtherCopies copies;
    copies.saves = 3;
    for (const std::uint32_t n : {1u, 3u}) {
        copies.newest[n] = test::titleReadySlot("Old " + std::to_string(n));
        copies.newest[n].otherCopy = "/saves/other-copy/slot-" + std::to_string(n) + ".kvsave";
    }
    return copies;
}

TEST(TitleFlowResume, loadSaysHowManySavesAnotherCopyMadeAndTriesOneWhereItLies) {
    TitleFlowRig rig;
    rig.slots[3] = test::titleReadySlot("Mine");
    TitleFlowHost host = tfrMenu(rig, std::nullopt, tfrOthers);
    host.key('l');
    EXPECT_EQ(host.flow->screen, Screen::Notice);
    EXPECT_EQ(host.flow->noticeText, "3 saves were made with another copy of the game.");
    {
        // Each of another copy's rows shows whole: the mark leads its name.
        const test::StreamCapture err(std::cerr);
        host.key('x');
        EXPECT_EQ(err.text().find("Shown in part for want of room"), std::string::npos) << err.text();
    }
    ASSERT_EQ(host.flow->screen, Screen::LoadSlots);
    EXPECT_EQ(host.flow->slotStates[1].otherCopy, fs::path("/saves/other-copy/slot-1.kvsave"));
    EXPECT_TRUE(host.flow->slotStates[3].otherCopy.empty());  // the player's own stays
    EXPECT_EQ(host.flow->slotStates[3].snapshot->name, std::optional<std::string>("Mine"));
    EXPECT_NE(host.flow->chooserText().find("Other copy: "), std::string::npos) << host.flow->chooserText();
    host.key(kTfrSlotKeyFirst + 1);
    host.key(13);
    ASSERT_TRUE(host.flow->pendingEntry.has_value());
    EXPECT_EQ(host.flow->pendingEntry->kind, Kind::LoadSlot);
    EXPECT_EQ(host.flow->pendingEntry->slot, 1u);
    EXPECT_EQ(host.flow->pendingEntry->savePath, fs::path("/saves/other-copy/slot-1.kvsave"));

    // The choosers that save list the player's own slots alone.
    TitleFlowHost fresh = tfrMenu(rig, std::nullopt, tfrOthers);
    fresh.key('n');
    ASSERT_EQ(fresh.flow->screen, Screen::NewGameSlots);
    EXPECT_EQ(fresh.flow->slotStates[1].status, Slot::Empty);
}

TEST(TitleFlowResume, savesOfAnotherCopyAloneAreNeverSaidToBeGone) {
    TitleFlowRig rig;
    (void)rig.services();  // the texts, for the module's own "no saves"
    // Listed, or none of them reads: the count is told either way, never
    // "no saves", and the chooser opens only with something to choose.
    VornOtherCopies unreadable;
    unreadable.saves = 1;
    const struct {
        const char* what;
        VornOtherCopiesProvider others;
        std::string notice;
        Screen after;
    } cases[] = {
        {"listed", tfrOthers, "3 saves were made with another copy of the game.", Screen::LoadSlots},
        {"none reads", [unreadable] { return unreadable; }, "1 save was made with another copy of the game.",
         Screen::Menu},
        {"none at all", [] { return VornOtherCopies{}; }, std::string(rig.ui("NO_SAVES")), Screen::Menu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleFlowHost host = tfrMenu(rig, std::nullopt, c.others);
        host.key('l');
        EXPECT_EQ(host.flow->screen, Screen::Notice);
        EXPECT_EQ(host.flow->noticeText, c.notice);
        host.key('x');
        EXPECT_EQ(host.flow->screen, c.after);
    }
}

}  // namespace
}  // namespace kestrin
