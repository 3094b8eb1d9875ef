// The audio engine's facade type. The program state and the screens hold the
// one engine of a run by shared pointer; the engine itself is built for an
// installation by the title loop.
#pragma once

namespace kestrin {

class VornAudio;

}  // namespace kestrin
