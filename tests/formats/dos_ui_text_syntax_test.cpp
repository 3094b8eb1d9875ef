// Format signatures and in-line control codes of DOS UI texts: the two checks
// every module string passes and that other subsystems call on texts of their
// own.
#include <gtest/gtest.h>

#include <string>

#include "formats/dos_text.h"
#include "dos_ui_test_support.h"

namespace kestrin {
namespace {

using dos_ui_test::expectInvalid;
using dos_ui_test::refusal;

// When both `signature` and `error` are empty, the text is accepted and takes no arguments.
struct SignatureCase {
    std::string text;
    std::string signature;  // empty with `error` set: refused
    std::string error;
};

TEST(DosUiTextSyntax, formatSignatures) {
    // A signature lists the conversions without their percent signs, joined by commas, and keeps
    // flag, width and length: "%+03ld" gives "+03ld". A doubled percent is literal text, so "%%%s"
    // leaves only "s". The width may reach 32, and 33 is refused. Only a lone percent at the end
    // counts as truncated; "%5" has already begun a conversion and fails as one.
    const SignatureCase cases[] = {
        {"", "", ""},
        {"plain text", "", ""},
        {"%s meets %d", "s,d", ""},
        {"%02u:%02u", "02u,02u", ""},
        {"bonus %+d", "+d", ""},
        {"%lu gold", "lu", ""},
        {"%i%c%u", "i,c,u", ""},
        {"100%% sure", "", ""},
        {"%%d", "", ""},
        {"%%%s", "s", ""},
        {"%32d", "32d", ""},
        {"%+03ld", "+03ld", ""},
        {"%33d", "", "format width"},
        {"%100s", "", "format width"},
        {"%-5s", "", "format conversion"},
        {"%5.2f", "", "format conversion"},
        {"%x", "", "format conversion"},
        {"%llu", "", "format conversion"},
        {"%5", "", "format conversion"},
        {"%l", "", "format conversion"},
        {"%+", "", "format conversion"},
        {"ends with %", "", "truncated format argument"},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error.empty()) {
            EXPECT_EQ(VornDosText::formatSignature(c.text), c.signature);
        } else {
            // formatSignature is given no language, and its refusals name the English module.
            expectInvalid([&] { VornDosText::formatSignature(c.text); }, refusal("English", c.error));
        }
    }
}

struct ControlCase {
    std::string text;
    VornLanguage language;
    std::string error;  // empty: accepted
};

TEST(DosUiTextSyntax, controlCodes) {
    using L = VornLanguage;
    // Built by count, since a string made from the literal "\0" would end at the NUL and be empty.
    const std::string nul(1, '\0');
    // Literals are split where a hex digit follows an escape, which would otherwise swallow it.
    // Code 0x0C takes two parameter characters, up to 39, or a single 'd'; codes 0x04, 0x07, 0x09
    // and 0x0B take three. A format argument must have the same width, so %02d fits after 0x0C and
    // is refused after 0x07. In English texts the high bit is dropped first: 0x81 passes as 0x01,
    // and 0x80 fails as 0x00.
    const ControlCase cases[] = {
        {"\x03" "cCentered\x03l\x03r", L::english, ""},
        {"\x83" "c", L::english, ""},  // high bit cleared: alignment
        {"\x83" "x", L::english, "alignment"},
        {"\x83" "x", L::russian, ""},  // a Cyrillic letter in a Russian text
        {"\x03x", L::russian, "alignment"},
        {"\x03", L::english, "truncated alignment/outline"},
        {"\x08", L::russian, "truncated alignment/outline"},
        {"\x08z\x08\x03", L::english, ""},
        {"\x01\x02\x05\x06\n\r", L::english, ""},
        {"\x81", L::english, ""},
        {"\x80", L::english, "unsupported control"},
        {"\x8E", L::english, "unsupported control"},
        {"\x9F", L::english, "unsupported control"},
        {"\x1F", L::russian, "unsupported control"},
        {"\x0E", L::english, "unsupported control"},
        {nul, L::english, "unsupported control"},
        {"\x0c" "39", L::english, ""},
        {"\x0c" "40", L::english, "palette index"},
        {"\x0c 7", L::english, ""},
        {"\x0c" "d", L::english, ""},
        {"\x0c%02d\x0c%2u\x0c%2i", L::english, ""},
        {"\x0c%3d", L::english, "control format argument"},
        {"\x0c%02x", L::english, "control format argument"},
        {"\x0c%", L::english, "control format argument"},
        {"\x0c" "4", L::english, "control parameter"},
        {"\x0c", L::english, "control parameter"},
        {"\x0cx5", L::english, "control parameter"},
        {"\x09" "123\x0b 9 \x07" "000\x04" "319", L::english, ""},
        {"\x09%03d\x0b%3u\x07%3i\x04%03d", L::english, ""},
        {"\x09" "12", L::english, "control parameter"},
        {"\x0b" "1x3", L::english, "control parameter"},
        {"\x07%02d", L::english, "control format argument"},
        {"\x04%3x", L::english, "control format argument"},
        {"\x0c\x8c" "39", L::english, "control parameter"},  // parameter bytes are not masked
    };
    for (const ControlCase& c : cases) {
        // Printed in escaped form, because the texts hold control bytes and one is a bare NUL.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        if (c.error.empty()) {
            EXPECT_NO_THROW(VornDosText::validateControls(c.text, c.language));
        } else {
            expectInvalid([&] { VornDosText::validateControls(c.text, c.language); },
                          refusal(c.language == L::russian ? "Russian" : "English", c.error));
        }
    }
}

}  // namespace
}  // namespace kestrin
