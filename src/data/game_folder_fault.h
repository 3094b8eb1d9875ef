// A fault of the game folder itself, as a value: the folder or one of its
// files cannot be read, a file is no longer the one admitted when the game
// started, or a file's bytes are damaged. Every reader of installed data
// throws its failures with the cause attached (`VornGameFolderFault`), so a
// screen tells the player what happened by the kind and the file, never by
// reading the message, which stays the reader's own text for the log.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace kestrin {

class VornGameFolderFault {
public:
    enum class Kind {
        Unreadable,  // the folder or a file of it cannot be opened or read
        Changed,     // a file differs from the one admitted (size, index, bytes)
        Damaged,     // a file's own bytes break its format
    };

    VornGameFolderFault(Kind kind, std::filesystem::path file) : kind_(kind), file_(std::move(file)) {}
    virtual ~VornGameFolderFault();

    Kind kind() const { return kind_; }
    // The file (or folder) the failed read was about.
    const std::filesystem::path& file() const { return file_; }

    bool operator==(const VornGameFolderFault&) const = default;

private:
    Kind kind_;
    std::filesystem::path file_;
};

// The plain runtime error a reader of installed data throws, with its cause.
class VornGameFolderError : public std::runtime_error, public VornGameFolderFault {
public:
    VornGameFolderError(Kind kind, std::filesystem::path file, const std::string& message)
        : std::runtime_error(message), VornGameFolderFault(kind, std::move(file)) {}
    ~VornGameFolderError() override;
};

// The cause a failure carries, or null for a failure that is no fault of the
// game folder.
const VornGameFolderFault* vornGameFolderFault(const std::exception& failure);

// What the player reads, in one short line: "The game folder cannot be
// read: <folder>", "A game file has changed since the game started:
// <file>" or "A game file is damaged: <file>". A file inside `gameFolder` is
// named from there (GAME/VORN.CC); `gameFolder` empty names the file's own
// folder as the game folder.
std::string vornGameFolderSentence(const VornGameFolderFault& fault, const std::filesystem::path& gameFolder);

// The one rule a fault is told by: the sentence of `failure`
// (vornGameFolderSentence; the message itself for a failure that is no
// fault of the game folder), its cause written to the error stream once a
// run as "Game folder fault: " and the message (vornLogOnce), however often
// the player meets it and whichever screen meets it.
std::string vornTellGameFolderFault(const std::exception& failure, const std::filesystem::path& gameFolder);

// What a start that failed writes on `errors`: for a fault of the game folder
// the player's sentence first ("A game file is damaged: GAME/INTRO.CC"),
// then, for a bug report, `what`, ": " and the failure's own message; for
// any other failure that line alone. `gameFolder` names the files.
void vornTellStartFailure(std::ostream& errors, const std::string& what, const std::exception& failure,
                          const std::filesystem::path& gameFolder);

}  // namespace kestrin
