// The town service screens on a play session with a journey: the owners and
// files of a service town (`ServiceTownRegion`), a real event system over
// its maps, a real controller built from the town's new-game setup, moved to
// a town and holding a map event as a town event leaves it before it opens
// a service (town events at the doors of ServiceTownRegion). Art providers paint each location's art in its own colour
// (`serviceArtColour`); the sprite drawer paints dialog blocks; every sound
// the journey makes, every boundary code and every screen text is recorded.
// The driver shows frames as the session does and hands a key to the open
// screen's handler with the shown frame and its generation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "support/flow/journey_setup.h"
#include "support/flow/service_town.h"

namespace kestrin::test {

// The colour a location's art is painted in: 40 + the visit kind (Bank 0,
// Smith 1, Guild 2, Tavern 3, Temple 4, Training 5).
std::uint8_t serviceArtColour(std::uint32_t kind);

// The DOS module of the dialog tests with an echoing template of our own for
// every key the service screens read: "IN_NO_CONDITION" "%s is out",
// "IDENTIFY_ITEM_MSG" "Id %s: %s", "NO_NEED_OF_THIS" "No need %s",
// "SPELL_INFO" "Info %s: %s", "SPELL_PURCHASE" "Buy %s %s %u",
// "TAVERN_GOOD_STUFF" "Good", "TAVERN_HAVE_A_DRINK" "Drink first",
// "TAVERN_YOURE_DRUNK" "Drunk", "TAVERN_RUMOR_FORMAT" "Says %s",
// "FOOD_PACKS_FULL" "Packs full", "NO_X_IN_THE_Y" "None %s in %s",
// "WHERE_NAMES" 1 "bank". Fields keep their blank padding.
const VornDosText& serviceDosText();

// Gives `flow` what its service screens draw and read: the item catalogue,
// `serviceDosText`, dialog blocks, each location's art in its colour and the
// tavern's strings.
void installServiceScreens(VornEventFlow& flow);

struct ServicePlay {
    explicit ServicePlay(const VornCamera& at = fixtures::ServiceTownRegion::hollinTownCamera());
    ~ServicePlay();

    VornEncounterFlow& journey() { return *flow->encounter; }
    // A map event holds the journey again (phase 2), as before a service opens.
    void openEvent();
    // Steps onto the door of the service location dialog `dialog` opens (15
    // Temple, 16 Tavern, 17 Bank, 18 Guild, 1 the training ground, any
    // other the Smith) and runs its town event as the journey's event work
    // does, under a publication lent by hand: the event's continuation waits
    // for the screen's owner, no screen opens yet.
    void holdTownEvent(std::uint32_t dialog);
    // The same through the journey's own event work, which opens the screen
    // the town event asks for; the work's frame is shown.
    void enterDoor(std::uint32_t dialog);
    // Opens the service of location dialog `dialog` over the town event held
    // for it (held first when none is) and runs presentation updates until
    // its screen is admitted; shows the frame. False when the opening was
    // refused.
    bool open(std::uint32_t dialog);
    // Runs updates until the screen closes (at most `limit`); true when it did.
    bool updateUntilClosed(int limit = 8);
    // Seals `frame`, reports it presented with its input handoff; the frame
    // already shown (a dropped input's answer) is not shown again.
    void show(const IndexedFrame& frame);
    // Runs one presentation update and shows its frame when it made one.
    bool update();
    // Hands `action` to the open screen's handler (the Inn's once it is
    // open) with the shown frame and the journey input generation (or
    // `generation`), shows the answer.
    IndexedFrame press(const InputAction& action, std::optional<std::uint64_t> generation = std::nullopt);
    IndexedFrame key(std::uint32_t code) { return press(DialogKeyAction{code}); }
    std::uint32_t gold() const;

    fixtures::FlowJourney owners;
    VornJourneySetup setup;
    std::unique_ptr<VornEventSystem> events;
    std::unique_ptr<VornEventFlow> flow;
    std::vector<VornSmithBoundary> smithCodes;
    std::vector<VornTrainingBoundary> trainingCodes;
    std::vector<std::string> screenTexts;
    std::vector<std::string> samples;  // digital sample names, in order
    unsigned completions = 0;          // map events the controller saw complete
    IndexedFrame shown;
    std::shared_ptr<const IndexedFrame> seal;
};

}  // namespace kestrin::test
