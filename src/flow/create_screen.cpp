// Character creation at the Inn: a sub-mode of the Inn screen (its modes 5
// to 10). The Inn fades out, the creation picture fades in with three
// bouncing dice, the player rolls, exchanges attributes, picks a roster slot
// and a class, types a name and creates characters one after another;
// leaving runs the forced Inn save and fades back to the Inn. Every roll is
// drawn from the journey's random state through the journey, every picture
// is prepared under the journey's ticket.
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "ui/creation_details.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/inn_ui.h"
#include "ui/text_fit.h"

namespace kestrin {

namespace {

// Key i selects attribute i: Might, Intellect, Personality, Endurance,
// Speed, Accuracy, Luck.
constexpr std::string_view attributeKeys = "mipesal";

constexpr std::uint32_t kCreateBackspace = 8;
constexpr std::uint32_t kCreateEnter = 13;
constexpr std::uint32_t kCreateEscape = 27;
constexpr std::uint32_t kCreateSpace = 32;
// Neither 'c' nor 'r' is among the attribute letters. handleCreate looks for an attribute before
// it reaches its key switch, so a command on one of those seven letters would never get to its
// case.
constexpr std::uint32_t kCreateKey = 'c';
constexpr std::uint32_t kCreateRollKey = 'r';
// The arrow codes lie above the character range, and createAttributeOf searches only keys below
// 128, so an arrow cannot be taken for an attribute letter.
constexpr std::uint32_t kCreateUp = 272;
constexpr std::uint32_t kCreateDown = 273;
constexpr std::uint32_t kCreateLeft = 274;
constexpr std::uint32_t kCreateRight = 275;
// The ten class names answer with 1024 + class.
constexpr std::uint32_t kCreateClassKey = 1024;
constexpr std::uint32_t kCreateRefusalEffect = 21;
constexpr std::size_t kCreateNameLength = 10;
constexpr std::int32_t kCreateFullBrightness = 128;
// 128 / 4 makes 32 updates for a fade in either direction. The update after the last step finds
// the end value and changes the mode instead.
constexpr std::int32_t kCreateFadeStep = 4;

// beginCreate copies this table into the new state, so the dice start from the same places on each
// visit; only the copy is advanced.
constexpr std::array<VornCreateDie, 3> kCreateStartDice{{
    {0, 20, 17, 10, -10},
    {2, 112, 35, -10, -10},
    {4, 61, 50, -10, 10},
}};

const char* const kCreateIcons = "create.icn";

// The member functions below enter through this check, so a closed Inn gives a logic_error and not
// a null dereference. The reference points into the object that the pointer owns and lasts no
// longer than it.
VornEventFlow::InnUi& createInn(const std::unique_ptr<VornEventFlow::InnUi>& ui) {
    if (!ui) throw std::logic_error("Inn screen is not open");
    return *ui;
}

// The reference ends when `ui.create` is reset, which updateCreate does as it hands the screen
// back to the Inn.
VornEventFlow::CreateUi& createState(VornEventFlow::InnUi& ui) {
    if (!ui.create) throw std::logic_error("Creation screen is not open");
    return *ui.create;
}

std::optional<std::uint32_t> createAttributeOf(std::uint32_t key) {
    // The bound comes before the narrowing cast: key 365 cut to eight bits would be 109, the
    // letter 'm'. Key 0, which handleCreate uses for an action without a key, finds nothing
    // either, since the view leaves out the terminating zero.
    const std::size_t at = key < 128 ? attributeKeys.find(static_cast<char>(key)) : std::string_view::npos;
    if (at == std::string_view::npos) return std::nullopt;
    return static_cast<std::uint32_t>(at);
}

bool createQualifies(const VornEventFlow::CreateUi& create, std::uint32_t cls) {
    // The range test must stay on the left, as it keeps a class number of 10 or more from indexing
    // past the ten entries.
    return cls < 10 && vornCreateClasses(create.attributes)[cls];
}

std::optional<std::uint32_t> createArrowOf(std::optional<unsigned> arrow) {
    if (!arrow) return std::nullopt;
    return static_cast<std::uint32_t>(*arrow);
}

std::uint8_t createSlotAt(const VornEventFlow::CreateUi& create) {
    // `at` throws on an empty slot list. restartCreate reports such a list before anything asks
    // for a slot, so the later steps can count on a valid index.
    return create.slots.at(static_cast<std::size_t>(create.slotIndex));
}

// Draws one creation text over `frame`; every creation text is in the
// original markup and must fit its one page.
IndexedFrame writeCreate(const IndexedFrame& frame, const VornFontFormat& font, const std::string& text,
                         VornTextRenderOptions options) {
    options.original = true;
    VornTextRenderResult result = VornTextRenderer(font).render(frame, text, options);
    // The page test comes before the first frame is taken, so a text that spills over throws
    // instead of showing its first page alone.
    if (!vornIsOnePage(result, text)) throw std::runtime_error("Original Create text overflow");
    return std::move(result.frames.front());
}

// Runs `body` inside a journey frame preparation under the current ticket.
// The preparation turns any failure into a refusal; a failure of the body
// itself (a missing resource, a text that does not fit) is carried out and
// rethrown so the caller sees its own message. A refusal throws `refused`.
void createPrepared(VornEncounterFlow& journey, bool animated, const std::function<void()>& body,
                    const char* refused) {
    std::exception_ptr failure;
    const bool prepared = journey.prepareJourneyFrame(
        journey.ticket(),
        [&] {
            try {
                body();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        animated, true);
    // The callback swallows the exception and returns normally, so the preparation may report
    // success for a body that failed. The stored failure therefore has to be tested by itself, and
    // before `prepared`, or the caller would get the general refusal text.
    if (failure) std::rethrow_exception(failure);
    if (!prepared) throw std::runtime_error(refused);
}

// The lower window the name prompt and messages use.
VornTextRenderOptions createLowerWindow() {
    return vornWindowOptions(vornTextBox(52, 149, 268, 198), vornTextBox(60, 157, 260, 190), true, false, false,
                             VornFontSize::size0);
}

// The attribute buttons, as the input and the static picture place them.
void createAttributeButtons(DialogInput& input) {
    for (std::uint32_t k = 0; k < 7; ++k) {
        // Might (k = 0) lies at y 19 with frame 10 and Luck (k = 6) at y 163 with frame 22.
        // renderCreate draws the odd frame after it, 2 * k + 11, at the same place while that
        // attribute is being exchanged.
        const int y = 19 + 24 * static_cast<int>(k);
        button(input, 168, y, 168 + 24, y + 20, static_cast<unsigned char>(attributeKeys[k]), kCreateIcons, 10 + 2 * k);
    }
}

void createButton(DialogInput& input, int x, int y, unsigned key, const char* icon, unsigned frame) {
    button(input, x, y, x + 24, y + 20, key, icon, frame);
}

// The palette at `fade` of 128: every byte on the 6-bit scale, scaled down.
void createFadePalette(IndexedFrame& frame, std::int32_t fade) {
    const auto level = static_cast<unsigned>(std::clamp(fade, 0, kCreateFullBrightness));
    // Dividing by 4 first puts the byte on the 0 to 63 scale. 255 at level 64 gives 63, then 31,
    // then 124. Even at level 128 the two low bits are lost, so 255 comes out as 252.
    for (std::uint8_t& p : frame.palette) p = static_cast<std::uint8_t>(4 * (((p / 4u) * level) / 128u));
}

}  // namespace

// Opens the sub-mode and starts the fade-out, nothing more. No slots are listed and no attributes
// rolled until updateCreate has brought the fade to 0 and calls restartCreate, so nothing before
// that may rely on them.
IndexedFrame VornEventFlow::beginCreate() {
    InnUi& ui = createInn(innUi);
    ui.prompt = 0;
    ui.hasSelection = false;
    ui.create.emplace();
    ui.create->dice = kCreateStartDice;
    // The Inn picture has to be copied now, because renderCreate overwrites `frame` with the faded
    // result. The fade-out in mode 5 starts from this copy at each step.
    ui.snapshot = frame;
    ui.snapshot.sealed.reset();
    ui.mode = 5;
    ui.fade = kCreateFullBrightness;
    ui.deadline = vornNextRefreshBoundary(presentationNow());
    return renderCreate(false);
}

// Draws seven new attributes and works out what follows from them, but does not repaint. The
// callers run refreshCreateDetails afterwards to bring the picture up to date.
void VornEventFlow::rollCreate() {
    InnUi& ui = createInn(innUi);
    CreateUi& create = createState(ui);
    if (!encounter) throw std::logic_error("Create roll authority unavailable");
    const std::optional<std::array<int, 7>> rolled = encounter->innRoll(encounter->ticket());
    if (!rolled) throw std::logic_error("Create roll authority unavailable");
    create.attributes = *rolled;
    create.arrow = createArrowOf(vornCreateArrow(vornCreateClasses(create.attributes)));
    // A class chosen for the former attributes may not qualify under the new ones, so the choice
    // is dropped and the player has to pick again.
    create.chosenClass.reset();
    // The ticket is read again after the roll, because the name step later hands `frameTicket` to
    // innRecord.
    frameTicket = encounter->ticket();
}

// Sets up the next character and returns false when no roster slot is left. No roll is drawn in
// that case, and both callers then go on to save and leave.
bool VornEventFlow::restartCreate() {
    InnUi& ui = createInn(innUi);
    CreateUi& create = createState(ui);
    create.slots = vornCreateSlots(party.roster);
    // These are cleared before the empty test on purpose. renderCreate draws the name prompt and
    // exchange window from these fields whatever the mode, so they would otherwise stay on screen
    // while leaving.
    create.chosenClass.reset();
    create.exchange.reset();
    create.naming = false;
    create.slotIndex = 0;
    if (create.slots.empty()) return false;
    rollCreate();
    refreshCreateDetails();
    return true;
}

// Repaints `create.details`, the picture that renderCreate copies as its base. It must run after a
// change to the slot, attributes, chosen class or arrow, because renderCreate draws none of these
// itself.
void VornEventFlow::refreshCreateDetails() {
    InnUi& ui = createInn(innUi);
    CreateUi& create = createState(ui);
    if (!encounter) throw std::runtime_error("Create detail preparation failed");
    const VornDosText& texts = dosText();
    const auto draw = [&] {
        const auto sprite = [&](const char* name, std::uint32_t index, int x, int y) {
            // Without a sprite drawer the icons are simply left out, whereas a missing backdrop
            // provider or portrait name throws.
            if (drawDialogSprite) drawDialogSprite(create.details, name, index, x, y);
        };
        // The backdrop is fetched and copied on the first call only. Later calls paint onto the
        // details left by the call before, so the order below matters: icons, portrait, text and
        // finally the arrow.
        if (!create.backdrop.valid()) {
            if (!createScreen) throw std::runtime_error("Missing original Create screen provider");
            create.backdrop = createScreen();
            create.backdrop.sealed.reset();
            create.details = create.backdrop;
        }
        for (int k = 0; k < 7; ++k) {
            sprite(kCreateIcons, static_cast<std::uint32_t>(10 + 2 * k), 168, 19 + 24 * k);
            sprite(kCreateIcons, static_cast<std::uint32_t>(50 + k), 195, 31 + 24 * k);
        }
        for (int j = 0; j < 10; ++j) sprite(kCreateIcons, static_cast<std::uint32_t>(24 + 2 * j), 227, 19 + 11 * j);
        sprite(kCreateIcons, 57, 62, 148);
        sprite(kCreateIcons, 58, 62, 158);
        sprite(kCreateIcons, 59, 62, 168);
        sprite(kCreateIcons, 61, 220, 19);
        sprite(kCreateIcons, 64, 220, 155);
        sprite(kCreateIcons, 65, 220, 170);
        // These five icons stand exactly where createInput places the roll, create, escape, up and
        // down buttons. Moving one means changing both places, or the clickable area no longer
        // matches the picture.
        sprite(kCreateIcons, 0, 132, 98);
        sprite(kCreateIcons, 2, 132, 128);
        sprite(kCreateIcons, 4, 132, 158);
        sprite(kCreateIcons, 6, 86, 98);
        sprite(kCreateIcons, 8, 86, 120);

        const std::uint8_t slot = createSlotAt(create);
        // The portrait follows from the roster slot alone, so moving to another slot changes the
        // face but keeps the rolled attributes and the chosen class.
        const std::optional<std::string> portrait = vornDeletedCharacter(slot).portraitResourceName();
        if (!portrait) throw std::logic_error("Missing Create portrait");
        sprite(portrait->c_str(), 0, 27, 102);

        const std::optional<unsigned> chosen =
            create.chosenClass ? std::optional<unsigned>(*create.chosenClass) : std::nullopt;
        const std::string details = vornCreateDetails(texts, slot, create.attributes, chosen);
        const std::string labels = vornDialogFormat(texts.scalar("CREATE_LABELS"), {details});
        VornTextRenderOptions whole;
        whole.rect = vornTextBox(0, 0, 320, 200);
        create.details = writeCreate(create.details, *font, labels, whole);
        // The arrow sits two pixels below the top of its class icon: class 0 gives y 21 beside the
        // icon at 19, class 9 gives 120 beside 118. It is drawn after the text because writeCreate
        // replaces the whole frame.
        if (create.arrow) sprite(kCreateIcons, 63, 220, 21 + 11 * static_cast<int>(*create.arrow));
    };
    createPrepared(*encounter, false, draw, "Create detail preparation failed");
    frameTicket = encounter->ticket();
}

// Builds the picture for the current mode in layers and hands it over for presentation. With
// `animated` true the input already in force is kept; with false it is dropped and a new input
// generation begins, so a change to what the player may press needs false.
IndexedFrame VornEventFlow::renderCreate(bool animated) {
    InnUi& ui = createInn(innUi);
    CreateUi& create = createState(ui);
    if (!encounter) throw std::runtime_error("Create presentation failed");

    presentedFrame.reset();
    if (!animated) {
        inputFrame.reset();
        inputHandoffPending = false;
    }
    const VornDosText& texts = dosText();
    const auto compose = [&] {
        const bool detailsShown = create.details.valid();
        IndexedFrame out;
        // Mode 10 shows the prepared Inn, mode 5 the snapshot, and the other modes the details. If
        // the details were never drawn, modes 8 and 9 fall back to the snapshot, which
        // saveCreateReturn has blackened by then.
        if (ui.mode == 10) {
            out = ui.returnFrame;
        } else if (ui.mode == 5 || !detailsShown) {
            out = ui.snapshot;
        } else {
            out = create.details;
        }
        out.sealed.reset();
        const auto sprite = [&](const char* name, std::uint32_t index, int x, int y) {
            if (drawDialogSprite) drawDialogSprite(out, name, index, x, y);
        };
        if (ui.mode != 5 && ui.mode != 10 && detailsShown) {
            // Piece 7 goes down first so that the dice are drawn over it. The dice belong to modes
            // 6 to 9, which includes the fades in and out of the creation picture.
            sprite("dice.vga", 7, 12, 11);
            for (const VornCreateDie& die : create.dice) sprite("dice.vga", die.frame, die.x, die.y);
        }
        if (create.exchange) {
            const std::uint32_t m = *create.exchange;
            sprite(kCreateIcons, 2 * m + 11, 168, 19 + 24 * static_cast<int>(m));
            // The name table is read as if it had no entry for Endurance, so that name comes from
            // its own text and later attributes move down by one: Speed (4) reads entry 3 and Luck
            // (6) reads entry 5.
            const std::string name = m == 3 ? std::string(texts.scalar("CREATE_ENDURANCE"))
                                            : texts.table("ATTRIBUTE_NAMES").at(m > 3 ? m - 1 : m);
            out = writeCreate(out, *font, vornDialogFormat(texts.scalar("CREATE_EXCHANGE"), {name}),
                              vornWindowOptions(vornTextBox(15, 15, 161, 91), vornTextBox(23, 23, 153, 83), true,
                                                false, false, VornFontSize::size0));
            sprite("create2.icn", 0, 118, 58);
        }
        if (create.naming) {
            out = writeCreate(out, *font, std::string(texts.scalar("CREATE_NAME")), createLowerWindow());
            VornTextRenderOptions field = createLowerWindow();
            // The prompt has just drawn the lower window, so the field reuses its rectangle
            // without a second window and starts further down, at y 177, to leave the prompt
            // readable.
            field.rect.windowed = false;
            field.rect.startY = 177;
            field.original = true;
            out = create.nameInput.render(out, *font, vornDialogFormat(texts.scalar("NAME_INPUT_LAYOUT"), {"200"}),
                                          field);
        }
        // A failed save's text may name a deep folder: the scroll shows what fits.
        if (!ui.message.empty()) out = drawVornScrollCutToFit(texts, out, *font, ui.message);
        // The fade comes last so that it covers all the layers. It works on a fresh copy with a
        // full palette, so successive steps do not darken each other's result. Modes 7 and 8 stay
        // at full brightness.
        if (ui.mode == 5 || ui.mode == 6 || ui.mode == 9 || ui.mode == 10) createFadePalette(out, ui.fade);
        frame = std::move(out);
        IndexedFrame sealed;
        sealFrame(sealed);
        return sealed;
    };

    IndexedFrame result;
    createPrepared(*encounter, animated, [&] { result = compose(); }, "Create presentation failed");
    if (!animated) {
        // The limit is tested before the increment, so the counter throws rather than wrapping
        // round to a generation number already used.
        if (journeyInputGeneration == std::numeric_limits<std::uint64_t>::max()) {
            throw std::overflow_error("Journey input generation exhausted");
        }
        ++journeyInputGeneration;
    }
    frameTicket = encounter->ticket();
    // Exactly one of the two handoffs is pending after a render: input for an animated frame,
    // journey for a full one. Clearing `presented` holds updateCreate back until this frame has
    // been marked as shown.
    inputHandoffPending = animated;
    journeyHandoffPending = !animated;
    ui.presented = false;
    return result;
}

// Tries the forced save and, if it succeeds, starts the fade-out to the Inn. It draws nothing, so
// the caller must render afterwards, both for the fade and for an error message.
void VornEventFlow::saveCreateReturn() {
    InnUi& ui = createInn(innUi);
    CreateUi& create = createState(ui);
    // Mode 8 is set before the attempt because it marks a save still owed. If the save fails the
    // mode stays, updateCreate stands still, and closing the message in handleCreate brings
    // control back here.
    ui.mode = 8;
    // Leaving before the creation picture was drawn fades out from black.
    if (!create.details.valid()) std::fill(ui.snapshot.pixels.begin(), ui.snapshot.pixels.end(), std::uint8_t{0});
    try {
        forcedInnSave();
    } catch (const std::exception& e) {
        // The guard is checked before the message is set, so an exception from that check leaves
        // this function and is not shown to the player as a failed save.
        if (encounter) encounter->checkGuard();
        ui.message = forcedSaveError(dosText(), e);
        return;
    }
    ui.page = 0;
    ui.listAllSides = false;
    ui.mode = 9;
    ui.fade = kCreateFullBrightness;
    ui.deadline = vornNextRefreshBoundary(presentationNow());
}

// Moves the timed parts on by one step and returns a picture only if something changed. It waits
// while the last frame is not yet presented, while a message is open, and while a save is owed in
// mode 8.
std::optional<IndexedFrame> VornEventFlow::updateCreate() {
    InnUi& ui = createInn(innUi);
    CreateUi& create = createState(ui);
    if (!ui.presented || !ui.message.empty() || ui.mode == 8) return std::nullopt;
    if (ui.mode == 7) {
        // The name cursor runs on its own clock, not on the deadline. While a name is typed or an
        // exchange is open, this function leaves the dice where they are.
        if (create.naming) {
            if (!create.nameInput.animate(clock())) return std::nullopt;
            return renderCreate(true);
        }
        if (create.exchange) return std::nullopt;
        if (presentationNow() < ui.deadline) return std::nullopt;
        vornAdvanceCreateDice(create.dice);
        return renderCreate(true);
    }
    const std::uint64_t now = presentationNow();
    if (now < ui.deadline) return std::nullopt;
    switch (ui.mode) {
    case 5:
    case 9:
        if (ui.fade > 0) {
            ui.fade -= kCreateFadeStep;
        } else if (ui.mode == 5) {
            // The screen is black at this point, so loading the backdrop and making the first roll
            // happen out of sight. With no free slot the creation picture is skipped and the save
            // follows at once.
            if (restartCreate()) {
                vornAdvanceCreateDice(create.dice);
                ui.mode = 6;
                ui.fade = 0;
            } else {
                saveCreateReturn();
            }
        } else {
            if (!innScreen) throw std::runtime_error("Missing original Inn screen provider");
            if (!encounter) throw std::runtime_error("Create return preparation failed");
            const VornDosText& texts = dosText();
            const auto redraw = [&] {
                const std::vector<std::uint8_t> lodged = vornInnLodged(party, camera, ui);
                ui.returnFrame = drawVornInn(texts, innScreen(party), *font, party, lodged, 0, drawDialogSprite);
                ui.returnFrame.sealed.reset();
            };
            // The Inn picture is prepared before the mode changes. If that throws, the screen is
            // still in mode 9 at fade 0, and mode 10 is not entered without a picture to fade in.
            createPrepared(*encounter, false, redraw, "Create return preparation failed");
            ui.mode = 10;
            ui.fade = 0;
        }
        break;
    case 6:
    case 10:
        if (ui.fade <= 127) {
            ui.fade += kCreateFadeStep;
        } else if (ui.mode == 6) {
            ui.mode = 7;
        } else {
            ui.mode = 3;
            // `create` dangles from here on. The function must return through renderInn, since the
            // renderCreate call at the end would throw for want of a creation state.
            ui.create.reset();
            ui.returnFrame = IndexedFrame{};
            return renderInn(false);
        }
        break;
    default:
        return std::nullopt;
    }
    ui.deadline = vornNextRefreshBoundary(now);
    return renderCreate(false);
}

// Describes what the player may press in the present state, in the order in which handleCreate
// tests it: message, name, exchange, then the main screen. During the fades it returns an input
// that accepts nothing.
std::shared_ptr<const DialogInput> VornEventFlow::createInput() const {
    const InnUi& ui = createInn(innUi);
    const auto shared = [](DialogInput input) { return std::make_shared<const DialogInput>(std::move(input)); };
    DialogInput input;
    if (!ui.message.empty()) {
        input.anyKey = true;
        input.anyClick = true;
        return shared(std::move(input));
    }
    if (ui.mode != 7 || !ui.create) return shared(std::move(input));
    const CreateUi& create = *ui.create;
    if (create.naming) {
        // Left arrow is listed beside Backspace because handleCreate erases a character for either
        // one; the name field has no movable cursor.
        input.keys = {kCreateEscape, kCreateEnter, kCreateBackspace, kCreateLeft};
        input.acceptsText = true;
        input.extendedText = true;
        return shared(std::move(input));
    }
    if (create.exchange) {
        input.name = "CREATE_EXCHANGE";
        createAttributeButtons(input);
        createButton(input, 118, 58, kCreateEscape, "create2.icn", 0);
        return shared(std::move(input));
    }
    input.name = "CREATE";
    createAttributeButtons(input);
    createButton(input, 132, 98, kCreateRollKey, kCreateIcons, 0);
    createButton(input, 132, 128, kCreateKey, kCreateIcons, 2);
    createButton(input, 132, 158, kCreateEscape, kCreateIcons, 4);
    createButton(input, 86, 98, kCreateUp, kCreateIcons, 6);
    createButton(input, 86, 120, kCreateDown, kCreateIcons, 8);
    for (std::uint32_t j = 0; j < 10; ++j) {
        const int y = 19 + 11 * static_cast<int>(j);
        // The class names get no icon of their own here, as refreshCreateDetails has already
        // painted them. Class 9 covers y 118 to 128 and answers with 1033.
        button(input, 227, y, 227 + 12, y + 10, kCreateClassKey + j, nullptr, 0);
    }
    for (const std::uint32_t key : {kCreateLeft, kCreateRight, kCreateEnter, kCreateSpace}) input.keys.push_back(key);
    // Unlisted keys are let through as well, so that handleCreate can answer them with the refusal
    // sound.
    input.anyKey = true;
    input.rawKeys = true;
    return shared(std::move(input));
}

IndexedFrame VornEventFlow::handleCreate(const InputAction& action) {
    return underDispatch([&]() -> IndexedFrame {
        InnUi& ui = createInn(innUi);
        CreateUi& create = createState(ui);
        // Most handled actions also move the dice by one step, in addition to the steps that
        // updateCreate makes.
        const auto advanceAndRender = [&] {
            vornAdvanceCreateDice(create.dice);
            return renderCreate(false);
        };
        if (!ui.message.empty()) {
            ui.message.clear();
            // Any action closes the message. After a failed save it also starts another attempt,
            // which may succeed and begin the fade or put up a new message.
            if (ui.mode == 8) {
                saveCreateReturn();
                return renderCreate(false);
            }
            return advanceAndRender();
        }
        // Returning a copy of the frame is how ignored input is answered throughout: nothing is
        // rendered, so the input generation stays the same.
        if (ui.mode != 7) return frameCopy();

        if (create.naming) {
            const auto cursorStep = [&] {
                // Adding 5 modulo 6 moves the phase back by one without going below zero: 3
                // becomes 2 and 0 becomes 5.
                create.nameInput.phase = (create.nameInput.phase + 5) % 6;
                create.nameInput.armed = false;
            };
            if (const auto* typed = std::get_if<TextInputAction>(&action)) {
                // Refused text changes nothing on screen but the refusal's
                // sign, shown once for a burst of it.
                if (!create.nameInput.type(typed->text, *font, kCreateNameLength, true)) return frameCopy();
                cursorStep();
                return renderCreate(false);
            }
            if (std::holds_alternative<CancelInteractionAction>(action)) {
                create.naming = false;
                return advanceAndRender();
            }
            const auto* pressed = std::get_if<DialogKeyAction>(&action);
            if (pressed == nullptr) return frameCopy();
            switch (pressed->key) {
            case kCreateBackspace:
            case kCreateLeft:
                create.nameInput.erase();
                cursorStep();
                return renderCreate(false);
            case kCreateEscape:
                create.naming = false;
                return advanceAndRender();
            case kCreateEnter:
                break;
            default:
                return frameCopy();
            }
            // Enter on an empty name counts as cancelling. The roll and the chosen class are kept,
            // so the player can open the prompt again.
            if (create.nameInput.text.empty()) {
                create.naming = false;
                return advanceAndRender();
            }
            if (!party.gameplayContext) throw std::logic_error("Create gameplay context unavailable");
            if (!create.chosenClass || !frameTicket) return frameCopy();
            const std::uint8_t slot = createSlotAt(create);
            const auto [character, inputs] =
                vornCreatedCharacter(slot, create.nameInput.text, *create.chosenClass, create.attributes,
                                     VornMapIdentity{camera.map.side, camera.map.number}, *party.gameplayContext);
            // The record is offered under the ticket of the last render. If it is refused, the
            // prompt stays open with the typed name and no slot is used up.
            if (!encounter->innRecord(*frameTicket, character, inputs, party.party.members.plain())) {
                return frameCopy();
            }
            frameTicket = encounter->ticket();
            // The roster is read again for the next character. When no slot is left, the save and
            // the return to the Inn begin without a key press.
            if (restartCreate()) return advanceAndRender();
            saveCreateReturn();
            return renderCreate(false);
        }

        std::uint32_t key = 0;
        if (const auto* pressed = std::get_if<DialogKeyAction>(&action)) {
            key = pressed->key;
        } else if (std::holds_alternative<CancelInteractionAction>(action)) {
            key = kCreateEscape;
        }
        const std::optional<std::uint32_t> attribute = createAttributeOf(key);
        if (create.exchange) {
            if (key == kCreateEscape) {
                create.exchange.reset();
                return advanceAndRender();
            }
            // Pressing the attribute already selected changes nothing; only a different one
            // completes the exchange.
            if (!attribute || *attribute == *create.exchange) return frameCopy();
            // An exchange moves points without making any: Might 15 and Luck 9 become Might 9 and
            // Luck 15. As that can change which classes qualify, the chosen class is dropped and
            // the arrow worked out afresh.
            std::swap(create.attributes.at(*create.exchange), create.attributes.at(*attribute));
            create.exchange.reset();
            create.chosenClass.reset();
            create.arrow = createArrowOf(vornCreateArrow(vornCreateClasses(create.attributes)));
            refreshCreateDetails();
            return advanceAndRender();
        }
        if (attribute) {
            create.exchange = *attribute;
            return renderCreate(false);
        }
        switch (key) {
        case kCreateEnter:
            // The arrow only points at a class and Enter makes it the choice, which is checked
            // against the current attributes again.
            if (create.arrow && createQualifies(create, *create.arrow)) {
                create.chosenClass = *create.arrow;
                refreshCreateDetails();
            }
            return advanceAndRender();
        case kCreateEscape:
            saveCreateReturn();
            return renderCreate(false);
        case kCreateRollKey:
        case kCreateSpace:
            rollCreate();
            refreshCreateDetails();
            return advanceAndRender();
        case kCreateKey:
            // A class is required before the name prompt opens, so the Enter branch above can
            // build the character from it.
            if (!create.chosenClass) {
                ui.message = std::string(dosText().scalar("CREATE_NO_CLASS"));
                return renderCreate(false);
            }
            create.naming = true;
            create.nameInput.restart();
            return renderCreate(false);
        case kCreateUp:
        case kCreateDown:
            create.slotIndex = vornMoveCreateSlot(static_cast<std::size_t>(create.slotIndex), create.slots.size(),
                                                  key == kCreateUp ? -1 : 1);
            refreshCreateDetails();
            return advanceAndRender();
        case kCreateLeft:
        case kCreateRight: {
            const std::optional<unsigned> current =
                create.arrow ? std::optional<unsigned>(*create.arrow) : std::nullopt;
            // Moving the arrow leaves the chosen class as it is, so the two may differ until Enter
            // is pressed.
            create.arrow = createArrowOf(
                vornMoveCreateArrow(vornCreateClasses(create.attributes), current, key == kCreateLeft ? -1 : 1));
            refreshCreateDetails();
            return advanceAndRender();
        }
        default:
            break;
        }
        if (key >= kCreateClassKey && key < kCreateClassKey + 10) {
            const std::uint32_t cls = key - kCreateClassKey;
            if (createQualifies(create, cls)) {
                create.chosenClass = cls;
                refreshCreateDetails();
            }
            return advanceAndRender();
        }
        // Only input that no branch above has taken gets here. A click on a class that does not
        // qualify returns earlier and makes no sound.
        encounter->fmEffect(kCreateRefusalEffect);
        return advanceAndRender();
    });
}

}  // namespace kestrin
