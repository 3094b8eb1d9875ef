// Fixture writer for the synthetic DOS executable of the cutscene data.
#include "support/front/cutscene_exe.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "support/audio/vorn_cfg.h"
#include "support/data/crc_forge.h"

namespace kestrin::test {

namespace {

// Builds synthetic DOS executables whose cutscene tables and strings sit at fixed file offsets,
// and writes them to disk as a small game folder. The constructors fill the tables with
// recognisable, mostly computed values. `build` then lays them into an image of filler bytes,
// where a field that leaves the image or overlaps another throws. Patches come after the fields
// and may overwrite them, and the CRC step comes last because it has to cover the final bytes.
// `writeCutsceneInstallation` stores such an image beside a configuration file and returns the
// paths that describe the folder.
constexpr std::size_t kCodeBase = 0x8970;
// Follows from two other values: the header of 0x2E3 paragraphs takes 0x2E30 bytes, and segment
// 0x1AA5 starts 0x1AA50 bytes into the load image, which together give 0x1D880. Change one of the
// three and the far pointers no longer lead to their strings.
constexpr std::size_t kDataBase = 0x1D880;  // file offset of data-segment offset 0
constexpr std::uint16_t kDataSegment = 0x1AA5;
// Subtracted from each cue's event before it is stored, so 0xCFF3 goes into the image as 0x2733.
constexpr std::uint16_t kEventBias = 0xA8C0;

// `format` must take exactly one integer argument. A result longer than 31 characters is cut to
// fit the buffer.
std::string numbered(const char* format, unsigned n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

// `count` names "<prefix><x...><nnn><suffix>" that, with their NULs, fill
// `bytes` exactly: the spare bytes become extra 'x' letters spread evenly.
std::vector<std::string> fillingNames(std::size_t count, const std::string& prefix,
                                      const std::string& suffix, std::size_t bytes) {
    // The length of a name without extra letters: prefix, three digits, suffix and NUL. The three
    // digits hold for up to 1000 names.
    const std::size_t base = prefix.size() + 3 + suffix.size() + 1;
    if (count * base > bytes) throw std::logic_error("fixture names do not fit");
    const std::size_t extra = bytes - count * base;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        // The remainder goes to the first names, one letter each. For 80 names "u...int" in 865
        // bytes, the base is 9 and 145 bytes are spare, so the first 65 names get two letters and
        // the other 15 get one: 65 * 11 + 15 * 10 = 865.
        const std::size_t letters = extra / count + (i < extra % count ? 1 : 0);
        names.push_back(prefix + std::string(letters, 'x') + numbered("%03u", unsigned(i)) + suffix);
    }
    return names;
}

// The image under construction; every field marks its bytes so that two
// fields laid over each other fail loudly instead of corrupting each other.
class Layout {
public:
    // Bytes that no field claims keep the value 0xCC, so a read from a wrong offset tends to show
    // up as 0xCC instead of a plausible zero.
    Layout() : image_(CutsceneExe::kSize, 0xCC), used_(CutsceneExe::kSize, false) {}

    // The other writers of this class all go through here, so the bounds and overlap checks hold
    // for each byte they lay. `what` only serves the error message.
    void put(std::size_t at, std::uint8_t value, const char* what) {
        if (at >= image_.size()) throw std::logic_error(std::string("fixture field outside: ") + what);
        if (used_[at]) throw std::logic_error(std::string("fixture fields overlap at: ") + what);
        used_[at] = true;
        image_[at] = value;
    }
    // Low byte first, as the x86 reads a word.
    void word(std::size_t at, std::uint16_t value, const char* what) {
        put(at, std::uint8_t(value & 0xFF), what);
        put(at + 1, std::uint8_t(value >> 8), what);
    }
    // The text and its NUL, which must lie before `end`.
    void text(std::size_t at, const std::string& value, std::size_t end, const char* what) {
        // `end` is exclusive: the NUL may take the byte at `end` - 1 but not `end` itself.
        if (at + value.size() + 1 > end) {
            throw std::logic_error(std::string("fixture string too long: ") + what);
        }
        for (std::size_t i = 0; i < value.size(); ++i) put(at + i, std::uint8_t(value[i]), what);
        put(at + value.size(), 0, what);
    }
    // Strings one after another from `at`, each reached by a data-segment far
    // pointer written at `pointers`.
    void pointedTexts(std::size_t pointers, std::size_t at, std::size_t end,
                      const std::string* values, std::size_t count, const char* what) {
        for (std::size_t i = 0; i < count; ++i) {
            // A far pointer is the offset word followed by the segment word. The first speech name
            // lies at 0x1F5BD, so its pointer holds 0x1D3D and then 0x1AA5.
            word(pointers + 4 * i, std::uint16_t(at - kDataBase), what);
            word(pointers + 4 * i + 2, kDataSegment, what);
            text(at, values[i], end, what);
            // The next string starts right behind this NUL, so lengthening one string moves the
            // later ones and their pointers along with it.
            at += values[i].size() + 1;
        }
    }

    // Hands out the bytes without the overlap marks. `build` uses it once the fields are laid, for
    // patches and the checksum.
    std::vector<std::uint8_t>& image() { return image_; }

private:
    std::vector<std::uint8_t> image_;
    std::vector<bool> used_;
};

}  // namespace

// Sets defaults that tell a wrong index apart from a right one: names carry their number, and many
// tables rise by a fixed step per row and column.
CutsceneExe::CutsceneExe() {
    for (std::size_t i = 0; i < hollinNames.size(); ++i) hollinNames[i] = numbered("hn%02u", unsigned(i));
    for (std::size_t i = 0; i < speechNames.size(); ++i) {
        speechNames[i] = numbered("sp%02u.voc", unsigned(i));
        speechTalkRows[i] = std::uint8_t(i % 8);
    }
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < 31; ++k) {
            talkFrames[r][k] = std::uint8_t((r + k) % 5);
            // Runs from 3 to 250 without a repeat across the 8 by 31 table, so a delay identifies
            // its row and column.
            talkDelays[r][k] = std::uint16_t(3 + r * 31 + k);
        }
    }
    for (std::size_t k = 0; k < 16; ++k) {
        pairFirst[k] = std::uint8_t(100 + k);
        pairSecond[k] = std::uint8_t(150 + k);
        pairCommon[k] = std::uint8_t(60 + k);
    }

    // Names 0..82 fill [0x1FEB8, 0x2023D) exactly around the three fixed patterns.
    const std::vector<std::string> generic =
        fillingNames(80, "u", ".int", 0x2023D - 0x1FEB8 - (13 + 11 + 12));
    // `g` advances only when a generic name is taken. The 83 slots less the three patterns use up
    // exactly the 80 names made above, and the patterns with their NULs account for the 13 + 11 +
    // 12 bytes held back there.
    for (std::size_t i = 0, g = 0; i < 83; ++i) {
        if (i == 63) umbraneNames[i] = "bird%02d.int";
        else if (i == 64) umbraneNames[i] = "drop%d.int";
        else if (i == 82) umbraneNames[i] = "wfire%u.int";
        else umbraneNames[i] = generic[g++];
    }
    umbraneNames[83] = "song1.mus";
    umbraneNames[84] = "song2.mus";
    umbraneNames[85] = "ball.spr";
    umbraneNames[86] = "orb.spr";
    for (std::size_t r = 0; r < 3; ++r) {
        // Values run from -10 to 25, so both signs are present and a reader that treats the words
        // as unsigned gets the first ten wrong.
        for (std::size_t k = 0; k < 12; ++k) orbTitle[r][k] = std::int16_t(int(r * 12 + k) - 10);
        for (std::size_t k = 0; k < 15; ++k) pyramidZoom[r][k] = std::uint16_t(1000 + r * 15 + k);
    }
    for (std::size_t k = 0; k < 10; ++k) {
        roomFirst[k] = std::uint16_t(10 + k);
        roomSecond[k] = std::uint16_t(20 + k);
    }
    // Stays below ten, the length of the two room tables filled just above.
    for (std::size_t k = 0; k < roomFrames.size(); ++k) roomFrames[k] = std::uint16_t(k % 10);
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < 32; ++k) {
            // Row 1 repeats 0..3, while the other rows take their values from one rising sequence
            // that starts at -100.
            ballPath[r][k] = r == 1 ? std::int16_t(k % 4) : std::int16_t(int(r * 32 + k) - 100);
        }
    }
    birdCues = {{{0, 0xCFF3}, {12, 0xD001}, {24, 0xD00B}, {36, 0xD013}, {48, 0xD01A}, {60, 0xD021},
                 {80, 0xCFF3}}};
    logoTailCues = {{{0, 0xABB7}, {8, 0xABBB}, {16, 0xABBF}, {24, 0xABC3}, {32, 0xABD2}, {41, 0xABB7}}};
    logoCues = {{{0, 0xAB35}, {18, 0xAB3D}, {36, 0xAB2E}, {54, 0xAB35}}};

    for (std::size_t i = 0; i < endingNames.size(); ++i) endingNames[i] = numbered("en%02u", unsigned(i));
    kingVoices = {"king1.voc", "king2.voc", "king3.voc"};
    destructionSteps = {1, 4, 8, 16, 24, 32};
    for (std::size_t k = 0; k < 13; ++k) {
        throneA[k] = std::int16_t(int(k) * 10 - 60);
        throneB[k] = std::int16_t(-int(k));
        throneC[k] = std::int16_t(300 + k);
    }
    for (std::size_t k = 0; k < 9; ++k) {
        pathA[k] = std::int16_t(-3 * int(k));
        pathB[k] = std::int16_t(7 * k);
    }
    for (std::size_t k = 0; k < 8; ++k) {
        paradeA[k] = std::int8_t(int(k) - 4);
        paradeB[k] = std::int8_t(-5 * int(k));
    }
    storm = {{{3, 33}, {10, 34}, {17, 33}, {25, 34}, {41, 33}}};
    for (std::size_t g = 0; g < 4; ++g) {
        // The first track has one entry more than the others. `build` repeats these lengths, so
        // the two places must agree.
        const std::size_t used = g == 0 ? 16 : 15;
        // Stops two entries short of the track's length, leaving those at their initial value.
        // `build` turns a zero entry into the track's end mark.
        for (std::size_t i = 0; i + 2 < used; ++i) effectTracks[g][i] = i % 2 ? 34 : 33;
    }
    for (std::size_t k = 0; k < actorSlots.size(); ++k) actorSlots[k] = std::uint8_t((k * 7 + 3) % 90);
    for (std::size_t s = 0; s < 90; ++s) {
        // Since 11 and 90 share no factor, each sprite number 0..89 appears exactly once, and in a
        // different order from the slots.
        actorSprites[s] = std::uint8_t((s * 11) % 90);
        actorSamples[s] = numbered("s%02u", unsigned(s));
    }

    // The names the second-side ending asks for, the caption resource at 60
    // and two names of our own filling the list's 1,256 bytes exactly.
    umbraneEndingNames = {
        "dngon3.m", "box.vga", "endgame.pal", "scene1.raw", "scene2-b.raw", "face.end", "come2.voc",
        "mainback.raw", "sc03a.end", "sc03b.end", "door.voc", "sc03c.end", "scene4.raw", "scene4-1.raw",
        "disk.end", "whoosh.voc", "thud.voc", "sc050001.raw", "diska.end", "diskb.end", "diskc.end",
        "diskd.end", "diske.end", "click.voc", "explosio.voc", "alien2.voc", "sc06a.end", "sc06b.end",
        "sc070001.raw", "sc07a.end", "sc07b.end", "sc07c.end", "sc07d.end", "sc07e.end", "sc07f.end",
        "sc07g.end", "sc07h.end", "windstor.voc", "rarod2.voc", "sc08.end", "yes1.voc", "sc090001.raw",
        "sc09.end", "nowre1.voc", "sc10.end", "nordo2.voc", "dngon2.m", "blank.raw", "sc11.end", "airmon.voc",
        "scene12.raw", "sc13.end", "ready2.voc", "sc14.end", "fight2.voc", "sc15.end", "disint.voc",
        "sc170001.raw", "fail1.voc", "sc16.end", "special.bin", "sc17xa.end", "sc17xb.end", "thud1.voc",
        "sc180001.raw", "sc18a.end", "sc18b.end", "sc18c.end", "sc18d.end", "gascompr.voc", "sc190001.raw",
        "sc19.end", "sf17.m", "sc20.end", "cast.voc", "sc21.end", "laff1.voc", "sc230001.raw", "sc22.end",
        "sc23a.end", "sc23b.end", "padspell.voc", "sc24a.end", "sc24b.end", "sc250001.raw", "admit2.voc",
        "sc25a.end", "sc25b.end", "sc260001.raw", "ido2.voc", "sc26a.end", "sc26b.end", "sc26c.end",
        "sc26d.end", "sc270001.raw", "what3.voc", "sc27.end", "dungeon2.m", "sca28.end", "scb28.end",
        "scc28.end", "scd28.end", "sce28.end", "scf28.end", "scg28.end", "sch28.end", "sci28.end", "scj28.end",
        "sck28.end", "rumble.voc", "sc290001.raw", "sc29a.end", "sc29b.end", "sc29c.end", "sc29d.end",
        "sc29e.end", "sc29f.end", "crash.voc", "outday3.m", "uepad1.x", "uepad.x",
    };

    // The fixed entries below, the names the world ending asks for in the
    // free slots, and names of our own in the last free slots.
    worldNames.assign(106, std::string());
    // An empty string marks a free slot for the loop at the end of the constructor, so the fixed
    // entries must be set before it runs.
    worldNames[0] = "%s rises";
    worldNames[1] = "%s falls";
    // The literal is split because "c" is a hex digit: written in one piece, "\x03c" would be read
    // as a single escape.
    worldNames[2] = "\x03" "c%s waits";
    worldNames[3] = "%s ends";
    worldNames[8] = "\x03" "cThe World";
    for (std::size_t i : {21, 22, 51, 53, 55, 57, 61, 104}) worldNames[i] = numbered("World text %u", unsigned(i));
    worldNames[24] = "cd1%c1.eg2";
    worldNames[27] = "cd2%c1.eg2";
    worldNames[28] = "cd2%c2.eg2";
    worldNames[29] = "cd2end.eg2";
    worldNames[34] = "cd3%c%d.eg2";
    worldNames[103] = "white.pal";
    const std::vector<std::string> used = {
        "outday3.m", "skymain.raw", "twrsky1.raw", "skymain.pal", "sc02.eg2", "tower1.eg2", "tower2.eg2",
        "sc3a.eg2", "sc3b1.eg2", "sc3b2.eg2", "nwblksmt.m", "whoosh.voc", "cd10001.pal", "cd10001.raw",
        "cd2orig.pal", "cd2orig.raw", "cd3i2.eg2", "cd30001.pal", "cd30001.raw", "foura.raw", "sc06.eg2",
        "sc14.eg2", "sc13.eg2", "sc17.eg2", "cube.eg2", "hands.eg2", "sc20a.eg2", "sc20b.eg2", "sc20c.eg2",
        "sc20d.eg2", "sc22a.eg2", "sc22b.eg2", "sc10.eg2", "staff.eg2", "eg140001.raw", "eg100001.raw",
        "cast.voc", "tablmain.raw", "click.voc", "padspell.voc", "elect.voc", "explosio.voc", "sc23a.eg2",
        "sc23b.eg2", "sc23c.eg2", "sc23d.eg2", "sc23e.eg2", "sc23f.eg2", "sc23g.eg2", "sc23h.eg2", "sc24.eg2",
        "eg23prt2.raw", "gascompr.voc", "photon.voc", "sc25.eg2", "sc261a.eg2", "sc261b.eg2", "sc262.eg2",
        "sc263.eg2", "sc264.eg2", "sc27.eg2", "eg250001.raw", "eg250001.pal", "comet.voc", "blank.raw",
        "eg270001.raw", "sc28a.eg2", "sc28b1.eg2", "sc28c.eg2", "sc28d.eg2", "sc28e.eg2", "sc28f.eg2",
        "sc28g.eg2", "sc28h.eg2", "sc28i.eg2", "sc28j.eg2", "sc28k.eg2", "sc28l.eg2", "sc28m.eg2", "sc28n.eg2",
        "sc30.eg2", "eg280001.raw", "rumble.voc",
    };
    std::size_t next = 0;
    unsigned spare = 0;
    for (std::string& name : worldNames) {
        if (!name.empty()) continue;
        // Free slots are filled in rising order, so slot 4 gets "outday3.m" and slot 5
        // "skymain.raw". The 19 fixed entries leave 87 slots free; the list covers 83 of them, and
        // slots 100, 101, 102 and 105 get the spare names.
        name = next < used.size() ? used[next++] : numbered("spare%u.eg2", spare++);
    }
}

// Makes one 40-byte entry of the actor table, with a far pointer to the sample name in bytes 4 to
// 7. `slot` must be below 90.
std::array<std::uint8_t, 40> CutsceneExe::actorRecord(std::size_t slot) const {
    std::array<std::uint8_t, 40> record{};
    // Gives the bytes not set below a value that depends on slot and position, wrapping at 256, so
    // that a reader using a wrong field or stride is noticed.
    for (std::size_t b = 0; b < record.size(); ++b) record[b] = std::uint8_t(slot * 3 + b);
    record[0] = std::uint8_t(slot);
    record[1] = actorSprites[slot];
    // Sample names lie one after another from 0x1E75E, right after the table.
    std::size_t at = 0x1E75E;
    // Repeats the walk that `build` makes when it lays the sample names, so the two must keep the
    // same start and order. With the default three-letter names, slot 2 points at 0x1E75E + 2 * 4
    // = 0x1E766, stored as offset 0x0EE6.
    for (std::size_t s = 0; s < slot; ++s) at += actorSamples[s].size() + 1;
    const std::uint16_t offset = std::uint16_t(at - kDataBase);
    record[4] = std::uint8_t(offset & 0xFF);
    record[5] = std::uint8_t(offset >> 8);
    record[6] = std::uint8_t(kDataSegment & 0xFF);
    record[7] = std::uint8_t(kDataSegment >> 8);
    return record;
}

// Reads the fields without changing them, so a call can be repeated. The order of the fixed fields
// doesn't matter as they may not overlap, but patches must follow them and the checksum must
// follow the patches.
std::vector<std::uint8_t> CutsceneExe::build() const {
    Layout out;
    out.put(0, 'M', "MZ");
    out.put(1, 'Z', "MZ");
    // The header size in units of 16 bytes, which DOS takes as the start of the load image.
    // `kDataBase` relies on this value.
    out.word(8, 0x2E3, "header paragraphs");

    // First-side intro.
    static constexpr std::array<std::size_t, 26> kHollin{
        0x1F645, 0x1F656, 0x1F677, 0x1F682, 0x1F68E, 0x1F697, 0x1F6A1, 0x1F6AA, 0x1F6B7,
        0x1F6BF, 0x1F6C7, 0x1F6D1, 0x1F6DC, 0x1F6E5, 0x1F6EE, 0x1F6FB, 0x1F708, 0x1F712,
        0x1F71C, 0x1F726, 0x1F730, 0x1F73A, 0x1F745, 0x1F74F, 0x1F7B3, 0x1F7BF};
    for (std::size_t i = 0; i < kHollin.size(); ++i) {
        // The limit of 32 bytes is looser than many gaps between neighbours, some of which are
        // only 8 bytes. There the overlap check is what stops a name that is too long.
        out.text(kHollin[i], hollinNames[i], kHollin[i] + 32, "hollinNames");
    }
    out.pointedTexts(0x1F540, 0x1F5BD, 0x1F645, speechNames.data(), speechNames.size(), "speechNames");
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < 31; ++k) {
            // Both tables are stored row by row with 31 columns, the frames as bytes and the
            // delays as words, hence the factor 2 in the second offset.
            out.put(0x1F448 + r * 31 + k, talkFrames[r][k], "talkFrames");
            out.word(0x1F258 + 2 * (r * 31 + k), talkDelays[r][k], "talkDelays");
        }
    }
    for (std::size_t i = 0; i < 14; ++i) out.put(0x1F578 + i, speechTalkRows[i], "speechTalkRows");
    for (std::size_t k = 0; k < 16; ++k) {
        out.put(0x1F586 + k, pairFirst[k], "pairFirst");
        out.put(0x1F596 + k, pairSecond[k], "pairSecond");
        out.put(0x1F5A6 + k, pairCommon[k], "pairCommon");
    }
    out.text(0x1F759, hollinText, 0x1F7B3, "hollinText");
    out.text(0x20F60, captionFormat, 0x20FA0, "captionFormat");
    out.text(0x1F003, handFormat, 0x1F010, "handFormat");
    out.text(0x1F010, marbleFormat, 0x1F020, "marbleFormat");

    // Second-side intro.
    std::size_t at = 0x1FEB8;
    for (std::size_t i = 0; i < 83; ++i) {
        // No pointers lead to these names, so each position follows from the lengths of the names
        // before it. A shorter name shifts the rest down, and a longer one soon runs into the
        // limit because the defaults fill the range to the last byte.
        out.text(at, umbraneNames[i], 0x2023D, "umbraneNames");
        at += umbraneNames[i].size() + 1;
    }
    // The last four names sit outside the packed list, each at an address of its own.
    out.text(0x1EF83, umbraneNames[83], 0x1EFA0, "umbraneNames[83]");
    out.text(0x1EF78, umbraneNames[84], 0x1EF83, "umbraneNames[84]");
    out.text(0x1F217, umbraneNames[85], 0x1F230, "umbraneNames[85]");
    out.text(0x1F202, umbraneNames[86], 0x1F217, "umbraneNames[86]");
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t k = 0; k < 12; ++k) {
            out.word(0x1FB60 + 2 * (r * 12 + k), std::uint16_t(orbTitle[r][k]), "orbTitle");
        }
        for (std::size_t k = 0; k < 15; ++k) {
            out.word(0x1FBA8 + 2 * (r * 15 + k), pyramidZoom[r][k], "pyramidZoom");
        }
    }
    for (std::size_t k = 0; k < 10; ++k) {
        out.word(0x1FC02 + 2 * k, roomFirst[k], "roomFirst");
        out.word(0x1FC16 + 2 * k, roomSecond[k], "roomSecond");
    }
    for (std::size_t k = 0; k < 36; ++k) out.word(0x1FC2A + 2 * k, roomFrames[k], "roomFrames");
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < 32; ++k) {
            out.word(0x1FCB6 + 2 * (r * 32 + k), std::uint16_t(ballPath[r][k]), "ballPath");
        }
    }
    // A cue table is stored as two parallel arrays of words, first the steps and then the biased
    // events.
    const auto cues = [&](const Cue* table, std::size_t count, std::size_t steps, std::size_t events) {
        for (std::size_t i = 0; i < count; ++i) {
            out.word(steps + 2 * i, table[i].step, "cue step");
            out.word(events + 2 * i, std::uint16_t(table[i].event - kEventBias), "cue event");
        }
    };
    // The six arrays lie back to back: seven bird steps take 14 bytes from 0xD60A to 0xD618, where
    // their events begin. A table with another number of cues would need new offsets throughout.
    cues(birdCues.data(), birdCues.size(), 0xD60A, 0xD618);
    cues(logoTailCues.data(), logoTailCues.size(), 0xD626, 0xD632);
    cues(logoCues.data(), logoCues.size(), 0xD63E, 0xD646);

    // First-side ending.
    static constexpr std::array<std::size_t, 27> kEnding{
        0x1F8D1, 0x1F8E9, 0x1F8F3, 0x1F93B, 0x1F92E, 0x1F924, 0x1F943, 0x1F94D, 0x1F957,
        0x1F964, 0x1F96E, 0x1F97A, 0x1F984, 0x1F990, 0x1F999, 0x1F9A2, 0x1F9AD, 0x1F9B8,
        0x1F9C3, 0x1F9CD, 0x1F9DA, 0x1F9E7, 0x1F9F1, 0x1F9FD, 0x1FA09, 0x1FA11, 0x1FA1C};
    for (std::size_t i = 0; i < kEnding.size(); ++i) {
        // The offsets follow the order of `endingNames`, not of addresses: entries 3 to 5 run
        // backwards. Sorting the list would assign names to the wrong places.
        out.text(kEnding[i], endingNames[i], kEnding[i] + 24, "endingNames");
    }
    const std::pair<std::size_t, const std::string*> patterns[] = {
        {0x1F8DA, &castlePattern}, {0x1F8FC, &pyramidPattern}, {0x1F909, &spritePattern},
        {0x1F916, &trioPattern},   {0x1FA51, &stagePattern},   {0x1FA38, &actorPatternA},
        {0x1FA41, &actorPatternB}, {0x1FA4A, &samplePattern}};
    // These strings share the address range of the ending names and partly fill the gaps between
    // them, so a long pattern can collide with a neighbour before it reaches its 24 bytes.
    for (const auto& [offset, text] : patterns) out.text(offset, *text, offset + 24, "pattern");
    // The three default names take 30 bytes, exactly the room from 0x1F896 to 0x1F8B4, so one that
    // grows needs another to shrink.
    out.pointedTexts(0x1F88A, 0x1F896, 0x1F8B4, kingVoices.data(), kingVoices.size(), "kingVoices");
    for (std::size_t i = 0; i < 6; ++i) out.put(0x1F812 + i, destructionSteps[i], "destructionSteps");
    for (std::size_t j = 0; j < 3; ++j) out.word(0x13E32 + 2 * j, randomSeed[j], "randomSeed");
    for (std::size_t k = 0; k < 13; ++k) {
        // Negative values are stored in two's complement by the cast: -60 becomes 0xFFC4.
        out.word(0x1F818 + 2 * k, std::uint16_t(throneA[k]), "throneA");
        out.word(0x1F832 + 2 * k, std::uint16_t(throneB[k]), "throneB");
        out.word(0x1F84C + 2 * k, std::uint16_t(throneC[k]), "throneC");
    }
    for (std::size_t k = 0; k < 9; ++k) {
        out.word(0x1F866 + 2 * k, std::uint16_t(pathA[k]), "pathA");
        out.word(0x1F878 + 2 * k, std::uint16_t(pathB[k]), "pathB");
    }
    for (std::size_t k = 0; k < 8; ++k) {
        // Signed single bytes, so -4 is stored as 0xFC.
        out.put(0x1D91C + k, std::uint8_t(paradeA[k]), "paradeA");
        out.put(0x1D924 + k, std::uint8_t(paradeB[k]), "paradeB");
    }
    out.put(0x1D92C, startState, "startState");
    out.text(0x1FA5B, textA, 0x1FAE3, "textA");
    out.text(0x1FAE3, textB, 0x1FC00, "textB");

    // Sound effects are "push imm8" instructions in the code; each table
    // entry holds the code address of one.
    std::uint16_t address = 0x190;
    // Lays one instruction, opcode 0x6A and its operand, and returns its address relative to
    // `kCodeBase`. Each call moves on by two bytes: the first lands at file offset 0x8970 + 0x190
    // = 0x8B00, the next at 0x8B02.
    const auto push = [&](std::uint8_t effect) {
        out.put(kCodeBase + address, 0x6A, "push");
        out.put(kCodeBase + address + 1, effect, "push");
        const std::uint16_t placed = address;
        address += 2;
        return placed;
    };
    for (std::size_t k = 0; k < storm.size(); ++k) {
        out.word(0xA8BA + 2 * k, storm[k].index, "storm index");
        // The table holds the address of the instruction and not the effect number, so a reader
        // has to follow it into the code to find the effect.
        out.word(0xA8C4 + 2 * k, push(storm[k].effect), "storm address");
    }
    static constexpr std::array<std::size_t, 4> kTracks{0xA89A, 0xA87C, 0xA85E, 0xA840};
    // Written as the address where a track ends. The instructions laid here stay below 0x214 even
    // if no entry is zero, so none of them can share an address with a mark.
    static constexpr std::array<std::uint16_t, 4> kEndMarks{0x3BB, 0x4B2, 0x5B2, 0x6B5};
    for (std::size_t g = 0; g < 4; ++g) {
        // The tracks abut from 0xA840 to 0xA8BA, where the storm indices begin: three of 30 bytes
        // and the first one of 32. These counts therefore can't grow.
        const std::size_t used = g == 0 ? 16 : 15;
        for (std::size_t i = 0; i < used; ++i) {
            const std::uint8_t effect = effectTracks[g][i];
            // A zero entry lays no instruction, so the code addresses of the later effects close
            // up.
            out.word(kTracks[g] + 2 * i, effect == 0 ? kEndMarks[g] : push(effect), "effect track");
        }
    }

    for (std::size_t k = 0; k < actorSlots.size(); ++k) out.put(0x1F7C8 + k, actorSlots[k], "actorSlots");
    at = 0x1E75E;
    for (std::size_t s = 0; s < 90; ++s) {
        const std::array<std::uint8_t, 40> record = actorRecord(s);
        // 90 records of 40 bytes end at 0x1E75E, exactly where the sample names start.
        for (std::size_t b = 0; b < 40; ++b) out.put(0x1D94E + 40 * s + b, record[b], "actor record");
        out.text(at, actorSamples[s], 0x1EF78, "actorSamples");
        // Must advance as `actorRecord` does, or the pointers in the records would miss their
        // names.
        at += actorSamples[s].size() + 1;
    }

    // Second-side ending.
    at = 0x203DA;
    for (const std::string& name : umbraneEndingNames) {
        out.text(at, name, 0x208C2, "umbraneEndingNames");
        at += name.size() + 1;
    }
    // Two far pointers fill the eight bytes up to 0x20246, and their texts start right there.
    out.pointedTexts(0x2023E, 0x20246, 0x203DA, umbraneEndingTexts.data(), 2, "umbraneEndingTexts");
    out.text(0x1EFB6, umbraneEndingLines[0], 0x1EFDB, "umbraneEndingLines");
    out.text(0x1EFDB, umbraneEndingLines[1], 0x1F003, "umbraneEndingLines");

    // World ending.
    at = 0x208C2;
    for (const std::string& name : worldNames) {
        // The limit 0x20F60 is also where `captionFormat` begins, so the list can't grow beyond
        // it.
        out.text(at, name, 0x20F60, "worldNames");
        at += name.size() + 1;
    }

    std::vector<std::uint8_t>& image = out.image();
    for (const Patch& patch : patches) {
        // Comparing the remaining room, instead of adding offset and size, keeps a huge offset
        // from wrapping round and passing the test.
        if (patch.offset > image.size() || image.size() - patch.offset < patch.bytes.size()) {
            throw std::logic_error("fixture patch outside the image");
        }
        // Copies past the overlap check on purpose: a patch may replace bytes that a field has
        // already laid.
        std::copy(patch.bytes.begin(), patch.bytes.end(), image.begin() + std::ptrdiff_t(patch.offset));
    }
    // Nothing may change the image after this step, since a single altered byte would change its
    // CRC.
    if (forceCrc) forceCrc32(image, kCrcFiller, kCrc);
    return image;
}

std::vector<std::uint8_t> cutsceneCfg(std::uint16_t digital, std::uint16_t music, std::size_t size) {
    VornCfgFixture cfg;
    cfg.digital = digital;
    cfg.music = music;
    cfg.size = size;
    return cfg.bytes();
}

// Creates the parent folders when needed and replaces an existing file.
void writeFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open is caught here as well, because the stream keeps its error state through the
    // write.
    if (!out) throw std::runtime_error("cannot write fixture file " + file.string());
}

// Lays out the folder as `WORLD` with three files in it. The result records the root, the UI
// module and the configuration but not the executable, whose name the caller chooses.
GameInstallation writeCutsceneInstallation(const std::filesystem::path& folder,
                                           const std::vector<std::uint8_t>& exe,
                                           const std::vector<std::uint8_t>& cfg,
                                           const std::string& exeName) {
    const std::filesystem::path world = folder / "WORLD";
    const std::string ui = "UI module bytes";
    // A short dummy text stands for the module, so tests can't expect real content from it.
    writeFileBytes(world / "VORN.DAT", std::vector<std::uint8_t>(ui.begin(), ui.end()));
    writeFileBytes(world / exeName, exe);
    writeFileBytes(world / "VORN.CFG", cfg);
    GameInstallation installation;
    installation.root = folder;
    installation.uiModule = ReadOnlyDataFile::plain(world / "VORN.DAT");
    installation.vornCfg = ReadOnlyDataFile::plain(world / "VORN.CFG");
    return installation;
}

}  // namespace kestrin::test

namespace kestrin::test {

// Pairs each text with its own file offset, in an order that doesn't follow the addresses. As
// above, "\x03" is kept apart from a following "c", which would otherwise join the escape.
RussianCutsceneExe::RussianCutsceneExe()
    : texts{{
          {0x1E8C6, "\x82\xa0\xe8\xad\xef stands"},
          {0x1FCCA, "\x03" "c%s \xa2"},
          {0x1F861, "\x03" "c\x87\xa0\xac\xae\xaa"},
          {0x1E84D, "\x03" "l\x8a\xae\xe0\xae\xab\xec"},
          {0x1F038, "\x91\xe7\xa5\xe2 %010lu"},
          {0x1F123, "\x03" "c\x8f\xe0\xae\xe9\xa0\xa9"},
          {0x1F965, "\x03" "c%s."},
          {0x1E926, "\x03" "l%s."},
          {0x1F6B4, "%s \xa2\xae\xe1"},
          {0x1F6C4, "%s \xaf\xa0\xa4"},
          {0x1F6D4, "\x03" "c%s \xa6"},
          {0x1F6E4, "%s \xaa\xae\xad"},
          {0x1F719, "\x03" "c\x8c\xa8\xe0"},
          {0x1E54B, "\x92\xa5\xaa\xe1\xe2 21"},
          {0x217B1, "\x92\xa5\xaa\xe1\xe2 22"},
          {0x1F8E3, "\x92\xa5\xaa\xe1\xe2 51"},
          {0x1F99E, "\x92\xa5\xaa\xe1\xe2 53"},
          {0x1F9D9, "\x92\xa5\xaa\xe1\xe2 55"},
          {0x1FA2C, "\x92\xa5\xaa\xe1\xe2 57"},
          {0x1DE54, "\x92\xa5\xaa\xe1\xe2 61"},
          {0x1DDC6, "\x92\xa5\xaa\xe1\xe2 104"},
      }} {}

// Works like the other `build` but with filler 0x90 and its own overlap marks: header, pointer
// words and texts first, then patches, then the checksum.
std::vector<std::uint8_t> RussianCutsceneExe::build() const {
    std::vector<std::uint8_t> image(kSize, 0x90);
    std::vector<bool> used(kSize, false);
    const auto lay = [&](std::size_t at, const std::vector<std::uint8_t>& bytes) {
        // The last four bytes of the file are kept free of fields because the checksum step below
        // is given that position.
        if (at + bytes.size() > kSize - 4) throw std::logic_error("Russian fixture field out of range");
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (used[at + i]) throw std::logic_error("Russian fixture fields overlap");
            used[at + i] = true;
            image[at + i] = bytes[i];
        }
    };
    // Ten bytes, so that the paragraph count falls at offset 8, low byte first.
    std::vector<std::uint8_t> header{'M', 'Z', 0, 0, 0, 0, 0, 0, std::uint8_t(headerParagraphs),
                                     std::uint8_t(headerParagraphs >> 8)};
    lay(0, header);
    std::vector<std::uint8_t> pointers;
    for (std::uint16_t word : farPointers) {
        pointers.push_back(std::uint8_t(word));
        pointers.push_back(std::uint8_t(word >> 8));
    }
    // With the default texts there is room for eight bytes, or four words, before the text at
    // 0x1F038.
    lay(0x1F030, pointers);
    for (const Text& text : texts) {
        std::vector<std::uint8_t> bytes(text.text.begin(), text.text.end());
        // The NUL is part of the laid bytes, so it takes part in the overlap check too.
        bytes.push_back(0);
        lay(text.offset, bytes);
    }
    for (const CutsceneExe::Patch& patch : patches) {
        std::copy(patch.bytes.begin(), patch.bytes.end(), image.begin() + std::ptrdiff_t(patch.offset));
    }
    // Comes after the patches so that the CRC covers them.
    if (forceCrc) forceCrc32(image, kSize - 4, kCrc);
    return image;
}

}  // namespace kestrin::test
