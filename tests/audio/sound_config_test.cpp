// VORN.CFG: decoding, validation, installer menus and answer application.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "audio/sound_config.h"
#include "support/audio/vorn_cfg.h"

namespace kestrin {
namespace {

using test::VornCfgFixture;

// Returns the message of the std::runtime_error that f throws. Exceptions of other types pass
// through and fail the test.
std::string thrownBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // A text no error uses, so that success can be checked with the same comparison as a failure.
    return "<no exception>";
}

// Reads a word with the low byte first: 0x20, 0x02 gives 0x220. Both offset and offset + 1 must
// lie inside the vector.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t offset) {
    return static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8));
}

TEST(VornAudioConfig, parsesFieldsAndZeroesThosePastTheEnd) {
    const VornAudioConfig full = VornAudioConfig::parse(VornCfgFixture{}.bytes());
    EXPECT_EQ(full, (VornAudioConfig{6, 0x220, 1, 0x388, 7, 1, 1}));
    // Pin the layout to literal bytes, not only to the fixture writer.
    const std::vector<std::uint8_t> literal = {0x0A, 0x00, 0x40, 0x02, 0x04, 0x00, 0x30, 0x03, 0x05, 0x00,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0x01, 0x00, 0,    0,    0x03, 0x00, 0,    0,    0};
    // The values differ from the fixture's, so a swapped field shows. Word by word: 0 holds the
    // digital id 10, 2 its port 0x240, 4 the music id 4, 6 its port 0x330, 8 the IRQ 5, 20 the
    // automatic volume 1 and 24 the DMA 3.
    EXPECT_EQ(VornAudioConfig::parse(literal), (VornAudioConfig{10, 0x240, 4, 0x330, 5, 1, 3}));

    // A field counts when both its bytes are there. At 21 bytes the volume word at 20 has lost its
    // high byte and reads as 0; at 22 it is complete. The DMA word at 24 likewise needs 26 bytes.
    const struct {
        std::size_t size;
        VornAudioConfig expected;
    } cases[] = {
        {6, {6, 0x220, 1, 0, 0, 0, 0}},       {8, {6, 0x220, 1, 0x388, 0, 0, 0}},
        {21, {6, 0x220, 1, 0x388, 7, 0, 0}},  {22, {6, 0x220, 1, 0x388, 7, 1, 0}},
        {26, {6, 0x220, 1, 0x388, 7, 1, 1}},
    };
    for (const auto& c : cases) {
        VornCfgFixture f;
        f.size = c.size;
        EXPECT_EQ(VornAudioConfig::parse(f.bytes()), c.expected) << c.size;
    }
    VornCfgFixture shortImage;
    // The first three words, six bytes, are required: one byte less cuts into the music id, and
    // that is an error instead of a zero.
    shortImage.size = 5;
    EXPECT_EQ(thrownBy([&] { VornAudioConfig::parse(shortImage.bytes()); }), "Truncated WORLD/VORN.CFG");
    EXPECT_EQ(thrownBy([] { VornAudioConfig::parse({}); }), "Truncated WORLD/VORN.CFG");
}

TEST(VornValidateSetupBase, checksSizeThenDeviceIds) {
    const std::string size = "Malformed VORN.CFG: expected 29 or 30 bytes";
    const std::string id = "Malformed VORN.CFG: unknown device id";
    const auto check = [](const VornCfgFixture& f) { return thrownBy([&] { vornValidateSetupBase(f.bytes()); }); };
    for (std::size_t n : {0u, 5u, 28u, 31u}) {
        VornCfgFixture f;
        f.size = n;
        // Also an unknown id, so the size message proves that the size is checked first.
        f.music = 10;
        EXPECT_EQ(check(f), size) << n;
    }
    for (std::size_t n : {29u, 30u}) {
        VornCfgFixture f;
        f.size = n;
        // The highest ids accepted are 10 for digital and 9 for music; the cases below go one past
        // each.
        f.digital = 10;
        f.music = 9;
        EXPECT_EQ(check(f), "<no exception>") << n;
    }
    VornCfgFixture music;
    music.music = 10;
    EXPECT_EQ(check(music), id);
    VornCfgFixture digital;
    digital.digital = 11;
    EXPECT_EQ(check(digital), id);
    VornCfgFixture high;
    // The low byte alone would be 0, a known id, so a check that ignored the high byte would
    // accept this file.
    high.music = 0x0100;  // the high byte counts
    EXPECT_EQ(check(high), id);
}

TEST(SoundMenus, rowsInInstallerKeyOrder) {
    const auto& speech = vornSpeechMenu();
    const auto& music = vornMusicMenu();
    ASSERT_EQ(speech.size(), 10u);
    ASSERT_EQ(music.size(), 10u);
    // Rows are counted from 0 and the installer key is the row plus one, with key 0 for row 9. Id
    // 6 stands in rows 3 and 9, so an id does not name a single speech row.
    const std::uint32_t speechIds[] = {0, 2, 1, 6, 7, 8, 5, 9, 10, 6};
    const std::uint32_t musicIds[] = {0, 1, 7, 2, 3, 6, 5, 4, 8, 9};
    const std::uint32_t musicPorts[] = {0, 0x388, 0, 0x388, 0x220, 0x388, 0x330, 0x330, 0x330, 0};
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(speech[i].id, speechIds[i]) << i;
        // Speech rows have no fixed port; where one is needed it is asked for through the ports
        // list.
        EXPECT_EQ(speech[i].port, 0u) << i;
        EXPECT_EQ(music[i].id, musicIds[i]) << i;
        EXPECT_EQ(music[i].port, musicPorts[i]) << i;
        // Music rows ask for a port at most, as row 9 does with its eight choices.
        EXPECT_TRUE(music[i].irqs.empty() && music[i].dmas.empty() && !music[i].asksVolume) << i;
    }
    EXPECT_EQ(speech[7].name, "Covox Sound Master 2");
    EXPECT_EQ(speech[7].ports, (std::vector<std::uint32_t>{0x22F, 0x24F, 0x28F, 0x2CF}));
    EXPECT_FALSE(speech[7].asksVolume);
    EXPECT_EQ(speech[4].dmas, (std::vector<std::uint32_t>{0, 1, 3}));
    EXPECT_TRUE(speech[9].dmas.empty());
    EXPECT_TRUE(speech[9].asksVolume);
    EXPECT_EQ(music[9].ports.size(), 8u);
    // Comparing addresses shows that repeated calls return the same object, so references to its
    // rows stay good.
    EXPECT_EQ(&vornSpeechMenu(), &speech);  // built once
}

TEST(VornApplySoundSetup, writesAskedAnswersAndKeepsOtherBytes) {
    const std::vector<std::uint8_t> base = [] {
        // Odd values such as 0x111 and 0x0505 are no real settings, which makes it plain
        // afterwards which words were written and which were kept.
        VornCfgFixture f;
        f.digital = 0;
        f.digitalPort = 0x111;
        f.music = 0;
        f.musicPort = 0x222;
        f.irq = 9;
        f.automaticVolume = 0x0505;
        f.dma = 0x0707;
        return f.bytes();
    }();
    VornSoundAnswers a;
    // Answers are menu rows and not device ids: row 3 is the Sound Blaster, whose id 6 is what
    // gets stored.
    a.speech = 3;
    a.music = 1;
    a.digitalPort = 0x220;
    a.irq = 7;
    a.automaticVolume = 1;
    const std::vector<std::uint8_t> out = vornApplySoundSetup(base, a);
    ASSERT_EQ(out.size(), base.size());
    EXPECT_EQ(u16(out, 0), 6);
    EXPECT_EQ(u16(out, 2), 0x220);
    EXPECT_EQ(u16(out, 4), 1);
    // No music port was answered; 0x388 comes from music row 1 itself.
    EXPECT_EQ(u16(out, 6), 0x388);
    EXPECT_EQ(u16(out, 8), 7);
    EXPECT_EQ(u16(out, 20), 1);
    // The Sound Blaster row asks no DMA question, so the old word survives.
    EXPECT_EQ(u16(out, 24), 0x0707);
    // Samples of the bytes outside the seven words, including the gap at 22 and 23 between volume
    // and DMA.
    for (std::size_t i : {10u, 15u, 19u, 22u, 23u, 26u, 29u}) EXPECT_EQ(out[i], base[i]) << i;

    VornSoundAnswers none;  // speech None, music None: only the ids change
    const std::vector<std::uint8_t> kept = vornApplySoundSetup(base, none);
    std::vector<std::uint8_t> expected = base;
    expected[0] = expected[1] = expected[4] = expected[5] = 0;
    // The port of 0 in the None rows is not written: 0x111 and 0x222 stay in the file.
    EXPECT_EQ(kept, expected);

    VornSoundAnswers tap;
    // Row 9 has no fixed port but a list to choose from, so here the answer itself must arrive at
    // offset 6.
    tap.music = 9;
    tap.musicPort = 0x340;
    EXPECT_EQ(u16(vornApplySoundSetup(base, tap), 6), 0x340);
}

TEST(VornApplySoundSetup, answerErrors) {
    const std::vector<std::uint8_t> base = VornCfgFixture{}.bytes();
    // A complete, valid set of answers for speech row 3. The cases below each spoil one of them,
    // so the error can have one cause.
    const auto sb = [] {
        VornSoundAnswers a;
        a.speech = 3;
        a.digitalPort = 0x220;
        a.irq = 7;
        a.automaticVolume = 1;
        return a;
    };
    // The same answers for row 4, which asks for a DMA channel as well.
    const auto sbPro = [&] {
        VornSoundAnswers a = sb();
        a.speech = 4;
        a.dma = 1;
        return a;
    };
    const std::string missing = "Missing or invalid installer sound answer: ";
    const std::string unasked = "No installer question for supplied sound answer: ";
    // Every answer error ends with what the chosen row asks. Options are shown as installer keys,
    // so row 3 appears as --speech 4.
    const std::string sbAsks =
        "; Sound Blaster (--speech 4) asks --digital-port 0x210,0x220,0x230,0x240,0x250,0x260 --irq 2,3,5,7,10 "
        "--volume 0,1";
    const std::string sbProAsks =
        "; Sound Blaster Pro (--speech 5) asks --digital-port 0x210,0x220,0x230,0x240,0x250,0x260 "
        "--irq 2,3,5,7,10 --dma 0,1,3 --volume 0,1";
    using Fault = VornSoundAnswerError::Fault;
    // The three faults are an answer left out, a value outside the row's list, and an answer to a
    // question the row does not ask. Numbers in the messages follow the option: ports in
    // hexadecimal, the others in decimal.
    const struct {
        const char* what;
        std::function<VornSoundAnswers()> answers;
        Fault fault;
        const char* option;
        std::string message;
    } cases[] = {
        {"DMA not asked", [&] { auto a = sb(); a.dma = 1; return a; }, Fault::notAsked, "--dma",
         unasked + "--dma 1" + sbAsks},
        {"DMA missing", [&] { auto a = sbPro(); a.dma.reset(); return a; }, Fault::missing, "--dma",
         missing + "--dma is missing" + sbProAsks},
        {"DMA 2", [&] { auto a = sbPro(); a.dma = 2; return a; }, Fault::notOffered, "--dma",
         missing + "--dma 2 is not offered" + sbProAsks},
        {"port not listed", [&] { auto a = sb(); a.digitalPort = 0x22F; return a; }, Fault::notOffered,
         "--digital-port", missing + "--digital-port 0x22f is not offered" + sbAsks},
        {"IRQ missing", [&] { auto a = sb(); a.irq.reset(); return a; }, Fault::missing, "--irq",
         missing + "--irq is missing" + sbAsks},
        {"IRQ 4", [&] { auto a = sb(); a.irq = 4; return a; }, Fault::notOffered, "--irq",
         missing + "--irq 4 is not offered" + sbAsks},
        {"volume 2", [&] { auto a = sb(); a.automaticVolume = 2; return a; }, Fault::notOffered, "--volume",
         missing + "--volume 2 is not offered" + sbAsks},
        {"volume missing", [&] { auto a = sb(); a.automaticVolume.reset(); return a; }, Fault::missing, "--volume",
         missing + "--volume is missing" + sbAsks},
        {"volume not asked", [] { VornSoundAnswers a; a.automaticVolume = 0; return a; }, Fault::notAsked,
         "--volume", unasked + "--volume 0; None (--speech 1) asks nothing"},
        {"TAP-10 port missing", [] { VornSoundAnswers a; a.music = 9; return a; }, Fault::missing, "--music-port",
         missing + "--music-port is missing; Rorazi TAP-10 (--music 0) asks --music-port "
                   "0x220,0x230,0x240,0x250,0x320,0x330,0x340,0x350"},
        {"fixed music port answered", [] { VornSoundAnswers a; a.music = 7; a.musicPort = 0x330; return a; },
         Fault::notAsked, "--music-port", unasked + "--music-port 0x330; Rorazi LAPC-1 / MT-32 (--music 8) asks nothing"},
        // Questions go in order: the digital port before the IRQ.
        {"order", [] { VornSoundAnswers a; a.digitalPort = 0x220; a.irq = 3; return a; }, Fault::notAsked,
         "--digital-port", unasked + "--digital-port 0x220; None (--speech 1) asks nothing"},
    };
    // Checks the fault and option as well as the text, because callers can read them from the
    // exception without parsing the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            vornApplySoundSetup(base, c.answers());
            // Reached when the bad answers were accepted; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const VornSoundAnswerError& e) {
            EXPECT_EQ(e.fault(), c.fault);
            EXPECT_EQ(e.option(), c.option);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Row 10 is one past the ten rows. The conditional below yields the member itself, so the
    // assignment goes to either the music or the speech answer.
    for (const bool music : {false, true}) {
        VornSoundAnswers a;
        (music ? a.music : a.speech) = 10;
        EXPECT_EQ(thrownBy([&] { vornApplySoundSetup(base, a); }), "Sound setup requires installer keys 1..9 or 0");
    }
    VornCfgFixture bad;
    // The answers are valid here, so the error must come from checking the base file.
    bad.size = 28;
    EXPECT_EQ(thrownBy([&] { vornApplySoundSetup(bad.bytes(), sb()); }),
              "Malformed VORN.CFG: expected 29 or 30 bytes");
}

TEST(SoundLabels, captionsAndStatus) {
    // An id without a menu row gets a caption with its number instead of an error.
    EXPECT_EQ(vornSoundCaption(11, false), "Unknown (11)");
    // The flag picks the music menu, and the same number means something else in each: 4 is the
    // MT-32 as music but has no speech row.
    EXPECT_EQ(vornSoundCaption(4, true), "Rorazi LAPC-1 / MT-32");
    EXPECT_EQ(vornSoundCaption(6, false), "Sound Blaster");  // the first row with id 6
    EXPECT_EQ(vornSoundCaption(0, true), "None");
    // Music 4 is the MT-32, which nothing here synthesises.
    const char* musicStatus[] = {"silent", "played", "played", "played", "silent", "silent",
                                 "played", "silent", "silent", "silent", "played", "played", "played"};
    const char* speechStatus[] = {"silent", "silent", "silent", "played", "played", "silent", "played",
                                  "played", "silent", "silent", "played", "played", "played"};
    // Runs past the known ids on purpose. Those with no menu row read as "played": speech 3, 4, 11
    // and 12, and music 10 to 12.
    for (std::uint16_t id = 0; id <= 12; ++id) {
        VornAudioConfig c;
        // Both fields get the same id, so a status taken from the wrong field would go unseen
        // here, but one taken from the wrong table shows wherever the two lists differ, as at id
        // 1.
        c.music = id;
        c.digital = id;
        EXPECT_EQ(vornSoundStatus(c, true), musicStatus[id]) << id;
        EXPECT_EQ(vornSoundStatus(c, false), speechStatus[id]) << id;
    }
}

}  // namespace
}  // namespace kestrin
