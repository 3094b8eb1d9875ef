// Songs for rendering through the music source: a busy stereo FM song that
// keeps six voices sounding with slides and re-triggered notes, looping for
// ever, and the driver image with an effect program to start on top of it.
#pragma once

#include "support/audio/driver_images.h"
#include "support/audio/song_assembler.h"

namespace kestrin::test {

// Effect 2 of `busyStereoDriver` plays a sliding note on channel 8.
inline constexpr unsigned kBusyEffect = 2;

VerovaImage busyStereoDriver();
SongAssembler busyStereoSong();

}  // namespace kestrin::test
