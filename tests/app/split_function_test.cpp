// Exceptions thrown through functions that GCC splits into a hot and a cold
// part (-freorder-blocks-and-partition, on at -O2 and so in the player's
// build): the throw and the clean-up of the function's locals run in the
// cold part, which the unwinder finds like any function, through the
// program's sorted table of unwind descriptions (.eh_frame_hdr). A function
// missing from that table turns every exception through it into an abort.
// This binary comes from the same compiler, options and linker as the
// program, so its table stands for the program's (CMakeLists.txt says which
// linker GCC's objects need and why).
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// libgcc's lookup of the description that covers an address: the one the
// unwinder makes for every frame it passes.
struct KestrinUnwindBases {
    void* text;
    void* data;
    void* function;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, KestrinUnwindBases* bases);

namespace kestrin {
namespace {

// Sums the first `count` values. GCC takes the failed check for cold and
// moves the throw, and the destruction of `trail` on the way out, into the
// function's cold part (objdump shows `splitFunctionSum(...) [clone .cold]`).
[[gnu::noinline]] int splitFunctionSum(const std::vector<int>& values, std::size_t count) {
    const std::string trail = "sum of " + std::to_string(count);
    if (count > values.size()) {
        throw std::out_of_range(trail + " values from " + std::to_string(values.size()));
    }
    int sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i];
    }
    return sum + static_cast<int>(trail.size());
}

TEST(SplitFunction, throwsThroughItsColdPart) {
    const std::vector<int> values = {4, 5, 6};
    EXPECT_EQ(splitFunctionSum(values, 2), 9 + 8);
    std::string message;
    try {
        (void)splitFunctionSum(values, 5);
    } catch (const std::out_of_range& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "sum of 5 values from 3");
}

// Reads the pointers of the unwind descriptions: the low four bits of an
// encoding give size and sign, 0x10 makes the value relative to its own
// address. Other applications never describe code and are refused.
struct UnwindReader {
    const std::uint8_t* at;

    template <typename T>
    T raw() {
        T value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    std::uint64_t uleb() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = *at++;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
    }
    std::int64_t sleb() {
        std::int64_t value = 0;
        int shift = 0;
        std::uint8_t byte = 0;
        do {
            byte = *at++;
            value |= static_cast<std::int64_t>(byte & 0x7F) << shift;
            shift += 7;
        } while (byte & 0x80);
        if (shift < 64 && (byte & 0x40)) value |= -(std::int64_t{1} << shift);
        return value;
    }
    std::optional<std::uintptr_t> pointer(std::uint8_t encoding) {
        const auto field = reinterpret_cast<std::uintptr_t>(at);
        std::uint64_t value = 0;
        switch (encoding & 0x0F) {
            case 0x00: value = raw<std::uint64_t>(); break;
            case 0x01: value = uleb(); break;
            case 0x02: value = raw<std::uint16_t>(); break;
            case 0x03: value = raw<std::uint32_t>(); break;
            case 0x04: value = raw<std::uint64_t>(); break;
            case 0x09: value = static_cast<std::uint64_t>(sleb()); break;
            case 0x0A: value = static_cast<std::uint64_t>(std::int64_t{raw<std::int16_t>()}); break;
            case 0x0B: value = static_cast<std::uint64_t>(std::int64_t{raw<std::int32_t>()}); break;
            case 0x0C: value = raw<std::uint64_t>(); break;
            default: return std::nullopt;
        }
        switch (encoding & 0xF0) {
            case 0x00: return value;
            case 0x10: return value + field;
            default: return std::nullopt;
        }
    }
};

// The encoding of the code addresses in the descriptions that share a
// common entry, from that entry's augmentation ('R'); absolute without one.
std::optional<std::uint8_t> addressEncoding(const std::uint8_t* common) {
    UnwindReader reader{common + 8};  // length, identifier
    const std::uint8_t version = *reader.at++;
    const std::string augmentation(reinterpret_cast<const char*>(reader.at));
    reader.at += augmentation.size() + 1;
    if (augmentation.empty()) return std::uint8_t{0};
    if (augmentation[0] != 'z') return std::nullopt;
    (void)reader.uleb();  // code alignment
    (void)reader.sleb();  // data alignment
    if (version == 1) {
        ++reader.at;  // return register
    } else {
        (void)reader.uleb();
    }
    (void)reader.uleb();  // augmentation length
    for (const char letter : augmentation.substr(1)) {
        if (letter == 'R') return *reader.at;
        if (letter == 'L') {
            ++reader.at;
        } else if (letter == 'P') {
            const std::uint8_t personality = *reader.at++;
            if (!reader.pointer(personality & 0x7F)) return std::nullopt;
        } else if (letter != 'S' && letter != 'B') {
            return std::nullopt;
        }
    }
    return std::uint8_t{0};
}

struct FunctionDescription {
    const std::uint8_t* record;
    std::uintptr_t begin;
    std::uintptr_t size;
};

struct ProgramDescriptions {
    std::uintptr_t base = 0;
    std::vector<FunctionDescription> functions;
    std::string problem;
};

// Walks every description in this program's .eh_frame, found through the
// header the program carries for the unwinder (PT_GNU_EH_FRAME) and bounded
// by the segment that holds it.
int collectDescriptions(dl_phdr_info* info, std::size_t, void* out) {
    auto& program = *static_cast<ProgramDescriptions*>(out);
    program.base = info->dlpi_addr;
    const std::uint8_t* header = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_GNU_EH_FRAME) {
            header = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
    }
    if (!header || header[0] != 1) {
        program.problem = "the program has no unwind table header";
        return 1;
    }
    UnwindReader headerReader{header + 4};
    const std::optional<std::uintptr_t> frames = headerReader.pointer(header[1]);
    std::uintptr_t end = 0;
    for (int i = 0; frames && i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && *frames >= start && *frames < start + segment.p_memsz) {
            end = start + segment.p_memsz;
        }
    }
    if (!end) {
        program.problem = "the unwind descriptions lie outside the program";
        return 1;
    }
    std::map<const std::uint8_t*, std::optional<std::uint8_t>> encodings;
    for (auto* record = reinterpret_cast<const std::uint8_t*>(*frames);
         reinterpret_cast<std::uintptr_t>(record) + 8 <= end;) {
        UnwindReader reader{record};
        const auto length = reader.raw<std::uint32_t>();
        if (length == 0) break;
        if (length == 0xFFFFFFFF) {
            program.problem = "64-bit unwind descriptions are not read here";
            return 1;
        }
        const std::uint8_t* next = record + 4 + length;
        const std::uint8_t* identifier = reader.at;
        const auto commonOffset = reader.raw<std::uint32_t>();
        if (commonOffset != 0) {
            const std::uint8_t* common = identifier - commonOffset;
            if (!encodings.contains(common)) encodings[common] = addressEncoding(common);
            const std::optional<std::uint8_t> encoding = encodings[common];
            const std::optional<std::uintptr_t> begin = encoding ? reader.pointer(*encoding) : std::nullopt;
            const std::optional<std::uintptr_t> size =
                encoding ? reader.pointer(static_cast<std::uint8_t>(*encoding & 0x0F)) : std::nullopt;
            if (!begin || !size) {
                program.problem = "an unwind description has an address encoding not read here";
                return 1;
            }
            program.functions.push_back({record, *begin, *size});
        }
        record = next;
    }
    return 1;  // the first object is the program itself
}

// Every function with unwind rules, its cold parts included, must be found by
// the unwinder at its first and last byte; empty descriptions cover no code.
TEST(SplitFunction, everyFunctionIsInTheUnwindTable) {
    ProgramDescriptions program;
    dl_iterate_phdr(collectDescriptions, &program);
    ASSERT_EQ(program.problem, "");
    ASSERT_GT(program.functions.size(), 100u);  // the walk read the table
    std::map<const void*, const FunctionDescription*> byRecord;
    for (const FunctionDescription& function : program.functions) byRecord[function.record] = &function;

    std::size_t missing = 0;
    std::ostringstream examples;
    for (const FunctionDescription& function : program.functions) {
        if (function.size == 0) continue;
        for (const std::uintptr_t pc : {function.begin, function.begin + function.size - 1}) {
            KestrinUnwindBases bases{};
            const void* found = _Unwind_Find_FDE(reinterpret_cast<void*>(pc), &bases);
            const auto described = byRecord.find(found);
            if (found == function.record ||
                (described != byRecord.end() && pc >= described->second->begin &&
                 pc - described->second->begin < described->second->size)) {
                continue;
            }
            if (++missing <= 5) examples << " 0x" << std::hex << (pc - program.base);
            break;
        }
    }
    EXPECT_EQ(missing, 0u) << "functions the unwinder cannot find, at (addr2line -f -e <this binary>):"
                           << examples.str();
}

}  // namespace
}  // namespace kestrin
