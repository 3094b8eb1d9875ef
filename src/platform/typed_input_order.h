// The order of input around a field that takes typed text (a name prompt,
// Save as, the word question, a service's typed amount, the launcher's
// folder field). A field draws each key typed into it as a new picture and
// takes the next key only on that picture, so a quick hand types faster
// than the pictures come: the keys are kept, in the order they came, and
// handed on one by one as the field takes them. A key that is not typing
// (Enter, Escape, a click) pressed after the letters counts once they are
// all in the field and shown; what comes after it goes to what it opens,
// on that screen's first picture that takes input. Plain bookkeeping
// without SDL's types: the frame loop tells it each input event, what it
// delivered and each picture shown, and hands on what it lets go.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace kestrin {

// What one input event is where it comes.
enum class SdlTypedInput : std::uint8_t {
    Typing,     // a character or Backspace for the field on screen
    Press,      // any other key or button press that may act
    Plain,      // a press that does nothing there (a modifier, the key under a typed character)
    Release,    // a key's or button's release
    FocusLost,  // the window lost the keyboard's focus
};

// What the frame loop can take now.
struct SdlTypedReadiness {
    bool typing = false;  // the field on screen takes a typed key
    bool input = false;   // the screen on screen takes a press
};

// Which key or button a press or release is of, so that a release goes
// with its press: key indices 1 to 511, mouse buttons after them; 0: none.
inline constexpr int kSdlTypedKeySources = 512;
inline constexpr int kSdlTypedSources = kSdlTypedKeySources + 33;
constexpr int sdlTypedKeySource(int keyIndex) { return keyIndex > 0 && keyIndex < kSdlTypedKeySources ? keyIndex : 0; }
constexpr int sdlTypedMouseSource(int button) { return button >= 1 && button <= 32 ? kSdlTypedKeySources + button : 0; }

// `Event` is the frame loop's own event, kept and handed back whole.
template <typename Event>
class SdlTypedInputOrder {
public:
    // Far more than any field takes (a path may be 4,096 bytes long): each
    // key kept counts once, with its character, its release goes with it.
    static constexpr std::size_t kLimit = 16384;

    enum class Arrival {
        Now,      // handle it now
        Kept,     // kept in order; next() hands it on
        Refused,  // dropped: the order holds kLimit events already
    };

    // An event comes. `source`: the key or button of a press or release
    // (sdlTypedKeySource, sdlTypedMouseSource), 0 for the rest.
    // `typingReady`: the field takes a typed key now (read for Typing).
    // `character`: the text that the key press just before gave, which
    // goes with that press where it is kept.
    Arrival arrive(const Event& event, SdlTypedInput kind, int source, bool typingReady, bool character = false) {
        Entry* const pressBefore = std::exchange(lastKeptKey_, nullptr);
        if (character && pressBefore && !pressBefore->character) {
            pressBefore->character = event;
            return Arrival::Kept;
        }
        if (kind == SdlTypedInput::Release) {
            // A release follows its press; one whose press was handled goes
            // at once, or a button held down would keep the picture back.
            Entry* press = lastDown(source);
            if (!press) return Arrival::Now;
            press->release = event;
            lastDown_[static_cast<std::size_t>(source)] = 0;
            return Arrival::Kept;
        }
        if (kind == SdlTypedInput::FocusLost) {
            // The frame loop lets go of every key and button now; the keys
            // kept and pressed before the loss are let go of again after
            // them, since their releases never come.
            if (entries_.empty()) return Arrival::Now;
            entries_.push_back(Entry{event, kind, 0, false, ++sequence_, std::nullopt, std::nullopt});
            return Arrival::Kept;
        }
        if (!behind()) {
            switch (kind) {
            case SdlTypedInput::Plain:
                return Arrival::Now;
            case SdlTypedInput::Typing:
                if (entries_.empty() && awaiting_ == Awaiting::Nothing && typingReady) return Arrival::Now;
                return keep(event, kind, source, true);
            default:
                if (entries_.empty() && awaiting_ == Awaiting::Nothing) return Arrival::Now;
                break;
            }
        }
        return keep(event, kind, source, false);
    }

    // The next kept event that goes on now, or nothing. `kindNow` says what
    // an event is on the screen now shown: what came after a press is
    // judged where that press led. Call it again after handling each one.
    std::optional<Event> next(SdlTypedReadiness ready, const std::function<SdlTypedInput(const Event&)>& kindNow) {
        lastKeptKey_ = nullptr;
        if (!pending_.empty()) {
            Event event = std::move(pending_.front());
            pending_.pop_front();
            return event;
        }
        if (!dueFront(ready, kindNow)) return std::nullopt;
        Entry entry = takeFront();
        // What a kept press leads to takes whatever was kept after it.
        if (!entry.leading) lettingGo_ = true;
        if (entries_.empty()) refusing_ = false;
        // The press's character and release go straight after it.
        if (entry.character) pending_.push_back(std::move(*entry.character));
        if (entry.release) pending_.push_back(std::move(*entry.release));
        return std::move(entry.event);
    }

    // Whether next() would hand on an event now.
    bool due(SdlTypedReadiness ready, const std::function<SdlTypedInput(const Event&)>& kindNow) const {
        return !pending_.empty() || dueFront(ready, kindNow);
    }

    // The frame loop delivered an action to the screen: a typed key, or
    // another on the field or let go from what was kept. What comes next
    // waits for the picture it gives.
    void delivered(bool typed) {
        if (typed) {
            if (awaiting_ == Awaiting::Nothing) awaiting_ = Awaiting::TypedPicture;
        } else if (fieldOpen_ || lettingGo_) {
            awaiting_ = Awaiting::ActionPicture;
        }
    }

    // A picture was shown. `field`: it shows a field that takes typing;
    // `sameField`: the field shown before, still open. Typing kept for a
    // field that closed by itself has nowhere to go and is dropped.
    void pictureShown(bool field, bool sameField) {
        lastKeptKey_ = nullptr;
        awaiting_ = Awaiting::Nothing;
        lettingGo_ = false;
        if (!(field && sameField && fieldOpen_)) {
            while (leading_ > 0) takeFront();
            fieldOpen_ = field;
        }
        if (entries_.empty()) refusing_ = false;
    }

    // Whether a field is on the picture last shown.
    bool fieldShown() const { return fieldOpen_; }

    // Whether input is kept, or waits for the picture of what was handed
    // on: input that comes now comes behind it.
    bool engaged() const { return !entries_.empty() || !pending_.empty() || awaiting_ != Awaiting::Nothing; }

    // Whether a refusal is the first since the order last emptied, to be
    // said once.
    bool firstRefusal() {
        if (refusing_) return false;
        refusing_ = true;
        return true;
    }

    // Drops the kept mouse buttons' presses (their releases with them).
    void dropMouse() {
        lastKeptKey_ = nullptr;
        std::erase_if(entries_, [](const Entry& entry) { return entry.source > kSdlTypedKeySources; });
        renumber();
    }

    // Drops everything kept and forgets the pictures awaited.
    void clear() {
        entries_.clear();
        pending_.clear();
        lastKeptKey_ = nullptr;
        lastDown_.fill(0);
        leading_ = 0;
        awaiting_ = Awaiting::Nothing;
        lettingGo_ = false;
        refusing_ = false;
    }

    // Forgets the field too: a new run.
    void reset() {
        clear();
        fieldOpen_ = false;
    }

    std::size_t size() const { return entries_.size(); }

private:
    enum class Awaiting : std::uint8_t { Nothing, TypedPicture, ActionPicture };

    struct Entry {
        Event event;
        SdlTypedInput kind;
        int source = 0;
        // Typing for the field shown as it came, ahead of every press:
        // dropped when that field closes by itself.
        bool leading = false;
        std::uint64_t sequence = 0;
        std::optional<Event> character;
        std::optional<Event> release;
    };

    // A press kept, or a picture awaited of one: what comes goes behind it.
    bool behind() const { return leading_ < entries_.size() || awaiting_ == Awaiting::ActionPicture; }

    Arrival keep(const Event& event, SdlTypedInput kind, int source, bool leading) {
        if (entries_.size() >= kLimit) return Arrival::Refused;
        entries_.push_back(Entry{event, kind, source, leading, ++sequence_, std::nullopt, std::nullopt});
        if (leading) ++leading_;
        if (source > 0 && source < kSdlTypedSources) {
            lastDown_[static_cast<std::size_t>(source)] = sequence_;
            if (source < kSdlTypedKeySources) lastKeptKey_ = &entries_.back();
        }
        return Arrival::Kept;
    }

    bool dueFront(SdlTypedReadiness ready, const std::function<SdlTypedInput(const Event&)>& kindNow) const {
        if (entries_.empty()) return false;
        const Entry& entry = entries_.front();
        SdlTypedInput kind = entry.kind == SdlTypedInput::FocusLost ? entry.kind
                             : entry.leading                        ? SdlTypedInput::Typing
                                                                    : kindNow(entry.event);
        // A press that does nothing itself goes as its character does.
        if (kind == SdlTypedInput::Plain && entry.character) kind = kindNow(*entry.character);
        switch (kind) {
        case SdlTypedInput::FocusLost:
        case SdlTypedInput::Release:
            return true;
        case SdlTypedInput::Plain:
            return awaiting_ != Awaiting::ActionPicture;
        case SdlTypedInput::Typing:
            return awaiting_ == Awaiting::Nothing && ready.typing;
        case SdlTypedInput::Press:
            return awaiting_ == Awaiting::Nothing && ready.input;
        }
        return false;
    }

    // The latest press of `source` kept without its release.
    Entry* lastDown(int source) {
        if (source <= 0 || source >= kSdlTypedSources) return nullptr;
        const std::uint64_t sequence = lastDown_[static_cast<std::size_t>(source)];
        if (sequence == 0) return nullptr;
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), sequence,
                                         [](const Entry& entry, std::uint64_t s) { return entry.sequence < s; });
        return at != entries_.end() && at->sequence == sequence ? &*at : nullptr;
    }

    // The first entry, taken out with what counts it.
    Entry takeFront() {
        Entry entry = std::move(entries_.front());
        entries_.pop_front();
        if (leading_ > 0) --leading_;
        if (entry.source != 0 && lastDown_[static_cast<std::size_t>(entry.source)] == entry.sequence) {
            lastDown_[static_cast<std::size_t>(entry.source)] = 0;
        }
        return entry;
    }

    // After entries left from the middle: the leading count and the kept
    // presses again.
    void renumber() {
        lastDown_.fill(0);
        std::size_t leading = 0;
        while (leading < entries_.size() && entries_[leading].leading) ++leading;
        leading_ = leading;
        for (const Entry& entry : entries_) {
            if (entry.source > 0 && !entry.release) lastDown_[static_cast<std::size_t>(entry.source)] = entry.sequence;
        }
    }

    std::deque<Entry> entries_;
    std::deque<Event> pending_;  // the character and release of the press handed on last
    // The key press kept by the last arrival, which its character joins.
    Entry* lastKeptKey_ = nullptr;
    std::array<std::uint64_t, kSdlTypedSources> lastDown_{};
    std::size_t leading_ = 0;  // entries at the front that are leading typing
    std::uint64_t sequence_ = 0;
    Awaiting awaiting_ = Awaiting::Nothing;
    bool lettingGo_ = false;  // a kept press was handed on since the last picture
    bool fieldOpen_ = false;  // a field is on the picture last shown
    bool refusing_ = false;
};

}  // namespace kestrin
