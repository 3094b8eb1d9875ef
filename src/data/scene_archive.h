// Where a scene resource, sprite, song or sample is looked up: the value that
// cutscene scripts and dialog screens hand to the resource bridge. Values 5 to
// 8 let a loose program resource of the requested name take the place of the
// archive member.
#pragma once

#include <cstdint>

namespace kestrin {

enum class VornSceneArchive : std::uint32_t {
    Vorn = 0,                  // vorn.cc, then intro.cc
    VornDirect = 1,            // vorn.cc, then intro.cc; whole-resource reads take vorn.cc directly
    Umbr = 2,                  // umbr.cc, then intro.cc
    UmbrOnly = 3,              // umbr.cc
    Intro = 4,                 // intro.cc
    ProgramVorn = 5,           // loose resource, else vorn.cc
    ProgramVornAlternate = 6,  // behaves as ProgramVorn
    ProgramIntro = 7,          // loose resource, else intro.cc
    ProgramUmbr = 8,           // loose resource, else umbr.cc
};

}  // namespace kestrin
