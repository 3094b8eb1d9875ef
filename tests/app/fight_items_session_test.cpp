// The items screen a fight opens (U on a member's turn), played through the
// real session on the playable installation, in process: a new game turns
// north, steps onto the ambush and waits (W) until the cutpurse comes and the
// fight starts; then, on a member's turn, each row of the table presses its
// keys on the acting member's items: the lists, Use, Equip, Take, Drop,
// Quest, the slots, the portraits and Escape, on an empty list and on one
// that holds an item. No key may end the program: the session ends cleanly,
// nothing reports a failure, the fight is still on after the keys, and once
// Escape has closed what they opened the member still takes a turn (B).
//
// The last test checks the cause of the one key that did end it (Use): a
// button drawn pressed shows the frame after its raised one, so every button
// of the items screens needs both pictures in the installation.
//
// The keys are driven by what the session shows, not by a count of cycles:
// each goes in a few cycles after the screen it is meant for stands, and a
// row gives up only past generous limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/gameplay_services.h"
#include "flow/event_flow.h"
#include "flow/journey/encounter_flow.h"
#include "flow/program_state.h"
#include "formats/asset_source.h"
#include "rules/combat.h"
#include "ui/dialog_layouts.h"
#include "support/app/scripted_session.h"
#include "support/app/session_installation.h"
#include "support/formats/party_files.h"
#include "support/host/scoped_env.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using test::PlayableInstallation;

constexpr std::uint32_t kFiFightFailed = 12;
constexpr std::uint64_t kFiCycleMilliseconds = 60;
// The first cycle a key may go in: the loop flushes earlier type-ahead.
constexpr std::uint64_t kFiFirstCycle = 2 * test::kScriptedCyclesPerKey;
// Cycles between two presses, and generous limits: cycles for anything to
// happen, for U to open the items, and script entries for the whole run.
constexpr std::uint64_t kFiGap = 4;
constexpr std::uint64_t kFiTurnLimit = 600;
constexpr std::uint64_t kFiKeyLimit = 200;
constexpr std::size_t kFiRunLimit = 3'000;
// Escape presses at most to close what a row's keys left open.
constexpr int kFiCloseLimit = 6;

// Miscellaneous items given to every hero for the rows that need a full list:
// a trinket without a power (its use is refused with the item's name) and a
// wand with three charges of a power the fight casts at once, on the party.
constexpr fixtures::ChrItem kFiTrinket{1, 0, 0, 0};
constexpr fixtures::ChrItem kFiWand{1, 5, 3, 0};

// What the screen shows once a row's keys are in.
// FightCast: the items closed and the fight cast the item's spell.
enum class FiShows { Items, WhichItem, Error, Confirm, Journal, Closed, FightCast };

const char* fiShowsName(FiShows shows) {
    switch (shows) {
    case FiShows::Items: return "items";
    case FiShows::WhichItem: return "which item";
    case FiShows::Error: return "error scroll";
    case FiShows::Confirm: return "confirmation";
    case FiShows::Journal: return "journal";
    case FiShows::Closed: return "closed";
    case FiShows::FightCast: return "closed for the fight's cast";
    }
    return "?";
}

// One row: the keys pressed after U opened the acting member's items, and
// what they show.
struct FiRow {
    const char* label;
    std::vector<std::int32_t> keys;
    FiShows shows;
};

FiShows fiShown(const VornEventFlow& flow) {
    if (flow.summaryOpen) return FiShows::Journal;
    if (flow.dialogMode == 0) return FiShows::Closed;
    if (flow.errorText) return FiShows::Error;
    if (flow.confirmOpen) return FiShows::Confirm;
    if (flow.pendingOption) return FiShows::WhichItem;
    return FiShows::Items;
}

struct FiRun : test::SessionOutput {
    bool fought = false;
    bool fightFailed = false;
    std::size_t rowsDone = 0;    // rows whose keys all went in
    std::string row;             // the row whose keys went in last
    bool acted = false;          // after the rows the member's B was settled as a Block
    std::vector<std::string> failures;
};

// Drives a table of rows from the session's per-cycle hook: the approach,
// then for each row on a member's turn U, the row's keys, a look at what they
// show, and Escape until the fight's own screen is back; after the last row
// B, and the end.
class FiDriver {
public:
    FiDriver(const std::vector<FiRow>& rows, std::vector<std::int32_t>& script, test::SessionWatch& watch,
             FiRun& run)
        : rows_(rows), script_(script), watch_(watch), run_(run) {}

    void cycle(std::uint64_t cycle) {
        if (done_ || cycle < kFiFirstCycle || watch_.flow == nullptr) return;
        ++waited_;
        const VornEventFlow& flow = *watch_.flow;
        const VornCombat* combat = flow.encounter ? flow.encounter->combat.get() : nullptr;
        if (combat != nullptr) {
            run_.fought = true;
            if (combat->phase() == kFiFightFailed) run_.fightFailed = true;
        } else if (stage_ != Stage::Approach) {
            fail("the fight ended");
        }
        if (!done_) {
            switch (stage_) {
            case Stage::Approach: approach(combat); break;
            case Stage::Open: open(flow, *combat); break;
            case Stage::Keys: keys(flow, *combat); break;
            case Stage::Close: close(flow, *combat); break;
            case Stage::Act: act(flow, *combat); break;
            }
        }
        if (!done_ && waited_ > kFiTurnLimit) fail("nothing happened for too long");
        // The script's next entry is its end: the loop quits there.
        if (done_) script_.resize(static_cast<std::size_t>(cycle / test::kScriptedCyclesPerKey));
    }

private:
    enum class Stage { Approach, Open, Keys, Close, Act };

    static bool memberTurn(const VornCombat* combat) {
        return combat != nullptr && combat->phase() == test::kMemberTurnPhase && !combat->cast();
    }
    static bool fightScreen(const VornEventFlow& flow) {
        return flow.dialogMode == 0 && !flow.summaryOpen && !flow.errorText;
    }

    void press(std::int32_t key) {
        test::pushScriptedKey(key);
        waited_ = 0;
    }

    // Right, Up onto the ambush, then W until the cutpurse has come.
    void approach(const VornCombat* combat) {
        static const std::int32_t kWalk[] = {test::kScriptedRight, test::kScriptedUp};
        if (memberTurn(combat)) {
            stage_ = rows_.empty() ? Stage::Act : Stage::Open;
            return;
        }
        if (waited_ < kFiGap || combat != nullptr) return;
        if (walked_ < 2) {
            press(kWalk[walked_++]);
        } else if (waited_ >= 4 * kFiGap) {
            press('w');
        }
    }

    void open(const VornEventFlow& flow, const VornCombat& combat) {
        if (flow.dialogMode != 0 && flow.combatItemUse) {
            stage_ = Stage::Keys;
            pressed_ = 0;
            cast_ = false;
            waited_ = 0;
        } else if (!u_ && memberTurn(&combat) && fightScreen(flow) && waited_ >= kFiGap) {
            press('u');
            u_ = true;
        } else if (u_ && waited_ > kFiKeyLimit) {
            fail("U did not open the items");
        }
    }

    void keys(const VornEventFlow& flow, const VornCombat& combat) {
        const FiRow& row = rows_[row_];
        const VornCombatResult& result = flow.encounter->presentedResult;
        if (combat.cast() || result.operation == static_cast<std::uint32_t>(VornCombatOperation::Cast)) cast_ = true;
        if (pressed_ < row.keys.size()) {
            run_.row = row.label;
            if (waited_ >= kFiGap) press(row.keys[pressed_++]);
            return;
        }
        if (waited_ < 2 * kFiGap) return;
        ++run_.rowsDone;
        const FiShows shown = cast_ && flow.dialogMode == 0 ? FiShows::FightCast : fiShown(flow);
        if (shown != row.shows) {
            failures(std::string("shows ") + fiShowsName(shown) + " [" + flow.errorText.value_or("") + "], not " +
                     fiShowsName(row.shows));
        }
        stage_ = Stage::Close;
        escapes_ = 0;
        waited_ = 0;
    }

    void close(const VornEventFlow& flow, const VornCombat& combat) {
        if (fightScreen(flow) && memberTurn(&combat)) {
            u_ = false;
            waited_ = 0;
            if (++row_ == rows_.size()) {
                stage_ = Stage::Act;
                before_ = flow.encounter->presentedResult.combatRevision;
            } else {
                stage_ = Stage::Open;
            }
            return;
        }
        if (fightScreen(flow) && !combat.cast()) return;  // the fight's own turns go on
        if (escapes_ >= kFiCloseLimit) return fail("Escape did not give the fight's screen back");
        if (waited_ >= 2 * kFiGap) {
            press(test::kScriptedEscape);
            ++escapes_;
        }
    }

    void act(const VornEventFlow& flow, const VornCombat& combat) {
        const VornCombatResult& shown = flow.encounter->presentedResult;
        if (b_ && shown.operation == static_cast<std::uint32_t>(VornCombatOperation::Block) &&
            shown.combatRevision != before_) {
            run_.acted = true;
            done_ = true;
        } else if (!b_ && memberTurn(&combat) && fightScreen(flow) && waited_ >= kFiGap) {
            press('b');
            b_ = true;
        }
    }

    void failures(const std::string& what) {
        const std::string label = row_ < rows_.size() ? rows_[row_].label : "after the rows";
        run_.failures.push_back(label + ": " + what);
    }

    void fail(const std::string& what) {
        failures(what);
        done_ = true;
    }

    const std::vector<FiRow>& rows_;
    std::vector<std::int32_t>& script_;
    test::SessionWatch& watch_;
    FiRun& run_;
    Stage stage_ = Stage::Approach;
    std::uint64_t waited_ = 0;
    std::size_t walked_ = 0;
    std::size_t row_ = 0;
    std::size_t pressed_ = 0;
    bool u_ = false;
    bool b_ = false;
    bool cast_ = false;  // the fight showed a cast while the row's keys went in
    int escapes_ = 0;
    std::uint64_t before_ = 0;
    bool done_ = false;
};

class FightItemsSession : public ::testing::Test {
protected:
    // A new game on the playable installation, the heroes' miscellaneous
    // lists filled when `fullMiscellaneous`, with the rows pressed in a fight.
    FiRun play(const std::vector<FiRow>& rows, bool fullMiscellaneous) {
        if (fullMiscellaneous) {
            for (std::size_t member = 0; member < 6; ++member) {
                auto& misc = data_.session.region.roster.records[member].packs[3];
                misc[0] = kFiTrinket;
                misc[1] = kFiWand;
            }
        }
        data_.write(player_.root() / "game");
        VornGameplayRequest request = test::newGameRequest(fs::path("items.kvsave"));
        request.folder = player_.root() / "game";

        test::ScriptedProgram scripted;
        FiRun run;
        test::SessionWatch watch;
        std::vector<std::int32_t> script(kFiRunLimit, test::kScriptedPause);
        FiDriver driver(rows, script, watch, run);
        test::playScriptedSession(scripted.application, request, script, kFiCycleMilliseconds, watch,
                                  [&driver](std::uint64_t cycle) { driver.cycle(cycle); }, run);
        return run;
    }

    // Every row ran, the session ended cleanly, nothing failed, and the fight
    // went on to the member's Block.
    static void expectFightGoesOn(const FiRun& run, std::size_t rows) {
        std::ostringstream report;
        for (const std::string& failure : run.failures) report << failure << '\n';
        report << "status " << run.status << ", rows done " << run.rowsDone << ", last row: " << run.row << "\n"
               << run.err;
        EXPECT_EQ(run.status, 0) << report.str();
        EXPECT_EQ(run.err.find("failed"), std::string::npos) << report.str();
        EXPECT_TRUE(run.failures.empty()) << report.str();
        EXPECT_TRUE(run.fought) << report.str();
        EXPECT_FALSE(run.fightFailed) << report.str();
        EXPECT_EQ(run.rowsDone, rows) << report.str();
        EXPECT_TRUE(run.acted) << report.str();
    }

private:
    test::PlayerEnvironment player_;
    test::DummyDrivers drivers_;
    PlayableInstallation data_;
};

constexpr std::int32_t kFiEscape = test::kScriptedEscape;

// The new game's heroes carry a weapon each and nothing else: the items open
// on the empty miscellaneous list. Use, Take and Drop there have nothing to
// act on and only redraw; Use is pressed first and twice, as the player who
// found it ending the game did. On an empty weapons-type list Equip, Take and
// Drop close the screen; on the weapons list they ask which item, and act
// (the weapon is worn in both hands, so equipping it again asks to take it
// off first).
TEST_F(FightItemsSession, everyItemsButtonOnEmptyListsLeavesTheFightGoingOn) {
    const std::vector<FiRow> rows = {
        {"use on the empty list", {'u'}, FiShows::Items},
        {"use twice", {'u', 'u'}, FiShows::Items},
        {"take", {'r'}, FiShows::Items},
        {"drop", {'d'}, FiShows::Items},
        {"slot and portraits", {'1', test::kScriptedF1, test::kScriptedF2}, FiShows::Items},
        {"every list", {'w', 'a', 'c', 'm'}, FiShows::Items},
        {"quest", {'q'}, FiShows::Journal},
        {"escape", {kFiEscape}, FiShows::Closed},
        {"weapons: use is no button there", {'w', 'u'}, FiShows::Items},
        {"weapons: equip asks which item", {'w', 'e'}, FiShows::WhichItem},
        {"weapons: equip the worn weapon", {'w', 'e', '1'}, FiShows::Error},
        {"weapons: the worn weapon, then equip", {'w', '1', 'e'}, FiShows::Error},
        {"weapons: take the weapon off and equip it again", {'w', 'r', '1', 'e', '1'}, FiShows::Items},
        {"weapons: take the weapon off", {'w', 'r', '1'}, FiShows::Items},
        {"weapons: drop the weapon, answered no", {'w', 'd', '1', 'n'}, FiShows::Items},
        {"weapons: the weapon to another member", {'w', '1', test::kScriptedF2}, FiShows::Items},
        {"weapons: quest", {'w', 'q'}, FiShows::Journal},
        {"armor: equip", {'a', 'e'}, FiShows::Closed},
        {"accessories: take", {'c', 'r'}, FiShows::Closed},
        {"accessories: drop", {'c', 'd'}, FiShows::Closed},
    };
    expectFightGoesOn(play(rows, false), rows.size());
}

// The miscellaneous list holds a trinket without a power and a wand. Use
// asks which item; the trinket's use is refused in the error scroll; Take on
// it is refused with a notice; Drop asks first. The wand's use closes the
// items and the fight casts its power, which takes the member's turn, so it
// comes last.
TEST_F(FightItemsSession, everyItemsButtonOnAFullListLeavesTheFightGoingOn) {
    const std::vector<FiRow> rows = {
        {"use asks which item", {'u'}, FiShows::WhichItem},
        {"use, then the trinket", {'u', '1'}, FiShows::Error},
        {"the trinket, then use", {'1', 'u'}, FiShows::Error},
        {"take the trinket", {'r', '1'}, FiShows::Items},
        {"drop the trinket, answered no", {'1', 'd', 'n'}, FiShows::Items},
        {"equip is no button here", {'e'}, FiShows::Items},
        {"quest", {'q'}, FiShows::Journal},
        {"the wand, then use", {'2', 'u'}, FiShows::FightCast},
    };
    expectFightGoesOn(play(rows, true), rows.size());
}

// Every button of the items screens, in each of their forms, drawn raised
// and pressed (the odd frame after its even raised one, as a key or a click
// shows it) from both archives of the playable installation: a missing
// pressed picture ends the session when its key is pressed.
TEST(FightItemsArt, everyItemsButtonHasItsRaisedAndPressedPicture) {
    const PlayableInstallation data;
    test::SessionSource source;
    VornAssetSource& assets = source.open(data.session);
    const struct {
        const char* name;
        DialogInput input;
    } layouts[] = {
        {"items", vornItemsInput(false, false)},
        {"miscellaneous items", vornItemsInput(true, false)},
        {"which item", vornItemsInput(true, true)},
        {"item spell: recharge", vornItemSpellInput(4, false)},
        {"item spell: enchant", vornItemSpellInput(6, false)},
        {"item spell: gold", vornItemSpellInput(11, false)},
        {"discard confirmation", vornConfirmInput(false)},
        {"element", vornElementInput()},
    };
    std::size_t buttons = 0;
    for (const auto& layout : layouts) {
        for (const DialogHit& hit : layout.input.hits) {
            if (!hit.sprite) continue;
            ++buttons;
            for (const VornSceneArchive archive : {VornSceneArchive::Vorn, VornSceneArchive::UmbrOnly}) {
                for (const std::uint32_t frame : {hit.sprite->frame & ~1U, hit.sprite->frame | 1U}) {
                    SCOPED_TRACE(std::string(layout.name) + ": " + hit.sprite->sprite + " frame " +
                                 std::to_string(frame));
                    IndexedFrame target(320, 200);
                    EXPECT_NO_THROW(assets.drawDialogSprite(target, hit.sprite->sprite, frame, hit.sprite->x,
                                                            hit.sprite->y, archive, 0, 0));
                }
            }
        }
    }
    EXPECT_GT(buttons, 20u);
}

}  // namespace
}  // namespace kestrin
