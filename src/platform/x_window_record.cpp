// The record of the program's own X windows: what a word of a window gone
// means for each, from the request numbers the server's notices and errors
// bear.
#include "platform/x_window_record.h"

#include <algorithm>
#include <utility>

namespace kestrin {

namespace {

// GLX's codes counted from the extension's first error code: a drawable or
// window gone, or the one a context draws to (as a swap of a window
// destroyed meets it).
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 5;
constexpr int kGlxBadWindow = 12;

}  // namespace

bool sdlXErrorMeansGone(int errorCode, int glxErrorBase) {
    if (errorCode == kSdlXBadWindow || errorCode == kSdlXBadDrawable) return true;
    return sdlGlxGoneErrorName(errorCode, glxErrorBase) != nullptr;
}

const char* sdlGlxGoneErrorName(int errorCode, int glxErrorBase) {
    if (glxErrorBase <= 0) return nullptr;
    switch (errorCode - glxErrorBase) {
        case kGlxBadDrawable:
            return "GLXBadDrawable";
        case kGlxBadCurrentWindow:
            return "GLXBadCurrentWindow";
        case kGlxBadWindow:
            return "GLXBadWindow";
        default:
            return nullptr;
    }
}

SdlOwnXWindows::Entry* SdlOwnXWindows::find(unsigned long window) {
    return const_cast<Entry*>(std::as_const(*this).find(window));
}

const SdlOwnXWindows::Entry* SdlOwnXWindows::find(unsigned long window) const {
    if (window == 0) return nullptr;
    for (const Entry& entry : entries_) {
        if (entry.window == window) return &entry;
    }
    return nullptr;
}

SdlOwnXWindows::Entry& SdlOwnXWindows::add(unsigned long window) {
    Entry* entry = find(window);
    if (!entry) {
        entry = &entries_[next_];
        next_ = (next_ + 1) % entries_.size();
    }
    *entry = Entry{};
    entry->window = window;
    return *entry;
}

bool sdlXForgedInput(int type, bool sendEvent) {
    // The core protocol's KeyPress, KeyRelease, ButtonPress, ButtonRelease.
    return sendEvent && type >= 2 && type <= 5;
}

std::optional<SdlXWindowSize> SdlOwnXWindows::knownSize(unsigned long window) const {
    const Entry* entry = find(window);
    if (!entry || !inUse(window)) return std::nullopt;
    return entry->size;
}

void SdlOwnXWindows::sized(unsigned long window, SdlXWindowSize size) {
    if (Entry* entry = find(window); entry && inUse(window)) entry->size = size;
}

bool SdlOwnXWindows::made(unsigned long window) {
    if (window == 0) return false;
    Entry& entry = add(window);
    for (GoneAfter& notice : notices_) {
        if (notice.window != window) continue;
        const unsigned long lastRun = notice.lastRun;
        notice = GoneAfter{};
        goneOutside(entry, lastRun);
        return true;
    }
    return false;
}

void SdlOwnXWindows::destroying(unsigned long window, unsigned long fromSerial) {
    if (window == 0) return;
    Entry* entry = find(window);
    if (!entry) entry = &add(window);
    if (entry->state != State::InUse) return;
    entry->state = State::Destroying;
    entry->fromSerial = fromSerial;
}

void SdlOwnXWindows::destroyRequested(unsigned long window, unsigned long serial) {
    Entry* entry = find(window);
    if (!entry || serial == 0) return;
    if (entry->destroyRequest == 0) entry->destroyRequest = serial;
    // Destroyed without a mark first: from this request on, as if marked.
    if (entry->state == State::InUse) {
        entry->state = State::Destroying;
        entry->fromSerial = serial;
    }
}

bool SdlOwnXWindows::kept(unsigned long window) {
    Entry* entry = find(window);
    if (!entry || entry->state != State::Destroying) return false;
    // An error said the window was gone while the program only might have
    // destroyed it: another program did.
    entry->state = entry->told ? State::DestroyedOutside : State::InUse;
    entry->fromSerial = 0;
    return entry->state == State::DestroyedOutside;
}

void SdlOwnXWindows::replaces(unsigned long window, unsigned long old) {
    if (Entry* entry = find(window)) entry->replaced = old;
}

void SdlOwnXWindows::noteUnknownGone(unsigned long window, unsigned long lastRun) {
    if (window == 0) return;
    notices_[nextNotice_] = GoneAfter{window, lastRun};
    nextNotice_ = (nextNotice_ + 1) % notices_.size();
}

void SdlOwnXWindows::noteLoss(unsigned long window, unsigned long lastRun) {
    if (lastRun != 0 && (!loss_ || lastRun < loss_->lastRun)) loss_ = GoneAfter{window, lastRun};
}

SdlOwnXWindows::Gone SdlOwnXWindows::goneOutside(Entry& entry, unsigned long lastRun) {
    entry.state = State::DestroyedOutside;
    entry.told = true;
    noteLoss(entry.window, lastRun);
    return Gone::DestroyedOutside;
}

std::optional<SdlOwnXWindows::Gone> SdlOwnXWindows::settled(Entry* entry, unsigned long window,
                                                            unsigned long lastRun) {
    if (!entry) {
        // Perhaps the window SDL is making, before the program knows it.
        noteUnknownGone(window, lastRun);
        return Gone::NotOurs;
    }
    if (entry->state == State::InUse) return goneOutside(*entry, lastRun);
    if (entry->state != State::Destroying) return Gone::AlreadyTold;
    return std::nullopt;
}

unsigned long SdlOwnXWindows::Entry::ownFrom() const {
    return fromSerial == 0 ? 0 : std::max(fromSerial, destroyRequest);
}

SdlOwnXWindows::Gone SdlOwnXWindows::errorAbout(unsigned long window, std::optional<unsigned long> serial,
                                                 bool destroyFailed) {
    Entry* entry = find(window);
    // The failed request met the window gone: whatever ended it ran before.
    const unsigned long lastRun = serial && *serial > 0 ? *serial - 1 : 0;
    if (const std::optional<Gone> verdict = settled(entry, window, lastRun)) return *verdict;
    if (serial) {
        // A request made before the program's own doing failed: the window
        // was gone by then.
        const unsigned long own = entry->ownFrom();
        if (own != 0 && *serial < own) return goneOutside(*entry, lastRun);
        // The program's first destruction of the window failed: it was
        // gone. A later one fails because the first went through.
        if (destroyFailed && (entry->destroyRequest == 0 || *serial <= entry->destroyRequest)) {
            return goneOutside(*entry, lastRun);
        }
    }
    // The server's notice, when it comes, still tells whose doing it was.
    if (std::exchange(entry->told, true)) return Gone::AlreadyTold;
    return Gone::DestroyedByUs;
}

SdlOwnXWindows::Gone SdlOwnXWindows::destroyed(unsigned long window, unsigned long serial) {
    Entry* entry = find(window);
    // An error may have told the loss first without a number (one read
    // before the window's connection was known): the notice numbers it.
    if (entry && entry->state == State::DestroyedOutside) noteLoss(window, serial);
    if (const std::optional<Gone> verdict = settled(entry, window, serial)) return *verdict;
    // Numbered before the program's own doing: the server ran another
    // program's destruction first. The notice of the program's own request
    // that destroys the window bears that request's number.
    const unsigned long own = entry->ownFrom();
    if (own != 0 && serial < own) return goneOutside(*entry, serial);
    entry->state = State::DestroyedByUs;
    entry->told = true;
    return Gone::DestroyedByUs;
}

void SdlOwnXWindows::closeRequested(unsigned long window) {
    if (Entry* entry = find(window)) entry->closeRequested = true;
}

bool SdlOwnXWindows::closeWasRequested(unsigned long window) const {
    const Entry* entry = find(window);
    return entry && entry->closeRequested;
}

bool SdlOwnXWindows::destroyedOutside(unsigned long window) const {
    const Entry* entry = find(window);
    if (!entry) return false;
    if (entry->state == State::DestroyedOutside) return true;
    const Entry* old = find(entry->replaced);
    return old && old->state == State::DestroyedOutside;
}

bool SdlOwnXWindows::knownGone(unsigned long window) const {
    const Entry* entry = find(window);
    return entry && entry->state != State::InUse;
}

bool SdlOwnXWindows::inUse(unsigned long window) const {
    const Entry* entry = find(window);
    return entry && entry->state == State::InUse;
}

unsigned long SdlOwnXWindows::lostBefore(unsigned long serial) const {
    return loss_ && serial > loss_->lastRun ? loss_->window : 0;
}

bool SdlOwnXWindows::firstReport(unsigned long id, int code) {
    if (Entry* entry = find(id)) {
        for (int& reported : entry->reported) {
            if (reported == code) return false;
            if (reported == 0) {
                reported = code;
                return true;
            }
        }
        // Told of as many kinds of errors as it keeps: enough of that window.
        return false;
    }
    for (const Report& report : reports_) {
        if (report.id == id && report.code == code) return false;
    }
    reports_[nextReport_] = Report{id, code};
    nextReport_ = (nextReport_ + 1) % reports_.size();
    return true;
}

void SdlOwnXWindows::forgetNotices() {
    notices_.fill(GoneAfter{});
    nextNotice_ = 0;
    loss_.reset();
}

void SdlOwnXWindows::newConnection() {
    entries_.fill(Entry{});
    next_ = 0;
    reports_.fill(Report{});
    nextReport_ = 0;
}

}  // namespace kestrin
