// The creation screen's details text.
#include "ui/creation_details.h"

#include "ui/character_creation.h"
#include "ui/dialog_format.h"

namespace kestrin {
namespace {

// The shown part of a starting skill's name, or an empty text without one.
std::string createSkillText(const VornDosText& text, const VornCreateSkill& start) {
    if (start.skill < 0) return {};
    // The whole-name length reaches to the end of the string, so race 3 shows its skill name from
    // the sixth byte on.
    return vornDosEntry(text, "SKILL_NAMES", static_cast<std::size_t>(start.skill)).substr(start.start, start.length);
}

}  // namespace

std::string vornCreateDetails(const VornDosText& text, unsigned face, const std::array<int, 7>& rolls,
                              std::optional<unsigned> cls) {
    // Race and sex come from the face just as in vornCreatedCharacter; a difference would show the
    // player another character than the one created.
    const unsigned race = (face / 4) % 5;
    std::vector<std::string> arguments{vornDosEntry(text, "RACE_NAMES", race),
                                       vornDosEntry(text, "SEX_NAMES", face % 2)};
    for (const int roll : rolls) arguments.push_back(std::to_string(roll));
    const VornCreateClassFlags allowed = vornCreateClasses(rolls);
    for (unsigned c = 0; c < allowed.size(); ++c) {
        // The chosen class is tested first, so it gets 12 whether or not the rolls allow it.
        arguments.emplace_back(cls == c ? "12" : allowed[c] ? "4" : "2");
    }
    // Without a class an empty text holds the place, since the template's arguments are
    // positional.
    arguments.push_back(cls.has_value() ? createSkillText(text, kVornCreateClassSkills.at(*cls)) : std::string());
    arguments.push_back(createSkillText(text, kVornCreateRaceSkills[race]));
    const std::string className = cls.has_value() ? vornDosEntry(text, "CLASS_NAMES", *cls) : std::string();
    arguments.push_back(vornDialogFormat(text.scalar("CREATE_CLASS"), {className}));
    return vornDialogFormat(text.scalar("CREATE_DETAILS"), arguments);
}

}  // namespace kestrin
