// A Russian translation folder: the input is a packed folder (fuzz_target.h)
// unpacked into a fresh folder. It is opened once against the known release,
// which identifies files by size and CRC-32 and so stops at the first, and
// once against a table made from the files found, so that the archives'
// indexes and members are read; an opened translation then merges every
// member it substitutes with its CD counterpart, as the checked archives ask.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "data/russian_translation.h"
#include "fuzz_target.h"
#include "support/data/crc_forge.h"
#include "support/data/russian_folder.h"
#include "support/host/scoped_env.h"

namespace kestrin::fuzz {
namespace {

namespace fs = std::filesystem;

const std::initializer_list<std::string_view> kRefusals = {
    "Russian translation folder not found: ", "Ambiguous Russian translation file: ",
    "Russian translation file missing: ", "Unknown Russian translation file (size ",
    "Cannot read Russian translation file: ", "Unknown Russian translation file (checksum): ",
    "Russian translation entry missing from ", "Truncated CC index count", "Invalid CC index extent",
    "Ambiguous CC member ID", "Cannot open read-only source: ", "Cannot size read-only source: ",
    "Short read-only source read: ", "Read-only source size changed: ",
    // A member that does not fit its CD counterpart.
    "Russian "};

std::string lowered(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return name;
}

// Each known file identified by the size and CRC-32 of the regular file of
// its name (letter case aside) that the folder holds; 0 and 0 when none.
std::vector<VornTranslationFile> foundFiles(const fs::path& folder) {
    std::vector<VornTranslationFile> files;
    for (const VornTranslationFile& known : vornRussianKnownFiles()) {
        VornTranslationFile row{known.name, 0, 0};
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (lowered(it->path().filename().string()) != known.name || !it->is_regular_file(error)) continue;
            std::ifstream in(it->path(), std::ios::binary);
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            row.size = bytes.size();
            row.crc32 = test::crc32Of(bytes);
            break;
        }
        files.push_back(row);
    }
    return files;
}

// The CD member that each substituted member is merged with.
const std::map<VornArchiveRole, std::map<std::uint16_t, Bytes>>& cdMembers() {
    static const auto members = [] {
        std::map<VornArchiveRole, std::map<std::uint16_t, Bytes>> all;
        for (const VornArchiveRole role : {VornArchiveRole::Vorn, VornArchiveRole::Umbr, VornArchiveRole::Intro}) {
            for (const VornLayerEntry& row : vornRussianEntries(role)) all[role].emplace(row.id, test::cdPayload(row));
        }
        return all;
    }();
    return members;
}

std::shared_ptr<const VornRussianTranslation> opened(const fs::path& folder,
                                                     const std::vector<VornTranslationFile>& files) {
    try {
        return VornRussianTranslation::open(folder, files);
    } catch (const fs::filesystem_error&) {
        // A folder that cannot be listed: the file system's error, unchanged.
    } catch (const std::runtime_error& e) {
        expectMessage(e, kRefusals);
    }
    return nullptr;
}

void run(Input input) {
    const fs::path folder = unpackFolder(input, "ru");
    (void)opened(folder, vornRussianKnownFiles());
    const std::shared_ptr<const VornRussianTranslation> translation = opened(folder, foundFiles(folder));
    if (!translation) return;
    for (const auto& role : cdMembers()) {
        for (const auto& member : role.second) {
            refusable(kRefusals, [&] { (void)translation->substitute(role.first, member.first, member.second); });
        }
    }
}

Bytes packed(const test::RussianFolder& fixture) {
    const test::TempFolder folder;
    fixture.write(folder.path());
    return packFolder(folder.path());
}

std::vector<Bytes> seeds() {
    // Raw pictures are 64,000 bytes each: the small folder keeps every member
    // but holds short ones there, which the merge refuses.
    test::RussianFolder small;
    for (std::vector<test::CcMember>* members : {&small.vorn, &small.umbr, &small.intro}) {
        for (test::CcMember& member : *members) {
            if (member.bytes.size() >= 4096) member.bytes.resize(8);
        }
    }
    test::RussianFolder renamed = small;
    renamed.names = {{"vorn.cc", "VORN.CC"}, {"vorn.exe", "Vorn.Exe"}};
    return {packed(small), packed(renamed), packed(test::RussianFolder{})};
}

const Registration registered({"russian_folder", run, seeds, 512 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
