// Fixture writers for installations on disk, each in a folder the test owns
// (use TempFolder from support/host): a plain installation (GAME/VORN.CC,
// UMBR.CC, INTRO.CC; WORLD/VORN.DAT and WORLD/VORN.CFG), cue sheets, and a CD
// installation of a raw MODE1/2352 image with its sheet. Archive contents are
// opaque bytes here. Defaults give a complete, valid installation.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

void writeBytes(const std::filesystem::path& file, const std::string& bytes);

struct PlainInstallation {
    std::string gameFolder = "GAME";  // empty: no GAME folder at all
    std::string vornName = "VORN.CC";
    std::string umbrName = "UMBR.CC";
    std::string introName = "INTRO.CC";
    std::string vorn;   // defaults to the ISO fixture's archive bytes when empty
    std::string umbr;
    std::string intro;
    bool writeVorn = true;
    bool writeUmbr = true;
    bool writeIntro = true;
    std::string worldFolder = "WORLD";  // empty: no WORLD folder
    bool writeUi = true;
    bool writeCfg = true;
    std::string ui = "UI module bytes";
    std::string cfg = "CFG bytes";

    // Writes into `folder` (created when missing).
    void write(const std::filesystem::path& folder) const;
};

// A sheet of lines joined with "\n" (and a final "\n").
std::string cueText(const std::vector<std::string>& lines);

// The smallest data sheet: one binary file holding one MODE1/2352 track
// whose INDEX 01 is 00:00:00.
std::string dataCueSheet(const std::string& imageName = "GAME1.BIN");

struct CdInstallation {
    std::string sheetName = "game1.ins";
    std::string imageName = "GAME1.BIN";
    std::string volume;  // the logical track; defaults to IsoVolume{}.build()
    bool writeWorld = true;

    // Writes the sheet, the raw image and WORLD/VORN.DAT, WORLD/VORN.CFG into `folder`.
    void write(const std::filesystem::path& folder) const;
};

}  // namespace kestrin::test
