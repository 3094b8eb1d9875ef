// Fuzz targets: each file of fuzz/ hands the bytes of one input to one reader
// of outside data, exactly as the program calls it, and names the seeds the
// fixture writers make for it. A target catches only the refusals its reader
// documents; anything else escapes (an undocumented exception, a crash, a
// sanitizer report, a hang) and is a finding. The same target runs under
// libFuzzer (fuzz_<name>) and under the replay driver that CI runs
// (fuzz_corpus replay <name>). Targets live in fuzz/targets/.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <span>
#include <string_view>
#include <vector>

namespace kestrin::fuzz {

using Bytes = std::vector<std::uint8_t>;
using Input = std::span<const std::uint8_t>;

struct Target {
    const char* name;
    void (*run)(Input input);
    std::vector<Bytes> (*seeds)();
    // The largest input worth trying: the reader's own bound or a little past
    // the largest file it accepts.
    std::size_t maxBytes;
};

// Adds a target at static initialisation; one global per target file.
struct Registration {
    explicit Registration(const Target& target);
};

// Every target linked into the program, in name order.
std::vector<Target> targets();
// The target called `name`, or null.
const Target* findTarget(std::string_view name);

// Runs one input; an exception escaping the target is reported and aborts.
void runGuarded(const Target& target, Input input);

// A refusal must carry one of its reader's messages: a refusal of the
// documented type with another text came from somewhere else, and aborts as
// a finding.
void expectMessage(const std::exception& refusal, std::initializer_list<std::string_view> prefixes);
// The same over the lists of several readers whose refusals pass through.
void expectMessage(const std::exception& refusal,
                   std::initializer_list<std::initializer_list<std::string_view>> lists);

// Runs one read of a reader that refuses bad data with std::runtime_error or
// std::invalid_argument; either must carry one of the reader's messages.
template <typename Read>
void refusable(std::initializer_list<std::string_view> refusals, Read read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        expectMessage(e, refusals);
    } catch (const std::invalid_argument& e) {
        expectMessage(e, refusals);
    }
}

// A seed of a target whose first byte picks what the rest is.
Bytes tagged(std::uint8_t tag, Input rest);

// Bytes of a text, for the seeds of text formats.
Bytes bytesOf(std::string_view text);

// A private folder of this process, removed at exit, for readers that take
// paths. Files written into it are replaced on every call.
const std::filesystem::path& scratchFolder();
std::filesystem::path scratchFile(std::string_view name, Input bytes);

// Folder-shaped inputs: a small archive of entries that a target unpacks into
// a fresh folder. An entry is a kind byte (0 file, 1 folder, 2 symbolic
// link), a name length byte and the name (a relative path, '/' between its
// components), then for a file a u32 little-endian size and the bytes, for a
// link a length byte and the link's text. Unpacking takes what it can: a
// name with an empty, "." or ".." component, a link that is absolute or
// climbs with "..", and an entry the folder cannot hold are skipped, a file
// cut short keeps the bytes that remain, a file's folders are made with it,
// and entries past the 64th are ignored; nothing is written or pointed at
// outside the folder.
Bytes packFolder(const std::filesystem::path& folder);
// Empties scratchFolder()/`name` and unpacks `input` into it; returns it.
std::filesystem::path unpackFolder(Input input, std::string_view name);

}  // namespace kestrin::fuzz
