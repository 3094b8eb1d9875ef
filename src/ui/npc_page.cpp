// NPC pages: the speaker's words paged in the large window, the compact
// title while the NPC speaks, the face and its animation steps.
#include "ui/event_presenter.h"

#include <stdexcept>

#include "ui/dialog_format.h"
#include "ui/text_fit.h"

namespace kestrin {
namespace {

using Kind = VornPresentationKind;

// Lays an NPC's speech out as page frames without the face, and adds face, confirmation and notice
// when a page is shown. layoutNpc must run first, since it fills the page list that drawNpcPage
// copies from. updateNpc stores new timing and redraws only the picture, so an animation step
// needs no new text layout. Requests with their text off get a single compact title page instead.
bool isNpcOffer(const VornPresentationRequest& request) { return request.npc && request.npc->offer == 2; }

}  // namespace

void VornEventPresenter::layoutNpc(const IndexedFrame& frame, const VornPresentationRequest& shownRequest) {
    // Checked before any member changes, so a refused request leaves the earlier pages in place.
    // The compact layout relies on this check too, as it uses dosText without a test of its own.
    if (!shownRequest.npc || shownRequest.npc->offer > 2 || !drawFace || dosText == nullptr) {
        throw std::invalid_argument("NPC presentation requires supported metadata and original assets");
    }
    if (shownRequest.textOff) {
        VornTextRenderResult title = layoutCompactNpc(frame, shownRequest);
        // The title is the only page, so page 0 is also the last one and can carry the
        // confirmation.
        pages = {std::move(title.frames.at(0))};
        lines = std::move(title.diagnostics);
        return;
    }
    std::vector<IndexedFrame> laid;
    const VornTextRenderOptions options = optionsFor(shownRequest);
    const std::string& words = shownRequest.text;
    const std::size_t total = words.size();
    std::size_t p = 0;
    // Each pass formats the title again with the words still left and keeps the first frame, so
    // the title heads each page. `p` is the offset in the words where the next page starts.
    for (;;) {
        const std::string rest = words.substr(p);
        const std::string text = vornDialogFormat(dosText->scalar("NPC_DIALOG"), {shownRequest.title, rest});
        // The template puts the words last: everything before them is heading.
        const std::size_t heading = text.size() - rest.size();
        VornTextRenderResult pass = renderer.render(frame, text, options);
        const std::uint64_t consumed = pass.pageEnds.empty() ? 0 : pass.pageEnds.back();
        // The page end counts bytes of the formatted text, heading included. With a heading of 20
        // bytes and a page end at 120, `q` lies 100 bytes after `p`; a page end inside the heading
        // leaves `q` at `p`.
        const std::size_t q = consumed > heading ? p + std::min<std::size_t>(rest.size(), consumed - heading) : p;
        laid.push_back(std::move(pass.frames.at(0)));
        for (std::string& d : pass.diagnostics) lines.push_back(std::move(d));
        // Tested before the progress check, so that empty words give one page with the title and
        // not an exception.
        if (q == total) break;
        // A page that takes in none of the words would otherwise repeat forever.
        if (q == p) throw std::runtime_error("NPC window writer made no progress");
        p = q;
        if (p >= total) break;
    }
    // Replaced only when all pages are laid, so an exception in the loop keeps the former pages.
    pages = std::move(laid);
}

VornTextRenderResult VornEventPresenter::layoutCompactNpc(const IndexedFrame& frame,
                                                          const VornPresentationRequest& shownRequest) const {
    VornTextRenderOptions options = optionsFor(shownRequest);
    // The text box lies 8 pixels inside the window bounds on each side: 226 to 234, 0 to 8, 319 to
    // 311 and 100 to 92.
    options.rect.left = 234;
    options.rect.top = 8;
    options.rect.right = 311;
    options.rect.bottom = 92;
    options.rect.startX = 234;
    options.rect.startY = 8;
    options.rect.windowed = true;
    options.windowBounds = {226, 0, 319, 100};
    std::string title = vornDialogFormat(dosText->scalar("NPC_TITLE_ONLY"), {shownRequest.title});
    // The font code is written to the second byte, which so short a text does not have.
    if (title.size() <= 1) return renderer.render(frame, title, options);
    title[1] = '\x01';
    // Pen positions of the template count from the compact box's left.
    std::size_t i = 0;
    // A tab and the three bytes after it form one position. Unless the first of them is '0' they
    // become 000, so a tab with 120 turns into a tab with 000 while 012 stays. The length does not
    // change.
    while (i + 3 < title.size()) {
        if (title[i] == '\x09' && title[i + 1] != '0') {
            title.replace(i + 1, 3, "000");
            i += 4;
        } else {
            ++i;
        }
    }
    VornTextRenderResult normal = renderer.render(frame, title, options);
    // The title fits when the last page end reaches its final byte.
    if (!normal.pageEnds.empty() && normal.pageEnds.back() >= title.size()) return normal;
    title[1] = '\x02';  // the small font when the normal one does not fit
    return renderer.render(frame, title, options);
}

void VornEventPresenter::drawNpcPortrait(IndexedFrame& frame, const VornPresentationRequest& shownRequest) const {
    const std::uint8_t face = shownRequest.npc ? shownRequest.npc->portrait : 0;
    if (shownRequest.textOff) {
        if (!drawSprite) throw std::logic_error("Text-off NPC sprite provider absent");
        // The frame goes first and the face over it, 7 pixels further right and 6 further down.
        drawSprite(frame, "frame.fac", 0, 248, 12);
        const std::string name = "face" + std::to_string(face) + ".fac";
        drawSprite(frame, name.c_str(), static_cast<unsigned>(npc.frame), 255, 18);
        return;
    }
    // The step through 32 bits stops sign extension: a frame of -1 would arrive as 4294967295.
    if (drawFace) drawFace(frame, face, static_cast<std::uint64_t>(static_cast<std::uint32_t>(npc.frame)));
}

IndexedFrame VornEventPresenter::drawNpcPage(const VornPresentationRequest& shownRequest, std::uint64_t n) const {
    if (n >= pages.size()) throw std::out_of_range("NPC page");
    // A copy, so the stored page stays without a face and serves the next animation step again.
    IndexedFrame out = pages[n];
    drawNpcPortrait(out, shownRequest);
    // Offer 0 asks its question on the last page only: of three pages, the one with `n` 2.
    if (shownRequest.npc && shownRequest.npc->offer == 0 && n + 1 == pages.size()) {
        out = drawConfirmation(out, shownRequest);
    }
    if (!shownRequest.notice.empty()) {
        VornPresentationRequest notice;
        notice.kind = Kind::audioCue;
        // A device's notice names what failed, a path perhaps: what does not
        // fit the notice window's one page is cut, never carried over.
        notice.text = vornFitMessage(font, shownRequest.notice, [&](const std::string& part) {
            VornPresentationRequest tried = notice;
            tried.text = part;
            return fitsOnePage(tried);
        });
        out = drawText(out, notice, std::nullopt).frames.at(0);
    }
    return overlayNotices(std::move(out));
}

std::optional<IndexedFrame> VornEventPresenter::updateNpc(const NpcTiming& timing) {
    if (!awaiting || (request.kind != Kind::npc && !hasNpcOffer())) return std::nullopt;
    const NpcTiming old = npc;
    // Drawing reads the timing from the member, so it is set beforehand and put back if drawing
    // throws.
    npc = timing;
    try {
        if (request.kind == Kind::npc) {
            shown = drawNpcPage(request, page);
        } else {
            // The faces go onto a copy, so `shown` stays whole if a later layer throws.
            IndexedFrame faces = shown;
            for (const Layer& layer : layers) {
                if (isNpcOffer(layer.request)) drawNpcPortrait(faces, layer.request);
            }
            shown = std::move(faces);
        }
    } catch (...) {
        npc = old;
        throw;
    }
    return shown;
}

void VornEventPresenter::startNpcPage() { npc.frame = 0; }

// Only the requests change here. Pages laid out with the text off keep the compact title until
// layoutNpc runs again.
void VornEventPresenter::restoreNpcText(const std::string& text) {
    request.textOff = false;
    if (request.kind == Kind::npc) request.notice = text;
    for (Layer& layer : layers) {
        layer.request.textOff = false;
        if (layer.request.kind == Kind::npc) layer.request.notice = text;
    }
}

}  // namespace kestrin
