// The score text and the score pages that close the second-side and world
// endings (the world ending also opens with such a page): the room with the
// turning ball is kept as a page, faded in, and every text page is drawn over
// a fresh frame of it until a key ends the page.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "front/cutscene_build.h"
#include "front/cutscene_script.h"
#include "ui/dialog_format.h"

namespace kestrin {

namespace {

using Context = VornCutscene::Context;
using Instructions = VornCutscene::Instructions;
using Segment = VornCutscene::Segment;

// A default segment with the score pages' input rule: a lone immediate step
// may queue keys, everything else ignores them until told otherwise.
Segment& appendSegment(VornCutscene& script, std::string name, Instructions entry, VornCutscene::Generator generate,
                       std::uint32_t steps, std::uint32_t delay) {
    Segment& segment = script.segments.emplace_back();
    segment.name = std::move(name);
    segment.entry = std::move(entry);
    segment.generate = std::move(generate);
    segment.steps = steps;
    segment.delay = delay;
    segment.immediateAudio = true;
    segment.input = steps == 1 && delay == 0 ? Segment::Input::queued : Segment::Input::none;
    return segment;
}

// The room, its stand and the ball of every score frame; `ballFrame` is
// shared by all segments of one page set, so the ball keeps turning from
// the room into the pages. It wraps after the 32 entries of the path.
struct ScoreRoom {
    std::shared_ptr<const VornCutsceneData> data;
    std::shared_ptr<std::uint32_t> ballFrame;

    Instructions scoreRoomFrame() const {
        const std::uint32_t c = *ballFrame;
        *ballFrame = (c + 1) % 32;
        const auto& names = data->umbrane.names;
        const auto& path = data->umbrane.ballPath;
        return {
            VornCutscene::Restore{"score-room"},
            vornCutsceneSprite(names[37], 5, path[2][c], path[3][c], 2048),
            vornCutsceneSprite(names[37], 6, 145, 185),
            vornCutsceneSprite(names[31], std::uint32_t(path[1][c]), 139, path[0][c], 2048),
            vornCutsceneSprite(names[37], c % 5, path[4][c], path[5][c], 2048),
        };
    }
};

}  // namespace

std::string VornCutscene::endingScore(std::string format, std::uint32_t score) {
    static constexpr std::string_view placeholder = "%010lu";
    const std::size_t at = format.find(placeholder);
    if (at == std::string::npos) throw std::runtime_error("Invalid ending score format");
    char digits[11];
    std::snprintf(digits, sizeof digits, "%010u", unsigned(score));
    format.replace(at, placeholder.size(), digits);
    return format;
}

void VornCutscene::regentPages(VornCutscene& script, std::shared_ptr<const VornCutsceneData> data, Instructions entry,
                               const std::string& prefix, const std::vector<std::string>& pages) {
    const ScoreRoom room{data, std::make_shared<std::uint32_t>(0)};
    const auto& names = data->umbrane.names;
    entry.push_back(Palette{names[0]});
    entry.push_back(Raw{names[21]});
    entry.push_back(Store{"score-room"});

    appendSegment(script, prefix + " room", std::move(entry),
                  [room](const Context&) {
                      Instructions list = room.scoreRoomFrame();
                      auto& stand = std::get<Sprite>(list[2]);
                      stand.x = 149;
                      stand.y = 184;
                      return list;
                  },
                  1, 0);

    Segment& fade = appendSegment(
        script, prefix + " fade in", {Store{"fade"}},
        [](const Context& context) { return Instructions{Restore{"fade"}, Level{4 * context.step}}; }, 33, 0);
    fade.reset = Segment::Reset::segmentStart;
    fade.input = Segment::Input::queued;

    for (std::size_t i = 0; i < pages.size(); ++i) {
        Segment& page = appendSegment(
            script, prefix + " page " + std::to_string(i + 1), {},
            [room, text = pages[i]](const Context&) {
                Instructions list = room.scoreRoomFrame();
                for (const std::string& line : room.data->umbraneEnding.lines) {
                    list.push_back(Text{vornDialogFormat(line, {text}), 12, 8, 12, 8, 162, 198});
                }
                return list;
            },
            0, 3);
        page.input = Segment::Input::keyEnds;
        page.lateInput = true;
        page.inputGroup = 2;
    }
}

}  // namespace kestrin
