// The registry of fuzz targets and the helpers they share.
#include "fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>

#include "support/host/scoped_env.h"

namespace kestrin::fuzz {

namespace {

// Targets add themselves to one function-local vector, built on first use, so a Registration that
// is a global in another source file finds it ready whatever the initialisation order. A driver
// looks a target up by name or takes the sorted list, then passes inputs through runGuarded, which
// ends the process on an escaping exception. Target bodies can check a refusal's text with
// expectMessage and turn fuzz bytes into a file or a folder tree under one shared temporary
// folder. packFolder writes the byte layout that unpackFolder reads, so the two must change
// together.
std::vector<Target>& registry() {
    static std::vector<Target> all;
    return all;
}

}  // namespace

Registration::Registration(const Target& target) { registry().push_back(target); }

// Sorts a copy by name, because the registration order across source files is not fixed; the
// registry itself keeps its order.
std::vector<Target> targets() {
    std::vector<Target> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Target& a, const Target& b) { return std::string_view(a.name) < b.name; });
    return sorted;
}

// Returns null for an unknown name. The pointer refers into the registry vector, so a later
// registration can invalidate it.
const Target* findTarget(std::string_view name) {
    for (const Target& target : registry()) {
        if (name == target.name) return &target;
    }
    return nullptr;
}

// Aborting instead of returning stops the run at the input that caused the exception. Exceptions a
// target expects must be caught inside its own run.
void runGuarded(const Target& target, Input input) {
    try {
        target.run(input);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: undocumented exception %s: %s\n", target.name, typeid(e).name(), e.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "%s: undocumented exception of a non-standard type\n", target.name);
        std::abort();
    }
}

void expectMessage(const std::exception& refusal, std::initializer_list<std::string_view> prefixes) {
    // The explicit outer list selects the overload below; passing prefixes alone would call this
    // function again.
    expectMessage(refusal, std::initializer_list<std::initializer_list<std::string_view>>{prefixes});
}

// One matching prefix from any list is enough. An empty prefix would match every message, and
// empty lists always abort.
void expectMessage(const std::exception& refusal,
                   std::initializer_list<std::initializer_list<std::string_view>> lists) {
    const std::string_view message = refusal.what();
    for (const std::initializer_list<std::string_view>& prefixes : lists) {
        for (std::string_view prefix : prefixes) {
            if (message.starts_with(prefix)) return;
        }
    }
    std::fprintf(stderr, "refusal with a foreign message: \"%s\"\n", refusal.what());
    std::abort();
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes tagged(std::uint8_t tag, Input rest) {
    Bytes out(rest.size() + 1);
    out[0] = tag;
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

const std::filesystem::path& scratchFolder() {
    // Never destroyed before the targets stop: a static of this function.
    static const test::TempFolder folder;
    return folder.path();
}

std::filesystem::path scratchFile(std::string_view name, Input bytes) {
    std::filesystem::path file = scratchFolder() / std::string(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so the check below also catches a write that fails only at
    // that point.
    out.close();
    if (!out) throw std::logic_error("cannot write the scratch file " + file.string());
    return file;
}

namespace {

namespace fs = std::filesystem;

// These values are the kind bytes of the packed layout; renumbering them changes what existing
// packed inputs mean.
enum EntryKind : std::uint8_t { kFileEntry = 0, kFolderEntry = 1, kLinkEntry = 2 };
constexpr std::size_t kMaxEntries = 64;

// A name that stays inside the folder: relative, and no component empty,
// "." or "..".
bool staysInside(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The <= lets a trailing slash yield one last empty part: for "a/" the second pass starts at
    // 2, the size, and the name is refused.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

void putName(Bytes& out, std::uint8_t kind, const std::string& name) {
    // The length is stored in a single byte.
    if (name.size() > 255) throw std::logic_error("a packed name is longer than 255 bytes: " + name);
    out.push_back(kind);
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

Bytes packFolder(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path());
    // Parents before children, and the same bytes on every machine.
    std::sort(paths.begin(), paths.end());
    Bytes out;
    for (const fs::path& path : paths) {
        const std::string name = path.lexically_relative(folder).generic_string();
        // symlink_status does not follow the link, so a link to a folder is packed as a link.
        const fs::file_status status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            putName(out, kLinkEntry, name);
            const std::string target = fs::read_symlink(path).generic_string();
            if (target.size() > 255) throw std::logic_error("a packed link is longer than 255 bytes: " + name);
            out.push_back(static_cast<std::uint8_t>(target.size()));
            out.insert(out.end(), target.begin(), target.end());
        } else if (fs::is_directory(status)) {
            putName(out, kFolderEntry, name);
        } else {
            putName(out, kFileEntry, name);
            std::ifstream in(path, std::ios::binary);
            const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The size goes out low byte first: 300 bytes become 44, 1, 0, 0.
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(bytes.size() >> (8 * k)));
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

// Accepts arbitrary bytes: short fields are cut to what remains and unusable entries are skipped.
// A second call with the same name deletes the earlier tree.
fs::path unpackFolder(Input input, std::string_view name) {
    const fs::path folder = scratchFolder() / std::string(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::size_t at = 0;
    const auto take = [&](std::size_t count) {
        const std::size_t n = std::min(count, input.size() - at);
        const std::string_view text(reinterpret_cast<const char*>(input.data() + at), n);
        at += n;
        return text;
    };
    // Each entry needs its kind and length bytes. Skipped entries count towards the limit too,
    // which bounds the file system work per input.
    for (std::size_t made = 0; made < kMaxEntries && input.size() - at >= 2; ++made) {
        const std::uint8_t kind = input[at];
        const std::size_t nameLength = input[at + 1];
        at += 2;
        const std::string entry(take(nameLength));
        std::string content;
        if (kind == kFileEntry) {
            std::uint32_t size = 0;
            const std::string_view field = take(4);
            for (std::size_t k = 0; k < field.size(); ++k) {
                size |= std::uint32_t{static_cast<std::uint8_t>(field[k])} << (8 * k);
            }
            content = take(size);
        } else if (kind == kLinkEntry) {
            content = take(at < input.size() ? input[at++] : 0);
        }
        // Checked only after the content is taken, so that the next entry is still read from its
        // proper start.
        if (!staysInside(entry)) continue;
        const fs::path path = folder / entry;
        // Errors are ignored because a mutant may, for example, name a file and then use it as a
        // folder; the remaining entries are still unpacked.
        std::error_code error;
        switch (kind) {
        case kFileEntry: {
            // A file's folders come with it, so mutants need not list them.
            fs::create_directories(path.parent_path(), error);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            break;
        }
        case kFolderEntry: fs::create_directories(path, error); break;
        case kLinkEntry:
            if (staysInside(content)) fs::create_symlink(content, path, error);
            break;
        default: break;
        }
    }
    return folder;
}

}  // namespace kestrin::fuzz
