// The Inn screen of the gameplay controller: opened at a session start with
// the party at the Inn or after the Tavern's Sign In, a scroll rolls up over
// the picture that was on screen and unrolls over the Inn on the PC timer's
// grid; then the lodged characters of the town and the active party are
// shown, members join and leave, lodged characters are deleted and the
// party leaves through a forced save. Every frame is prepared under the
// journey's ticket; the roster edits are the journey's own transactions.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <variant>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/journey/journey_capture.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "model/restore_guard.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/inn_ui.h"
#include "ui/town_queries.h"

namespace kestrin {

namespace {

// The item id whose holder the Inn never deletes.
constexpr std::uint8_t kInnKeptItem = 34;
// The roster holds at most 24 Inn characters.
constexpr std::size_t kInnRosterLimit = 23;
// Keys '1' to '4' pick a row of the page shown, and Up and Down move the page start by the same
// four, so a page start of 4 and key '2' mean index 5 of the lodged list.
constexpr std::size_t kInnPageRows = 4;
constexpr std::size_t kInnFullParty = 6;
constexpr std::uint32_t kInnFullEffect = 21;
// Rolling up counts from 22 down to 1 and unrolling from 1 up to 22. Step 23 is set together with
// mode 3, where renderInn draws no scroll.
constexpr std::uint32_t kInnLastScrollStep = 22;
constexpr std::uint32_t kInnOpenScrollStep = 23;
// The level the town's song returns at after a Sign In.
constexpr unsigned kInnMapSongCommand = 223;

// Throws instead of handing back a null reference, so callers may use the result unchecked. The
// reference dies when innUi is reset or replaced.
VornEventFlow::InnUi& innOpen(const std::unique_ptr<VornEventFlow::InnUi>& ui) {
    if (!ui) throw std::logic_error("Inn screen is not open");
    return *ui;
}

// The Inn's key code of an action: dialog keys as they are, a party member
// as 256 + its index, a cancel as Escape; 0 for anything else.
std::uint32_t innKey(const InputAction& action) {
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) return key->key;
    if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        // Index 2 becomes 258. handleInn subtracts 256 again and compares the result with the
        // party size before using it as a position.
        return static_cast<std::uint32_t>(256 + member->index);
    }
    if (std::holds_alternative<CancelInteractionAction>(action)) return InputKey::Escape;
    return 0;
}

// The Inn song is asked for once per stay at the Inn.
void innRequestMusic(VornProgramState& program, std::uint64_t now, VornSide side) {
    // The flag is set even without an audio device, and leaving the Inn in handleInn clears it, so
    // the next stay asks for the song again.
    if (program.innMusic) return;
    if (program.audio) program.audio->requestInn(now, side);
    program.innMusic = true;
}

// A party or roster change closes a character view left open.
void innCloseCharacterView(VornEventFlow& flow) {
    if (flow.dialogMode != 0) flow.closeInventory();
}

// Order of the remaining members is kept: {3, 7, 9} without 7 gives {3, 9}. A slot that is not in
// the party leaves the list as it was, which lets a deletion use it for any lodged character.
std::vector<std::uint8_t> innWithout(const VornParty& party, std::uint8_t slot) {
    std::vector<std::uint8_t> order = party.members.plain();
    order.erase(std::remove(order.begin(), order.end(), slot), order.end());
    return order;
}

bool innCarriesKeptItem(const VornCharacter& character) {
    return std::any_of(character.weapons.begin(), character.weapons.end(),
                       [](const VornItem& item) { return item.id == kInnKeptItem; });
}

// A new Inn screen over `backdrop`: the queued input dropped, the
// exploration pass disarmed. After a Sign In the scroll rolls up from step
// 22 at the next timer tick (the second half opens at once); at a session
// start the Inn song starts and the scroll unrolls from step 1 at the next
// 70 Hz boundary.
IndexedFrame innOpenScreen(VornEventFlow& flow, IndexedFrame backdrop, bool afterSignIn) {
    const std::uint64_t now = flow.presentationNow();
    const VornSide side = flow.camera.map.side;
    const bool secondHalf = side == VornSide::Umbrane;
    auto ui = std::make_unique<VornEventFlow::InnUi>();
    ui->creation = 128;
    ui->backdrop = std::move(backdrop);
    if (afterSignIn) {
        // The modes run 0 (rolling up), 4 (one frame of the bare backdrop), 1 (first frame over
        // the Inn), 2 (unrolling) and 3 (open). The Umbrane side starts in 3, where updateInn
        // reads no scroll deadline, so the step and deadline set below have no effect there.
        ui->mode = secondHalf ? 3 : 0;
        ui->scrollStep = kInnLastScrollStep;
        ui->deadline = PresentationClock::after(now, 1);
    } else {
        innRequestMusic(flow.program, now, side);
        ui->mode = secondHalf ? 3 : 1;
        ui->scrollStep = 1;
        ui->deadline = vornNextRefreshBoundary(now);
    }
    // Must be in place before renderInn, which throws when no Inn screen is open.
    flow.innUi = std::move(ui);
    flow.manualInput.reset();
    flow.explorationPassArmed = false;
    flow.encounter->journeyCapture->afterCombat = false;
    return flow.renderInn(false);
}

}  // namespace

// Both the drawing and the key handling build their list here with the same settings, so the row a
// player sees and the slot a key picks agree. The result is computed anew each time and must not
// be kept across a roster change.
std::vector<std::uint8_t> vornInnLodged(const VornPartyState& party, const VornCamera& camera,
                                        const VornEventFlow::InnUi& ui) {
    return vornInnList(party, camera.map, ui.listAllSides, camera.map.side);
}

// Needs a live journey, a party that is signed in and no Inn screen already open. The current
// frame becomes the backdrop the scroll is drawn over.
IndexedFrame VornEventFlow::openInn(bool afterSignIn) {
    requireCurrentOwners();
    if (!encounter || !encounter->journeyMode || !party.innSignedIn || innUi) {
        throw std::logic_error("Inn entry unavailable");
    }
    return innOpenScreen(*this, frame, afterSignIn);
}

// Runs in two steps that may each need another call: the forced save, then the settlement of the
// Tavern's event. The Inn opens only when both are done.
IndexedFrame VornEventFlow::finishSignIn() {
    if (!smithUi || !smithUi->signInMode || !serviceDeparted) {
        throw std::logic_error("Sign In settlement unavailable");
    }
    // Set once the save has succeeded. If the settlement then asks for a retry, the next call goes
    // straight to it and neither saves nor asks for the map song a second time.
    if (!signInSettling) {
        if (program.audio) {
            const std::uint64_t now = presentationNow();
            const auto& music = world.session.mapMusic;
            program.audio->requestMap(camera.map, world.map(camera.map).geometry,
                                      music.has_value() ? std::optional<std::uint8_t>(*music) : std::nullopt, now,
                                      kInnMapSongCommand);
        }
        try {
            forcedJourneySave(false);
        } catch (const std::exception& e) {
            // The Tavern stays on screen with the text; the next call saves
            // again.
            encounter->checkGuard();
            smithUi->status = forcedSaveError(dosText(), e);
            ++smithUi->revision;
            return renderEncounter(false, false, false);
        }
        signInSettling = true;
    }
    // The Inn opens over the Tavern as it was shown before the settlement.
    IndexedFrame backdrop = frame;
    IndexedFrame settled = settleSmithEvent();
    if (smithUi) return settled;  // the settlement asks for a retry
    signInSettling = false;
    innUi.reset();
    // On the other side updateInn asks for the song when it leaves mode 4. The Umbrane screen
    // opens in mode 3 and never passes there, so the song is requested here.
    if (camera.map.side == VornSide::Umbrane) innRequestMusic(program, presentationNow(), VornSide::Umbrane);
    return innOpenScreen(*this, std::move(backdrop), true);
}

// With refresh the picture changes but the input generation stays, so actions already made for it
// remain valid. Without it the old input frame is dropped, the generation grows, and input waits
// until the new frame is reported presented.
IndexedFrame VornEventFlow::renderInn(bool refresh) {
    InnUi& ui = innOpen(innUi);
    if (ui.mode > 4) return renderCreate(refresh);
    if (!innScreen) throw std::runtime_error("Missing original Inn screen provider");
    if (!encounter) throw std::runtime_error("Inn presentation failed");

    presentedFrame.reset();
    if (!refresh) {
        inputFrame.reset();
        inputHandoffPending = false;
    }
    const auto draw = [&] {
        const VornDosText& texts = dosText();
        IndexedFrame out;
        bool open = false;
        if (ui.mode == 0 || ui.mode == 4) {
            // Modes 0 and 4 show the picture from before the Inn; the Inn itself first appears in
            // mode 1.
            out = ui.backdrop;
        } else if ((ui.mode == 1 || ui.mode == 2) && ui.screenCache.valid()) {
            // The Inn is drawn once, in mode 1, and that picture is reused for every unrolling
            // step. Mode 3 empties the cache and draws afresh each time, since the list, the
            // prompts and the party can change there.
            out = ui.screenCache;
        } else {
            const std::vector<std::uint8_t> lodged = vornInnLodged(party, camera, ui);
            out = drawVornInn(texts, innScreen(party), *font, party, lodged, ui.page, drawDialogSprite);
            if (ui.mode == 3) {
                ui.screenCache = IndexedFrame{};
            } else {
                ui.screenCache = out;
            }
            if (ui.removeMode) out = drawVornInnRemove(texts, out, *font, drawDialogSprite);
            if (ui.prompt == 1) out = drawVornInnDelete(texts, out, *font, drawDialogSprite);
            if (ui.prompt == 2) {
                const VornCharacter& chosen = party.roster.at(ui.selectedSlot);
                const std::string question =
                    vornDialogFormat(texts.scalar("INN_DELETE_CONFIRM"),
                                     {vornLiteralText(chosen.name.get()),
                                      texts.table("CLASS_NAMES").at(chosen.characterClass.get())});
                out = drawVornConfirm(out, *font, question, false, drawDialogSprite, false, false);
            }
            // The character view opened over the Inn comes back to this picture.
            inventoryBase = out;
            // Layers go on in this order: character view, summary, then the message on top.
            // inventoryBase is taken before them, so closing a view does not bring back a picture
            // that already contains it.
            if (dialogMode != 0) out = drawCharacterDialog(out);
            if (summaryOpen) out = drawSummary(out);
            if (!ui.message.empty()) out = drawVornScrollCutToFit(texts, out, *font, ui.message);
            open = ui.mode == 3;
        }
        if (!open) {
            const auto palette = ui.backdrop.palette;
            out = drawVornScroll(out, ui.scrollStep, drawDialogSprite);
            // The first frame over the Inn still uses the backdrop's colours; the Inn's own
            // palette arrives with mode 2.
            if (ui.mode == 1) out.palette = palette;
        }
        // sealFrame reads the member frame, not an argument, so the new picture has to be stored
        // there first.
        frame = std::move(out);
        IndexedFrame sealed;
        sealFrame(sealed);
        return sealed;
    };

    IndexedFrame result;
    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    if (!encounter->prepareJourneyFrame(ticket, [&] { result = draw(); }, refresh, true)) {
        throw std::runtime_error("Inn presentation failed");
    }
    if (!refresh) {
        // Wrapping round to an old number would let actions from a long gone screen pass as
        // current, so the count stops with an error instead.
        if (journeyInputGeneration == std::numeric_limits<std::uint64_t>::max()) {
            throw std::overflow_error("Journey input generation exhausted");
        }
        ++journeyInputGeneration;
    }
    // Taken again after the preparation, because encounterFrameCurrent later tests this ticket
    // against the encounter's present state.
    frameTicket = encounter->ticket();
    inputHandoffPending = refresh;
    // framePresented sets this again and restarts the step's timing, so a slow host delays the
    // scroll instead of losing steps.
    ui.presented = false;
    journeyHandoffPending = !refresh;
    return result;
}

// Returns a frame only when a step or a blink is due, and nothing while the last frame is still
// waiting to be presented.
std::optional<IndexedFrame> VornEventFlow::updateInn() {
    if (!innUi) return std::nullopt;
    InnUi& ui = *innUi;
    if (dispatching || closed || saving || journeyHandoffPending || !ui.presented) return std::nullopt;
    if (ui.mode > 4) return underDispatch([&] { return updateCreate(); });
    if (ui.mode == 3) {
        if (!sheetBlinking()) return std::nullopt;
        const std::uint64_t milliseconds = clock();
        if (milliseconds < sheetBlinkDeadline) return std::nullopt;
        return underDispatch([&] {
            sheetBlink = !sheetBlink;
            sheetBlinkDeadline = PresentationClock::afterMilliseconds(milliseconds, 4);
            // A blink is a refresh: it must not raise the input generation, or keys pressed
            // between blinks would be refused.
            return renderInn(true);
        });
    }
    const std::uint64_t now = presentationNow();
    if (now < ui.deadline) return std::nullopt;
    return underDispatch([&] {
        switch (ui.mode) {
        case 0:
            if (ui.scrollStep > 1) {
                --ui.scrollStep;
                // Counted from the old deadline, not from now, so a late poll does not push the
                // grid back. framePresented still moves it to at least one tick after the frame
                // was shown.
                ui.deadline = PresentationClock::after(ui.deadline, 1);
            } else {
                ui.mode = 4;
                ui.scrollStep = 1;
                // Already due, so the bare backdrop stays only until the first update after its
                // presentation.
                ui.deadline = now;
            }
            break;
        case 4:
            ui.mode = 1;
            ui.scrollStep = 1;
            ui.deadline = vornNextRefreshBoundary(now);
            innRequestMusic(program, now, camera.map.side);
            break;
        case 1:
            ui.mode = 2;
            ui.deadline = PresentationClock::after(now, 1);
            break;
        // Only mode 2 gets here: 3 and everything above 4 returned earlier. Its step climbs from 1
        // to 22, and the update after that opens the screen.
        default:
            if (ui.scrollStep < kInnLastScrollStep) {
                ++ui.scrollStep;
                ui.deadline = PresentationClock::after(ui.deadline, 1);
            } else {
                ui.mode = 3;
                ui.scrollStep = kInnOpenScrollStep;
            }
            break;
        }
        return renderInn(false);
    });
}

IndexedFrame VornEventFlow::handleInn(const InputAction& action) {
    if (dispatching || closed || saving || journeyHandoffPending) return frameCopy();
    InnUi& ui = innOpen(innUi);
    if (ui.mode > 4) return handleCreate(action);
    if (ui.presented && (ui.mode == 0 || ui.mode == 2)) {
        // Any action cuts the running half short. Rolling up jumps to mode 4, not to 3, because
        // the song request and the first drawing of the Inn lie on the way; a second action during
        // mode 2 opens the screen.
        ui.mode = ui.mode == 0 ? 4 : 3;
        ui.scrollStep = ui.mode == 4 ? 1 : kInnOpenScrollStep;
        ui.deadline = presentationNow();
        return renderInn(false);
    }
    if (ui.mode != 3) return frameCopy();
    return underDispatch([&]() -> IndexedFrame {
        // A journal opened from the character view takes the keys first,
        // then the character view itself.
        if (summaryOpen) {
            const bool journalShown = summaryKind == 3 || summaryKind == 4;
            const auto* pressed = std::get_if<DialogKeyAction>(&action);
            if (journalShown && !(pressed != nullptr && pressed->key == InputKey::Escape) &&
                !std::holds_alternative<CancelInteractionAction>(action)) {
                // Everything except Escape and a cancel belongs to the journal; an action that is
                // not a dialog key reaches it as 0.
                journal.key(pressed != nullptr ? pressed->key : 0, journalLines().size());
            } else {
                summaryOpen = false;
                summaryBase = IndexedFrame{};
                journalStrings.clear();
            }
            return renderInn(false);
        }
        if (dialogMode != 0) {
            handleCharacterDialog(action);
            return renderInn(false);
        }
        const VornDosText& texts = dosText();
        const std::uint32_t key = innKey(action);
        // The deletion's save is owed until it succeeds; dismissing its
        // message tries again.
        const auto deletionSave = [&] {
            try {
                forcedJourneySave(false);
                // Reached only when the save did not throw. After a failure prompt stays 3 and the
                // message is set, which is how the next action knows to save again.
                ui.prompt = 0;
                ui.hasSelection = false;
            } catch (const std::exception& e) {
                encounter->checkGuard();
                ui.message = forcedSaveError(texts, e);
            }
        };
        if (!ui.message.empty()) {
            ui.message.clear();
            if (ui.prompt == 3) deletionSave();
            return renderInn(false);
        }
        const std::shared_ptr<const DialogInput> input = innInput();
        // Keys outside the current layout change nothing and return the present frame, so the
        // input generation stays too.
        if (!input->anyKey && !input->accepts(key)) return frameCopy();

        const std::vector<std::uint8_t> lodged = vornInnLodged(party, camera, ui);
        const auto lodgedAt = [&](std::uint32_t row) -> std::optional<std::uint8_t> {
            const std::uint64_t index = ui.page + (row - '1');
            // A short last page has fewer than four rows: with 6 lodged and page 4, key '3' gives
            // index 6 and picks nobody.
            if (index >= lodged.size()) return std::nullopt;
            return lodged[static_cast<std::size_t>(index)];
        };
        const std::size_t members = party.party.members.size();

        if (ui.prompt == 1) {
            if (key == InputKey::Escape) {
                ui.prompt = 0;
            } else if (key >= '1' && key < '1' + kInnPageRows) {
                const std::optional<std::uint8_t> slot = lodgedAt(key);
                if (!slot) return frameCopy();
                ui.selectedSlot = *slot;
                ui.hasSelection = true;
                // Cleared first so that a refused character leads back to the list with a message;
                // only the other branch goes on to the question.
                ui.prompt = 0;
                if (innCarriesKeptItem(party.roster.at(*slot))) {
                    ui.message = std::string(texts.scalar("INN_DELETE_SWORD"));
                    ui.hasSelection = false;
                } else {
                    ui.prompt = 2;
                }
            }
            return renderInn(false);
        }
        if (ui.prompt == 2) {
            if (key == 'n' || key == InputKey::Escape) {
                ui.prompt = 0;
                ui.hasSelection = false;
            } else if (key == 'y') {
                // The emptied record, its combat inputs and the party without the slot go to the
                // journey in one call. If it refuses, the question stays open and nothing here has
                // changed.
                if (!frameTicket || !encounter->innRecord(*frameTicket, vornDeletedCharacter(ui.selectedSlot),
                                                          vornDeletedCombatInputs(),
                                                          innWithout(party.party, ui.selectedSlot))) {
                    return frameCopy();
                }
                innCloseCharacterView(*this);
                ui.listAllSides = true;
                // From here the character is gone but not yet saved; 3 marks that debt until
                // deletionSave clears it.
                ui.prompt = 3;
                deletionSave();
            }
            return renderInn(false);
        }
        if (ui.removeMode) {
            if (key == InputKey::Escape) {
                ui.removeMode = false;
            } else if (key >= 256 && key - 256 < members) {
                std::vector<std::uint8_t> order = party.party.members.plain();
                order.erase(order.begin() + (key - 256));
                if (encounter->innMembership(encounter->ticket(), order)) innCloseCharacterView(*this);
                ui.removeMode = false;
            }
            return renderInn(false);
        }

        switch (key) {
        case InputKey::Up:
            // Starts of 3 or less stay put, so the subtraction cannot pass below zero.
            if (ui.page > 3) ui.page -= kInnPageRows;
            break;
        case InputKey::Down:
            // With 9 lodged the page start goes 0, 4, 8 and stops, since 12 is past the end.
            if (ui.page + kInnPageRows < lodged.size()) ui.page += kInnPageRows;
            break;
        case 'd':
            if (!lodged.empty()) ui.prompt = 1;
            break;
        case 'r':
            ui.removeMode = members != 0;
            break;
        case 'c':
            // With 23 lodged a new character may still be made, which brings the list to 24; from
            // 24 on it is refused.
            if (lodged.size() > kInnRosterLimit) {
                ui.message = std::string(texts.scalar("CREATE_ROSTER_FULL"));
                break;
            }
            return beginCreate();
        case 'x':
        case 'e':
        case InputKey::Escape:
        case ' ': {
            if (members == 0) {
                ui.message = std::string(texts.scalar("INN_NO_MEMBERS"));
                break;
            }
            encounter->innLeaving();
            try {
                forcedJourneySave(false);
            } catch (const std::exception& e) {
                // The party stays at the Inn, as the guard saw it before.
                encounter->checkGuard();
                party.innSignedIn = true;
                // The guard holds its own copy of the party, so the flag is put back in both
                // before the guard is renewed; otherwise its next check would compare against a
                // party that had left.
                encounter->guard->partyPreimage.innSignedIn = true;
                encounter->guard->renew();
                ui.message = forcedSaveError(texts, e);
                return renderInn(false);
            }
            program.innMusic = false;
            encounter->innReturn();
            // The local ui refers into this object and must not be touched after the reset.
            innUi.reset();
            presenter.clear();
            journeyEventStarted = false;
            frameTicket = encounter->ticket();
            journeyHandoffPending = false;
            // While this is set, inputContext gives an empty layout, so no key is taken.
            innClosing = true;
            return renderEncounter(false, false, false);
        }
        default:
            if (key >= '1' && key < '1' + kInnPageRows) {
                const std::optional<std::uint8_t> slot = lodgedAt(key);
                if (!slot) return frameCopy();
                const std::vector<std::uint8_t> order = party.party.members.plain();
                // The lodged list can include characters already in the party; picking one of them
                // does nothing.
                if (std::find(order.begin(), order.end(), *slot) != order.end()) return frameCopy();
                if (members >= kInnFullParty) {
                    encounter->fmEffect(kInnFullEffect);
                    ui.message = std::string(texts.scalar("INN_FULL"));
                    break;
                }
                std::vector<std::uint8_t> joined = order;
                joined.push_back(*slot);
                // A new member goes to the end of the order. An open character view is closed only
                // if the journey accepted the change.
                if (encounter->innMembership(encounter->ticket(), joined)) innCloseCharacterView(*this);
            } else if (key >= 256 && key - 256 < members) {
                // The member's character sheet over the Inn.
                handleInventory(InspectInventoryAction{});
                showCharacterSheet(key - 256);
            }
            break;
        }
        return renderInn(false);
    });
}

}  // namespace kestrin
