// The input that waits for the screen around a field that takes typed text
// (a name prompt, Save as, the word question, a service's typed amount, the
// launcher's folder field). A field draws each key typed into it as a new
// picture and takes the next key only on that picture, so a quick hand, or a
// paste, types faster than the pictures come: what comes meanwhile waits
// here, in the order it came, and is handed back one event at a time as the
// screen can take it. Whatever comes after an action waits for that action's
// picture, so a key pressed after an Enter goes to what the Enter opened.
//
// The backlog does not judge what an event is on a screen: the frame loop
// handles each event it hands back by its own rules, once, on the picture
// shown then. The backlog knows events by their type alone (a press, a
// press's text, a release, the focus lost) and is told each action the loop
// delivers and each picture shown. Plain bookkeeping without SDL's types;
// `Event` is the frame loop's own event, kept and handed back whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrin {

// What an event is by its type alone.
enum class BackloggedInput : std::uint8_t {
    Press,      // a key's or a mouse button's press
    Text,       // text typed, which follows the press of its key
    Release,    // a key's or a mouse button's release
    FocusLost,  // the window lost the keyboard's focus
};

// Which key or button a press or release is of, so that a release goes
// with its press: key indices 1 to 511, mouse buttons after them; 0: none.
inline constexpr int kBacklogKeySources = 512;
inline constexpr int kBacklogSources = kBacklogKeySources + 33;
constexpr int backlogKeySource(int keyIndex) { return keyIndex > 0 && keyIndex < kBacklogKeySources ? keyIndex : 0; }
constexpr int backlogMouseSource(int button) { return button >= 1 && button <= 32 ? kBacklogKeySources + button : 0; }

template <typename Event>
class InputBacklog {
public:
    // Far more than a person or a paste gives a field (a path holds at most
    // 4,095 bytes): the key presses and clicks that wait, each with the text
    // its key gives and its release. Past it, key presses, clicks and text
    // are dropped until everything that waits has been taken.
    static constexpr std::size_t kLimit = 16384;

    enum class Arrival {
        Now,      // handle it now
        Kept,     // waits; next() hands it back
        Dropped,  // past the bound
    };

    // An event comes. `source`: the key or button of a press or release
    // (backlogKeySource, backlogMouseSource), 0 for the rest. `ready`: the
    // screen takes input now, a bool or a function that answers it, asked
    // only where the answer counts (asking may cost the screen a look at its
    // state, for every event of a flood). Without a field on screen, input
    // waits only behind what waits already or behind an action's picture.
    template <typename Ready>
    Arrival arrive(const Event& event, BackloggedInput kind, int source, Ready&& ready) {
        Entry* const pressBefore = std::exchange(lastKeptKey_, nullptr);
        switch (kind) {
        case BackloggedInput::Release: {
            // A release goes with its press; one whose press was handled goes
            // at once, or a button held down would keep what waits back.
            Entry* press = lastDown(source);
            if (!press) return Arrival::Now;
            press->release = event;
            lastDown_[static_cast<std::size_t>(source)] = 0;
            return Arrival::Kept;
        }
        case BackloggedInput::FocusLost:
            // The frame loop lets go of every key and button now; the keys
            // that wait, pressed before the loss, are let go of again after
            // them, since their releases never come.
            if (entries_.empty()) return Arrival::Now;
            entries_.push_back(Entry{event, 0, ++sequence_, std::nullopt, std::nullopt, true});
            return Arrival::Kept;
        case BackloggedInput::Text:
            // SDL gives a key's text straight after its press.
            if (pressBefore && !pressBefore->text) {
                pressBefore->text = event;
                return Arrival::Kept;
            }
            break;
        case BackloggedInput::Press:
            break;
        }
        if (dropping_) return Arrival::Dropped;
        if (!engaged() && (!fieldOpen_ || answer(ready))) return Arrival::Now;
        if (entries_.size() >= kLimit) {
            dropping_ = true;
            return Arrival::Dropped;
        }
        entries_.push_back(Entry{event, source, ++sequence_, std::nullopt, std::nullopt, false});
        if (kind == BackloggedInput::Press && source > 0 && source < kBacklogSources) {
            lastDown_[static_cast<std::size_t>(source)] = sequence_;
            if (source < kBacklogKeySources) lastKeptKey_ = &entries_.back();
        }
        return Arrival::Kept;
    }

    // The next event to handle now, or nothing; call it again after
    // handling each one. `ready`: the screen takes input now. A focus loss,
    // and the text and release of a press handed back, need no readiness.
    std::optional<Event> next(bool ready) {
        lastKeptKey_ = nullptr;
        if (!pending_.empty()) {
            Event event = std::move(pending_.front());
            pending_.pop_front();
            return event;
        }
        if (!due(ready)) return std::nullopt;
        Entry entry = std::move(entries_.front());
        entries_.pop_front();
        if (entry.source != 0 && lastDown_[static_cast<std::size_t>(entry.source)] == entry.sequence) {
            lastDown_[static_cast<std::size_t>(entry.source)] = 0;
        }
        handedBack_ = true;
        if (entries_.empty()) stopDropping();
        if (entry.text) pending_.push_back(std::move(*entry.text));
        if (entry.release) pending_.push_back(std::move(*entry.release));
        return std::move(entry.event);
    }

    // Whether next() would hand back an event now.
    bool due(bool ready) const {
        if (!pending_.empty()) return true;
        if (entries_.empty()) return false;
        return entries_.front().focusLost || (!awaiting_ && ready);
    }

    // The frame loop delivered an action to the screen. On a field, or
    // handed back from what waited, its picture is awaited: what comes now
    // waits for it.
    void delivered() {
        if (fieldOpen_ || handedBack_) awaiting_ = true;
    }

    // A picture was shown. `field`: it shows a field that takes typing;
    // `sameField`: the field shown before, still open. A field that closed
    // by itself (no action awaited this picture) takes with it what waited
    // for it: it has nowhere to go.
    void pictureShown(bool field, bool sameField) {
        lastKeptKey_ = nullptr;
        if (fieldOpen_ && !(field && sameField) && !awaiting_) {
            entries_.clear();
            lastDown_.fill(0);
        }
        fieldOpen_ = field;
        awaiting_ = false;
        handedBack_ = false;
        if (entries_.empty()) stopDropping();
    }

    // Whether a field is on the picture last shown.
    bool fieldShown() const { return fieldOpen_; }

    // Whether input waits, or an action's picture is awaited: input that
    // comes now comes behind it.
    bool engaged() const { return !entries_.empty() || !pending_.empty() || awaiting_; }

    // Whether a drop is the first since the backlog last emptied, to be
    // said once.
    bool firstDrop() { return !std::exchange(dropTold_, true); }

    // Drops the mouse buttons' presses that wait (their releases with them).
    void dropMouse() {
        lastKeptKey_ = nullptr;
        std::erase_if(entries_, [](const Entry& entry) { return entry.source > kBacklogKeySources; });
        lastDown_.fill(0);
        for (const Entry& entry : entries_) {
            if (entry.source > 0 && !entry.release) lastDown_[static_cast<std::size_t>(entry.source)] = entry.sequence;
        }
    }

    // Drops everything that waits and forgets the picture awaited.
    void clear() {
        entries_.clear();
        pending_.clear();
        lastKeptKey_ = nullptr;
        lastDown_.fill(0);
        awaiting_ = false;
        handedBack_ = false;
        stopDropping();
    }

    // Forgets the field too: a new run.
    void reset() {
        clear();
        fieldOpen_ = false;
    }

    // The key presses, clicks and lone texts that wait.
    std::size_t size() const { return entries_.size(); }

private:
    template <typename Ready>
    static bool answer(Ready& ready) {
        if constexpr (std::is_invocable_v<Ready&>) {
            return ready();
        } else {
            return static_cast<bool>(ready);
        }
    }

    struct Entry {
        Event event;
        int source = 0;
        std::uint64_t sequence = 0;
        std::optional<Event> text;
        std::optional<Event> release;
        bool focusLost = false;
    };

    void stopDropping() {
        dropping_ = false;
        dropTold_ = false;
    }

    // The latest press of `source` that waits without its release.
    Entry* lastDown(int source) {
        if (source <= 0 || source >= kBacklogSources) return nullptr;
        const std::uint64_t sequence = lastDown_[static_cast<std::size_t>(source)];
        if (sequence == 0) return nullptr;
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), sequence,
                                         [](const Entry& entry, std::uint64_t s) { return entry.sequence < s; });
        return at != entries_.end() && at->sequence == sequence ? &*at : nullptr;
    }

    std::deque<Entry> entries_;
    std::deque<Event> pending_;  // the text and release of the press handed back last
    Entry* lastKeptKey_ = nullptr;  // the key press kept by the last arrival, which its text joins
    std::array<std::uint64_t, kBacklogSources> lastDown_{};
    std::uint64_t sequence_ = 0;
    bool awaiting_ = false;    // an action's picture is awaited
    bool handedBack_ = false;  // an event was handed back since the last picture
    bool fieldOpen_ = false;   // a field is on the picture last shown
    bool dropping_ = false;    // past the bound: dropping until everything waiting was taken
    bool dropTold_ = false;    // the drop was said
};

}  // namespace kestrin
