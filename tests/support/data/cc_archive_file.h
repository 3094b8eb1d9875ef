// Fixture writer for CC archives (the installed archives, the New Game
// container and the Russian archives): a list of (name, bytes) becomes a
// complete archive whose index is written by the program's own index writer.
// Payloads follow the index in list order, XORed with 0x35 unless `encoded`
// is off. A member may override its id, stored offset or stored size to make
// broken archives; helpers patch reserved bytes and fill a member to a size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/stream.h"

namespace kestrin::test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text);
std::string textOf(const Bytes& bytes);

struct CcMember {
    std::string name;                      // the id comes from the name ...
    Bytes bytes;                           // plain payload
    std::optional<std::uint16_t> id;       // ... unless set here
    std::optional<std::uint32_t> offset;   // stored offset instead of the real one
    std::optional<std::uint16_t> size;     // stored size instead of the real one
    bool writePayload = true;              // false: nothing is appended for it

    CcMember() = default;
    CcMember(std::string memberName, Bytes payload) : name(std::move(memberName)), bytes(std::move(payload)) {}
    CcMember(std::string memberName, const std::string& payload)
        : name(std::move(memberName)), bytes(bytesOf(payload)) {}
    static CcMember withId(std::uint16_t memberId, Bytes payload);
};

struct CcArchiveFile {
    std::vector<CcMember> members;
    bool encoded = true;        // XOR payloads with 0x35, as installed archives store them
    std::size_t padTo = 0;      // zero bytes appended until the archive has this size

    Bytes build() const;
    // Where each member's payload was placed (in list order) by the last build.
    static std::vector<std::uint32_t> payloadOffsets(const CcArchiveFile& file);
};

// Shortcut: an encoded archive of these members.
Bytes ccArchive(const std::vector<CcMember>& members, bool encoded = true);

// Sets the stored reserved byte of entry `entry` so that it decodes to `value`.
void setReservedByte(Bytes& archive, std::size_t entry, std::uint8_t value);

// The number of index bytes of an archive of n entries (2 + 8·n).
inline std::size_t ccIndexBytes(std::size_t entries) { return 2 + 8 * entries; }

// A Common::WriteStream that appends to a byte vector.
class VectorWriteStream : public Common::WriteStream {
public:
    explicit VectorWriteStream(Bytes& out) : out_(out) {}
    std::uint32_t write(const void* data, std::uint32_t size) override;
    std::int64_t pos() const override { return static_cast<std::int64_t>(out_.size()); }

private:
    Bytes& out_;
};

}  // namespace kestrin::test
