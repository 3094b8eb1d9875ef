// The busy stereo song and its driver image.
#include "support/audio/fm_songs.h"

namespace kestrin::test {

// Supplies a looping stereo song and a driver whose effect can be started over it. The song
// strikes channels 0 to 5 and slides channel 7, while the effect program uses channel 8, so the
// two do not compete for a channel.
VerovaImage busyStereoDriver() {
    VerovaImage image;
    image.effects[kBusyEffect] =
        SongAssembler().instrument(0, Instrument{}.stereoPart()).patch(8, 0).effectNoteOn(8, 0x83).slideOn(8, 40, 3)
            .delay(30).keyOff(8).end().bytes();
    return image;
}

SongAssembler busyStereoSong() {
    SongAssembler song;
    Instrument bright;
    Instrument soft;
    soft.carrier0 = {0x01, 0x0A, 0xA4, 0x37, 0x00};
    soft.carrier1 = {0x02, 0x0C, 0x93, 0x48, 0x01};
    soft.feedback0 = 0x0C;
    song.instrument(0, bright).instrument(1, soft);
    for (std::uint8_t ch = 0; ch < 6; ++ch) {
        // Even channels take the bright instrument and odd ones the soft.
        song.patch(ch, ch % 2);
    }
    for (std::uint8_t bar = 0; bar < 4; ++bar) {
        for (std::uint8_t ch = 0; ch < 6; ++ch) {
            // The remainder keeps notes within 0x60 to 0x77: channel 5 in bar 0 gives 25 % 24 = 1,
            // so 0x61.
            song.noteOn(ch, static_cast<std::uint8_t>(0x60 + ((ch * 5 + bar * 3) % 24)));
        }
        song.slideOn(7, 8, static_cast<std::int16_t>(bar + 1)).delay(5);
        for (std::uint8_t ch = 0; ch < 6; ch += 2) {
            song.pitch(ch, static_cast<std::uint8_t>(0x62 + bar));
        }
        song.delay(3);
        for (std::uint8_t ch = 0; ch < 6; ++ch) {
            song.noteOff(ch);
        }
        // A bar's delays add up to 5 + 3 + 1 = 9, so one pass of four bars takes 36.
        song.delay(1);
    }
    return song.end(15);  // back to the start: the song never ends
}

}  // namespace kestrin::test
