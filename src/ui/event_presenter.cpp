// The presenter's layers, input and answers.
#include "ui/event_presenter.h"

#include <stdexcept>
#include <utility>

#include "input/input_keys.h"

namespace kestrin {
namespace {

using Kind = VornPresentationKind;
using Requirement = VornPresentationResponseRequirement;
using Signal = VornPresentationResponse::Signal;

std::uint32_t kindOf(const VornPresentationRequest& request) { return static_cast<std::uint32_t>(request.kind); }

// Kinds 1 to 4 are the view texts: closeEventWindows leaves their layers on the stack, and
// hasEventWindows doesn't count them.
bool isViewText(const VornPresentationRequest& request) {
    const std::uint32_t kind = kindOf(request);
    return kind >= 1 && kind <= 4;
}

// An offer is treated apart from other NPC pages: dismissSelection leaves it open, and without a
// requirement it is never awaited, however many pages it has.
bool isNpcOffer(const VornPresentationRequest& request) { return request.npc && request.npc->offer == 2; }

// Layers that end with their answer.
bool isTransient(const VornPresentationRequest& request) {
    // finishPresentation takes these layers off the stack and goes back to the frame beneath. Any
    // other layer stays after its answer, so rebase goes on drawing it.
    const std::uint32_t kind = kindOf(request);
    return (kind >= 8 && kind <= 12) || kind == 22 || kind == 23 || kind == 26 ||
           request.requirement == Requirement::yesNo;
}

bool isWordPrompt(const VornPresentationRequest& request) {
    return request.kind == Kind::word || request.kind == Kind::npcWord;
}

// Both sides are tested as positive before the casts, so a negative size can't turn into a huge
// pixel count.
bool wellFormed(const IndexedFrame& frame) {
    return frame.width > 0 && frame.height > 0 &&
           frame.pixels.size() == static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

VornEventPresenter::TextCursor cursorOf(const VornTextRenderResult& result) {
    return {result.x, result.y, static_cast<std::uint32_t>(result.fontSize), result.color,
            static_cast<std::uint32_t>(result.alignment)};
}

}  // namespace

// The font is held by reference, so it must outlive the presenter.
VornEventPresenter::VornEventPresenter(const VornFontFormat& font, FaceCallback drawFace,
                                       std::function<std::uint64_t()>, std::function<std::uint32_t()>)
    : drawFace(std::move(drawFace)), font(font), renderer(font) {}

// Replaces `pages` with the layer's pages drawn over `frame`. Only texts and selections also set
// `lines`; the one-page kinds leave it alone, which is why present clears it beforehand.
void VornEventPresenter::layOut(const IndexedFrame& frame, const Layer& layer) {
    const VornPresentationRequest& shownRequest = layer.request;
    switch (shownRequest.kind) {
    case Kind::confirmation: pages = {drawConfirmation(frame, shownRequest)}; break;
    case Kind::selection: {
        VornTextRenderResult result = drawSelection(frame, shownRequest);
        pages = std::move(result.frames);
        lines = std::move(result.diagnostics);
        break;
    }
    case Kind::word:
    case Kind::npcWord: pages = {drawWord(frame)}; break;
    case Kind::numeric: pages = {drawNumeric(frame, shownRequest)}; break;
    default: {
        VornTextRenderResult result = drawText(frame, shownRequest, layer.cursor);
        pages = std::move(result.frames);
        lines = std::move(result.diagnostics);
        break;
    }
    }
}

VornEventPresenter::Update VornEventPresenter::present(const IndexedFrame& frame,
                                                       const VornPresentationRequest& presented,
                                                       std::uint64_t startPage) {
    if (!wellFormed(frame)) throw std::invalid_argument("invalid frame base for Vorn presentation");
    std::optional<TextCursor> cursor;
    // Without an open window 11 the cursor stays empty and the text is laid out like a fresh one.
    // With one, the topmost layer that isn't an audio cue must be the large text being continued;
    // an NPC page there also enables window 11 but ends in the throw.
    if (presented.largeContinuation && window11Enabled()) {
        const Layer* open = nullptr;
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (it->request.kind != Kind::audioCue) {
                open = &*it;
                break;
            }
        }
        if (open == nullptr || open->request.kind != Kind::large) {
            throw std::logic_error("DisplayLarge continuation without a window-11 text");
        }
        // The open text is rendered again only to learn where its pen stopped; the frames are
        // dropped. Passing its own cursor makes a chain of continuations work, each starting where
        // the one before ended.
        cursor = cursorOf(drawText(frame, open->request, open->cursor));
    }
    // No member has changed up to here, so a throw from the checks or from the render above leaves
    // the presenter as it was.
    base = frame;
    request = presented;
    // `open` points into `layers`, so the cursor had to be worked out before this push, which may
    // move the elements. Storing it in the layer lets rebase lay the text out from the same pen
    // position.
    layers.push_back({presented, startPage, cursor});
    page = startPage;
    lines.clear();
    if (presented.kind == Kind::npc) {
        npc = {};
        layoutNpc(frame, presented);
        startNpcPage();
    } else {
        if (isWordPrompt(presented)) wordField.restart();
        layOut(frame, layers.back());
    }
    // drawNpcPage lays the notices over the page itself.
    shown = presented.kind == Kind::npc ? drawNpcPage(presented, page) : overlayNotices(pages.at(0));
    // A request without a requirement still waits when it has pages to turn, unless it is an NPC
    // offer. A single page that asks nothing is not awaited and is acknowledged in this same
    // update.
    awaiting = presented.requirement != Requirement::none || (!isNpcOffer(presented) && pages.size() >= 2);
    Update update{shown, std::nullopt, true};
    if (!awaiting) update.response = VornPresentationResponse{Signal::acknowledge};
    return update;
}

VornEventPresenter::Update VornEventPresenter::answer(VornPresentationResponse::Value response, bool finish,
                                                      bool presenting) {
    // Ending comes first because it may set `shown` back to the frame under the layer, and the
    // update must carry that picture.
    if (finish) finishPresentation();
    // Every answer given here follows a key or a click of the player's, which
    // gives the resumed event a fresh instruction budget; only the answer a
    // page without a question gives by itself (present) does not.
    VornPresentationResponse given{std::move(response)};
    given.playerInput = true;
    return {shown, std::move(given), presenting};
}

void VornEventPresenter::showNextPage() {
    const std::uint64_t next = page + 1;
    // `at` throws on a missing page before `page` moves, so a failure leaves the current page in
    // place. The layer records the number too, since rebase redraws from there.
    shown = overlayNotices(pages.at(next));
    page = next;
    if (!layers.empty()) layers.back().page = next;
}

// startNpcPage takes no page number, so `page` must change before the drawing is known to succeed.
// If either step throws, page and animation state are put back; `shown` and the layer's page
// haven't been touched by then.
void VornEventPresenter::showNpcPage(std::uint64_t n) {
    const std::uint64_t oldPage = page;
    const NpcTiming oldNpc = npc;
    try {
        page = n;
        startNpcPage();
        shown = drawNpcPage(request, n);
    } catch (...) {
        page = oldPage;
        npc = oldNpc;
        throw;
    }
    if (!layers.empty()) layers.back().page = n;
}

// Word prompts and numeric choices handle their input in branches of their own that always return.
// Everything else is first reduced to acknowledge, yes, no or cancel, then handled by kind and
// finally by requirement.
VornEventPresenter::Update VornEventPresenter::handle(const InputAction& action, bool finish) {
    const auto* key = std::get_if<DialogKeyAction>(&action);

    if (awaiting && isWordPrompt(request)) {
        const bool digitsOnly = request.kind == Kind::npcWord;
        if (std::holds_alternative<CancelInteractionAction>(action)) return answer(VornWordInput{}, finish, false);
        if (const auto* typed = std::get_if<TextInputAction>(&action)) {
            // Text counts as digits when no other character is found in it, so an npcWord prompt
            // refuses a mixed piece such as "1a" as a whole.
            const bool digits = typed->text.find_first_not_of("0123456789") == std::string::npos;
            const bool changed = !digitsOnly ? wordField.type(typed->text, font, 30, true)
                                 : digits    ? wordField.type(typed->text, font, 2, true)
                                             : wordField.refuse();
            // Refused text changes nothing on screen but the refusal's sign,
            // shown once for a burst of it.
            if (!changed) return {shown, std::nullopt, false};
        } else if (key && key->key == InputKey::Enter) {
            return answer(VornWordInput{wordField.text}, finish, false);
        } else if (key && key->key == InputKey::Escape) {
            return answer(VornWordInput{}, finish, false);
        } else if (key && key->key == InputKey::Backspace) {
            // Keys not named in this chain change no text but still reach the redraw below, so
            // they move the cursor on too.
            wordField.erase();
        } else if (key && digitsOnly && key->key >= '0' && key->key <= '9') {
            if (!wordField.type(std::string(1, static_cast<char>(key->key)), font, 2, false)) {
                return {shown, std::nullopt, false};
            }
        }
        // One cursor step with every redraw.
        wordField.armed = false;
        // Adding 5 modulo 6 steps the phase back by one without going below zero: 3 becomes 2, and
        // 0 becomes 5.
        wordField.phase = (wordField.phase + 5) % 6;
        // Drawn over `base`, not `shown`, so the previous state of the prompt doesn't remain under
        // the new one.
        IndexedFrame prompt = drawWord(base);
        pages = {prompt};
        shown = std::move(prompt);
        return {shown, std::nullopt, false};
    }

    if (awaiting && request.kind == Kind::numeric) {
        const std::uint32_t choices = request.numericChoices ? static_cast<std::uint32_t>(request.numericChoices->size()) : 0;
        // One key more than there are choices is accepted, matching the buttons input() lays out:
        // with 3 choices, '1' to '4' answer 1 to 4. Any other input is swallowed.
        if (key && key->key >= '1' && key->key <= '1' + choices) {
            return answer(VornNumericChoice{static_cast<std::int32_t>(key->key - '0')}, finish, false);
        }
        return {shown, std::nullopt, false};
    }

    InputAction effective = action;
    // Escape counts as cancel for every request that gets here, while 'y' and 'n' have a meaning
    // only for a yes/no question; elsewhere they are ordinary keys, which acknowledge.
    if (key && key->key == InputKey::Escape) {
        effective = CancelInteractionAction{};
    } else if (key && request.requirement == Requirement::yesNo && key->key == 'y') {
        effective = YesAction{};
    } else if (key && request.requirement == Requirement::yesNo && key->key == 'n') {
        effective = NoAction{};
    }
    if (!awaiting) return {shown, std::nullopt, false};

    const bool acknowledge = isAcknowledge(effective);
    const bool yes = std::holds_alternative<YesAction>(effective);
    const bool no = std::holds_alternative<NoAction>(effective);
    const bool cancel = std::holds_alternative<CancelInteractionAction>(effective);
    // Written as an addition so that an empty `pages` counts as the last page instead of wrapping
    // below zero.
    const bool lastPage = page + 1 >= pages.size();

    if (request.kind == Kind::treasureFirst || request.kind == Kind::treasureNext) {
        if (acknowledge) {
            // The last page answers without ending: the delivery goes on.
            if (!lastPage) {
                showNextPage();
            } else {
                // The caller's `finish` is deliberately not passed on: the presentation stays
                // awaited on this page, and a further acknowledge answers again.
                return answer(Signal::acknowledged, false, true);
            }
        }
        return {shown, std::nullopt, true};
    }

    if (request.kind == Kind::npc) {
        if (request.requirement == Requirement::yesNo) {
            // The question can be answered on its last page only. Before that, yes, no and Escape
            // all just turn the page, so an early 'n' doesn't refuse something not yet read. On
            // the last page other keys do nothing.
            if (lastPage) {
                if (yes) return answer(Signal::yes, finish, true);
                if (cancel || no) return answer(Signal::no, finish, true);
            } else if (acknowledge || yes || no) {
                showNpcPage(page + 1);
            }
        } else if (acknowledge) {
            if (lastPage) return answer(Signal::acknowledged, finish, true);
            showNpcPage(page + 1);
        }
        return {shown, std::nullopt, true};
    }

    switch (request.requirement) {
    case Requirement::member:
        if (cancel) return answer(VornPresentationResponse::CharacterSelectionCancelled{}, finish, true);
        if (const auto* member = std::get_if<SelectMemberAction>(&effective)) {
            // An index beyond the offered selection is ignored and the request stays open.
            if (member->index < request.selection.size()) {
                return answer(VornPresentationResponse::SelectedCharacter{member->index}, finish, true);
            }
        }
        break;
    case Requirement::acknowledge:
        if (acknowledge) return answer(Signal::acknowledged, finish, true);
        break;
    case Requirement::yesNo:
    case Requirement::word:
    case Requirement::numeric:
        if (yes) return answer(Signal::yes, finish, true);
        if (cancel || no) return answer(Signal::no, finish, true);
        break;
    case Requirement::none:
        if (acknowledge) {
            if (page + 1 < pages.size()) showNextPage();
            // `page` is read again after showNextPage, so arriving at the last page answers in the
            // same call. With two pages, one acknowledge shows the second and gives the answer.
            if (page + 1 >= pages.size()) return answer(Signal::acknowledge, finish, true);
        }
        break;
    default: break;
    }
    return {shown, std::nullopt, true};
}

// Choices stand three to a row, with rows 21 pixels apart from y 75, so index 4 is in the second
// row at 96. When the request or an NPC layer below has its text off, the first row moves to 101.
int VornEventPresenter::numericY(std::size_t i) const {
    bool speaking = request.textOff;
    for (const Layer& layer : layers) {
        if (layer.request.npc && layer.request.textOff) speaking = true;
    }
    if (speaking && i < 3) return 101;
    return 75 + 21 * static_cast<int>(i / 3);
}

// Must stay in step with handle: the keys and buttons given here are the ones it acts on. Nothing
// is accepted while no presentation is awaited.
DialogInput VornEventPresenter::input() const {
    DialogInput result;
    if (!awaiting) return result;
    if (request.kind == Kind::numeric) {
        static constexpr int kChoiceX[3] = {235, 260, 286};
        const std::size_t n = request.numericChoices ? request.numericChoices->size() : 0;
        // The loop includes n, giving one button more than there are choices. Index 4, for
        // example, gets the middle column at x 260, key '5' and sprite frame 8.
        for (std::size_t i = 0; i <= n; ++i) {
            const int x = kChoiceX[i % 3];
            const int y = numericY(i);
            button(result, x, y, x + 24, y + 20, '1' + static_cast<unsigned>(i), "choose.icn",
                   2 * static_cast<unsigned>(i));
        }
        return result;
    }
    if (isWordPrompt(request)) {
        result.acceptsText = true;
        result.extendedText = true;
        result.keys = {InputKey::Backspace, 127, InputKey::Escape, InputKey::Enter};
        return result;
    }
    // Tested before the yes/no buttons, so while pages remain any key or click turns them, and the
    // buttons are accepted from the last page on.
    const bool morePages = page + 1 < pages.size();
    if (morePages || request.requirement == Requirement::none || request.requirement == Requirement::acknowledge) {
        result.anyKey = true;
        result.anyClick = true;
        result.contextFlag = true;
        return result;
    }
    if (request.requirement == Requirement::yesNo) {
        const int y = request.textOff ? 101 : 75;
        result.name = "YESNO";
        button(result, 235, y, 259, y + 20, 'y', "confirm.icn", 0);
        button(result, 260, y, 284, y + 20, 'n', "confirm.icn", 2);
        // Escape is listed because handle turns it into a cancel, which answers no.
        result.keys = {'y', 'n', InputKey::Escape};
    }
    return result;
}

IndexedFrame VornEventPresenter::rebase(const IndexedFrame& frame) {
    if (!wellFormed(frame)) throw std::invalid_argument("invalid Vorn presentation base");
    // Drawn on copies of the members that change; committed when every layer drew.
    const IndexedFrame oldBase = base;
    std::vector<IndexedFrame> oldPages = pages;
    std::vector<std::string> oldLines = lines;
    try {
        IndexedFrame working = frame;
        // Layers are drawn bottom first, each over the result of the one below. Afterwards `base`
        // is the frame just under the top layer, which is what finishPresentation and discardNpc
        // go back to, and `pages` are the top layer's.
        for (const Layer& layer : layers) {
            base = working;
            if (layer.request.kind == Kind::npc) {
                layoutNpc(working, layer.request);
                working = drawNpcPage(layer.request, layer.page);
            } else {
                layOut(working, layer);
                // A layer keeps its page number from an earlier layout; if the new one has fewer
                // pages, this throw leads to the restore below.
                if (layer.page >= pages.size()) throw std::out_of_range("Vorn presentation layer page");
                working = pages[layer.page];
            }
        }
        shown = overlayNotices(std::move(working));
    } catch (...) {
        base = oldBase;
        pages = std::move(oldPages);
        lines = std::move(oldLines);
        throw;
    }
    // The diagnostics stay those of the last present.
    lines = std::move(oldLines);
    return shown;
}

// Acts only while a presentation is awaited, so a second call just returns the current picture.
// For a layer that isn't transient only the waiting ends.
IndexedFrame VornEventPresenter::finishPresentation() {
    if (awaiting) {
        awaiting = false;
        if (isTransient(request)) {
            if (!layers.empty()) layers.pop_back();
            shown = base;
        }
    }
    return shown;
}

IndexedFrame VornEventPresenter::dismissSelection() {
    if (layers.empty()) return shown;
    // `top` refers into `layers`, and both calls below can remove that element, so it must not be
    // read after them.
    const VornPresentationRequest& top = layers.back().request;
    if (isNpcOffer(top)) return shown;
    if (top.kind == Kind::npc) return discardNpc();
    if (top.kind == Kind::selection) return finishPresentation();
    return shown;
}

// Removes an NPC layer on top whether or not it is awaited, which finishPresentation would not do.
// Zeroing `npc` also ends the face animation.
IndexedFrame VornEventPresenter::discardNpc() {
    if (!layers.empty() && layers.back().request.kind == Kind::npc) {
        layers.pop_back();
        awaiting = false;
        shown = base;
        npc = {};
    }
    return shown;
}

// Drops the presentation without giving an answer. Waiting, pages and animation are reset even
// when the top layer isn't transient and therefore stays on the stack.
void VornEventPresenter::discardTransient() {
    if (!layers.empty() && isTransient(layers.back().request)) {
        layers.pop_back();
        shown = base;
    }
    awaiting = false;
    pages.clear();
    page = 0;
    npc = {};
}

// Empties the stack but leaves `shown`, `base` and the face timing as they are.
void VornEventPresenter::clear() {
    layers.clear();
    pages.clear();
    awaiting = false;
    page = 0;
}

// Takes the layers out wherever they lie in the stack. `shown` isn't redrawn here; a rebase draws
// what remains.
void VornEventPresenter::closeEventWindows() {
    std::erase_if(layers, [](const Layer& layer) { return !isViewText(layer.request); });
    npc = {};
}

void VornEventPresenter::closeWindow12() {
    std::erase_if(layers, [](const Layer& layer) {
        return layer.request.kind == Kind::bottomText5 || layer.request.kind == Kind::bottomText6;
    });
}

bool VornEventPresenter::hasEventWindows() const {
    for (const Layer& layer : layers) {
        if (!isViewText(layer.request)) return true;
    }
    return false;
}

// Window 11 is in use while any layer holds a large text or an NPC page with its text on. present
// relies on this to decide whether a continuation has something to continue.
bool VornEventPresenter::window11Enabled() const {
    for (const Layer& layer : layers) {
        if (layer.request.kind == Kind::large || (layer.request.kind == Kind::npc && !layer.request.textOff)) {
            return true;
        }
    }
    return false;
}

// Searches the whole stack, whereas dismissSelection looks only at the top layer.
bool VornEventPresenter::hasNpcOffer() const {
    for (const Layer& layer : layers) {
        if (isNpcOffer(layer.request)) return true;
    }
    return false;
}

// Any key counts, and so does cancel, so a caller for whom cancel means something else must test
// for it first. YesAction and NoAction don't count, which is why handle names them separately when
// turning NPC pages.
bool VornEventPresenter::isAcknowledge(const InputAction& action) const {
    return std::holds_alternative<InteractionAction>(action) || std::holds_alternative<AcknowledgeAction>(action) ||
           std::holds_alternative<CancelInteractionAction>(action) || std::holds_alternative<WaitAction>(action) ||
           std::holds_alternative<DialogKeyAction>(action);
}

}  // namespace kestrin
