// Installation record: which source answers for each archive role, and the
// sharing of the translation between copies.
#include "data/game_installation.h"

#include <gtest/gtest.h>

#include "support/data/error_text.h"
#include "support/data/installation_files.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::messageOf;
using test::writeBytes;

ReadOnlyDataFile sourceAt(const fs::path& path) {
    ReadOnlyDataFile file;
    file.path = path;
    file.size = 3;
    return file;
}

TEST(GameInstallationTest, engagedSourcesWinOverPlainPaths) {
    GameInstallation record;
    record.vorn = sourceAt("/engaged/vorn.cc");
    record.vornPath = "/elsewhere/VORN.CC";
    record.umbr = sourceAt("/engaged/umbr.cc");
    record.intro = sourceAt("/engaged/intro.cc");
    EXPECT_EQ(archiveDataFile(record, VornArchiveRole::Vorn), *record.vorn);
    EXPECT_EQ(archiveDataFile(record, VornArchiveRole::Umbr), *record.umbr);
    EXPECT_EQ(archiveDataFile(record, VornArchiveRole::Intro), *record.intro);
    EXPECT_EQ(archiveDataFile(record, static_cast<VornArchiveRole>(9)), *record.intro);
}

TEST(GameInstallationTest, plainPathsAreDescribedWhenAskedFor) {
    test::TempFolder temp;
    writeBytes(temp.path() / "UMBR.CC", "12");
    GameInstallation record;
    record.umbrPath = temp.path() / "UMBR.CC";
    writeBytes(temp.path() / "UMBR.CC", "12345");  // changed after the record was made
    const ReadOnlyDataFile umbr = archiveDataFile(record, VornArchiveRole::Umbr);
    EXPECT_EQ(umbr.size, 5u);
    EXPECT_EQ(umbr.path, fs::weakly_canonical(temp.path() / "UMBR.CC"));

    record.vornPath = temp.path() / "absent";
    EXPECT_THROW(archiveDataFile(record, VornArchiveRole::Vorn), fs::filesystem_error);
}

TEST(GameInstallationTest, rolesWithoutSourceOrPathAreAbsent) {
    GameInstallation record;
    record.vornPath = "/x/VORN.CC";
    record.umbrPath = "/x/UMBR.CC";
    EXPECT_EQ(messageOf([&] { archiveDataFile(record, VornArchiveRole::Intro); }), "Requested archive role is absent");
    EXPECT_EQ(messageOf([&] { archiveDataFile(GameInstallation{}, VornArchiveRole::Vorn); }),
              "Requested archive role is absent");
    EXPECT_EQ(messageOf([&] { archiveDataFile(GameInstallation{}, VornArchiveRole::Umbr); }),
              "Requested archive role is absent");
}

TEST(GameInstallationTest, copiesShareTheTranslation) {
    // The translation type is opened elsewhere; only its ownership matters here.
    auto owner = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owner;
    auto original = std::make_unique<GameInstallation>();
    original->translation = std::shared_ptr<const VornRussianTranslation>(
        owner, reinterpret_cast<const VornRussianTranslation*>(owner.get()));
    owner.reset();
    const GameInstallation copy = *original;
    EXPECT_EQ(copy.translation, original->translation);
    original.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy.translation.use_count(), 1);
}

}  // namespace
}  // namespace kestrin
