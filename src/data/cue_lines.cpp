// Cue sheet line matchers: a small cursor over the line replaces a regular
// expression engine.
#include "data/cue_lines.h"

#include <limits>

namespace kestrin::cue {

namespace {

// Recognises cue sheet lines by moving a Cursor over the text from left to right, with no
// backtracking over what has been accepted. Each matcher chains cursor steps and returns nothing
// at the first one that fails; on success it returns the pieces as text, in their original letter
// case. Numbers are only checked to be digits at that stage. Callers convert them with toU32 or
// toU64 and apply their own ranges.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A reading position in text it does not own, so the text must outlive it. at_ never passes the
// end. A failed keyword, literal, digits, until or nonSpaces leaves at_ unmoved, which lets a
// caller try an alternative at the same place.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }

    // Returns how many characters were skipped: callers treat 0 as a failure where a space is
    // required and ignore the result where it is optional.
    std::size_t skipSpaces() {
        const std::size_t from = at_;
        while (at_ < text_.size() && isSpace(text_[at_])) {
            ++at_;
        }
        return at_ - from;
    }

    // A keyword in any ASCII letter case; `word` is lower case.
    bool keyword(std::string_view word) {
        // Checking the remaining length first keeps the loop inside the text.
        if (text_.size() - at_ < word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (lowerAscii(text_[at_ + i]) != word[i]) {
                return false;
            }
        }
        at_ += word.size();
        return true;
    }

    bool literal(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // One or more digits, or nothing.
    std::optional<std::string> digits() {
        const std::size_t from = at_;
        while (at_ < text_.size() && isDigit(text_[at_])) {
            ++at_;
        }
        if (at_ == from) {
            return std::nullopt;
        }
        return std::string(text_.substr(from, at_ - from));
    }

    // One or more characters up to (not including) `stop`, or nothing.
    std::optional<std::string> until(char stop) {
        // Both a missing `stop` and an empty stretch give nothing, so an unclosed quote and the
        // name "" are refused alike.
        const std::size_t end = text_.find(stop, at_);
        if (end == std::string_view::npos || end == at_) {
            return std::nullopt;
        }
        std::string result(text_.substr(at_, end - at_));
        at_ = end;
        return result;
    }

    std::optional<std::string> nonSpaces() {
        const std::size_t from = at_;
        while (at_ < text_.size() && !isSpace(text_[at_])) {
            ++at_;
        }
        if (at_ == from) {
            return std::nullopt;
        }
        return std::string(text_.substr(from, at_ - from));
    }

    // Trailing \s*$.
    bool finish() {
        skipSpaces();
        return atEnd();
    }

    std::size_t position() const { return at_; }
    std::string_view from(std::size_t start) const { return text_.substr(start, at_ - start); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<FileLine> matchFile(std::string_view line) {
    Cursor c(line);
    c.skipSpaces();
    if (!c.keyword("file") || c.skipSpaces() == 0 || !c.literal('"')) {
        return std::nullopt;
    }
    std::optional<std::string> name = c.until('"');
    // until stops in front of the closing quote, so the quote has to be consumed separately. FILE
    // "a b.bin" BINARY gives the name a b.bin and the type BINARY.
    if (!name || !c.literal('"') || c.skipSpaces() == 0) {
        return std::nullopt;
    }
    std::optional<std::string> type = c.nonSpaces();
    if (!type || !c.finish()) {
        return std::nullopt;
    }
    return FileLine{std::move(*name), std::move(*type)};
}

std::optional<TrackLine> matchTrack(std::string_view line, bool anyMode) {
    Cursor c(line);
    c.skipSpaces();
    if (!c.keyword("track") || c.skipSpaces() == 0) {
        return std::nullopt;
    }
    std::optional<std::string> number = c.digits();
    if (!number) {
        return std::nullopt;
    }
    // The space is optional here: TRACK 01AUDIO matches with number 01 and mode AUDIO.
    c.skipSpaces();
    const std::size_t modeStart = c.position();
    if (anyMode) {
        if (c.keyword("mode")) {
            // No return to the "audio" alternative is needed, since text that begins with "mode"
            // cannot match it.
            if (!c.digits() || !c.literal('/') || !c.digits()) {
                return std::nullopt;
            }
        } else if (!c.keyword("audio")) {
            return std::nullopt;
        }
    } else if (!c.keyword("mode1/2352") && !c.keyword("audio")) {
        return std::nullopt;
    }
    // Taken before finish() moves the cursor, so trailing spaces stay out of the mode.
    std::string mode(c.from(modeStart));
    if (!c.finish()) {
        return std::nullopt;
    }
    return TrackLine{std::move(*number), std::move(mode)};
}

// Checks the shape only: INDEX 01 99:99:99 matches, and the limits on seconds and frames are left
// to the caller.
std::optional<IndexLine> matchIndex(std::string_view line) {
    Cursor c(line);
    c.skipSpaces();
    if (!c.keyword("index") || c.skipSpaces() == 0) {
        return std::nullopt;
    }
    IndexLine result;
    std::optional<std::string> number = c.digits();
    if (!number || c.skipSpaces() == 0) {
        return std::nullopt;
    }
    std::optional<std::string> minutes = c.digits();
    if (!minutes || !c.literal(':')) {
        return std::nullopt;
    }
    std::optional<std::string> seconds = c.digits();
    if (!seconds || !c.literal(':')) {
        return std::nullopt;
    }
    std::optional<std::string> frames = c.digits();
    if (!frames || !c.finish()) {
        return std::nullopt;
    }
    return IndexLine{std::move(*number), std::move(*minutes), std::move(*seconds),
                     std::move(*frames)};
}

namespace {

// Expects characters 0 to 9 only, as Cursor::digits delivers them. Leading zeros do no harm, and
// an empty string would give 0.
std::optional<std::uint64_t> parseDecimal(const std::string& digits, std::uint64_t largest) {
    std::uint64_t value = 0;
    for (char d : digits) {
        const auto digit = static_cast<std::uint64_t>(d - '0');
        // Tests before multiplying, so value never exceeds `largest`. For the 32-bit limit
        // 4294967295 and value 429496729, digit 5 gives a bound of 429496729 and passes, while
        // digit 6 gives 429496728 and is refused.
        if (value > (largest - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<std::uint32_t> toU32(const std::string& digits) {
    const std::optional<std::uint64_t> value = parseDecimal(digits, std::numeric_limits<std::uint32_t>::max());
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint64_t> toU64(const std::string& digits) {
    return parseDecimal(digits, std::numeric_limits<std::uint64_t>::max());
}

bool isBlankOrRemark(std::string_view line) {
    std::size_t at = 0;
    // Narrower than isSpace: a line holding a form feed, for example, is not blank here.
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    if (at == line.size()) {
        return true;
    }
    // No word boundary is required after the three letters, so REMARK counts as a remark too.
    return line.size() - at >= 3 && lowerAscii(line[at]) == 'r' && lowerAscii(line[at + 1]) == 'e' &&
           lowerAscii(line[at + 2]) == 'm';
}

}  // namespace kestrin::cue
