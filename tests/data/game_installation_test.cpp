// Installation record: which source answers for each archive role, the
// sharing of the translation between copies, and admission: every file play
// reads, read once through today's checks, after which nothing the folder
// does (moved, unreadable, cut, rewritten, a member damaged) changes what is
// read, and no file of it is opened again.
#include "data/game_installation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/checked_archives.h"
#include "data/game_folder_fault.h"
#include "data/installation_detector.h"
#include "data/veltra_bridge.h"
#include "support/data/cc_archive_file.h"
#include "support/data/error_text.h"
#include "support/data/file_open_watch.h"
#include "support/data/installation_files.h"
#include "support/data/iso_volume.h"
#include "support/data/raw_image.h"
#include "support/data/sprite_writer.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::messageOf;
using test::writeBytes;

// Describes a source without putting a file on disk; only path and size are filled in. The test
// using it therefore passes only while the lookup returns an engaged source without opening or
// measuring it.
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
    // A role value outside the three named ones, here 9, is answered with the intro source.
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
    // An absent file behind a set path surfaces as the filesystem's own error, distinct from the
    // message for a role with neither source nor path.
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
    // The aliasing constructor shares owner's reference count while storing a pointer of the
    // unrelated type. That pointer is the address of an int, so it may be copied and compared here
    // but not dereferenced.
    original->translation = std::shared_ptr<const VornRussianTranslation>(
        owner, reinterpret_cast<const VornRussianTranslation*>(owner.get()));
    // Drops the test's own share, leaving the record as sole owner; otherwise the count below
    // could not reach 1.
    owner.reset();
    const GameInstallation copy = *original;
    EXPECT_EQ(copy.translation, original->translation);
    original.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(copy.translation.use_count(), 1);
}

// A plain installation of three small archives, each with a member of its
// own, and a loose sprite beside VORN.DAT, as detection finds it.
struct AdmissionFolder {
    // Each archive gets its own member name and text, so a role answered by the wrong archive
    // shows up in the reading. The loose sprite is one pixel of colour 6, the value looked for
    // later at the frame's first pixel.
    AdmissionFolder() {
        plain.vorn = archive("a", "first half member");
        plain.umbr = archive("b", "second half member");
        plain.intro = archive("c", "intro member");
        plain.ui = "the DOS UI module";
        plain.cfg = std::string(29, '\1');
        plain.write(temp.path());
        test::writeBytes(world() / "face.icn", test::textOf(test::spriteOf(test::SpritePicture::solid(1, 1, 6))));
    }
    static std::string archive(const char* member, const char* bytes) {
        return test::textOf(test::ccArchive({test::CcMember(member, bytes)}));
    }
    // Runs detection afresh at each call, on the folder as it then is. A test that wants a record
    // older than a change has to call it before the change.
    GameInstallation detect() const { return *VornInstallationDetector{}.detect(temp.path()); }
    fs::path game() const { return temp.path() / "GAME"; }
    fs::path world() const { return temp.path() / "WORLD"; }

    test::TempFolder temp;
    test::PlainInstallation plain;
};

// What play reads of the installation: a member of each archive, a loose
// program sprite drawn, the module and VORN.CFG.
struct AdmissionReading {
    std::vector<std::string> members;
    // Starts at −1 so that a reading cut short before the draw is told from one that drew colour
    // 0.
    int loosePixel = -1;
    std::string module;
    std::string cfg;
    bool operator==(const AdmissionReading&) const = default;
};

std::string admissionRead(const ReadOnlyDataFile& file) {
    const auto stream = file.open();
    std::string bytes(stream->size(), '\0');
    stream->read(bytes.data(), bytes.size());
    return bytes;
}

// The one reading path for both kinds of record, detected and admitted, so a difference between
// two readings comes from the folder and not from the way of reading. The record needs its module
// and VORN.CFG sources set.
AdmissionReading admissionReadAll(const GameInstallation& installation) {
    AdmissionReading reading;
    const std::pair<VornArchiveRole, const char*> members[] = {
        {VornArchiveRole::Vorn, "a"}, {VornArchiveRole::Umbr, "b"}, {VornArchiveRole::Intro, "c"}};
    for (const auto& [role, name] : members) {
        const CheckedInstalledArchive archive(archiveDataFile(installation, role), role, nullptr);
        // The unique_ptr takes ownership of the stream the archive returns. Path gets '\0' as its
        // separator, so no character of the name splits it.
        std::unique_ptr<Common::SeekableReadStream> stream(archive.createReadStreamForMember(Common::Path(name, '\0')));
        std::string bytes(static_cast<std::size_t>(stream->size()), '\0');
        stream->read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        reading.members.push_back(bytes);
    }
    VeltraVornBridge bridge(installation, 320, 200);
    VornSpriteDrawOptions program;
    program.archive = VornSceneArchive::ProgramVorn;
    bridge.drawSprite("face.icn", 0, 0, 0, program);
    reading.loosePixel = bridge.snapshot().pixels[0];
    reading.module = admissionRead(*installation.uiModule);
    reading.cfg = admissionRead(*installation.vornCfg);
    return reading;
}

// The faults a folder meets while a game runs, made to every file play reads.
struct AdmissionFault {
    const char* what;
    std::function<void(const AdmissionFolder&)> make;
};

// Applies the change to three archives in GAME and three files in WORLD. A file added to the
// fixture has to be named here too, or the faults pass it by.
void admissionEachFile(const AdmissionFolder& folder, const std::function<void(const fs::path&)>& change) {
    for (const char* name : {"VORN.CC", "UMBR.CC", "INTRO.CC"}) change(folder.game() / name);
    for (const char* name : {"VORN.DAT", "VORN.CFG", "face.icn"}) change(folder.world() / name);
}

// The first fault takes the whole folder away, so the paths in the record lead nowhere; the others
// keep the names in place and change what lies behind them, from an unopenable file to a single
// altered byte.
const std::vector<AdmissionFault>& admissionFaults() {
    static const std::vector<AdmissionFault> faults = {
        {"moved",
         [](const AdmissionFolder& f) { fs::rename(f.temp.path(), f.temp.path().string() + "-moved"); }},
        {"unreadable",
         [](const AdmissionFolder& f) {
             // A folder in each file's place stops even the superuser.
             admissionEachFile(f, [](const fs::path& file) {
                 fs::remove(file);
                 fs::create_directory(file);
             });
         }},
        {"cut short", [](const AdmissionFolder& f) { admissionEachFile(f, [](const fs::path& file) { fs::resize_file(file, 1); }); }},
        {"rewritten",
         [](const AdmissionFolder& f) {
             admissionEachFile(f, [](const fs::path& file) {
                 // Keeps the length: the argument measures the old file before writeBytes touches
                 // it. A size check alone therefore cannot notice this fault, since only the
                 // contents differ.
                 test::writeBytes(file, std::string(fs::file_size(file), '\x5A'));
             });
         }},
        {"a member damaged",
         [](const AdmissionFolder& f) {
             // The last byte of each archive is its member's; the index stays.
             for (const char* name : {"VORN.CC", "UMBR.CC", "INTRO.CC"}) {
                 std::string bytes = test::readFileBytes(f.game() / name);
                 // XOR with a non-zero value always changes the byte, whatever it was, and leaves
                 // the size as it is.
                 bytes.back() = static_cast<char>(bytes.back() ^ 0x55);
                 test::writeBytes(f.game() / name, bytes);
             }
             std::string sprite = test::readFileBytes(f.world() / "face.icn");
             sprite.back() = static_cast<char>(sprite.back() ^ 0x01);
             test::writeBytes(f.world() / "face.icn", sprite);
         }},
    };
    return faults;
}

TEST(InstallationAdmission, afterAdmissionNoFaultOfTheFolderChangesWhatIsReadAndNoFileIsOpened) {
    for (const AdmissionFault& fault : admissionFaults()) {
        SCOPED_TRACE(fault.what);
        AdmissionFolder folder;
        const GameInstallation detected = folder.detect();
        const GameInstallation admitted = vornAdmitInstallation(detected);
        const AdmissionReading before = admissionReadAll(admitted);
        EXPECT_EQ(before.members, (std::vector<std::string>{"first half member", "second half member", "intro member"}));
        EXPECT_EQ(before.loosePixel, 6);
        EXPECT_EQ(before.module, "the DOS UI module");

        // Starts watching only after the first reading, so the opens of detection, admission and
        // that reading are not counted.
        test::FileOpenWatch watch({folder.game(), folder.world()});
        fault.make(folder);
        watch.takeOpens();  // the fault's own writes
        EXPECT_EQ(admissionReadAll(admitted), before);
        std::vector<std::string> opened;
        EXPECT_EQ(watch.takeOpens(&opened), 0u) << (opened.empty() ? "" : opened.front());

        // The record as detection made it meets the fault: it was real.
        AdmissionReading fromFolder;
        // An exception is as good as a wrong value: fromFolder then stays default, with no members
        // and −1 as its pixel, and differs from before. Without this control a fault that changed
        // nothing would let the test pass emptily.
        try {
            fromFolder = admissionReadAll(detected);
        } catch (const std::exception&) {
        }
        EXPECT_NE(fromFolder, before);
    }
}

TEST(InstallationAdmission, admissionIsOnceAndItsBytesAreSharedByEveryCopy) {
    AdmissionFolder folder;
    const GameInstallation detected = folder.detect();
    EXPECT_FALSE(vornAdmitted(detected));
    const GameInstallation admitted = vornAdmitInstallation(detected);
    EXPECT_TRUE(vornAdmitted(admitted));
    const GameInstallation copy = admitted;
    // Admits a copy of a record already admitted. The comparisons below ask for the same
    // programFiles object, so a second read into a new one would fail.
    const GameInstallation again = vornAdmitInstallation(copy);
    EXPECT_EQ(again.vorn->bytes, admitted.vorn->bytes);
    EXPECT_EQ(again.programFiles, admitted.programFiles);
    // VORN.DAT is read once, for the module and for the folder it lies in.
    const auto module = admitted.programFiles->matching("vorn.dat");
    ASSERT_EQ(module.size(), 1u);
    EXPECT_EQ(module.front()->file.bytes, admitted.uiModule->bytes);
    // Adds up both folders' file sizes. Equality with the admitted bytes shows each file taken in
    // and VORN.DAT counted once, though both uiModule and programFiles refer to it.
    std::uint64_t onDisk = 0;
    for (const fs::path& folderPath : {folder.game(), folder.world()}) {
        for (const auto& entry : fs::directory_iterator(folderPath)) onDisk += entry.file_size();
    }
    EXPECT_EQ(vornAdmittedBytes(admitted), onDisk);
    // The same source, so the same description, admitted or not.
    EXPECT_EQ(*admitted.vorn, *detected.vorn);
}

TEST(InstallationAdmission, admissionRefusesWhatOpeningRefusesWithTheSameMessage) {
    struct Case {
        const char* what;
        std::function<void(const AdmissionFolder&)> change;
        std::function<ReadOnlyDataFile(const GameInstallation&)> file;
    };
    const std::vector<Case> cases = {
        {"an archive cut", [](const AdmissionFolder& f) { fs::resize_file(f.game() / "UMBR.CC", 10); },
         [](const GameInstallation& i) { return *i.umbr; }},
        {"an archive gone", [](const AdmissionFolder& f) { fs::remove(f.game() / "INTRO.CC"); },
         [](const GameInstallation& i) { return *i.intro; }},
        {"the module grown", [](const AdmissionFolder& f) { test::writeBytes(f.world() / "VORN.DAT", "longer module bytes"); },
         [](const GameInstallation& i) { return *i.uiModule; }},
        {"VORN.CFG made a folder",
         [](const AdmissionFolder& f) {
             fs::remove(f.world() / "VORN.CFG");
             fs::create_directory(f.world() / "VORN.CFG");
         },
         [](const GameInstallation& i) { return *i.vornCfg; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdmissionFolder folder;
        // Detected before the change, so the record still carries the old sizes. The grown module,
        // for instance, goes from 17 to 19 bytes, which no longer fits the recorded 17.
        const GameInstallation detected = folder.detect();
        c.change(folder);
        // The expected message is taken from opening the changed source itself, so the comparison
        // holds if the wording changes. The check after it is needed because two calls that both
        // raised nothing would also compare equal.
        const std::string opening = messageOf([&] { c.file(detected).open(); });
        EXPECT_NE(opening, "(no exception)");
        EXPECT_EQ(messageOf([&] { vornAdmitInstallation(detected); }), opening);
    }
    // The program folder gone after detection cannot be read, naming it.
    AdmissionFolder folder;
    const GameInstallation detected = folder.detect();
    fs::rename(folder.world(), folder.temp.path() / "elsewhere");
    try {
        vornAdmitInstallation(detected);
        ADD_FAILURE() << "admitted";
    } catch (const std::exception& e) {
        const VornGameFolderFault* fault = vornGameFolderFault(e);
        ASSERT_NE(fault, nullptr) << e.what();
        EXPECT_EQ(fault->kind(), VornGameFolderFault::Kind::Unreadable);
        EXPECT_EQ(fault->file(), detected.uiModule->path.parent_path());
    }
}

// A disc image's archives are extents of its data track: admission reads each
// through the sector checks, so a damaged sector inside a member, which
// detection (the indexes only) does not reach, refuses the installation; an
// image admitted whole plays on when it is gone.
TEST(InstallationAdmission, aDiscImagesExtentsAreAdmittedThroughTheSectorChecks) {
    test::TempFolder temp;
    test::IsoVolume volume;
    test::IsoLayout layout;
    std::vector<test::CcMember> members;
    // Three members of 2048 bytes make 6144 bytes of data behind the index, so the archive spans
    // more than three sectors of user data and its third, bytes 4096 to 6143, lies within member
    // data.
    for (int k = 0; k < 3; ++k) members.push_back(test::CcMember::withId(static_cast<std::uint16_t>(k), test::Bytes(2048, 'u')));
    volume.game[1] = test::IsoVolumeEntry::file("UMBR.CC;1", test::textOf(test::ccArchive(members)));
    test::CdInstallation disc;
    disc.volume = volume.build(&layout);
    disc.write(temp.path());
    // Admitted while the image is still sound. This record is set aside for the end, where it must
    // read without the image.
    const GameInstallation good = vornAdmitInstallation(*VornInstallationDetector{}.detect(temp.path()));
    EXPECT_EQ(good.umbr->mode, ReadOnlyDataFile::RawMode1);

    // The mode byte of the UMBR.CC extent's third sector.
    std::string image = test::readFileBytes(temp.path() / disc.imageName);
    const std::size_t sector = layout.fileBlocks.at("UMBR.CC;1") + 2;
    // A raw sector opens with 12 sync bytes and 3 address bytes, so the mode is at offset 15. Mode
    // 2 there makes the sector fail the MODE1 check when it is read.
    image[sector * test::kRawSector + 15] = '\x02';
    test::writeBytes(temp.path() / disc.imageName, image);
    // Detection must still succeed on the damaged image, which shows that the refusal comes from
    // admission.
    const GameInstallation detected = *VornInstallationDetector{}.detect(temp.path());
    try {
        vornAdmitInstallation(detected);
        ADD_FAILURE() << "admitted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid MODE1/2352 sync or mode: " + detected.umbr->identity());
        const VornGameFolderFault* fault = vornGameFolderFault(e);
        ASSERT_NE(fault, nullptr);
        EXPECT_EQ(fault->kind(), VornGameFolderFault::Kind::Damaged);
        EXPECT_EQ(fault->file(), detected.umbr->path);
    }

    fs::remove(temp.path() / disc.imageName);
    const CheckedInstalledArchive umbr(*good.umbr, VornArchiveRole::Umbr, nullptr);
    // The name "0002" finds the member made with id 2, the last of the three; it is read from the
    // admitted bytes, as the image is gone by now.
    std::unique_ptr<Common::SeekableReadStream> member(umbr.createReadStreamForMember(Common::Path("0002", '\0')));
    ASSERT_TRUE(member);
    EXPECT_EQ(member->size(), 2048);
}

}  // namespace
}  // namespace kestrin
