// The title menu as one state machine, which is also the in-game control
// panel: the animated title picture, the menu and its other options, the
// credits, the slot choosers, the overwrite question, the save-name entry, the
// difficulty choice, notices, the panel's confirmations and a save's wait for
// the writer lock another copy holds. A screen host
// feeds it input actions and presentation times; it answers frames and
// leaves a session entry when the player decides something it cannot do
// itself. Everything it is built from comes in one Services bundle, which
// `original` fills from the installed game. Main thread only; large, held by
// a unique pointer and never copied.
//
// The members are public: the hosts read the pending entry, the canvas and
// its token, the timers and the options directly, as the screens need them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/session_entry.h"
#include "formats/asset_source.h"
#include "formats/dos_text.h"
#include "formats/font_format.h"
#include "formats/text_renderer.h"
#include "front/save_slot_listing.h"
#include "graphics/indexed_frame.h"
#include "input/dialog_input.h"
#include "input/input_action.h"
#include "input/input_context.h"
#include "model/sound_options.h"
#include "saves/save_file.h"
#include "ui/text_input.h"

namespace kestrin {

class VornTitleFlow {
public:
    static constexpr std::int32_t kWidth = 320;
    static constexpr std::int32_t kHeight = 200;
    static constexpr std::size_t kMaxNameLength = 20;
    // The score every ending started from the title shows.
    static constexpr std::uint32_t kTitleEndingScore = 1234567890;

    // The shared immutable copy of a published canvas by which the host and
    // the frame loop name it.
    using FrameToken = std::shared_ptr<const IndexedFrame>;
    using SpriteDrawer = std::function<void(IndexedFrame&, const char* sprite, std::uint32_t frame, int x, int y)>;

    enum class Screen : std::uint32_t {
        Menu = 0,
        Title = 1,
        Other = 2,
        Credits = 3,
        NewGameSlots = 4,
        LoadSlots = 5,
        Overwrite = 6,
        NameEntry = 7,
        Difficulty = 8,
        Notice = 9,
        PublicationFailure = 10,
        Panel = 11,
        SaveSlots = 12,
        ConfirmQuit = 13,
        ConfirmVavura = 14,
        PanelResult = 15,
        SaveWaiting = 16,
    };

    // Everything the flow was built from. The panel facts, the sound options
    // and the current slot change while the flow runs.
    struct Services {
        const VornDosText* texts = nullptr;    // must outlive the flow
        const VornFontFormat* font = nullptr;  // must outlive the flow
        IndexedFrame background;               // behind every screen (panel: the game frame)
        std::vector<IndexedFrame> animationFrames;
        std::vector<IndexedFrame> creditsPages;  // fully drawn
        SpriteDrawer drawSprite;
        VornSlotProvider slotProvider;
        VornSlotPathProvider slotPathProvider;
        bool panelMode = false;
        bool inCombat = false;        // panel: the party is in combat
        bool saveRestricted = false;  // panel: saving is refused at this place
        bool savingAllowed = true;    // panel: the session can save and load at all
        std::string unavailableReason = "not supported yet";
        std::optional<std::uint32_t> currentSlot;  // the running game's slot
        std::string currentName;                   // the running game's save name
        VornSoundOptions soundOptions;
        bool hollinPresent = true;  // the first side's archive is installed
        bool hollinWon = false;
        bool umbraneWon = false;
        bool worldWon = false;
        // Why an intro cannot play; empty when it can.
        std::function<std::string()> hollinIntroCheck;
        std::function<std::string()> umbraneIntroCheck;
        // DOS seconds of the day in the low 32 bits, play seconds in the high.
        std::function<std::uint64_t()> panelClocks;
        // The resume point the menu offers beside its buttons (the title
        // only); empty: none.
        VornResumeOfferProvider resumeOffer;
        // The saves of other copies of the game data that Load lists in its
        // empty rows (the title only); empty: none.
        VornOtherCopiesProvider otherCopies;
    };

    // The key of the menu's resume row.
    static constexpr std::uint32_t kResumeKey = 'r';

    // The title bundle from the installed game (scene archive 3). Throws
    // std::runtime_error for a font that cannot draw a save name, a bad
    // cursor, unexpected animation, menu or confirmation frame counts and
    // malformed credits; errors of the asset source and the UI texts pass
    // through. The asset source must outlive the bundle (the sprite drawer
    // refers to it).
    static Services original(VornAssetSource& assets, const VornFontFormat& font, VornSlotProvider slotProvider,
                             VornSlotPathProvider slotPathProvider);

    // Checks the bundle, sets the initial state and renders the first frame.
    // Throws std::invalid_argument "Missing title presentation providers",
    // "Invalid title background", "Invalid title animation frame", "Missing
    // credits pages" and "Invalid credits page".
    explicit VornTitleFlow(Services services);
    VornTitleFlow(const VornTitleFlow&) = delete;
    VornTitleFlow& operator=(const VornTitleFlow&) = delete;

    // Input: the action given on `frame`; a copy of the canvas when taken.
    std::optional<IndexedFrame> handle(const InputAction& action, const FrameToken& frame);
    // Acts on the chooser's selected slot.
    void choose();
    void setScreen(Screen next);
    // Preparing the next showing (session loop, publication, panel host).
    void returnToTitle();
    void notice(std::string text, Screen back);
    void publicationFailure(std::string text);
    void loadFailure(std::string text);
    void startupFailure(std::string text);
    void panelFailure(std::string text);
    void hollinIntroFailure(std::string text);
    void umbraneIntroFailure(std::string text);
    void panelResult(std::string text, bool success);
    // Shows `text` while a save waits for the writer lock another copy of the
    // program holds; the window and its input stay live. Every 100 ms the
    // flow asks `ready`; once it answers true, `patienceNs` has passed or the
    // player pressed Escape, the flow leaves `retry` pending, with waitEnded
    // set when the wait ran out or was stopped rather than the lock freed.
    void saveWaiting(std::string text, std::function<bool()> ready, std::uint64_t patienceNs,
                     VornSessionEntry retry);
    void cancelPublication();
    void newSlots();
    // Asks the resume offer again (the menu shows what it answers).
    void offerResume();
    void panelCurrent(std::uint32_t slot, std::string name);
    void soundOptions(VornSoundOptions options);
    // Retires the flow: no input, animation or hand-over until re-opened.
    void retire() noexcept;

    InputContext inputContext(const FrameToken& frame) const;
    // Throws std::logic_error "Stale title presentation" / "Stale title input
    // handoff" for a retired flow or a frame other than the canvas token.
    void presented(const FrameToken& frame);
    void completeInput(FrameToken frame);
    DialogInput dialog() const;
    // The ending kinds offered on `Other`, in display order.
    std::vector<VornSessionEntry::Kind> endingRows() const;

    // Timers on the presentation clock; a copy of the canvas when a timer
    // changed the picture. Throw std::overflow_error "Presentation clock
    // exhausted" (milliseconds above 18446744073709 for `animate`).
    std::optional<IndexedFrame> animate(std::uint64_t milliseconds);
    std::optional<IndexedFrame> animateAt(std::uint64_t ns);
    // When the host should call `animateAt` next; nothing while only input
    // can change the picture.
    std::optional<std::uint64_t> deadline() const;
    // The first 1/70-second boundary strictly after `ns` on a grid that
    // restarts at every whole second; throws std::overflow_error
    // "Presentation clock exhausted" past 64 bits.
    static std::uint64_t nextStep(std::uint64_t ns);

    // Composes the current screen into `canvas` and seals it.
    void render(bool newGeneration);
    FrameToken token() const { return canvas.sealed; }

    // `text` over a copy of `frame` in the original renderer's mode, all on
    // one page; throws std::runtime_error "Original dialog layout overflow at
    // <left>,<top>: <left-over text or "unexpected pages">; write position
    // <x>,<y>" when it does not fit.
    static IndexedFrame text(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                             VornTextRect window, VornTextRect box, bool windowFlag, bool second, bool bottomFit);
    // The renderer options `text` uses: original mode, the box's top-left
    // corner as start, `window` drawn when `windowFlag` is set.
    static VornTextRenderOptions textOptions(VornTextRect window, VornTextRect box, bool windowFlag, bool second,
                                             bool bottomFit);
    // The slot chooser's text for the current screen, slots and selection.
    std::string chooserText() const;
    // The table index of the first button of `table` whose key (an upper-case
    // letter lowered by 32) equals `key`.
    static std::optional<std::uint32_t> buttonIndex(const VornDosText& texts, std::string_view table,
                                                    std::uint32_t key);

    Services services;
    std::optional<std::uint32_t> changedOption;  // panel button whose switch was toggled last
    Screen screen = Screen::Title;
    Screen noticeReturn = Screen::Menu;  // where Notice and PanelResult return to
    std::optional<VornSessionEntry> pendingEntry;
    std::optional<VornResumeOffer> resume;  // what the menu's resume row offers
    bool resumeChosen = false;              // the pending entry (or the session after it) is the resume
    VornSlotArray slotStates{};
    std::optional<std::uint32_t> selectedSlot;
    // Typed save name, cursor phase 0..5, cursor deadline (ms), started flag.
    VornTextInput nameInput;
    std::string noticeText;  // Notice, PublicationFailure, PanelResult and SaveWaiting
    // A save's wait for the writer lock (SaveWaiting); times in ns, 0 = not set.
    std::function<bool()> waitReady;
    std::optional<VornSessionEntry> waitRetry;
    std::uint64_t waitPatience = 0;
    std::uint64_t waitPoll = 0;
    std::uint64_t waitEnd = 0;
    bool waitEnded = false;
    bool panelSaveAs = false;
    std::uint32_t clockSequence = 0;  // bits 1, 2, 4: the keys g, o, b
    bool clocksShown = false;
    std::uint64_t clocksDeadline = 0;  // ns, 0 = not set
    std::uint32_t frameIndex = 1;      // 0 shows the plain background
    std::uint32_t creditsPage = 0;
    bool awaitingFirstStep = true;  // the fade-in has not yet had its first animation step
    std::uint64_t animationDeadline = 0;  // ns, 0 = not set
    std::uint64_t generation = 0;
    std::uint64_t fadeDeadline = 0;  // ns, 0 = not set
    std::uint32_t fadeLevel = 0;     // 0..128
    std::uint32_t fadeStep = 4;
    bool framePresented = false;  // a frame was presented since the last fade step
    bool stepReady = false;       // the title animation may take its next step
    bool retired = false;
    IndexedFrame canvas;     // the last rendered frame, sealed
    FrameToken inputFrame;   // the presented frame on which input is taken
};

}  // namespace kestrin
