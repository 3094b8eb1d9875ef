// The registry of fuzz targets and the helpers they share.
#include "fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "support/host/scoped_env.h"

namespace kestrin::fuzz {

namespace {

std::vector<Target>& registry() {
    static std::vector<Target> all;
    return all;
}

}  // namespace

Registration::Registration(const Target& target) { registry().push_back(target); }

std::vector<Target> targets() {
    std::vector<Target> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Target& a, const Target& b) { return std::string_view(a.name) < b.name; });
    return sorted;
}

const Target* findTarget(std::string_view name) {
    for (const Target& target : registry()) {
        if (name == target.name) return &target;
    }
    return nullptr;
}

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
    expectMessage(refusal, std::initializer_list<std::initializer_list<std::string_view>>{prefixes});
}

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
    Bytes out{tag};
    out.insert(out.end(), rest.begin(), rest.end());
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
    out.close();
    if (!out) throw std::logic_error("cannot write the scratch file " + file.string());
    return file;
}

}  // namespace kestrin::fuzz
