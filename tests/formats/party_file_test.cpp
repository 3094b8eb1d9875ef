// The party file maze.pty: header entries, the location checks, the purse
// and bank readers with their size rules, and the most-significant-first flag
// blocks, against literal bytes and the writer's two layouts.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "formats/character_format.h"
#include "support/formats/party_files.h"
#include "support/host/thrown_message.h"
#include "support/model/watch_probe.h"

namespace kestrin {
namespace {

using fixtures::Bytes;
using fixtures::PtyFile;

// The writer's field offsets, pinned by literal bytes.
TEST(PartyFileWriter, placesItsFieldsAtTheirOffsets) {
    PtyFile file;
    // The larger layout is needed because some fields checked below, such as bytes 831, 1412 and
    // 1528, lie beyond the 812 bytes of the default file.
    file.size = PtyFile::kUmbrSize;
    file.food = 0x0102;
    file.gold = 10000;
    // The quest flags start at byte 739 with the highest bit first. Flag 30 is three whole bytes
    // and six bits in, which gives byte 742 and 0x80 >> 6 = 0x02.
    file.questFlags[30] = true;
    file.characterFlags[1][7] = true;
    file.soundSwitch2 = 0;
    file.questItems[84] = 9;
    const Bytes bytes = file.bytes();
    ASSERT_EQ(bytes.size(), 1530u);
    EXPECT_EQ(bytes[618], 0x02);
    EXPECT_EQ(bytes[619], 0x01);
    // 10000 is 0x2710, stored with the low byte first.
    EXPECT_EQ((Bytes{bytes.begin() + 638, bytes.begin() + 642}), (Bytes{0x10, 0x27, 0x00, 0x00}));
    EXPECT_EQ(bytes[742], 0x02);
    EXPECT_EQ(bytes[1412], 0x01);
    EXPECT_EQ(bytes[1528], 1);  // stored inverted
    EXPECT_EQ(bytes[831], 9);
    EXPECT_EQ(PtyFile{}.bytes().size(), 812u);
}

TEST(PartyHeader, readsCountsAndEntriesWithTheNoMemberValue) {
    // Two counts are followed by eight one-byte entries. 0xFF widens to 0xFFFFFFFF, the value for
    // no member. The counts disagree and there are four real entries, which shows that the reader
    // neither compares the counts nor stops at them. Entry 0x1E is passed on as 30 although the
    // roster's indexes end at 29.
    Bytes bytes = {2, 3, 4, 5, 6, 0xFF, 0x1E, 0xFF, 0xFF, 0xFF};
    const VornPartyHeader header = VornCharacterFormat::parsePartyHeader(bytes);
    EXPECT_EQ(header.memberCount, 2);
    EXPECT_EQ(header.memberCountMirror, 3);
    const std::array<std::uint32_t, 8> members = {4, 5, 6, 0xFFFFFFFF, 30, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(header.members, members);
    bytes.pop_back();
    EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parsePartyHeader(bytes); }),
              "maze.pty truncated before party member list");
}

TEST(PartyLocation, readsTheCameraOnTheFirstHalf) {
    // 18 bytes is the shortest file accepted. Bytes 10 to 13 hold facing, x, y and map, and the
    // first three are set to their highest valid values.
    Bytes bytes(18, 0);
    bytes[10] = 3;
    bytes[11] = 31;
    bytes[12] = 31;
    bytes[13] = 1;
    const VornCamera camera = VornCharacterFormat::parsePartyLocation(bytes);
    EXPECT_EQ(camera.map, (VornMapIdentity{VornSide::Hollin, 1}));
    EXPECT_EQ(camera.x, 31);
    EXPECT_EQ(camera.y, 31);
    EXPECT_EQ(camera.facing, VornDirection::West);
    EXPECT_TRUE(camera.borrowState.empty());

    PtyFile file;
    // A map number above 127 would come out wrong if its byte were read as signed.
    file.map = 200;
    const VornCamera fromWriter = VornCharacterFormat::parsePartyLocation(file.bytes());
    EXPECT_EQ(fromWriter, VornCamera({VornSide::Hollin, 200}, 5, 6, VornDirection::East));
}

TEST(PartyLocation, refusesShortFilesAndValuesOutOfRange) {
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t offset;
        std::uint8_t value;
    };
    // The values are one step outside their ranges: facing ends at 3, coordinates at 31, and maps
    // start at 1. An offset of 0 means that the case tests the size alone.
    const Case cases[] = {
        {"17 bytes", 17, 0, 0},     {"facing 4", 18, 10, 4}, {"x 32", 18, 11, 32},
        {"y 32", 18, 12, 32},       {"map 0", 18, 13, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = PtyFile{}.bytes();
        // The default file is valid, so after cutting it to 18 bytes the one changed byte is the
        // cause of the refusal. Short files and bad values share a message.
        bytes.resize(c.size);
        if (c.offset != 0) {
            bytes[c.offset] = c.value;
        }
        EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parsePartyLocation(bytes); }),
                  "Invalid or truncated PTY location")
            << c.what;
    }
}

TEST(PartyPurse, readsCarriedMoneyFrom646BytesOn) {
    // Gold takes four bytes from 638 and gems four from 642, so the last byte needed is 645 and
    // the file must have at least 646.
    Bytes bytes(646, 0);
    bytes[638] = 0x10;
    bytes[639] = 0x27;
    bytes[642] = 7;
    const VornPurse purse = VornCharacterFormat::parseMonsterPurse(bytes);
    EXPECT_EQ(purse.gold, 10000u);
    EXPECT_EQ(purse.gems, 7u);
    bytes.pop_back();
    EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parseMonsterPurse(bytes); }),
              "maze.pty truncated before carried purse");
}

TEST(PartyBank, readsOnlyTheFirstHalfsLayout) {
    PtyFile file;
    // Four different bytes, so that a wrong byte order would show.
    file.bankGold = 0x01020304;
    file.bankGems = 99;
    const VornBankBalances bank = VornCharacterFormat::parseBankBalances(file.bytes());
    EXPECT_EQ(bank.gold, 0x01020304u);
    EXPECT_EQ(bank.gems, 99u);
    // The size must match exactly: one byte less, one byte more and the second half's 1530 bytes
    // are refused alike.
    for (std::size_t size : {811u, 813u, 1530u}) {
        file.size = size;
        EXPECT_EQ(test::thrownBy([&] { VornCharacterFormat::parseBankBalances(file.bytes()); }),
                  "Invalid Hollin maze.pty field layout")
            << size;
    }
}

TEST(PartyQuestFlags, readsTheFirstHalfsThirtyFlagsMostSignificantBitFirst) {
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        int flag;  // the one set flag of side 0, -1 for none
    };
    // The flag number is eight times the distance from byte 739 plus the bit's place from the top.
    // Byte 742 with 0x04 gives 24 + 5 = 29, the last flag. With 0x02 it would be 30, which is past
    // the thirty flags and must set nothing.
    const Case cases[] = {{739, 0x80, 0}, {742, 0x04, 29}, {742, 0x02, -1}, {740, 0x01, 15}};
    for (const Case& c : cases) {
        Bytes bytes(747, 0);
        bytes[c.offset] = c.value;
        const VornQuestFlags flags = VornQuestFlagFormat::parseHollin(bytes);
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(flags.isSet(0, i), i == c.flag) << c.offset << " flag " << i;
            EXPECT_FALSE(flags.isSet(1, i));
        }
    }
    // The flags end within byte 742, but the reader still requires the whole field up to 747
    // bytes.
    EXPECT_EQ(test::thrownBy([] { VornQuestFlagFormat::parseHollin(Bytes(746, 0)); }),
              "maze.pty truncated before complete quest-flag field (747 bytes required)");
}

TEST(PartyWorldFlags, readsTheBlockAt723) {
    // 128 flags take 16 bytes, from 723 to 738. Bit 0x01 is the last in its byte, so these two
    // bytes set flags 7 and 15 * 8 + 7 = 127.
    Bytes bytes(739, 0);
    bytes[723] = 0x01;
    bytes[738] = 0x01;
    const VornWorldFlags flags = VornQuestFlagFormat::parseWorldFlags(bytes);
    for (std::size_t k = 0; k < 128; ++k) {
        EXPECT_EQ(flags.flags[k].get(), k == 7 || k == 127) << k;
    }
    PtyFile file;
    file.worldFlags[64] = true;
    EXPECT_TRUE(VornQuestFlagFormat::parseWorldFlags(file.bytes()).flags[64].get());
    EXPECT_EQ(test::thrownBy([] { VornQuestFlagFormat::parseWorldFlags(Bytes(738, 0)); }),
              "maze.pty truncated before complete world-flag block");
}

// The readers check only the bytes they read: the second half's layout
// passes every one but the bank reader.
TEST(PartyFile, theSecondHalfsLayoutPassesEveryReaderButTheBank) {
    PtyFile file;
    file.size = PtyFile::kUmbrSize;
    // Checked by value below, so the quest reader must find the right flag in the larger layout
    // and not merely avoid throwing.
    file.questFlags[3] = true;
    const Bytes bytes = file.bytes();
    EXPECT_NO_THROW(VornCharacterFormat::parsePartyHeader(bytes));
    EXPECT_NO_THROW(VornCharacterFormat::parsePartyLocation(bytes));
    EXPECT_NO_THROW(VornCharacterFormat::parseMonsterPurse(bytes));
    EXPECT_NO_THROW(VornQuestFlagFormat::parseWorldFlags(bytes));
    EXPECT_TRUE(VornQuestFlagFormat::parseHollin(bytes).isSet(0, 3));
    EXPECT_THROW(VornCharacterFormat::parseBankBalances(bytes), std::invalid_argument);
}

TEST(PartyFile, announcesItsStores) {
    // The bytes are made before the probe exists, so that the parse is the one step that can turn
    // it dirty.
    const Bytes bytes = PtyFile{}.bytes();
    test::WatchProbe everything;
    everything.coverAllMemory();
    VornCharacterFormat::parseMonsterPurse(bytes);
    EXPECT_TRUE(everything.dirty());
}

// Random bytes of random sizes: the readers that check sizes only refuse
// exactly below (or, for the bank, away from) their size; none crashes.
TEST(PartyFile, survivesRandomInput) {
    std::mt19937 random(5);  // fixed seed: the same bytes every run
    // Reports whether the reader threw. Exceptions not derived from std::exception pass through
    // and fail the test.
    const auto refuses = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const std::exception&) {
            return true;
        }
        return false;
    };
    for (int round = 0; round < 200; ++round) {
        // The first round is fixed at 812 bytes, because random sizes from 0 to 1599 could miss
        // the one size the bank reader accepts.
        Bytes bytes(round == 0 ? 812 : random() % 1600);
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        const std::size_t n = bytes.size();
        EXPECT_EQ(refuses([&] { VornCharacterFormat::parsePartyHeader(bytes); }), n < 10);
        EXPECT_EQ(refuses([&] { VornCharacterFormat::parseMonsterPurse(bytes); }), n < 646);
        EXPECT_EQ(refuses([&] { VornCharacterFormat::parseBankBalances(bytes); }), n != 812);
        EXPECT_EQ(refuses([&] { VornQuestFlagFormat::parseHollin(bytes); }), n < 747);
        EXPECT_EQ(refuses([&] { VornQuestFlagFormat::parseWorldFlags(bytes); }), n < 739);
        // The result is ignored, since this reader also judges values: with enough bytes, the
        // outcome still depends on the random facing, position and map.
        refuses([&] { VornCharacterFormat::parsePartyLocation(bytes); });
    }
}

}  // namespace
}  // namespace kestrin
